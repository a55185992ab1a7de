#pragma once

// JSON that pages send and JSON that goes to pages, held to limits at parse
// time. nlohmann's parser and destructor loop, but copying, comparing and
// dumping a value recurse once per level: a value that passed these limits
// is shallow enough for all of them.

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "drovika/platform/result.hpp"

namespace drovika::platform {

struct JsonLimits {
  std::size_t max_bytes = 0;
  // Containers inside one another: 0 takes only a lone value, 1 an object or
  // a list of lone values.
  std::size_t max_depth = 0;
};

// The largest call the pages make is a logo of up to 2 MiB as base64 (about
// 2.8 MB); the deepest arguments hold an object in an object.
inline constexpr std::size_t kMaxCallBytes = 4 * 1024 * 1024;
inline constexpr std::size_t kMaxJsonDepth = 32;
inline constexpr JsonLimits kCallArgumentLimits{kMaxCallBytes, kMaxJsonDepth};

// The value of `text`, or why not: larger than the limit, nested deeper, or
// no JSON. Never recursive, and it stops at the first level too many.
Result<nlohmann::json> parse_bounded(std::string_view text, JsonLimits limits);

// Whether `value` holds no more than `max_depth` containers inside one
// another (iterative).
bool depth_within(const nlohmann::json& value, std::size_t max_depth);

// The JSON text of a value that goes to a page (an answer, an event's
// payload): refused when nested deeper than kMaxJsonDepth. Invalid UTF-8 in
// texts is replaced.
Result<std::string> page_json_text(const nlohmann::json& value);

}  // namespace drovika::platform
