#include "setup.hpp"

#include <cstdio>
#include <cstdlib>

#include "close_handling.hpp"
#include "geometry.hpp"
#include "openers.hpp"
#include "run.hpp"
#include "tray_menu.hpp"
#include "window_table.hpp"

namespace drovika::desktop {
namespace {

using platform::App;

// Ends the process at once: exit() would run the static teardown while the
// web engine's threads still run on those objects.
[[noreturn]] void end_without_icon() {
  std::fputs("the application has no default window icon\n", stderr);
  std::fflush(nullptr);
  std::_Exit(kStartupFailureStatus);
}

}  // namespace

platform::Status setup_app(App& app) {
  platform::TrayIconOptions tray;
  tray.id = std::string(kTrayIconId);
  tray.tooltip = std::string(kTrayTooltip);
  tray.menu = tray_menu();
  tray.menu_on_left_click = false;
  tray.handler = [&app](platform::TrayIcon&, const platform::TrayEvent& event) {
    handle_tray_icon_event(app, event);
  };
  if (!app.default_window_icon()) end_without_icon();
  tray.icon = *app.default_window_icon();
  // The icon stays registered under its id; the handle is not needed.
  if (auto built = app.build_tray_icon(std::move(tray)); !built) return built.error();

  // The configured panels get their default frames at every start,
  // whatever the configuration gave them.
  for (const WindowEntry* entry : kConfiguredWindows) {
    const platform::WindowHandle window = app.find_window(entry->label);
    if (!window) continue;
    if (entry->floating())
      apply_row_frame(app, *window, entry->frame, entry->frame.default_position);
    keep_open_on_close(app, window);
  }

  open_launcher_window(app);
  return {};
}

}  // namespace drovika::desktop
