#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace drovika::platform {

// Window titles and tray tooltips come from the back end (the operator's
// name); the window system refuses a request beyond its size and ends the
// process, so the shell shows at most this many characters of them.
inline constexpr std::size_t kMaxTitleCharacters = 1024;

// The first `max_characters` characters (UTF-8 code points) of `text`; the
// text itself when it is no longer.
std::string capped_text(std::string_view text, std::size_t max_characters = kMaxTitleCharacters);

}  // namespace drovika::platform
