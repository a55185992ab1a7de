#pragma once

#include <string>
#include <string_view>

namespace drovika::platform {

// The "<scheme>://<host>[:port]" part of a URL, lower-cased; empty when the
// URL has no authority or carries user info.
std::string origin_of(std::string_view url);

}  // namespace drovika::platform
