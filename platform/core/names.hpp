#pragma once

#include <string_view>

namespace drovika::platform {

// Window labels and event names share one rule: letters and digits of any
// script, and "-", "/", ":", "_". Invalid UTF-8 fails it, so does the empty text.
bool is_valid_label(std::string_view label);
bool is_valid_event_name(std::string_view name);

}  // namespace drovika::platform
