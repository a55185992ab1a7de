#pragma once

#include <memory>

#include "drovika/platform/builder.hpp"

namespace drovika::platform {

// The GTK3 + WebKitGTK 4.1 platform (X11).
std::unique_ptr<Platform> make_gtk_platform();

namespace gtk {
using platform::make_gtk_platform;
}

}  // namespace drovika::platform
