#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

#include "drovika/platform/result.hpp"
#include "drovika/platform/tray.hpp"

namespace drovika::platform::gtk {

// The tray of desktops that show StatusNotifierItems (GNOME through its
// AppIndicator extension, KDE Plasma, and others): an item on the session bus
// with its menu as com.canonical.dbusmenu, registered with the desktop's
// StatusNotifierWatcher. The host's Activate (a left click) is reported as a
// released left click, SecondaryActivate as a middle one; the host opens the
// menu itself, and a clicked item's id goes to `on_menu_item`. The item stays
// registered as long as the handle lives. Main thread only.
Result<TrayHandle> make_status_notifier_item(
    GDBusConnection* bus, TrayIconOptions options,
    std::function<void(const std::string& menu_item_id)> on_menu_item);

// Whether a StatusNotifierWatcher on `bus` reports a host that shows items.
bool status_notifier_host_present(GDBusConnection* bus);

inline constexpr const char* kStatusNotifierWatcher = "org.kde.StatusNotifierWatcher";
inline constexpr const char* kStatusNotifierItemPath = "/StatusNotifierItem";
inline constexpr const char* kStatusNotifierMenuPath = "/MenuBar";

}  // namespace drovika::platform::gtk
