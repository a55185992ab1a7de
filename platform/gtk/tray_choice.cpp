/*
 * Picks the tray for the desktop: a StatusNotifierItem when the session bus has a host, otherwise
 * the XEmbed status icon, and reports which kind was built.
 */
#include <memory>

#include "gtk/session_bus.hpp"
#include "gtk/status_notifier.hpp"
#include "gtk/tray.hpp"

namespace drovika::platform::gtk {

const char* tray_kind_name(TrayKind kind) {
  return kind == TrayKind::StatusNotifierItem ? "StatusNotifierItem" : "XEmbed";
}

Result<BuiltTray> make_tray_icon(
    TrayIconOptions options, std::function<void(const std::string& menu_item_id)> on_menu_item) {
  // The bus reference is released on every return; no connection goes straight to XEmbed.
  const std::unique_ptr<GDBusConnection, decltype(&g_object_unref)> bus(connect_session_bus(),
                                                                        g_object_unref);
  if (bus && status_notifier_host_present(bus.get())) {
    auto item = make_status_notifier_item(bus.get(), options, on_menu_item);
    if (item) return BuiltTray{*item, TrayKind::StatusNotifierItem};
    // A watcher that refuses the item leaves the XEmbed tray, which may still be shown.
  }
  // Options and callback are moved only here, since the attempt above is given them as lvalues and
  // may fail.
  auto icon = make_status_icon(std::move(options), std::move(on_menu_item));
  if (!icon) return icon.error();
  return BuiltTray{*icon, TrayKind::XEmbed};
}

}  // namespace drovika::platform::gtk
