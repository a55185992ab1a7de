#include "url_scope.hpp"

#include <algorithm>

namespace drovika::platform::gtk {

bool matches_glob(std::string_view pattern, std::string_view text) {
  // Greedy matching with backtracking to the last star: linear in practice, no recursion.
  std::size_t p = 0, t = 0;
  std::optional<std::size_t> star;
  std::size_t star_text = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_text = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star) {
      p = *star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

Status check_open_url(const std::vector<std::string>& scope, std::string_view url,
                      const std::optional<std::string>& with_application) {
  const bool in_scope = std::any_of(scope.begin(), scope.end(), [&](const std::string& pattern) {
    return matches_glob(pattern, url);
  });
  if (in_scope && !with_application) return Status::ok();
  std::string message = "Not allowed to open url " + std::string(url);
  if (with_application) message += " with " + *with_application;
  return Error{std::move(message)};
}

}  // namespace drovika::platform::gtk
