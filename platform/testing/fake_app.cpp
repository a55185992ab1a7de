/*
 * Implements the in-memory fake backend, where the app, its windows and its tray icons share one
 * FakeWorld. The app reaches the world directly, while windows and tray icons hold it weakly, so
 * their calls answer an error once it is gone. Each operation first asks the world whether a test
 * marked it to fail, then appends a log entry. Queries are flagged so that actions() leaves them
 * out while log() keeps them. Window geometry is kept in logical pixels and scaled on read, unless
 * a test pinned a physical value. Tests act as the user through request_close_by_user, send_event,
 * click_menu, start_again and invoke.
 */
#include "testing/fake_app.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "core/geometry_check.hpp"
#include "core/names.hpp"
#include "core/window_check.hpp"

namespace drovika::platform::fake {
namespace {

// Logs a size as "<width>x<height>", so 800 by 600 gives "800x600".
std::string size_text(LogicalSize size) {
  return format_number(size.width) + "x" + format_number(size.height);
}

// A cleared limit is logged as "none".
std::string optional_size_text(std::optional<LogicalSize> size) {
  return size ? size_text(*size) : "none";
}

// A position of 10 and -2.5 gives "10,-2.5".
std::string position_text(LogicalPosition position) {
  return format_number(position.x) + "," + format_number(position.y);
}

// The word the log gives a refused geometry request.
std::string refusal_word(std::initializer_list<double> values) {
  // One non-finite value decides the word, so {NaN, 5} gives "(non-finite)". Only when all values
  // are finite is the refusal put down to range.
  for (double value : values)
    if (!std::isfinite(value)) return "(non-finite)";
  return "(out of range)";
}

// Absent limits and position are filled with the inner size or the origin. They add only values
// already checked, so they cannot change the word.
std::string refusal_word(const WindowOptions& options) {
  const auto size = options.inner_size;
  const auto min = options.min_inner_size.value_or(size);
  const auto max = options.max_inner_size.value_or(size);
  const auto at = options.position.value_or(LogicalPosition{});
  return refusal_word(
      {size.width, size.height, min.width, min.height, max.width, max.height, at.x, at.y});
}

// Rounds to nearest with halves away from zero: 100.4 at scale 1.5 gives 151, and 0.25 at scale 2
// gives 1.
std::int32_t to_physical(double logical, double scale) {
  return static_cast<std::int32_t>(std::lround(logical * scale));
}

Error gone_error() { return Error{"the window is gone"}; }

}  // namespace

// Writes the shortest text that reads back as the same double, so 800.0 gives "800" and 0.1 gives
// "0.1".
std::string format_number(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// An entry matches when its operation is equal and its target is the label or "*". A "*" target
// fails the operation for every label.
bool FakeWorld::should_fail(std::string_view operation, std::string_view label) const {
  for (const auto& [failing, target] : failures)
    if (failing == operation && (target == "*" || target == label)) return true;
  return false;
}

// Read-only calls pass query as true; actions() drops those entries and log() keeps them.
void FakeWorld::record(std::string text, bool query) { log.push_back({std::move(text), query}); }

// ---------------------------------------------------------------------------

FakeWindow::FakeWindow(std::weak_ptr<FakeWorld> world, WindowOptions options, double scale_factor)
    : world_(std::move(world)),
      options_(std::move(options)),
      scale_factor_(scale_factor),
      visible_(options_.visible),
      focused_(options_.visible && options_.focus && options_.accept_focus),
      inner_size_(options_.inner_size),
      position_(options_.position),
      min_size_(options_.min_inner_size),
      max_size_(options_.max_inner_size),
      title_(options_.title) {}

// Every window operation passes this gate, whose log text is "<label>.<operation> <args>". A lost
// world gives an error with no log, and a destroyed window logs "(gone)". A marked failure logs
// "failed" and names the operation and window. Otherwise the plain text is logged. Callers change
// state only after success, so a refused call leaves the window as it was.
Status FakeWindow::attempt(std::string_view operation, std::string_view args, bool query) const {
  const auto world = world_.lock();
  if (!world) return gone_error();
  std::string text = label() + "." + std::string(operation);
  if (!args.empty()) text += " " + std::string(args);
  if (gone_) {
    world->record(text + " (gone)", query);
    return gone_error();
  }
  if (world->should_fail(operation, label())) {
    world->record(text + " failed", query);
    return Error{std::string(operation) + " failed on window " + label()};
  }
  world->record(std::move(text), query);
  return {};
}

Status FakeWindow::show() {
  if (auto status = attempt("show"); !status) return status;
  visible_ = true;
  return {};
}

Status FakeWindow::hide() {
  if (auto status = attempt("hide"); !status) return status;
  visible_ = false;
  focused_ = false;
  return {};
}

Status FakeWindow::set_focus() {
  if (auto status = attempt("set_focus"); !status) return status;
  focused_ = true;
  // Focus is exclusive: every other window in the world loses it.
  if (const auto world = world_.lock()) {
    for (auto& [other_label, other] : world->windows)
      if (other.get() != this) other->focused_ = false;
  }
  return {};
}

// A programmatic close is logged and can be made to fail. Past that it runs the same close
// handling as a user's request.
Status FakeWindow::close() {
  if (auto status = attempt("close"); !status) return status;
  return ask_close();
}

// The user's close logs nothing, cannot be made to fail and does nothing once the window is
// destroyed.
void FakeWindow::request_close_by_user() {
  if (gone_) return;
  (void)ask_close();
}

// Every handler sees the same event, and the window is destroyed unless one of them prevented the
// close. It answers success even when the close was kept back.
Status FakeWindow::ask_close() {
  WindowEvent event(WindowEvent::Kind::CloseRequested);
  // Iterates a copy, so a handler that registers another does not disturb the loop. The new
  // handler first runs on a later event.
  for (auto handlers = handlers_; auto& handler : handlers) handler(event);
  if (!event.close_prevented()) destroy();
  return {};
}

// A second call does nothing. The window leaves the world's map and its events before the handlers
// run, so a Destroyed handler already finds the label free.
void FakeWindow::destroy() {
  if (gone_) return;
  gone_ = true;
  visible_ = false;
  focused_ = false;
  if (const auto world = world_.lock()) {
    world->record(label() + ".destroyed");
    world->windows.erase(label());
    world->events.forget_window(label());
  }
  WindowEvent event(WindowEvent::Kind::Destroyed);
  // The explicit clear guarantees an empty list, since a moved-from vector is only left valid.
  // Each handler thus runs once for Destroyed and is never called again.
  auto handlers = std::move(handlers_);
  handlers_.clear();
  for (auto& handler : handlers) handler(event);
}

// Delivers a test-chosen event without logging. A CloseRequested sent this way never destroys the
// window, whatever the handlers do.
void FakeWindow::send_event(WindowEvent::Kind kind) {
  WindowEvent event(kind);
  for (auto handlers = handlers_; auto& handler : handlers) handler(event);
}

Result<bool> FakeWindow::is_visible() const {
  if (auto status = attempt("is_visible", {}, true); !status) return status.error();
  return visible_;
}

Result<PhysicalPosition> FakeWindow::outer_position() const {
  if (auto status = attempt("outer_position", {}, true); !status) return status.error();
  // A physical placement set by a test wins. Otherwise the logical position, or the origin, is
  // scaled: (100.4, 50) at scale 1.5 gives (151, 75).
  if (physical_position_) return *physical_position_;
  const LogicalPosition at = position_.value_or(LogicalPosition{});
  return PhysicalPosition{to_physical(at.x, scale_factor_), to_physical(at.y, scale_factor_)};
}

// At scale 1.25 an 800x600 inner size reads as 1000x750.
PhysicalSize FakeWindow::physical_inner() const {
  return PhysicalSize{static_cast<std::uint32_t>(to_physical(inner_size_.width, scale_factor_)),
                      static_cast<std::uint32_t>(to_physical(inner_size_.height, scale_factor_))};
}

Result<PhysicalSize> FakeWindow::outer_size() const {
  if (auto status = attempt("outer_size", {}, true); !status) return status.error();
  // A test-set outer size wins until the next set_inner_size clears it.
  if (physical_outer_size_) return *physical_outer_size_;
  return physical_inner();  // frameless: outer equals inner
}

Result<PhysicalSize> FakeWindow::inner_size() const {
  if (auto status = attempt("inner_size", {}, true); !status) return status.error();
  return physical_inner();
}

Result<double> FakeWindow::scale_factor() const {
  if (auto status = attempt("scale_factor", {}, true); !status) return status.error();
  return scale_factor_;
}

// Passes when the check passed. Otherwise it logs "<label>.<operation> <args>" with the refusal
// word and returns the check's own error. This runs before attempt, so bad values are refused for
// their values even on a gone window or a failing one.
Status FakeWindow::refuse_unless_valid(std::string_view operation, std::string_view args,
                                       std::initializer_list<double> values, Status check) const {
  if (check) return {};
  if (const auto world = world_.lock()) {
    world->record(label() + "." + std::string(operation) + " " + std::string(args) + " " +
                  refusal_word(values));
  }
  return check;
}

Status FakeWindow::set_min_inner_size(std::optional<LogicalSize> size) {
  // Clearing the limit skips the value check and goes straight to the gate.
  if (size) {
    if (auto status =
            refuse_unless_valid("set_min_inner_size", size_text(*size), {size->width, size->height},
                                check_size(*size, "minimum inner size"));
        !status)
      return status;
  }
  if (auto status = attempt("set_min_inner_size", optional_size_text(size)); !status) return status;
  min_size_ = size;
  return {};
}

// Same order as the minimum: value check, gate, then state.
Status FakeWindow::set_max_inner_size(std::optional<LogicalSize> size) {
  if (size) {
    if (auto status =
            refuse_unless_valid("set_max_inner_size", size_text(*size), {size->width, size->height},
                                check_size(*size, "maximum inner size"));
        !status)
      return status;
  }
  if (auto status = attempt("set_max_inner_size", optional_size_text(size)); !status) return status;
  max_size_ = size;
  return {};
}

Status FakeWindow::set_inner_size(LogicalSize size) {
  if (auto status = refuse_unless_valid("set_inner_size", size_text(size),
                                        {size.width, size.height}, check_size(size, "inner size"));
      !status)
    return status;
  if (auto status = attempt("set_inner_size", size_text(size)); !status) return status;
  inner_size_ = size;
  // A new inner size drops any physical outer size a test set, so outer_size falls back to the
  // rounded inner size.
  physical_outer_size_.reset();
  return {};
}

Status FakeWindow::set_outer_position(LogicalPosition position) {
  if (auto status = refuse_unless_valid("set_outer_position", position_text(position),
                                        {position.x, position.y}, check_position(position));
      !status)
    return status;
  if (auto status = attempt("set_outer_position", position_text(position)); !status) return status;
  position_ = position;
  // A new logical position drops any physical placement, including the one a centred build made.
  physical_position_.reset();
  return {};
}

Status FakeWindow::set_title(const std::string& title) {
  if (auto status = attempt("set_title", title); !status) return status;
  title_ = title;
  return {};
}

Result<std::string> FakeWindow::title() const {
  if (auto status = attempt("title", {}, true); !status) return status.error();
  return title_;
}

Status FakeWindow::set_icon(const RgbaImage& icon) {
  // Only the picture's dimensions are logged, e.g. "main.set_icon 32x32".
  if (auto status =
          attempt("set_icon", std::to_string(icon.width) + "x" + std::to_string(icon.height));
      !status)
    return status;
  icon_ = icon;
  return {};
}

Status FakeWindow::start_dragging() { return attempt("start_dragging"); }

// The direction is logged by its enumerator's number, East being 0 and West 7.
Status FakeWindow::start_resize_dragging(ResizeDirection direction) {
  return attempt("start_resize_dragging", std::to_string(static_cast<int>(direction)));
}

// Handlers added after destruction are dropped and never run.
void FakeWindow::on_event(std::function<void(WindowEvent&)> handler) {
  if (gone_) return;
  handlers_.push_back(std::move(handler));
}

// Test hooks: pin what outer_position or outer_size report until the matching logical set clears
// it.
void FakeWindow::place_physical(PhysicalPosition position) { physical_position_ = position; }

void FakeWindow::resize_outer_physical(PhysicalSize size) { physical_outer_size_ = size; }

// ---------------------------------------------------------------------------

Status FakeTrayIcon::set_tooltip(const std::string& tooltip) {
  // A tray icon has no gone state of its own; only losing the world makes it fail.
  const auto world = world_.lock();
  if (!world) return Error{"the application is gone"};
  // Tray failures are keyed "tray.<operation>" with the icon id as target, so they never match the
  // window operations of the same name.
  if (world->should_fail("tray.set_tooltip", id())) return Error{"set_tooltip failed"};
  world->record("tray " + id() + ".set_tooltip " + tooltip);
  options_.tooltip = tooltip;
  return {};
}

Status FakeTrayIcon::set_icon(const RgbaImage& icon) {
  const auto world = world_.lock();
  if (!world) return Error{"the application is gone"};
  if (world->should_fail("tray.set_icon", id())) return Error{"set_icon failed"};
  world->record("tray " + id() + ".set_icon " + std::to_string(icon.width) + "x" +
                std::to_string(icon.height));
  options_.icon = icon;
  return {};
}

// Hands a test-made event to the icon's handler, if any, without logging.
void FakeTrayIcon::send(const TrayEvent& event) {
  if (options_.handler) options_.handler(*this, event);
}

// ---------------------------------------------------------------------------

FakeApp::FakeApp(AppContext context) : context_(std::move(context)) {}

WindowHandle FakeApp::find_window(std::string_view label) { return window(label); }

// A destroyed window has left the map and reads as nullptr.
std::shared_ptr<FakeWindow> FakeApp::window(std::string_view label) {
  const auto found = world_->windows.find(std::string(label));
  return found == world_->windows.end() ? nullptr : found->second;
}

std::vector<WindowHandle> FakeApp::list_windows() {
  std::vector<WindowHandle> windows;
  for (const auto& [label, window] : world_->windows) windows.push_back(window);
  return windows;
}

// Stores without checks and replaces any window already under that label; build_window runs the
// checks before calling it.
std::shared_ptr<FakeWindow> FakeApp::add_window(WindowOptions options) {
  auto window = std::make_shared<FakeWindow>(world_, options, world_->default_scale_factor);
  world_->windows[options.label] = window;
  return window;
}

// The checks run in a fixed order, each with its own log form. A taken label logs "refused".
// Invalid options log the refusal word, or "refused" when the label itself is invalid. A marked
// failure logs "failed". Only then is the build logged and the window stored.
Result<WindowHandle> FakeApp::build_window(const WindowOptions& options) {
  const std::string entry = "build_window " + options.label + " " + options.url;
  // The backends' own checks, in their order.
  if (world_->windows.contains(options.label)) {
    world_->record(entry + " refused");
    return label_taken(options.label);
  }
  if (auto status = check_window_options(options); !status) {
    world_->record(entry + (is_valid_label(options.label) ? " " + refusal_word(options)
                                                          : std::string(" refused")));
    return status.error();
  }
  if (world_->should_fail("build_window", options.label)) {
    world_->record(entry + " failed");
    return Error{"building the window " + options.label + " failed"};
  }
  world_->record(entry);
  WindowOptions built = options;
  // Centring applies only without an explicit position. With no monitor the work area is empty at
  // the origin, so an 800x600 window lands at (-400, -300) logical.
  if (built.center && !built.position) {
    // Centred on the primary monitor's work area, as a window system would.
    const double scale = monitor_ ? monitor_->scale_factor : 1.0;
    const double width = monitor_ ? monitor_->work_area_size.width / scale : 0.0;
    const double height = monitor_ ? monitor_->work_area_size.height / scale : 0.0;
    const double left = monitor_ ? monitor_->work_area_origin.x / scale : 0.0;
    const double top = monitor_ ? monitor_->work_area_origin.y / scale : 0.0;
    const double window_scale = world_->default_scale_factor;
    auto window = add_window(built);
    window->place_physical(
        PhysicalPosition{to_physical(left + (width - built.inner_size.width) / 2, window_scale),
                         to_physical(top + (height - built.inner_size.height) / 2, window_scale)});
    return WindowHandle(window);
  }
  return WindowHandle(add_window(built));
}

// The label passed is "*", so only a failure targeting "*" makes this fail. Otherwise it returns
// whatever monitor a test configured, or none.
Result<std::optional<MonitorInfo>> FakeApp::primary_monitor() {
  if (world_->should_fail("primary_monitor", "*")) {
    world_->record("primary_monitor failed", true);
    return Error{"the primary monitor could not be queried"};
  }
  world_->record("primary_monitor", true);
  return monitor_;
}

// Only an open window with that label becomes a candidate. A missing one leaves the list empty,
// and the world's events decide whether that is refused.
Status FakeApp::emit_to(std::string_view label, std::string_view event,
                        const nlohmann::json& payload) {
  const std::string entry =
      "emit_to " + std::string(label) + " " + std::string(event) + " " + payload.dump();
  std::vector<std::string> open;
  if (window(label)) open.emplace_back(label);
  return deliver("emit_to", label, entry, event, payload, open);
}

Status FakeApp::emit_all(std::string_view event, const nlohmann::json& payload) {
  const std::string entry = "emit_all " + std::string(event) + " " + payload.dump();
  std::vector<std::string> open;
  for (const auto& [label, target] : world_->windows) open.push_back(label);
  return deliver("emit_all", "*", entry, event, payload, open);
}

// A marked failure comes first and delivers to no one. Otherwise the world's events choose
// receivers from the labels, and each chosen window that is still open gets the event. A refusal
// by the events is logged with "refused" and returned.
Status FakeApp::deliver(std::string_view operation, std::string_view target,
                        const std::string& entry, std::string_view event,
                        const nlohmann::json& payload, const std::vector<std::string>& labels) {
  if (world_->should_fail(operation, target)) {
    world_->record(entry + " failed");
    return Error{"emit failed"};
  }
  // The backends' own rule decides who gets it; the fake only carries it.
  const Status delivered = world_->events.deliver(event, labels, [&](const std::string& label) {
    if (auto window = this->window(label)) window->deliver({std::string(event), payload});
  });
  world_->record(delivered ? entry : entry + " refused");
  return delivered;
}

// Ids are not checked for uniqueness; tray() returns the first icon built with a given id.
Result<TrayHandle> FakeApp::build_tray_icon(TrayIconOptions options) {
  const std::string entry = "build_tray_icon " + options.id;
  if (world_->should_fail("build_tray_icon", options.id)) {
    world_->record(entry + " failed");
    return Error{"building the tray icon failed"};
  }
  world_->record(entry);
  auto tray = std::make_shared<FakeTrayIcon>(world_, std::move(options));
  trays_.push_back(tray);
  return TrayHandle(tray);
}

TrayHandle FakeApp::tray_by_id(std::string_view id) { return tray(id); }

std::shared_ptr<FakeTrayIcon> FakeApp::tray(std::string_view id) {
  for (const auto& tray : trays_)
    if (tray->id() == id) return tray;
  return nullptr;
}

// Exit is only logged and recorded, every code kept in order; no window closes.
void FakeApp::request_exit(int code) {
  world_->record("request_exit " + std::to_string(code));
  exit_requests_.push_back(code);
}

// Always succeeds and only counts the request.
Status FakeApp::request_restart() {
  world_->record("request_restart");
  ++restart_requests_;
  return {};
}

void FakeApp::fail(std::string operation, std::string label) {
  world_->failures.emplace(std::move(operation), std::move(label));
}

std::vector<std::string> FakeApp::actions() const {
  std::vector<std::string> out;
  for (const auto& entry : world_->log)
    if (!entry.query) out.push_back(entry.text);
  return out;
}

std::vector<std::string> FakeApp::log() const {
  std::vector<std::string> out;
  for (const auto& entry : world_->log) out.push_back(entry.text);
  return out;
}

// No menu lookup is done, so an id in no menu is still delivered to every handler.
void FakeApp::click_menu(const std::string& id) {
  for (auto& handler : menu_handlers) handler(*this, MenuEvent{id});
}

// Without a handler the second start is dropped.
void FakeApp::start_again(const std::vector<std::string>& arguments) {
  if (second_start_handler) second_start_handler(*this, arguments);
}

// The call looks as if sent from the page origin's index page. A missing handler, or one returning
// false, gets "Command <name> not found", and "plugin:" names get no other treatment. A call the
// handler claims but leaves unanswered is never answered, since the invocation ends with this
// call.
bool FakeApp::invoke(const std::string& command, Invocation::Arguments arguments,
                     const std::string& window_label, Invocation::Responder responder) {
  Invocation invocation(*this, command, std::move(arguments), window_label,
                        std::string(kPageOrigin) + "/index.html", std::move(responder));
  const bool handled = command_handler && command_handler(invocation);
  if (!handled) invocation.reject("Command " + command + " not found");
  return handled;
}

}  // namespace drovika::platform::fake
