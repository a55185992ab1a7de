#pragma once

// An in-memory stand-in for the platform, for the program's unit tests: it
// keeps windows, tray icons and events in memory, records every operation
// in a readable log and fails any operation on request.

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/event_registry.hpp"
#include "drovika/platform/app.hpp"
#include "drovika/platform/builder.hpp"

namespace drovika::platform::fake {

// "560", "1674.6666666666667": the shortest text that reads back to the same double.
std::string format_number(double value);

struct DeliveredEvent {
  std::string event;
  nlohmann::json payload;
  bool operator==(const DeliveredEvent&) const = default;
};

struct LogEntry {
  std::string text;
  bool query = false;  // a read (visibility, geometry, monitor), not a change
};

// Options of a plain window under `label`, for tests that need no more.
inline WindowOptions named_window(std::string label, bool visible = true) {
  WindowOptions options;
  options.label = std::move(label);
  options.visible = visible;
  return options;
}

class FakeWindow;
class FakeTrayIcon;

// What the windows, tray icons and the application share: the log, the
// injected failures and the window table. Windows hold it weakly.
struct FakeWorld {
  std::vector<LogEntry> log;
  std::set<std::pair<std::string, std::string>> failures;  // (operation, label or "*")
  std::map<std::string, std::shared_ptr<FakeWindow>> windows;
  // The pages' listeners, under the backends' one delivery rule.
  EventRegistry events;
  double default_scale_factor = 1.0;

  bool should_fail(std::string_view operation, std::string_view label) const;
  void record(std::string text, bool query = false);
};

class FakeWindow final : public Window {
 public:
  FakeWindow(std::weak_ptr<FakeWorld> world, WindowOptions options, double scale_factor);

  const std::string& label() const override { return options_.label; }

  Status show() override;
  Status hide() override;
  Status set_focus() override;
  Status close() override;
  Result<bool> is_visible() const override;

  Result<PhysicalPosition> outer_position() const override;
  Result<PhysicalSize> outer_size() const override;
  Result<PhysicalSize> inner_size() const override;
  Result<double> scale_factor() const override;

  Status set_min_inner_size(std::optional<LogicalSize> size) override;
  Status set_max_inner_size(std::optional<LogicalSize> size) override;
  Status set_inner_size(LogicalSize size) override;
  Status set_outer_position(LogicalPosition position) override;

  Status set_title(const std::string& title) override;
  Result<std::string> title() const override;
  Status set_icon(const RgbaImage& icon) override;
  Status start_dragging() override;
  Status start_resize_dragging(ResizeDirection direction) override;

  void on_event(std::function<void(WindowEvent&)> handler) override;

  // --- for tests: state as the window system holds it ------------------
  const WindowOptions& options() const { return options_; }  // as built
  bool visible() const { return visible_; }
  bool focused() const { return focused_; }
  bool gone() const { return gone_; }
  // The last logical values requested (exact, for bit-wise comparison).
  LogicalSize logical_inner_size() const { return inner_size_; }
  std::optional<LogicalPosition> logical_position() const { return position_; }
  std::optional<LogicalSize> min_size() const { return min_size_; }
  std::optional<LogicalSize> max_size() const { return max_size_; }
  const std::optional<RgbaImage>& icon() const { return icon_; }
  std::size_t handler_count() const { return handlers_.size(); }
  int loads() const { return loads_; }  // page loads: 1 from the build, reloads never

  // Moves or resizes the window as the user or the window manager would
  // (physical pixels, not logged).
  void place_physical(PhysicalPosition position);
  void resize_outer_physical(PhysicalSize size);
  void set_scale(double scale_factor) { scale_factor_ = scale_factor; }
  void set_visible_state(bool visible) { visible_ = visible; }

  // The title bar's close button: close handlers run and may keep it open.
  void request_close_by_user();
  // Destroys the window without asking its handlers (a crash, the loop ending).
  void destroy();
  // Delivers any other event to the handlers.
  void send_event(WindowEvent::Kind kind);

  // Events the page of this window received, in order (only those it listens to).
  const std::vector<DeliveredEvent>& events() const { return events_; }
  void deliver(DeliveredEvent event) { events_.push_back(std::move(event)); }

 private:
  // Logs "<label>.<operation>[ <args>]" and answers whether it goes ahead.
  Status attempt(std::string_view operation, std::string_view args = {}, bool query = false) const;
  // Logs and passes on `check`, the backends' refusal of geometry the window system cannot take.
  Status refuse_unless_valid(std::string_view operation, std::string_view args,
                             std::initializer_list<double> values, Status check) const;
  PhysicalSize physical_inner() const;
  Status ask_close();

