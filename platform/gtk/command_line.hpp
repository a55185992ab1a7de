#pragma once

#include <string>
#include <vector>

namespace drovika::platform::gtk {

// This executable and its arguments, as the kernel started it; the first
// entry is the executable's full path.
std::vector<std::string> own_command_line();

}  // namespace drovika::platform::gtk
