/*
 * Checks logical window sizes and positions against the 16-bit range before they reach the window
 * system, and on refusal gives a text that names the values.
 */
#include "core/geometry_check.hpp"

#include <cmath>
#include <string>

namespace drovika::platform {
namespace {

std::string describe(double a, double b) {
  // std::to_string prints six decimals, so the message reads like (800.000000, 600.000000).
  return "(" + std::to_string(a) + ", " + std::to_string(b) + ")";
}

bool in_range(double value, double low, double high) {
  // isfinite rules out NaN and the infinities. Both bounds are inclusive, so a width of 32767
  // passes and 32768 fails.
  return std::isfinite(value) && value >= low && value <= high;
}

}  // namespace

Status check_size(const LogicalSize& size, const char* what) {
  if (in_range(size.width, 0, kMaxWindowExtent) && in_range(size.height, 0, kMaxWindowExtent)) {
    return Status::ok();
  }
  return Error{std::string(what) + " " + describe(size.width, size.height) +
               " is not a finite size between 0 and 32767 logical pixels"};
}

Status check_position(const LogicalPosition& position) {
  if (in_range(position.x, kMinWindowCoordinate, kMaxWindowCoordinate) &&
      in_range(position.y, kMinWindowCoordinate, kMaxWindowCoordinate)) {
    return Status::ok();
  }
  return Error{"position " + describe(position.x, position.y) +
               " is not a finite position between -32768 and 32767 logical pixels"};
}

}  // namespace drovika::platform
