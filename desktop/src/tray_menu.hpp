#pragma once

// The tray icon and its menu, as the setup step builds them.

#include <string_view>

#include "drovika/platform/tray.hpp"

namespace drovika::desktop {

inline constexpr std::string_view kTrayIconId = "drovika-merchant";
inline constexpr std::string_view kTrayTooltip = "Drovika Merchant";

// Four items, in order: show_app, toggle_floating, reset_floating, quit.
platform::Menu tray_menu();

}  // namespace drovika::desktop
