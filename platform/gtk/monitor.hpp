#pragma once

#include <gdk/gdk.h>

#include <optional>

#include "drovika/platform/geometry.hpp"

namespace drovika::platform::gtk {

// GDK reports work areas in its logical pixels with an integer scale; the
// program reads physical pixels and the scale factor. The one conversion.
MonitorInfo monitor_info_from_gdk(const GdkRectangle& logical_work_area, int scale);

// The primary monitor (the one holding the desktop point 0,0 when the window
// system names none); no value without a display or monitor.
std::optional<MonitorInfo> primary_monitor_info();

}  // namespace drovika::platform::gtk
