#pragma once

#include "drovika/platform/app.hpp"
#include "drovika/platform/result.hpp"
#include "drovika/platform/tray.hpp"
#include "drovika/platform/window.hpp"

namespace drovika::desktop {

// Runs once when the event loop is ready: tray menu and icon, the panels'
// default frames, close handlers, then the launcher strip.
platform::Status setup_app(platform::App& app);

// The application-wide menu handler (the tray menu's items).
void handle_menu_event(platform::App& app, const platform::MenuEvent& event);

// Left click released: toggle the floating windows; everything else is ignored.
void handle_tray_icon_event(platform::App& app, const platform::TrayEvent& event);

// Hides the floating set when part of it is visible, otherwise opens the launcher.
void toggle_floating_windows(platform::App& app);

}  // namespace drovika::desktop
