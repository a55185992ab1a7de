/*
 * Decides grants from a capability. The command key must be listed exactly, and the window label
 * must match one of the capability's wildcard patterns.
 */
#include "core/grant_check.hpp"

#include <algorithm>

namespace drovika::platform {

bool matches_pattern(std::string_view pattern, std::string_view text) {
  // Greedy matching with one backtrack point per "*": linear in practice.
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      // Backtrack by letting the last "*" take one more character. For "w*2" against "w12", the
      // "*" first takes nothing and "1" fails against "2"; then it takes "1", and "2" matches.
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

GrantCheck::GrantCheck(const Capability& capability)
    : window_patterns_(capability.window_patterns),
      commands_(capability.commands.begin(), capability.commands.end()) {}

bool GrantCheck::allows(std::string_view command_key, std::string_view window_label) const {
  if (!commands_.contains(std::string(command_key))) return false;
  // With no window patterns, nothing is allowed.
  return std::any_of(
      window_patterns_.begin(), window_patterns_.end(),
      [&](const std::string& pattern) { return matches_pattern(pattern, window_label); });
}

}  // namespace drovika::platform
