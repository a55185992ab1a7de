/*
 * Extracts a URL's scheme and authority, lower-cased, so that page origins can be compared. Any
 * URL that cannot be read this way yields an empty text.
 */
#include "core/origin.hpp"

#include <algorithm>
#include <cctype>

namespace drovika::platform {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

std::string origin_of(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return {};
  const auto scheme = url.substr(0, scheme_end);
  if (!std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '+' || c == '-' || c == '.';
      })) {
    return {};
  }
  const auto rest = url.substr(scheme_end + 3);
  const auto authority = rest.substr(0, rest.find_first_of("/?#"));
  // User info ("drovika://app@elsewhere") would make the host something else.
  if (authority.empty() || authority.find('@') != std::string_view::npos) return {};
  return lower(scheme) + "://" + lower(authority);
}

}  // namespace drovika::platform
