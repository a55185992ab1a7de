#pragma once

#include <cmath>

#include "core/window_check.hpp"

namespace drovika::platform::gtk {

// GTK takes whole application pixels.
inline int to_pixels(double logical) { return static_cast<int>(std::lround(logical)); }

}  // namespace drovika::platform::gtk
