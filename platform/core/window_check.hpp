#pragma once

#include <string_view>

#include "drovika/platform/result.hpp"
#include "drovika/platform/window.hpp"

namespace drovika::platform {

// Refuses options no window can be built from, before anything is built:
// a label outside the rule, or geometry the window system cannot take.
// Every backend builds windows under this one rule.
Status check_window_options(const WindowOptions& options);

// The refusal of a second window under a label that is taken.
Error label_taken(std::string_view label);

}  // namespace drovika::platform
