// Release builds carry no control channel at all.
#include "gtk/control_channel.hpp"

namespace drovika::platform::gtk {

std::shared_ptr<void> start_control_channel(GtkApp&) { return nullptr; }

}  // namespace drovika::platform::gtk
