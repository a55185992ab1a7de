#pragma once

// Declarations of the OS services and the status icon until their own headers
// (gtk/services/services.hpp, gtk/tray.hpp) are on main; then this file goes.

#include <functional>
#include <string>
#include <vector>

#include "drovika/platform/service.hpp"
#include "drovika/platform/tray.hpp"

namespace drovika::platform::gtk {

ServicePtr make_url_opener(bool intercept_links);
ServicePtr make_notifications();
ServicePtr make_autostart(std::vector<std::string> args);
ServicePtr make_process_control();
ServicePtr make_updater();

Result<TrayHandle> make_status_icon(
    TrayIconOptions options, std::function<void(const std::string& menu_item_id)> on_menu_item);

}  // namespace drovika::platform::gtk
