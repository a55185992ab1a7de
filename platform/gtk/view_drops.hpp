#pragma once

#include <webkit2/webkit2.h>

namespace drovika::platform::gtk {

// The web engine opens whatever another program drops on a view (a file, a
// link) in place of the page, which loses the page and its bridge. Drops are
// the shell's to handle, and it takes none: a view accepts drops only while a
// drag of its own runs, so the page's drag and drop of its own elements works.
void accept_own_drops_only(WebKitWebView* view);

}  // namespace drovika::platform::gtk
