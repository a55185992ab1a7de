#include <pthread.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "commands.hpp"
#include "page_fixture.hpp"
#include "run.hpp"
#include "setup.hpp"

namespace drovika::desktop {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// Records what start-up asks of the platform, in order; every step can be
// made to fail. Building the app stands for the shell creating its windows.
struct Recorder {
  std::vector<std::string> log;
  std::optional<platform::Error> build_error;
  platform::Result<int> run_result = 0;
  platform::SetupHook setup_hook;
  platform::MenuEventHandler menu_handler;
  platform::CommandHandler command_handler;
  std::optional<platform::AppContext> built_with;
};

class NamedService final : public platform::Service {
 public:
  explicit NamedService(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  void handle(std::string_view, platform::Invocation& call) override { call.reject("unused"); }

 private:
  std::string name_;
};

class RecordingApp final : public platform::RunnableApp {
 public:
  explicit RecordingApp(Recorder& recorder) : recorder_(recorder) {}
  platform::Result<int> run() override {
    recorder_.log.push_back("run event loop");
    return recorder_.run_result;
  }

 private:
  Recorder& recorder_;
};

class RecordingBuilder final : public platform::AppBuilder {
 public:
  explicit RecordingBuilder(Recorder& recorder) : recorder_(recorder) {}
  void register_service(platform::ServicePtr service) override {
    recorder_.log.push_back("register " + std::string(service->name()));
  }
  void set_setup_hook(platform::SetupHook hook) override {
    recorder_.log.push_back("setup hook");
    recorder_.setup_hook = std::move(hook);
  }
  void add_menu_event_handler(platform::MenuEventHandler handler) override {
    recorder_.log.push_back("menu handler");
    recorder_.menu_handler = std::move(handler);
  }
  void set_command_handler(platform::CommandHandler handler) override {
    recorder_.log.push_back("command handler");
    recorder_.command_handler = std::move(handler);
  }
  platform::Result<std::unique_ptr<platform::RunnableApp>> build(
      platform::AppContext context) override {
    recorder_.log.push_back("build");
    if (recorder_.build_error) return *recorder_.build_error;
    recorder_.built_with = std::move(context);
    return std::unique_ptr<platform::RunnableApp>(std::make_unique<RecordingApp>(recorder_));
  }

 private:
  Recorder& recorder_;
};

class RecordingPlatform final : public platform::Platform {
 public:
  explicit RecordingPlatform(Recorder& recorder) : recorder_(recorder) {}
  std::unique_ptr<platform::AppBuilder> create_builder() override {
    recorder_.log.push_back("create builder");
    return std::make_unique<RecordingBuilder>(recorder_);
  }
  platform::ServicePtr url_opener(bool intercept_links) override {
    return service(intercept_links ? "opener (links intercepted)" : "opener");
  }
  platform::ServicePtr notifications() override { return service("notification"); }
  platform::ServicePtr autostart(std::vector<std::string> arguments) override {
    std::string name = "autostart";
    for (const auto& argument : arguments) name += " [" + argument + "]";
    return service(name);
  }
  platform::ServicePtr process_control() override { return service("process"); }
  platform::ServicePtr updater() override { return service("updater"); }

 private:
  platform::ServicePtr service(std::string name) {
    return std::make_unique<NamedService>(std::move(name));
  }
  Recorder& recorder_;
};

const testing::FixtureTable& fixture_pages() {
  static const testing::FixtureTable site({{"/index.html", {"<html>"}}});
  return site;
}

std::size_t current_stack_size() {
  pthread_attr_t attributes;
  pthread_getattr_np(pthread_self(), &attributes);
  std::size_t size = 0;
  pthread_attr_getstacksize(&attributes, &size);
  pthread_attr_destroy(&attributes);
  return size;
}

class Startup : public ::testing::Test {
 protected:
  Startup() {
    startup.asset_table = [] { return fixture_pages().table(); };
    // Record the thread start while keeping the real thread.
    startup.run_on_thread = [this](std::size_t stack, const std::function<void()>& body) {
      recorder.log.push_back("configuration thread of " + std::to_string(stack) + " bytes");
      return run_on_thread_with_stack(stack, [&] {
        configuration_stack = current_stack_size();
        configuration_thread = std::this_thread::get_id();
        body();
      });
    };
  }

