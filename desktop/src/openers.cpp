#include "openers.hpp"

#include <cmath>
#include <optional>
#include <string>

#include "geometry.hpp"
#include "window_labels.hpp"

namespace drovika::desktop {
namespace {

using platform::LogicalPosition;
using platform::LogicalSize;
using platform::WindowOptions;

constexpr double kPanelLeft = 188;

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

// A frameless, always-on-top window out of the taskbar, at its computed frame.
WindowOptions floating_options(std::string_view label, std::string_view url, std::string_view title,
                               const WindowFrame& frame) {
  WindowOptions options;
  options.label = std::string(label);
  options.url = std::string(url);
  options.title = std::string(title);
  options.inner_size = frame.size;  // finite: taken from finite preferred and minimum sizes
  options.position = finite_position(frame.position);
  options.visible = true;
  options.decorations = false;
  options.always_on_top = true;
  options.skip_taskbar = true;
  return options;
}

void build(platform::App& app, const WindowOptions& options) {
  // A refused build is ignored: no window, nothing reported.
  (void)app.build_window(options);
}

}  // namespace

void open_main_window(platform::App& app) {
  if (show_existing(app, kMainLabel)) return;
  WindowOptions options;
  options.label = std::string(kMainLabel);
  options.url = "index.html?window=main";
  options.title = "Drovika Merchant";
  options.inner_size = {1060, 760};
  options.min_inner_size = LogicalSize{860, 620};
  options.center = true;
  build(app, options);
}

void open_panel_window(platform::App& app, std::string_view label, std::string_view title,
                       std::string_view url, double preferred_width, double preferred_height,
                       double top, double min_width, double min_height) {
  if (show_existing(app, label)) return;
  const WindowFrame frame = compute_window_frame(app, preferred_width, preferred_height, kPanelLeft,
                                                 top, min_width, min_height);
  WindowOptions options = floating_options(label, url, title, frame);
  options.min_inner_size = LogicalSize{min_width, min_height};
  options.max_inner_size = finite_size(frame.max_size);
  options.resizable = true;
  build(app, options);
}

void open_launcher_window(platform::App& app) {
  if (show_existing(app, kLauncherLabel)) return;
  const WindowFrame frame = compute_window_frame(app, 132, 300, 32, 180, 132, 300);
  WindowOptions options =
      floating_options(kLauncherLabel, "index.html?window=launcher", "Drovika", frame);
  options.resizable = false;
  options.transparent = true;
  build(app, options);
}

void build_phone_keypad_window(platform::App& app, double x, double y) {
  const WindowFrame frame = compute_window_frame(app, 228, 318, x, y, 228, 318);
  WindowOptions options = floating_options(kPhoneKeypadLabel, "index.html?window=phone-keypad",
                                           "Clavier telephone", frame);
  options.resizable = false;
  build(app, options);
}

}  // namespace drovika::desktop
