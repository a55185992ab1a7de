#pragma once

#include <string>
#include <string_view>

namespace drovika::platform {

// The "<scheme>://<host>[:port]" part of a URL, lower-cased scheme; empty
// when the URL has no authority.
std::string origin_of(std::string_view url);

// True when `url` belongs to exactly `origin` (no longer host, no user info).
bool is_same_origin(std::string_view url, std::string_view origin);

}  // namespace drovika::platform