  Recorder recorder;
  RecordingPlatform platform{recorder};
  std::ostringstream errors;
  desktop::Startup startup{.platform = platform, .errors = errors};
  std::size_t configuration_stack = 0;
  std::thread::id configuration_thread;
};

TEST_F(Startup, AssemblesTheApplicationInOrderThenRunsTheLoop) {
  EXPECT_EQ(run(startup), 0);
  EXPECT_THAT(
      recorder.log,
      ElementsAre("create builder", "register opener (links intercepted)", "register notification",
                  "register autostart [--autostart]", "register process", "register updater",
                  "setup hook", "menu handler", "command handler",
                  "configuration thread of 8388608 bytes", "build", "run event loop"));
  EXPECT_EQ(errors.str(), "");
}

TEST_F(Startup, InstallsTheProgramsOwnHooks) {
  ASSERT_EQ(run(startup), 0);
  using SetupFn = platform::Status (*)(platform::App&);
  using MenuFn = void (*)(platform::App&, const platform::MenuEvent&);
  using CommandFn = bool (*)(platform::Invocation&);
  ASSERT_NE(recorder.setup_hook.target<SetupFn>(), nullptr);
  EXPECT_EQ(*recorder.setup_hook.target<SetupFn>(), &setup_app);
  ASSERT_NE(recorder.menu_handler.target<MenuFn>(), nullptr);
  EXPECT_EQ(*recorder.menu_handler.target<MenuFn>(), &handle_menu_event);
  ASSERT_NE(recorder.command_handler.target<CommandFn>(), nullptr);
  EXPECT_EQ(*recorder.command_handler.target<CommandFn>(), &dispatch_command);
}

TEST_F(Startup, BuildsTheContextOnItsOwnEightMebibyteThread) {
  ASSERT_EQ(run(startup), 0);
  EXPECT_EQ(configuration_stack, 8u * 1024 * 1024);
  EXPECT_NE(configuration_thread, std::this_thread::get_id());
  ASSERT_TRUE(recorder.built_with.has_value());
  EXPECT_EQ(recorder.built_with->identifier, "com.drovika.merchant.desktop");
  const auto page = recorder.built_with->assets->serve("drovika://app/");
  EXPECT_EQ(std::string(page.body.begin(), page.body.end()), "<html>");
}

TEST_F(Startup, ReturnsTheLoopsExitCode) {
  recorder.run_result = 7;
  EXPECT_EQ(run(startup), 7);
}

TEST_F(Startup, ThreadThatCannotStartEndsBeforeAnyWindow) {
  startup.run_on_thread = [](std::size_t, const std::function<void()>&) -> platform::Status {
    return platform::Error{"Resource temporarily unavailable (os error 11)"};
  };
  EXPECT_EQ(run(startup), 101);
  EXPECT_EQ(errors.str(),
            "unable to create thread with 8MiB stack: Resource temporarily unavailable (os error "
            "11)\n");
  EXPECT_THAT(recorder.log, Not(Contains("build")));
  EXPECT_THAT(recorder.log, Not(Contains("run event loop")));
}

TEST_F(Startup, FailingContextBuilderEndsBeforeAnyWindow) {
  startup.build_context = [](AssetTable) -> platform::AppContext {
    throw std::runtime_error("grant table unreadable");
  };
  EXPECT_EQ(run(startup), 101);
  EXPECT_EQ(errors.str(),
            "grant table unreadable\n"
            "the generated application context failed during its creation\n");
  EXPECT_THAT(recorder.log, Not(Contains("build")));
  EXPECT_THAT(recorder.log, Not(Contains("run event loop")));
}

TEST_F(Startup, FailingBuildEndsWithTheShellsError) {
  recorder.build_error = platform::Error{"cannot open display"};
  EXPECT_EQ(run(startup), 101);
  EXPECT_EQ(errors.str(), "error while running Drovika merchant desktop: cannot open display\n");
  EXPECT_THAT(recorder.log, Not(Contains("run event loop")));
}

TEST_F(Startup, FailingSetupEndsWithTheSetupText) {
  recorder.run_result = platform::Error{"error encountered during setup hook: no tray host"};
  EXPECT_EQ(run(startup), 101);
  EXPECT_EQ(errors.str(),
            "Failed to setup app: error encountered during setup hook: no tray host\n");
}

TEST(ThreadWithStack, RunsTheBodyWithThatStackAndWaitsForIt) {
  std::size_t measured = 0;
  const auto status =
      run_on_thread_with_stack(16u * 1024 * 1024, [&] { measured = current_stack_size(); });
  ASSERT_TRUE(status);
  EXPECT_EQ(measured, 16u * 1024 * 1024);
}

TEST(ThreadWithStack, ReportsTheSystemsReasonWhenItCannotStart) {
  bool ran = false;
  const auto status = run_on_thread_with_stack(1, [&] { ran = true; });  // below the minimum
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, "Invalid argument (os error 22)");
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace drovika::desktop
