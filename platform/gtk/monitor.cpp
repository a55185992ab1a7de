/*
 * Turns GDK's logical work area for the primary monitor into physical pixels.
 */
#include "gtk/monitor.hpp"

#include <algorithm>

namespace drovika::platform::gtk {

MonitorInfo monitor_info_from_gdk(const GdkRectangle& logical_work_area, int scale) {
  // A scale below 1 counts as 1, and a negative size as 0. At scale 2, a logical 1920 × 1040 area
  // at 0,0 becomes 3840 × 2080.
  const int factor = std::max(scale, 1);
  MonitorInfo info;
  info.work_area_origin = {logical_work_area.x * factor, logical_work_area.y * factor};
  info.work_area_size = {
      static_cast<std::uint32_t>(std::max(logical_work_area.width, 0) * factor),
      static_cast<std::uint32_t>(std::max(logical_work_area.height, 0) * factor)};
  info.scale_factor = factor;
  return info;
}

std::optional<MonitorInfo> primary_monitor_info() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor_at_point(display, 0, 0);
  if (!monitor) return std::nullopt;
  GdkRectangle work_area;
  gdk_monitor_get_workarea(monitor, &work_area);
  return monitor_info_from_gdk(work_area, gdk_monitor_get_scale_factor(monitor));
}

}  // namespace drovika::platform::gtk
