/*
 * Tests start-up through `run(startup)` against a fake platform, and `run_on_thread_with_stack` on
 * its own. The fixture serves one fixture page as the asset table. It also wraps `run_on_thread`
 * so that each test can see the stack size asked for, how many builder steps had been recorded
 * when the thread was asked for, and the stack size and thread id seen inside the body, before it
 * hands off to the real thread helper. Failing cases check exit code 101, the exact text written
 * to `errors`, and that no app was built. The last tests run the built-in configuration through
 * `entry_point` and check the thread helper directly.
 */
#include <pthread.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "page_fixture.hpp"
#include "run.hpp"
#include "testing/fake_platform.hpp"

namespace drovika::desktop {
namespace {

using platform::fake::FakeApp;
using platform::fake::FakePlatform;
using ::testing::ElementsAre;

// Reads the stack size of the calling thread from its live attributes with `pthread_getattr_np`, a
// GNU extension, so the tests measure the stack a thread really got rather than the size that was
// requested.
std::size_t current_stack_size() {
  pthread_attr_t attributes;
  pthread_getattr_np(pthread_self(), &attributes);
  std::size_t size = 0;
  pthread_attr_getstacksize(&attributes, &size);
  pthread_attr_destroy(&attributes);
  return size;
}

class StartupTest : public ::testing::Test {
 protected:
  StartupTest() {
    // Every context built in these tests serves the single fixture page `<html>page</html>` from
    // `/index.html`.
    startup.asset_table = [this] { return pages.table(); };
    // The real thread, watched: its stack and that it ran before the build.
    startup.run_on_thread = [this](std::size_t stack, const std::function<void()>& body) {
      // Records each request so that a test can prove the configuration thread was asked for
      // exactly once, and with which stack size.
      thread_requests.push_back(stack);
      // Counts the steps of the first builder at the moment the thread is requested, or 0 if none
      // exists yet, which shows where the request falls among the registration steps.
      steps_before_thread = platform.builders.empty() ? 0 : platform.builders[0]->steps.size();
      // The body captures fixture members by reference; the tests read them only after `run`
      // returns, so they rely on the helper waiting for the body to finish.
      return run_on_thread_with_stack(stack, [&] {
        configuration_stack = current_stack_size();
        configuration_thread = std::this_thread::get_id();
        body();
      });
    };
  }

  // `at(0)` throws if the platform never created a builder, so a test fails loudly instead of
  // reading a missing builder.
  const std::vector<std::string>& steps() const { return platform.builders.at(0)->steps; }

