#pragma once

#include <cmath>

#include "drovika/platform/window.hpp"

namespace drovika::platform::gtk {

// Refuses options no window can be built from, before anything is built.
Status check_window_options(const WindowOptions& options);

// GTK takes whole application pixels.
inline int to_pixels(double logical) { return static_cast<int>(std::lround(logical)); }

}  // namespace drovika::platform::gtk
