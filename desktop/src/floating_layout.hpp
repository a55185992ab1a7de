#pragma once

// Moving the floating windows: presets, nudges, the layout reset and the
// phone keypad beside `create`. The shell stores no layout; the pages keep
// the merchant's choice and send it again when they load.

#include <string_view>

#include "drovika/platform/app.hpp"

namespace drovika::desktop {

inline constexpr double kNudgeStep = 28;

void place_window_preset(platform::App& app, std::string_view label, std::string_view preset,
                         double offset_x, double offset_y);
void nudge_floating_window(platform::App& app, std::string_view label, double dx, double dy);
// Every open floating window back to its default frame (hidden ones stay
// hidden), then "floating-layout-reset" to every page.
void reset_floating_windows(platform::App& app);

// Places `phone-keypad` beside `create` and shows it without focus, building it when missing.
void show_phone_keypad(platform::App& app);
void hide_phone_keypad(platform::App& app);
// Hides `create`, `active` and `phone-keypad`, each when it exists.
void hide_protected_windows(platform::App& app);

}  // namespace drovika::desktop
