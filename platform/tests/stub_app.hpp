/*
 * Test doubles for App, Window and TrayIcon. They record what is asked of them instead of touching
 * a real platform. StubApp holds windows by label in a map, an optional single tray, and a list of
 * emitted events. Tests add windows with add_window, then hand the app to code under test and
 * inspect each StubWindow's operations, the tray's fields or `emitted`. Call creates an Invocation
 * whose answer callback stores the outcome into the Call itself.
 */
#pragma once

// A minimal App/Window double for the router and core-service tests: it
// records what was asked of each window and nothing more.

#include <map>
#include <string>
#include <vector>

#include "drovika/platform/app.hpp"

namespace drovika::platform::testing_stub {

// Every mutator appends its name to `operations` and always succeeds. set_title, set_icon and
// start_resize_dragging also keep their argument (only the icon's width), so tests can check what
// was passed.
class StubWindow final : public Window {
 public:
  explicit StubWindow(std::string label) : label_(std::move(label)) {}

  const std::string& label() const override { return label_; }
  Status show() override { return record("show"); }
  Status hide() override { return record("hide"); }
  Status set_focus() override { return record("set_focus"); }
  Status close() override { return record("close"); }
  // Queries return fixed values: always visible, position (10, 20), inner and outer size both
  // 300x200, scale 1.0.
  Result<bool> is_visible() const override { return true; }
  Result<PhysicalPosition> outer_position() const override { return PhysicalPosition{10, 20}; }
  Result<PhysicalSize> outer_size() const override { return PhysicalSize{300, 200}; }
  Result<PhysicalSize> inner_size() const override { return PhysicalSize{300, 200}; }
  Result<double> scale_factor() const override { return 1.0; }
  Status set_min_inner_size(std::optional<LogicalSize>) override {
    return record("set_min_inner_size");
  }
  Status set_max_inner_size(std::optional<LogicalSize>) override {
    return record("set_max_inner_size");
  }
  Status set_inner_size(LogicalSize) override { return record("set_inner_size"); }
  Status set_outer_position(LogicalPosition) override { return record("set_outer_position"); }
  Status set_title(const std::string& title) override {
    title_ = title;
    return record("set_title");
  }
  Result<std::string> title() const override { return title_; }
  Status set_icon(const RgbaImage& icon) override {
    icon_width = icon.width;
    return record("set_icon");
  }
  Status start_dragging() override { return record("start_dragging"); }
  Status start_resize_dragging(ResizeDirection direction) override {
    resize_direction = direction;
    return record("start_resize_dragging");
  }
  // The handler is dropped, so no window event ever reaches the code under test.
  void on_event(std::function<void(WindowEvent&)>) override {}

  std::vector<std::string> operations;
  std::optional<ResizeDirection> resize_direction;
  std::uint32_t icon_width = 0;

 private:
  Status record(const char* operation) {
    operations.push_back(operation);
    return Status::ok();
  }
  std::string label_;
  std::string title_;
};

class StubTray final : public TrayIcon {
 public:
  explicit StubTray(std::string id) : id_(std::move(id)) {}
  const std::string& id() const override { return id_; }
  Status set_tooltip(const std::string& text) override {
    tooltip = text;
    return Status::ok();
  }
  Status set_icon(const RgbaImage& icon) override {
    icon_width = icon.width;
    return Status::ok();
  }
  std::string tooltip;
  std::uint32_t icon_width = 0;

 private:
  std::string id_;
};

struct Emitted {
  std::string target;  // empty: every window
  std::string event;
  nlohmann::json payload;
};

// build_window and build_tray_icon always fail, and primary_monitor reports no monitor. Exit and
// restart requests do nothing and restart reports success.
class StubApp final : public App {
 public:
  // A second window with the same label replaces the first in the map.
  std::shared_ptr<StubWindow> add_window(const std::string& label) {
    auto window = std::make_shared<StubWindow>(label);
    windows[label] = window;
    return window;
  }

  WindowHandle find_window(std::string_view label) override {
    const auto found = windows.find(std::string(label));
    return found == windows.end() ? nullptr : found->second;
  }
  // Windows come back in label order, because they are held in a std::map.
  std::vector<WindowHandle> list_windows() override {
    std::vector<WindowHandle> all;
    for (auto& [label, window] : windows) all.push_back(window);
    return all;
  }
  Result<WindowHandle> build_window(const WindowOptions&) override {
    return Error{"not in this double"};
  }
  Result<std::optional<MonitorInfo>> primary_monitor() override {
    return std::optional<MonitorInfo>();
  }
  Status emit_to(std::string_view label, std::string_view event,
                 const nlohmann::json& payload) override {
    emitted.push_back({std::string(label), std::string(event), payload});
    return Status::ok();
  }
  Status emit_all(std::string_view event, const nlohmann::json& payload) override {
    emitted.push_back({"", std::string(event), payload});
    return Status::ok();
  }
  Result<TrayHandle> build_tray_icon(TrayIconOptions) override {
    return Error{"not in this double"};
  }
  // The result is null when no tray is set or its id differs.
  TrayHandle tray_by_id(std::string_view id) override {
    return tray && tray->id() == id ? tray : nullptr;
  }
  const AppContext& context() const override { return app_context; }
  void request_exit(int) override {}
  Status request_restart() override { return Status::ok(); }

  std::map<std::string, std::shared_ptr<StubWindow>> windows;
  std::shared_ptr<StubTray> tray;
  std::vector<Emitted> emitted;
  AppContext app_context;
};

// One call with its answer captured.
struct Call {
  // `answered` tells an unanswered call apart from a failure; `ok` and `value` are meaningful only
  // once it is true.
  bool answered = false;
  bool ok = false;
  nlohmann::json value;

  // The callback writes through `this`, so the Call must stay at the same address until the
  // invocation answers.
  Invocation make(App& app, std::string command, nlohmann::json args, std::string label,
                  std::string url = "drovika://app/index.html?window=main") {
    return Invocation(app, std::move(command), std::move(args), std::move(label), std::move(url),
                      [this](bool success, const nlohmann::json& result) {
                        answered = true;
                        ok = success;
                        value = result;
                      });
  }
  // Returns an empty string on success or when the error value is not a string, so tests can
  // compare errors directly.
  std::string error() const { return !ok && value.is_string() ? value.get<std::string>() : ""; }
};

}  // namespace drovika::platform::testing_stub
