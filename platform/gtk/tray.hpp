#pragma once

#include <functional>
#include <string>

#include "drovika/platform/result.hpp"
#include "drovika/platform/tray.hpp"

namespace drovika::platform::gtk {

// Which tray a desktop gets.
enum class TrayKind { StatusNotifierItem, XEmbed };
const char* tray_kind_name(TrayKind kind);

struct BuiltTray {
  TrayHandle icon;
  TrayKind kind;
};

// The tray the desktop shows: a StatusNotifierItem when a StatusNotifierWatcher with a host is on
// the session bus (GNOME with its AppIndicator extension, KDE Plasma), the XEmbed icon otherwise.
// Both take the same options and report alike. Main thread only.
Result<BuiltTray> make_tray_icon(TrayIconOptions options,
                                 std::function<void(const std::string& menu_item_id)> on_menu_item);

// A notification-area icon (GtkStatusIcon, XEmbed system tray). Reports button presses and
// releases to `options.handler`; the menu opens on a right click (and on a left click only
// when `options.menu_on_left_click`), and an activated item's id goes to `on_menu_item`.
// The icon stays in the tray as long as the handle lives. Main thread only.
Result<TrayHandle> make_status_icon(
    TrayIconOptions options, std::function<void(const std::string& menu_item_id)> on_menu_item);

}  // namespace drovika::platform::gtk
