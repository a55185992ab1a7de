#pragma once

#include <cstdint>

namespace drovika::platform {

// Logical pixels: physical pixels divided by the monitor's scale factor.
struct LogicalSize {
  double width = 0;
  double height = 0;
  bool operator==(const LogicalSize&) const = default;
};

struct LogicalPosition {
  double x = 0;
  double y = 0;
  bool operator==(const LogicalPosition&) const = default;
};

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

// The primary monitor as the window system reports it. The work area
// excludes panels and docks; it is in physical pixels, desktop coordinates.
struct MonitorInfo {
  PhysicalPosition work_area_origin;
  PhysicalSize work_area_size;
  double scale_factor = 1.0;
  bool operator==(const MonitorInfo&) const = default;
};

}  // namespace drovika::platform
