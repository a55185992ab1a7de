#pragma once

// Opening windows by one rule: an existing window is shown and focused as it
// stands (no reload, no new frame); only a missing one is built. A refused
// build leaves nothing behind, so the next call simply tries again.

#include <string_view>

#include "drovika/platform/app.hpp"

namespace drovika::desktop {

void open_main_window(platform::App& app);

// The floating panels: `create`, `active` and every `details-` window.
void open_panel_window(platform::App& app, std::string_view label, std::string_view title,
                       std::string_view url, double preferred_width, double preferred_height,
                       double top, double min_width, double min_height);

void open_launcher_window(platform::App& app);

// Builds `phone-keypad` framed at (x, y); the caller has checked that none exists.
void build_phone_keypad_window(platform::App& app, double x, double y);

}  // namespace drovika::desktop
