#include "gtk/session_bus.hpp"

namespace drovika::platform::gtk {

GDBusConnection* connect_session_bus() {
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  gchar* own_address = nullptr;
  if (!address || !*address) {
    // Where there is no address, the desktop's bus listens at this socket, if anywhere.
    gchar* socket = g_build_filename(g_get_user_runtime_dir(), "bus", nullptr);
    const bool present = g_file_test(socket, G_FILE_TEST_EXISTS);
    if (present) {
      gchar* escaped = g_dbus_address_escape_value(socket);
      own_address = g_strconcat("unix:path=", escaped, nullptr);
      g_free(escaped);
    }
    g_free(socket);
    if (!present) return nullptr;
    address = own_address;
  }
  // A connection of our own: closing it gives the name up, and its end does
  // not end the process as the shared one would.
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  g_free(own_address);
  if (bus) g_dbus_connection_set_exit_on_close(bus, FALSE);
  return bus;
}

}  // namespace drovika::platform::gtk
