/*
 * Parses and orders semantic versions. parse_semantic_version works from the right: build metadata
 * after the first '+' is checked and dropped, and pre-release identifiers after the first '-' are
 * checked and kept. What is left must be exactly three dot-separated numbers, each without leading
 * zeros and fitting in 64 bits. operator<=> compares the three numbers first, then ranks a release
 * above any of its pre-releases, then compares pre-release identifiers pairwise with
 * compare_identifier.
 */
#include "semver.hpp"

#include <algorithm>
#include <limits>
#include <tuple>

namespace drovika::platform::update {
namespace {

bool is_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::uint64_t> numeric_part(std::string_view text) {
  // "0" alone passes, but a leading zero as in "01" is refused, as is an empty or non-digit text.
  if (!is_digits(text) || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Checked before the multiply so the value never wraps: "18446744073709551615" fits, while
    // "18446744073709551616" is refused at its last digit.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Empty parts are kept, so "1..2" gives {"1", "", "2"} and "" gives {""}; the callers' checks then
// refuse the empty piece.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const auto end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

bool is_identifier(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool a_numeric = is_digits(a);
  const bool b_numeric = is_digits(b);
  if (a_numeric && b_numeric) {
    // For digits without leading zeros, as the parser ensures, the longer text is the larger
    // number, so "9" < "10" even past 64 bits.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a <=> b;
  }
  // A numeric identifier ranks below an alphanumeric one, so "1" < "alpha".
  if (a_numeric != b_numeric)
    return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  // Plain byte order, in which upper case comes first: "Beta" < "alpha".
  return a <=> b;
}

}  // namespace

std::strong_ordering SemanticVersion::operator<=>(const SemanticVersion& other) const {
  if (auto order =
          std::tie(major, minor, patch) <=> std::tie(other.major, other.minor, other.patch);
      order != 0) {
    return order;
  }
  // For example, 1.0.0-rc.1 < 1.0.0.
  if (pre_release.empty() != other.pre_release.empty()) {
    return pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  const auto common = std::min(pre_release.size(), other.pre_release.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (auto order = compare_identifier(pre_release[i], other.pre_release[i]); order != 0)
      return order;
  }
  // When one list is a prefix of the other, the shorter ranks first: 1.0.0-alpha < 1.0.0-alpha.1.
  return pre_release.size() <=> other.pre_release.size();
}

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  // Metadata is checked but not stored, so "1.0.0+a" equals "1.0.0". A bare trailing "+" splits to
  // {""} and is refused.
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    for (const auto part : split(text.substr(plus + 1), '.')) {
      if (!is_identifier(part)) return std::nullopt;
    }
    text = text.substr(0, plus);
  }
  SemanticVersion version;
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    for (const auto part : split(text.substr(dash + 1), '.')) {
      // A numeric identifier with a leading zero, as in "1.0.0-01", is refused.
      if (!is_identifier(part) || (is_digits(part) && part.size() > 1 && part[0] == '0')) {
        return std::nullopt;
      }
      version.pre_release.emplace_back(part);
    }
    text = text.substr(0, dash);
  }
  const auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  const auto major = numeric_part(core[0]);
  const auto minor = numeric_part(core[1]);
  const auto patch = numeric_part(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

}  // namespace drovika::platform::update
