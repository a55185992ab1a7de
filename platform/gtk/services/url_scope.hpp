#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drovika/platform/result.hpp"

namespace drovika::platform::gtk {

// The opener's scope: the URL must match one of the patterns (matches_pattern: whole text,
// case-sensitive, "*" for any run), and the call must not name an application to open it with.
// Fails with "Not allowed to open url <url>[ with <app>]".
Status check_open_url(const std::vector<std::string>& scope, std::string_view url,
                      const std::optional<std::string>& with_application);

}  // namespace drovika::platform::gtk
