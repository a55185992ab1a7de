#include "openers.hpp"

#include <cmath>
#include <optional>
#include <string>

#include "geometry.hpp"
#include "window_table.hpp"

namespace drovika::desktop {
namespace {

using platform::LogicalPosition;
using platform::LogicalSize;
using platform::WindowOptions;

// Shows and focuses the window under `label`; answers false when there is none.
bool show_existing(platform::App& app, std::string_view label) {
  const platform::WindowHandle window = app.find_window(label);
  if (!window) return false;
  (void)window->show();
  (void)window->set_focus();
  return true;
}

std::optional<LogicalSize> finite_size(LogicalSize size) {
  if (std::isfinite(size.width) && std::isfinite(size.height)) return size;
  return std::nullopt;
}

std::optional<LogicalPosition> finite_position(LogicalPosition position) {
  if (std::isfinite(position.x) && std::isfinite(position.y)) return position;
  return std::nullopt;
}

// A window of `entry` at its computed frame, visible from its creation.
WindowOptions framed_options(const WindowEntry& entry, const WindowFrame& frame) {
  WindowOptions options = window_options(entry);
  options.inner_size = frame.size;  // finite: taken from finite preferred and minimum sizes
  options.position = finite_position(frame.position);
  options.visible = true;
  if (entry.resizable) {
    options.min_inner_size = entry.frame.min_size;
    options.max_inner_size = finite_size(frame.max_size);
  }
  return options;
}

void build(platform::App& app, const WindowOptions& options) {
  // A refused build is ignored: no window, nothing reported.
  (void)app.build_window(options);
}

}  // namespace

void open_main_window(platform::App& app) {
  if (show_existing(app, kMainLabel)) return;
  build(app, window_options(kMainWindow));
}

void open_panel_window(platform::App& app, std::string_view label, std::string_view title,
                       std::string_view url, double preferred_width, double preferred_height,
                       double top, double min_width, double min_height) {
  if (show_existing(app, label)) return;
  const WindowFrame frame = compute_window_frame(app, preferred_width, preferred_height, kPanelLeft,
                                                 top, min_width, min_height);
  WindowOptions options = framed_options(panel_entry_for(label), frame);
  options.label = std::string(label);
  options.url = std::string(url);
  options.title = std::string(title);
  options.min_inner_size = LogicalSize{min_width, min_height};
  build(app, options);
  // The command shows and focuses its panel, and a window manager may leave a new window kept out
  // of the taskbar unfocused (openbox does): ask for the focus as for an existing panel.
  if (const platform::WindowHandle window = app.find_window(label)) (void)window->set_focus();
}

void open_launcher_window(platform::App& app) {
  if (show_existing(app, kLauncherLabel)) return;
  const WindowEntry& entry = kLauncherWindow;
  build(app,
        framed_options(entry, compute_row_frame(app, entry.frame, entry.frame.default_position)));
}

void build_phone_keypad_window(platform::App& app, double x, double y) {
  const WindowEntry& entry = kPhoneKeypadWindow;
  build(app, framed_options(entry, compute_row_frame(app, entry.frame, {x, y})));
}

}  // namespace drovika::desktop
