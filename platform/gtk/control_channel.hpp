#pragma once

#include <memory>

namespace drovika::platform::gtk {

class GtkApp;

// Test builds only: when DROVIKA_TEST_CONTROL_PORT is set, a loopback HTTP
// server that lets tests read windows, run scripts in pages and inject tray
// and menu events. Returns nothing in release builds or without the variable.
std::shared_ptr<void> start_control_channel(GtkApp& app);

}  // namespace drovika::platform::gtk
