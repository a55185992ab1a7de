#pragma once

// Reading a command's named arguments out of a page's invocation, with the
// rejection texts that the pages log.

#include <string>
#include <string_view>

#include "drovika/platform/invocation.hpp"
#include "drovika/platform/result.hpp"

namespace drovika::desktop {

// A JSON string member, taken exactly as sent.
platform::Result<std::string> read_text_argument(const platform::Invocation& invocation,
                                                 std::string_view key);
// A JSON number member (integer or fraction) as a double.
platform::Result<double> read_number_argument(const platform::Invocation& invocation,
                                              std::string_view key);

// "invalid args `<key>` for command `<command>`: <reason>"
std::string invalid_argument_text(std::string_view command, std::string_view key,
                                  std::string_view reason);

}  // namespace drovika::desktop
