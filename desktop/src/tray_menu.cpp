/*
 * Builds the tray's four-item menu and routes its events. Menu ids map to exiting, the main
 * window, the layout reset or the floating toggle, and a released left click on the icon also
 * toggles. The toggle looks only at the launcher, `create` and `active` to decide whether to hide
 * or open.
 */
#include "tray_menu.hpp"

#include <string>

#include "floating_layout.hpp"
#include "openers.hpp"
#include "setup.hpp"
#include "window_table.hpp"

namespace drovika::desktop {
namespace {

using platform::App;

// A missing window and a failed visibility query both count as hidden.
bool is_visible(App& app, std::string_view label) {
  const platform::WindowHandle window = app.find_window(label);
  return window && window->is_visible().value_or(false);
}

}  // namespace

platform::Menu tray_menu() {
  const auto item = [](std::string id, std::string text) {
    return platform::MenuItem{std::move(id), std::move(text), true, ""};
  };
  return platform::Menu{{
      item("show_app", "Ouvrir Drovika"),
      item("toggle_floating", "Afficher / masquer les boutons"),
      item("reset_floating", "Replacer les fenêtres"),
      item("quit", "Quitter"),
  }};
}

void handle_menu_event(App& app, const platform::MenuEvent& event) {
  // Unknown ids are ignored; quitting asks the app to exit with code 0.
  if (event.id == "quit") {
    app.request_exit(0);
  } else if (event.id == "show_app") {
    open_main_window(app);
  } else if (event.id == "reset_floating") {
    reset_floating_windows(app);
  } else if (event.id == "toggle_floating") {
    toggle_floating_windows(app);
  }
}

void handle_tray_icon_event(App& app, const platform::TrayEvent& event) {
  using platform::TrayEvent;
  // Only the release counts, so one press and release toggles once.
  if (event.kind == TrayEvent::Kind::Click && event.button == TrayEvent::Button::Left &&
      event.state == TrayEvent::ButtonState::Up)
    toggle_floating_windows(app);
}

void toggle_floating_windows(App& app) {
  // `main`, the order details and the keypad's own visibility do not count.
  const bool any_visible = is_visible(app, kLauncherLabel) || is_visible(app, kCreateLabel) ||
                           is_visible(app, kActiveLabel);
  // Nothing counted is visible, so only the launcher is shown or built; `create` and `active` stay
  // hidden.
  if (!any_visible) return open_launcher_window(app);
  // The keypad is hidden with the rest, even though its visibility did not count.
  for (std::string_view label : {kLauncherLabel, kCreateLabel, kActiveLabel, kPhoneKeypadLabel})
    if (const platform::WindowHandle window = app.find_window(label)) (void)window->hide();
}

}  // namespace drovika::desktop
