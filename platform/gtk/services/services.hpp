#pragma once

#include <string>
#include <vector>

#include "drovika/platform/service.hpp"

namespace drovika::platform::gtk {

// The operating system's services on Linux, in the order the program registers them.

// "opener": opens http(s), mailto and tel URLs with the desktop's default handler (GIO);
// with `intercept_links`, pages also send their outbound link clicks here.
ServicePtr make_url_opener(bool intercept_links);

// "notification": desktop notifications through the session's notification server (libnotify);
// pages' `window.Notification` is routed here.
ServicePtr make_notifications();

// "autostart": start at login as an XDG autostart entry running this executable with
// `launch_arguments`.
ServicePtr make_autostart(std::vector<std::string> launch_arguments);

// "process": exit with a code, or restart this executable.
ServicePtr make_process_control();

// "updater": self-update.
ServicePtr make_updater();

}  // namespace drovika::platform::gtk
