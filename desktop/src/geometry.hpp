#pragma once

// Sizing and placing the floating windows: one rule fits a preferred frame
// into the primary monitor's work area with a 16-pixel margin. Everything is
// in logical pixels held as doubles, so results compare to the bit.

#include <string_view>

#include "drovika/platform/app.hpp"
#include "drovika/platform/geometry.hpp"
#include "drovika/platform/window.hpp"
#include "window_table.hpp"

namespace drovika::desktop {

struct WindowFrame {
  platform::LogicalSize size;          // inner size
  platform::LogicalPosition position;  // outer top-left corner
  platform::LogicalSize max_size;      // largest inner size the user may resize to
};

inline constexpr double kWorkAreaMargin = 16;

// The row for `label`; every label that is not exactly one of the four named
// kinds (the `details-` windows, `main`, anything else) takes the fallback.
const WindowDefaults& window_defaults_for(std::string_view label);

WindowFrame compute_window_frame(platform::App& app, double preferred_width,
                                 double preferred_height, double requested_x, double requested_y,
                                 double min_width, double min_height);

// Sets minimum, maximum, inner size and position, in that order; a refused
// step does not stop the next. Never shows, hides or focuses the window.
void apply_window_frame(platform::App& app, platform::Window& window, double preferred_width,
                        double preferred_height, double requested_x, double requested_y,
                        double min_width, double min_height);

// The same two with a row's preferred and minimum size, at `requested`.
WindowFrame compute_row_frame(platform::App& app, const WindowDefaults& row,
                              platform::LogicalPosition requested);
void apply_row_frame(platform::App& app, platform::Window& window, const WindowDefaults& row,
                     platform::LogicalPosition requested);

}  // namespace drovika::desktop
