#pragma once

#include <gtk/gtk.h>

namespace drovika::platform::gtk {

// The X server's current time for `window`: window managers refuse focus
// requests without one. Kept apart because Xlib's macros (Status, ...) clash
// with our names.
guint32 x11_server_time(GtkWindow* window);

}  // namespace drovika::platform::gtk
