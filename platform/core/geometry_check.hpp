#pragma once

#include "drovika/platform/geometry.hpp"
#include "drovika/platform/result.hpp"

namespace drovika::platform {

// The window system takes 16-bit coordinates; anything beyond, or not a
// finite number, is refused before it reaches it.
inline constexpr double kMaxWindowExtent = 32767;
inline constexpr double kMinWindowCoordinate = -32768;
inline constexpr double kMaxWindowCoordinate = 32767;

Status check_size(const LogicalSize& size, const char* what);
Status check_position(const LogicalPosition& position);

}  // namespace drovika::platform
