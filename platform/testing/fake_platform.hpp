#pragma once

// The fake's builder side: records what the program registers and runs a
// FakeApp the way the real event loop starts one.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/router.hpp"
#include "drovika/platform/builder.hpp"
#include "testing/fake_app.hpp"

namespace drovika::platform::fake {

// A service that records the commands it gets and answers "not supported".
class FakeService final : public Service {
 public:
  FakeService(std::string name, std::string settings)
      : name_(std::move(name)), settings_(std::move(settings)) {}
  std::string_view name() const override { return name_; }
  void handle(std::string_view command, Invocation& invocation) override;

  // The settings the program built it with, e.g. "launch_arguments=--autostart".
  const std::string& settings() const { return settings_; }
  const std::vector<std::string>& handled() const { return handled_; }

 private:
  std::string name_;
  std::string settings_;
  std::vector<std::string> handled_;
};

// What a builder was given; shared with the test that made the platform.
struct BuilderRecord {
  std::vector<std::string> services;  // "<name>[ <settings>]" in registration order
  bool setup_hook = false;
  int menu_handlers = 0;
  bool command_handler = false;
  std::vector<std::string> steps;  // "register_service ...", "set_setup_hook", ...
};

class FakeRunnableApp final : public RunnableApp {
 public:
  FakeRunnableApp(AppContext context, SetupHook setup, std::vector<MenuEventHandler> menu_handlers,
                  CommandHandler command_handler, std::vector<ServicePtr> services);

  // Creates the configured windows whose creation flag is set, then calls the
  // setup hook. Answers the first requested exit code, or 0.
  Result<int> run() override;

  FakeApp& app() { return *app_; }

  // A page calling `command` from `window_label` at `page_url`, routed as the
  // shell routes it: the permissions, then the services or the program.
  void call_from_page(const std::string& command, Invocation::Arguments arguments,
                      const std::string& window_label, const std::string& page_url,
                      Invocation::Responder responder);
  // A page posting `text` to the message handler, as the shell takes it: the
  // intake first (size, envelope, the view's token `kViewToken`, origin,
  // arguments), then the router.
  void post_from_page(std::string_view text, const std::string& window_label,
                      const std::string& page_url, Invocation::Responder responder);
  static constexpr std::string_view kViewToken = "fake-view-token";
  bool ran() const { return ran_; }
  const std::vector<ServicePtr>& services() const { return services_; }

 private:
  std::unique_ptr<FakeApp> app_;
  SetupHook setup_;
  std::vector<ServicePtr> services_;
  std::unique_ptr<CallRouter> router_;
  bool ran_ = false;
};

class FakeBuilder final : public AppBuilder {
 public:
  FakeBuilder(std::shared_ptr<BuilderRecord> record, std::optional<std::string> build_error,
              std::function<void(FakeApp&)> prepare)
      : record_(std::move(record)),
        build_error_(std::move(build_error)),
        prepare_(std::move(prepare)) {}

  void register_service(ServicePtr service) override;
  void set_setup_hook(SetupHook hook) override;
  void add_menu_event_handler(MenuEventHandler handler) override;
  void set_command_handler(CommandHandler handler) override;
  void set_second_start_handler(SecondStartHandler handler) override;
  Result<std::unique_ptr<RunnableApp>> build(AppContext context) override;

 private:
  std::shared_ptr<BuilderRecord> record_;
  std::optional<std::string> build_error_;
  std::function<void(FakeApp&)> prepare_;
  std::vector<ServicePtr> services_;
  SetupHook setup_;
  std::vector<MenuEventHandler> menu_handlers_;
  CommandHandler command_handler_;
  SecondStartHandler second_start_handler_;
};

class FakePlatform final : public Platform {
 public:
  std::unique_ptr<AppBuilder> create_builder() override;
  ServicePtr url_opener(bool intercept_links) override;
  ServicePtr notifications() override;
  ServicePtr autostart(std::vector<std::string> launch_arguments) override;
  ServicePtr process_control() override;
  ServicePtr updater() override;

  // --- for tests ---------------------------------------------------------
  // The next builds fail with this text.
  std::optional<std::string> build_error;
  // Runs on every app a builder makes, before run() (inject failures, set monitors).
  std::function<void(FakeApp&)> prepare_app;
  // One record per builder created, in order.
  std::vector<std::shared_ptr<BuilderRecord>> builders;
  // The app of the last successful build; valid while its RunnableApp lives.
  FakeApp* last_app() const { return last_app_; }

 private:
  FakeApp* last_app_ = nullptr;
};

}  // namespace drovika::platform::fake