  testing::FixtureTable pages{{"/index.html", {"<html>page</html>"}}};
  FakePlatform platform;
  std::ostringstream errors;
  // `platform` and `errors` are declared above `startup`, so both exist before `startup` binds to
  // them; moving these members would break that order.
  Startup startup{.platform = platform, .errors = errors};
  std::vector<std::size_t> thread_requests;
  std::size_t steps_before_thread = 0;
  std::size_t configuration_stack = 0;
  std::thread::id configuration_thread;
};

TEST_F(StartupTest, RegistersTheServicesAndHooksInOrderThenBuildsAndRuns) {
  // Success means exit code 0 with nothing written to the error stream.
  EXPECT_EQ(run(startup), 0);
  EXPECT_EQ(errors.str(), "");
  ASSERT_EQ(platform.builders.size(), 1u);
  EXPECT_THAT(steps(), ElementsAre("register_service opener intercept_links=true",
                                   "register_service notification",
                                   "register_service autostart launch_arguments=--autostart",
                                   "register_service process", "register_service updater",
                                   "set_setup_hook", "add_menu_event_handler",
                                   "set_command_handler", "set_second_start_handler", "build"));
  // The configuration is built once, after the hooks and before the build.
  EXPECT_THAT(thread_requests, ElementsAre(8'388'608u));
  // Nine steps come before the thread request, which are all the listed steps except "build", so
  // the context is configured after every hook and before the build.
  EXPECT_EQ(steps_before_thread, 9u);
}

TEST_F(StartupTest, BuildsTheContextOnItsOwnThreadWithARealEightMebibyteStack) {
  ASSERT_EQ(run(startup), 0);
  EXPECT_EQ(configuration_stack, 8'388'608u);
  EXPECT_NE(configuration_thread, std::thread::id());
  // A real id that differs from the test's own thread proves the body ran on a separate thread.
  EXPECT_NE(configuration_thread, std::this_thread::get_id());
}

// The program's own hooks reach the app: its command handler answers the
// program's commands, its menu handler quits, and its context serves pages.
TEST_F(StartupTest, HandsTheProgramsHooksAndContextToTheApp) {
  bool launcher_opened = false, unknown_handled = true;
  std::vector<int> exits;
  std::string page;
  // `prepare_app` runs against the app the fake builds, so these calls go through the program's
  // real command, menu and asset hooks.
  platform.prepare_app = [&](FakeApp& app) {
    launcher_opened = app.invoke("show_launcher", nlohmann::json::object(), "main", nullptr) &&
                      app.window("launcher") != nullptr;
    // `invoke` reports whether a handler answered; an unknown command must come back false.
    unknown_handled = app.invoke("no_such_command", nlohmann::json::object(), "main", nullptr);
    app.click_menu("quit");
    exits = app.exit_requests();
    // A request with an empty path and only a query still gets the index page.
    const auto response = app.context().assets->serve("drovika://app/?window=main");
    page.assign(response.body.begin(), response.body.end());
    EXPECT_EQ(app.context().identifier, "com.drovika.merchant.desktop");
    EXPECT_EQ(app.context().windows.size(), 3u);
  };
  EXPECT_EQ(run(startup), 0);
  EXPECT_TRUE(launcher_opened);
  EXPECT_FALSE(unknown_handled);
  EXPECT_THAT(exits, ElementsAre(0));
  EXPECT_EQ(page, "<html>page</html>");
}

TEST_F(StartupTest, ThreadThatCannotStartEndsBeforeAnyWindow) {
  startup.run_on_thread = [](std::size_t, const std::function<void()>&) -> platform::Status {
    return platform::Error{"Resource temporarily unavailable (os error 11)"};
  };
  EXPECT_EQ(run(startup), 101);
  EXPECT_EQ(errors.str(),
            "unable to create thread with 8MiB stack: Resource temporarily unavailable (os error "
            "11)\n");
  // The last recorded step is the final hook, and no "build" step follows it.
  EXPECT_EQ(steps().back(), "set_second_start_handler");  // never built, so no window
  EXPECT_EQ(platform.last_app(), nullptr);
}

TEST_F(StartupTest, FailingContextBuilderEndsBeforeAnyWindow) {
  // The exception text is printed first, then a fixed line about the context, and the run ends
  // with 101.
  startup.build_context = [](AssetTable) -> platform::AppContext {
    throw std::runtime_error("grant table unreadable");
  };
  EXPECT_EQ(run(startup), 101);
  EXPECT_EQ(errors.str(),
            "grant table unreadable\n"
            "the generated application context failed during its creation\n");
  EXPECT_EQ(steps().back(), "set_second_start_handler");
  EXPECT_EQ(platform.last_app(), nullptr);
}

TEST_F(StartupTest, FailingBuildEndsWithTheShellsError) {
  // Makes the fake builder's build fail, so the message goes out under the program's named error
  // prefix.
  platform.build_error = "cannot open display";
  EXPECT_EQ(run(startup), 101);
  EXPECT_EQ(errors.str(), "error while running Drovika merchant desktop: cannot open display\n");
  EXPECT_EQ(platform.last_app(), nullptr);
}

TEST_F(StartupTest, ConfiguredWindowThatCannotBeCreatedEndsWithTheSetupText) {
  // Makes creation of the window labelled "active" fail during setup; the failure is reported with
  // the "Failed to setup app:" prefix.
  platform.prepare_app = [](FakeApp& app) { app.fail("build_window", "active"); };
  EXPECT_EQ(run(startup), 101);
  EXPECT_EQ(errors.str(), "Failed to setup app: building the window active failed\n");
}

TEST_F(StartupTest, FailingSetupHookEndsWithTheSetupText) {
  platform.prepare_app = [](FakeApp& app) { app.fail("build_tray_icon"); };
  EXPECT_EQ(run(startup), 101);
  EXPECT_THAT(errors.str(),
              ::testing::StartsWith("Failed to setup app: error encountered during setup hook: "));
  EXPECT_THAT(errors.str(), ::testing::EndsWith("\n"));
}

TEST_F(StartupTest, ReturnsTheExitCodeTheLoopEndsWith) {
  // The loop's own exit code, 3 here, is passed through unchanged.
  platform.prepare_app = [](FakeApp& app) { app.request_exit(3); };
  EXPECT_EQ(run(startup), 3);
}

// The whole start-up with the real configuration and the real setup step:
// the embedded pages serve the page and the setup finds its icon.
TEST(EntryPoint, StartsWithTheBuiltInConfiguration) {
  // Runs the real entry point with the built-in assets and setup; only the platform is faked.
  FakePlatform platform;
  std::string page_type;
  bool has_icon = false;
  platform.prepare_app = [&](FakeApp& app) {
    page_type = app.context().assets->serve("drovika://app/index.html?window=main").content_type;
    has_icon = app.context().default_window_icon.has_value();
  };
  EXPECT_EQ(entry_point(platform), 0);
  EXPECT_EQ(page_type, "text/html");
  EXPECT_TRUE(has_icon);
}

TEST(ThreadWithStack, RunsTheBodyWithThatStackAndWaitsForIt) {
  std::size_t measured = 0;
  // 16 × 1024 × 1024 = 16,777,216 bytes, which the body must see as its actual stack size.
  const auto status =
      run_on_thread_with_stack(16u * 1024 * 1024, [&] { measured = current_stack_size(); });
  ASSERT_TRUE(status);
  EXPECT_EQ(measured, 16u * 1024 * 1024);
}

TEST(ThreadWithStack, ReportsTheSystemsReasonWhenItCannotStart) {
  bool ran = false;
  // A one-byte stack is refused when the thread is created, so the status carries the system's
  // message and the body never runs.
  const auto status = run_on_thread_with_stack(1, [&] { ran = true; });  // below the minimum
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, "Invalid argument (os error 22)");
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace drovika::desktop
