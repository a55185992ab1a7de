#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "drovika/platform/geometry.hpp"
#include "drovika/platform/image.hpp"
#include "drovika/platform/result.hpp"

namespace drovika::platform {

// Everything needed to build one window with its web view.
struct WindowOptions {
  std::string label;
  std::string url;  // relative to the page origin, e.g. "index.html?window=main"
  std::string title;
  LogicalSize inner_size{800, 600};
  std::optional<LogicalSize> min_inner_size;
  std::optional<LogicalSize> max_inner_size;
  std::optional<LogicalPosition> position;  // outer top-left corner
  bool center = false;
  bool visible = true;
  bool focus = true;         // take the keyboard focus when first shown
  bool accept_focus = true;  // false: never takes the keyboard focus, not even on a click
  bool decorations = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool resizable = true;
  bool transparent = false;  // window and web view
  bool shadow = true;
};

// Edge or corner for an interactive resize.
enum class ResizeDirection { East, North, NorthEast, NorthWest, South, SouthEast, SouthWest, West };

// A window event as handed to the handlers registered with `on_event`.
class WindowEvent {
 public:
  enum class Kind { CloseRequested, Destroyed, Focused, Moved, Resized };

  explicit WindowEvent(Kind kind) : kind_(kind) {}
  Kind kind() const { return kind_; }
  // Keeps the window open; only meaningful for CloseRequested.
  void prevent_close() { close_prevented_ = true; }
  bool close_prevented() const { return close_prevented_; }

 private:
  Kind kind_;
  bool close_prevented_ = false;
};

// A handle to an open window. Handles stay valid after the window is gone;
// every operation on a gone window answers an error.
class Window {
 public:
  virtual ~Window() = default;

  virtual const std::string& label() const = 0;

  virtual Status show() = 0;
  virtual Status hide() = 0;
  virtual Status set_focus() = 0;
  // Asks to close: close handlers run and may keep the window open.
  virtual Status close() = 0;
  virtual Result<bool> is_visible() const = 0;

  virtual Result<PhysicalPosition> outer_position() const = 0;
  virtual Result<PhysicalSize> outer_size() const = 0;
  virtual Result<PhysicalSize> inner_size() const = 0;
  virtual Result<double> scale_factor() const = 0;

  // Geometry requests, in logical pixels. Non-finite or out-of-range values
  // are refused with an error and never reach the window system.
  virtual Status set_min_inner_size(std::optional<LogicalSize> size) = 0;
  virtual Status set_max_inner_size(std::optional<LogicalSize> size) = 0;
  virtual Status set_inner_size(LogicalSize size) = 0;
  virtual Status set_outer_position(LogicalPosition position) = 0;

  virtual Status set_title(const std::string& title) = 0;
  virtual Result<std::string> title() const = 0;
  virtual Status set_icon(const RgbaImage& icon) = 0;
  virtual Status start_dragging() = 0;
  virtual Status start_resize_dragging(ResizeDirection direction) = 0;

  // Registers a handler for every event of this window; runs on the main thread.
  virtual void on_event(std::function<void(WindowEvent&)> handler) = 0;
};

using WindowHandle = std::shared_ptr<Window>;

}  // namespace drovika::platform
