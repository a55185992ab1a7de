#pragma once

#include <gio/gio.h>

namespace drovika::platform::gtk {

// A connection of the caller's own to the session bus, when the desktop runs
// one (null otherwise); never starts a bus, as GLib would, leaving it running.
// Closing it gives up the names it took; its end does not end the process.
GDBusConnection* connect_session_bus();

}  // namespace drovika::platform::gtk
