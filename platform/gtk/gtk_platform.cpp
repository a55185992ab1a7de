#include "gtk/gtk_platform.hpp"

#include "gtk/gtk_app.hpp"
#include "gtk/services/services.hpp"

namespace drovika::platform {
namespace {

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

  Result<std::unique_ptr<RunnableApp>> build(AppContext context) override {
    auto app = gtk::GtkApp::create(std::move(context), std::move(parts_));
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
