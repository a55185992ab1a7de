#pragma once

#include <glib.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/event_registry.hpp"
#include "core/router.hpp"
#include "drovika/platform/app.hpp"
#include "drovika/platform/builder.hpp"
#include "gtk/image_worker.hpp"
#include "gtk/single_instance.hpp"
#include "gtk/tray.hpp"
#include "gtk/web_engine.hpp"
#include "gtk/web_window.hpp"
#include "services/relaunch.hpp"

namespace drovika::platform::gtk {

// What the builder collected, handed to the application it builds.
struct AppParts {
  std::vector<ServicePtr> services;
  SetupHook setup;
  std::vector<MenuEventHandler> menu_handlers;
  CommandHandler command_handler;
  SecondStartHandler second_start;
};

// The running GTK application: windows with web views on one web context,
// the page-call router, events, tray icons and the main loop.
class GtkApp final : public App, public RunnableApp, private WindowHost {
 public:
  // `instance` holds this process's claim on the data folder (null in tests
  // that build apps side by side).
  static Result<std::unique_ptr<GtkApp>> create(AppContext context, AppParts parts,
                                                std::unique_ptr<SingleInstance> instance);
  ~GtkApp() override;

  // App
  WindowHandle find_window(std::string_view label) override;
  std::vector<WindowHandle> list_windows() override;
  Result<WindowHandle> build_window(const WindowOptions& options) override;
  Result<WindowHandle> build_window(const WindowOptions& options, WebWindow::PageLoad load);
  Result<std::optional<MonitorInfo>> primary_monitor() override;
  Status emit_to(std::string_view label, std::string_view event,
                 const nlohmann::json& payload) override;
  Status emit_all(std::string_view event, const nlohmann::json& payload) override;
  Result<TrayHandle> build_tray_icon(TrayIconOptions options) override;
  TrayHandle tray_by_id(std::string_view id) override;
  const AppContext& context() const override { return context_; }
  void request_exit(int code) override;
  Status request_restart() override;

  // RunnableApp
  Result<int> run() override;

  // For the test control channel (main thread).
  std::shared_ptr<WebWindow> web_window(std::string_view label);
  std::vector<std::shared_ptr<WebWindow>> web_windows();
  void dispatch_menu_event(const std::string& id);
  // Hands a tray event to the handler of the tray icon `id`; false when none.
  bool dispatch_tray_event(const std::string& id, const TrayEvent& event);
  std::vector<std::string> tray_ids() const;
  // Each tray icon's id and the tray it went to ("StatusNotifierItem" or "XEmbed").
  std::map<std::string, std::string> tray_kinds() const;

 private:
  GtkApp(AppContext context, AppParts parts, std::unique_ptr<SingleInstance> instance);
  Status start();
  void on_ready();
  void teardown();
  Status deliver(std::string_view event, const nlohmann::json& payload,
                 const std::vector<std::string>& labels);

  // WindowHost
  void page_message(WebWindow& window, const std::string& message,
                    std::function<void(const std::string&)> reply) override;
  void page_replaced(WebWindow& window) override;
  void page_loaded(WebWindow& window) override;
  void window_destroyed(WebWindow& window) override;

  struct Tray {
    TrayHandle icon;
    TrayEventHandler handler;
    TrayKind kind;
  };

  // Destroyed last: the lock on the data folder outlives the web engine.
  std::unique_ptr<SingleInstance> instance_;
  AppContext context_;
  AppParts parts_;
  // Outlives the services that hand it images.
  ImageWorker image_worker_;
  std::vector<ServicePtr> core_services_;
  EventRegistry events_;
  std::unique_ptr<CallRouter> router_;
  std::unique_ptr<WebEngine> engine_;
  std::map<std::string, std::shared_ptr<WebWindow>, std::less<>> windows_;
  std::map<std::string, Tray, std::less<>> trays_;
  GMainLoop* loop_ = nullptr;
  int exit_code_ = 0;
  Relaunch relaunch_ = Relaunch::of_this_process();
  // Tells the restart that started this program when it is up.
  StartupReport startup_report_ = StartupReport::from_environment();
  bool up_ = false;
  bool exit_requested_ = false;
  // The hidden start-up windows' pages wait until the first page has loaded.
  bool pages_waiting_ = false;
  std::optional<Error> setup_error_;
  std::shared_ptr<void> control_;  // the tests' control channel, in test builds
};

}  // namespace drovika::platform::gtk
