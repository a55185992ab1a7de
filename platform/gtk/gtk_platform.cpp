#include "gtk/gtk_platform.hpp"

#include "gtk/command_line.hpp"
#include "gtk/context_overrides.hpp"
#include "gtk/data_folders.hpp"
#include "gtk/gtk_app.hpp"
#include "gtk/self_check.hpp"
#include "gtk/services/relaunch.hpp"
#include "gtk/services/services.hpp"

namespace drovika::platform {
namespace {

// This start handed its arguments over to the process already running.
class HandedOver final : public RunnableApp {
 public:
  Result<int> run() override { return 0; }
};

class GtkAppBuilder final : public AppBuilder {
 public:
  void register_service(ServicePtr service) override {
    parts_.services.push_back(std::move(service));
  }
  void set_setup_hook(SetupHook hook) override { parts_.setup = std::move(hook); }
  void add_menu_event_handler(MenuEventHandler handler) override {
    if (handler) parts_.menu_handlers.push_back(std::move(handler));
  }
  void set_command_handler(CommandHandler handler) override {
    parts_.command_handler = std::move(handler);
  }
  void set_second_start_handler(SecondStartHandler handler) override {
    parts_.second_start = std::move(handler);
  }

  Result<std::unique_ptr<RunnableApp>> build(AppContext context) override {
    // Before anything else: an updater asks whether this program runs here, nothing more; or
    // this process watches a restart.
    if (gtk::self_check_requested()) return gtk::make_self_check(std::move(context));
    if (gtk::restart_watch_requested()) return gtk::make_restart_watch();
    // Before anything of the start that could hang or fail.
    gtk::watch_trial_start();
    gtk::apply_context_test_overrides(context);
    // Before anything opens the display or the web data.
    const auto folders = gtk::data_folders(context.identifier);
    if (!folders) return folders.error();
    auto arguments = gtk::own_command_line();
    if (!arguments.empty()) arguments.erase(arguments.begin());
    auto instance = gtk::SingleInstance::claim(context.identifier, folders->data, arguments);
    if (!instance) return instance.error();
    if (!*instance) {
      // The program already running on this data folder took this start: a restart that waits
      // for this one finds the program up, and this start ended as it should.
      gtk::StartupReport::from_environment().ended();
      return std::unique_ptr<RunnableApp>(std::make_unique<HandedOver>());
    }
    auto app = gtk::GtkApp::create(std::move(context), std::move(parts_), std::move(*instance));
    parts_ = {};
    if (!app) return app.error();
    return std::unique_ptr<RunnableApp>(std::move(*app));
  }

 private:
  gtk::AppParts parts_;
};

class GtkPlatform final : public Platform {
 public:
  std::unique_ptr<AppBuilder> create_builder() override {
    return std::make_unique<GtkAppBuilder>();
  }
  ServicePtr url_opener(bool intercept_links) override {
    return gtk::make_url_opener(intercept_links);
  }
  ServicePtr notifications() override { return gtk::make_notifications(); }
  ServicePtr autostart(std::vector<std::string> launch_arguments) override {
    return gtk::make_autostart(std::move(launch_arguments));
  }
  ServicePtr process_control() override { return gtk::make_process_control(); }
  ServicePtr updater() override { return gtk::make_updater(); }
};

}  // namespace

std::unique_ptr<Platform> make_gtk_platform() { return std::make_unique<GtkPlatform>(); }

}  // namespace drovika::platform