  std::weak_ptr<FakeWorld> world_;
  WindowOptions options_;
  double scale_factor_;
  bool visible_;
  bool focused_ = false;
  bool gone_ = false;
  LogicalSize inner_size_;
  std::optional<LogicalPosition> position_;
  std::optional<PhysicalPosition> physical_position_;  // set by the user, wins over position_
  std::optional<PhysicalSize> physical_outer_size_;    // likewise
  std::optional<LogicalSize> min_size_;
  std::optional<LogicalSize> max_size_;
  std::string title_;
  std::optional<RgbaImage> icon_;
  std::vector<std::function<void(WindowEvent&)>> handlers_;
  std::vector<DeliveredEvent> events_;
  int loads_ = 1;
};

class FakeTrayIcon final : public TrayIcon {
 public:
  FakeTrayIcon(std::weak_ptr<FakeWorld> world, TrayIconOptions options)
      : world_(std::move(world)), options_(std::move(options)) {}
  const std::string& id() const override { return options_.id; }
  Status set_tooltip(const std::string& tooltip) override;
  Status set_icon(const RgbaImage& icon) override;

  const TrayIconOptions& options() const { return options_; }
  // The user acting on the icon: the handler gets the event.
  void send(const TrayEvent& event);

 private:
  std::weak_ptr<FakeWorld> world_;
  TrayIconOptions options_;
};

class FakeApp final : public App {
 public:
  explicit FakeApp(AppContext context = {});

  WindowHandle find_window(std::string_view label) override;
  std::vector<WindowHandle> list_windows() override;
  Result<WindowHandle> build_window(const WindowOptions& options) override;
  Result<std::optional<MonitorInfo>> primary_monitor() override;
  Status emit_to(std::string_view label, std::string_view event,
                 const nlohmann::json& payload) override;
  Status emit_all(std::string_view event, const nlohmann::json& payload) override;
  Result<TrayHandle> build_tray_icon(TrayIconOptions options) override;
  TrayHandle tray_by_id(std::string_view id) override;
  const AppContext& context() const override { return context_; }
  void request_exit(int code) override;
  Status request_restart() override;

  // --- for tests ---------------------------------------------------------
  // Makes `operation` fail for `label` ("*": every label) until cleared.
  // Window operations use their own names ("show", "set_inner_size", ...);
  // the application's are "build_window" (by the new label), "primary_monitor",
  // "emit_to" (by target), "emit_all", "build_tray_icon" (by id).
  void fail(std::string operation, std::string label = "*");
  void clear_failures() { world_->failures.clear(); }

  // The primary monitor; absent: the window system reports none.
  void set_primary_monitor(std::optional<MonitorInfo> monitor) { monitor_ = monitor; }
  // The scale factor of windows built from now on.
  void set_window_scale(double scale) { world_->default_scale_factor = scale; }

  // The page of `label` listening to `event`, as its "plugin:event|listen" does.
  std::uint64_t listen(std::string_view label, std::string_view event) {
    return world_->events.listen(label, event);
  }
  // The registry the event service records listeners in.
  EventRegistry& event_registry() { return world_->events; }

  // Adds a window as the configured windows are added, without logging.
  std::shared_ptr<FakeWindow> add_window(WindowOptions options);
  std::shared_ptr<FakeWindow> window(std::string_view label);  // nullptr when none

  std::shared_ptr<FakeTrayIcon> tray(std::string_view id);
  const std::vector<std::shared_ptr<FakeTrayIcon>>& trays() const { return trays_; }

  // Changes only, in order ("create.set_inner_size 560x760").
  std::vector<std::string> actions() const;
  // Changes and reads, in order.
  std::vector<std::string> log() const;
  void clear_log() { world_->log.clear(); }

  const std::vector<int>& exit_requests() const { return exit_requests_; }
  int restart_requests() const { return restart_requests_; }

  // The hooks of the builder, when the app came from FakeBuilder.
  std::vector<MenuEventHandler> menu_handlers;
  CommandHandler command_handler;
  SecondStartHandler second_start_handler;

  // The program started again on the same data folder with `arguments`.
  void start_again(const std::vector<std::string>& arguments);
  // The user clicking a menu item: every menu handler gets the event.
  void click_menu(const std::string& id);
  // A page calling `command`; the answer goes to `responder`. Returns whether
  // the command handler handled it (false: "Command <name> not found").
  bool invoke(const std::string& command, Invocation::Arguments arguments,
              const std::string& window_label, Invocation::Responder responder);

 private:
  // Logs `entry` and carries the event to the listening pages among `labels`.
  Status deliver(std::string_view operation, std::string_view target, const std::string& entry,
                 std::string_view event, const nlohmann::json& payload,
                 const std::vector<std::string>& labels);

  std::shared_ptr<FakeWorld> world_ = std::make_shared<FakeWorld>();
  AppContext context_;
  std::optional<MonitorInfo> monitor_ =
      MonitorInfo{.work_area_origin = {0, 0}, .work_area_size = {1920, 1040}, .scale_factor = 1.0};
  std::vector<std::shared_ptr<FakeTrayIcon>> trays_;
  std::vector<int> exit_requests_;
  int restart_requests_ = 0;
};

}  // namespace drovika::platform::fake
