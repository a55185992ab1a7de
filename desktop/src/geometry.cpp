#include "geometry.hpp"

#include <cmath>

#include "window_labels.hpp"

namespace drovika::desktop {
namespace {

using platform::LogicalPosition;
using platform::LogicalSize;

constexpr WindowDefaults kCreateDefaults{{560, 760}, {188, 90}, {420, 360}};
constexpr WindowDefaults kActiveDefaults{{460, 660}, {188, 120}, {360, 320}};
constexpr WindowDefaults kPhoneKeypadDefaults{{228, 318}, {758, 404}, {228, 318}};
constexpr WindowDefaults kLauncherDefaults{{132, 300}, {32, 180}, {132, 300}};
constexpr WindowDefaults kFallbackDefaults{{460, 660}, {188, 140}, {360, 320}};

struct AxisFrame {
  double size;
  double position;
  double max_size;
};

// One axis of the clamp. std::fmax/std::fmin drop a NaN operand, and a
// comparison with NaN is false: both are part of the rule.
AxisFrame fit_axis(double origin, double extent, double preferred, double requested,
                   double minimum) {
  const double max_size = std::fmax(extent - 2 * kWorkAreaMargin, minimum);
  const double size = std::fmax(std::fmin(preferred, max_size), minimum);
  const double lo = origin + kWorkAreaMargin;
  const double hi = ((origin + extent) - kWorkAreaMargin) - size;
  const double position = hi < lo ? lo : std::fmin(std::fmax(requested, lo), hi);
  return {size, position, max_size};
}

bool finite(LogicalSize size) { return std::isfinite(size.width) && std::isfinite(size.height); }
bool finite(LogicalPosition position) {
  return std::isfinite(position.x) && std::isfinite(position.y);
}

}  // namespace

const WindowDefaults& window_defaults_for(std::string_view label) {
  if (label == kCreateLabel) return kCreateDefaults;
  if (label == kActiveLabel) return kActiveDefaults;
  if (label == kPhoneKeypadLabel) return kPhoneKeypadDefaults;
  if (label == kLauncherLabel) return kLauncherDefaults;
  return kFallbackDefaults;
}

WindowFrame compute_window_frame(platform::App& app, double preferred_width,
                                 double preferred_height, double requested_x, double requested_y,
                                 double min_width, double min_height) {
  const auto monitor = app.primary_monitor();
  if (!monitor || !monitor->has_value()) {
    return {{preferred_width, preferred_height},
            {requested_x, requested_y},
            {preferred_width, preferred_height}};
  }
  const platform::MonitorInfo& info = **monitor;
  const double scale = info.scale_factor;
  const AxisFrame x = fit_axis(static_cast<double>(info.work_area_origin.x) / scale,
                               static_cast<double>(info.work_area_size.width) / scale,
                               preferred_width, requested_x, min_width);
  const AxisFrame y = fit_axis(static_cast<double>(info.work_area_origin.y) / scale,
                               static_cast<double>(info.work_area_size.height) / scale,
                               preferred_height, requested_y, min_height);
  return {{x.size, y.size}, {x.position, y.position}, {x.max_size, y.max_size}};
}

void apply_window_frame(platform::App& app, platform::Window& window, double preferred_width,
                        double preferred_height, double requested_x, double requested_y,
                        double min_width, double min_height) {
  const WindowFrame frame = compute_window_frame(app, preferred_width, preferred_height,
                                                 requested_x, requested_y, min_width, min_height);
  // A monitor reporting a zero scale yields infinities: such a step is
  // skipped like a refused one, so nothing non-finite reaches the window system.
  const LogicalSize minimum{min_width, min_height};
  if (finite(minimum)) (void)window.set_min_inner_size(minimum);
  if (finite(frame.max_size)) (void)window.set_max_inner_size(frame.max_size);
  if (finite(frame.size)) (void)window.set_inner_size(frame.size);
  if (finite(frame.position)) (void)window.set_outer_position(frame.position);
}

}  // namespace drovika::desktop
