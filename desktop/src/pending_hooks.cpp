// Temporary stand-ins for the program's hooks until their implementations
// land; delete this file then.
#include "commands.hpp"
#include "setup.hpp"

namespace drovika::desktop {

platform::Status setup_app(platform::App&) { return platform::Status::ok(); }
void handle_menu_event(platform::App&, const platform::MenuEvent&) {}
void handle_tray_icon_event(platform::App&, const platform::TrayEvent&) {}
void toggle_floating_windows(platform::App&) {}
bool dispatch_command(platform::Invocation&) { return false; }

}  // namespace drovika::desktop
