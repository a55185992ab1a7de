/*
 * Allows opening a URL only when it matches some scope pattern and no application is named.
 */
#include "url_scope.hpp"

#include <algorithm>

#include "core/grant_check.hpp"

namespace drovika::platform::gtk {

Status check_open_url(const std::vector<std::string>& scope, std::string_view url,
                      const std::optional<std::string>& with_application) {
  const bool in_scope = std::any_of(scope.begin(), scope.end(), [&](const std::string& pattern) {
    return matches_pattern(pattern, url);
  });
  if (in_scope && !with_application) return Status::ok();
  std::string message = "Not allowed to open url " + std::string(url);
  // Both failures share one message; naming an application adds its name even when the URL
  // matched.
  if (with_application) message += " with " + *with_application;
  return Error{std::move(message)};
}

}  // namespace drovika::platform::gtk
