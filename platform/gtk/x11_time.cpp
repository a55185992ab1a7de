/*
 * Returns the X server's time for a realized X11 window; otherwise it returns GDK_CURRENT_TIME.
 */
#include "gtk/x11_time.hpp"

#include <gdk/gdkx.h>

namespace drovika::platform::gtk {

guint32 x11_server_time(GtkWindow* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk_window && GDK_IS_X11_WINDOW(gdk_window)) return gdk_x11_get_server_time(gdk_window);
  return GDK_CURRENT_TIME;
}

}  // namespace drovika::platform::gtk
