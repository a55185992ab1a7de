/*
 * Fits a window's preferred size and requested top-left corner into the primary monitor's work
 * area, one axis at a time, and applies the result to a live window. compute_window_frame divides
 * the work area's origin and size by the monitor's scale factor to get logical pixels, then clamps
 * each axis with fit_axis. apply_window_frame computes that frame and sets each finite part on the
 * window. The row variants only unpack a table row's preferred and minimum sizes. Without a
 * primary monitor the frame is the preferred size at the requested corner, with that same size as
 * its maximum.
 */
#include "geometry.hpp"

#include <cmath>

namespace drovika::desktop {
namespace {

using platform::LogicalPosition;
using platform::LogicalSize;

struct AxisFrame {
  double size;
  double position;
  double max_size;
};

// One axis of the clamp. std::fmax/std::fmin drop a NaN operand, and a
// comparison with NaN is false: both are part of the rule.
AxisFrame fit_axis(double origin, double extent, double preferred, double requested,
                   double minimum) {
  // The work area less a margin on each side, but never below the minimum: an extent of 1000 gives
  // 968, while an extent of 300 with a minimum of 420 gives 420 and overflows the area.
  const double max_size = std::fmax(extent - 2 * kWorkAreaMargin, minimum);
  // The preferred size is capped at max_size and then raised to the minimum, so the minimum wins
  // over the cap.
  const double size = std::fmax(std::fmin(preferred, max_size), minimum);
  const double lo = origin + kWorkAreaMargin;
  // hi is the last corner at which the far edge still sits one margin inside the area: origin 0,
  // extent 1000 and size 560 give lo 16 and hi 424, so a request of 188 stays 188 and a request of
  // 900 becomes 424.
  const double hi = ((origin + extent) - kWorkAreaMargin) - size;
  // A window larger than the area less its margins makes hi < lo and pins it at lo; a NaN request
  // is dropped by fmax and also lands at lo.
  const double position = hi < lo ? lo : std::fmin(std::fmax(requested, lo), hi);
  return {size, position, max_size};
}

// Both overloads guard apply_window_frame so that a non-finite value is never passed to the window
// system.
bool finite(LogicalSize size) { return std::isfinite(size.width) && std::isfinite(size.height); }
bool finite(LogicalPosition position) {
  return std::isfinite(position.x) && std::isfinite(position.y);
}

}  // namespace

// Only exact labels match here, so a window such as `details-7` falls through to the details row
// like any unknown label.
const WindowDefaults& window_defaults_for(std::string_view label) {
  for (const WindowEntry* entry :
       {&kCreateWindow, &kActiveWindow, &kPhoneKeypadWindow, &kLauncherWindow})
    if (label == entry->label) return entry->frame;
  return kDetailsWindow.frame;  // the fallback row, also for `main` and any other label
}

WindowFrame compute_window_frame(platform::App& app, double preferred_width,
                                 double preferred_height, double requested_x, double requested_y,
                                 double min_width, double min_height) {
  const auto monitor = app.primary_monitor();
  // A failed monitor query and an answer with no primary monitor are treated alike: the frame is
  // returned unclamped.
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

WindowFrame compute_row_frame(platform::App& app, const WindowDefaults& row,
                              LogicalPosition requested) {
  return compute_window_frame(app, row.preferred_size.width, row.preferred_size.height, requested.x,
                              requested.y, row.min_size.width, row.min_size.height);
}

void apply_row_frame(platform::App& app, platform::Window& window, const WindowDefaults& row,
                     LogicalPosition requested) {
  apply_window_frame(app, window, row.preferred_size.width, row.preferred_size.height, requested.x,
                     requested.y, row.min_size.width, row.min_size.height);
}

}  // namespace drovika::desktop
