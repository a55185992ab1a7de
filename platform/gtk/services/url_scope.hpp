#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drovika/platform/result.hpp"

namespace drovika::platform::gtk {

// Whole-text match, case-sensitive; "*" stands for any run of characters, "/" included.
bool matches_glob(std::string_view pattern, std::string_view text);

// The opener's scope: the URL must match one of the patterns, and the call must not name an
// application to open it with. Fails with "Not allowed to open url <url>[ with <app>]".
Status check_open_url(const std::vector<std::string>& scope, std::string_view url,
                      const std::optional<std::string>& with_application);

}  // namespace drovika::platform::gtk
