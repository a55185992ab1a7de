#include "core/permission.hpp"

#include <algorithm>

#include "core/names.hpp"
#include "core/origin.hpp"
#include "drovika/platform/arguments.hpp"

namespace drovika::platform {
namespace {

constexpr std::string_view kWindowService = "plugin:window|";
constexpr std::string_view kOpenUrl = "plugin:opener|open_url";

Verdict refuse_by_acl(std::string_view command) {
  return Verdict::refuse("Command " + std::string(command) + " not allowed by ACL");
}

// A page may name a window in the window commands, but only its own.
Verdict check_own_window(const Arguments& arguments, std::string_view label) {
  const auto named = arguments.value("label");
  if (named.is_null() || named == label) return Verdict::allow();
  return Verdict::refuse("a page may only use the window commands on its own window");
}

// Opens only URLs in scope, and never with an application that the page names.
Verdict check_open_url(const std::vector<std::string>& scope, const Arguments& arguments) {
  const auto url = arguments.text("url");
  if (!url) return Verdict::refuse(url.error().message);
  const auto with = arguments.optional_text("with");
  if (!with) return Verdict::refuse(with.error().message);
  const bool in_scope = std::any_of(scope.begin(), scope.end(), [&](const std::string& pattern) {
    return matches_pattern(pattern, *url);
  });
  if (in_scope && !*with) return Verdict::allow();
  std::string message = "Not allowed to open url " + *url;
  if (*with) message += " with " + **with;
  return Verdict::refuse(std::move(message));
}

}  // namespace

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
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

Permissions::Permissions(const Capability& capability, std::string local_origin)
    : local_origin_(origin_of(local_origin)),
      window_patterns_(capability.window_patterns),
      commands_(capability.commands.begin(), capability.commands.end()),
      opener_scope_(capability.opener_url_scope) {}

Result<Permissions> Permissions::for_context(const AppContext& context) {
  if (!context.dev_url) return Permissions(context.capability, std::string(kPageOrigin));
  std::string origin = origin_of(*context.dev_url);
  if (origin.empty()) return Error{"the development URL " + *context.dev_url + " has no origin"};
  return Permissions(context.capability, std::move(origin));
}

Verdict Permissions::check(const CallRequest& request) const {
  // Without the view's token the call comes from some other frame.
  if (request.token.expected.empty() || request.token.presented != request.token.expected) {
    return refuse_by_acl(request.command);
  }
  if (!is_local_page(request.page_url) || !is_valid_label(request.label)) {
    return refuse_by_acl(request.command);
  }
  if (request.command.starts_with(kServicePrefix)) return check_service_call(request);
  // The program's own commands need no grant: every local page may send them.
  return Verdict::allow();
}

Verdict Permissions::check_service_call(const CallRequest& request) const {
  if (!is_granted(request.command, request.label)) return refuse_by_acl(request.command);
  const Arguments arguments(std::string(request.command), request.arguments);
  if (request.command.starts_with(kWindowService))
    return check_own_window(arguments, request.label);
  if (request.command == kOpenUrl) return check_open_url(opener_scope_, arguments);
  return Verdict::allow();
}

bool Permissions::is_granted(std::string_view key, std::string_view label) const {
  if (!commands_.contains(key)) return false;
  return std::any_of(window_patterns_.begin(), window_patterns_.end(),
                     [&](const std::string& pattern) { return matches_pattern(pattern, label); });
}

bool Permissions::is_local_page(std::string_view url) const {
  return !local_origin_.empty() && origin_of(url) == local_origin_;
}

bool Permissions::may_navigate_to(std::string_view url) const {
  // An empty or inline document holds only what the page that made it put
  // there. WebKit does not tell a frame's navigation from the top frame's, so
  // the rule is one for both.
  return is_local_page(url) || url == "about:blank" || url == "about:srcdoc";
}

std::string Permissions::page_script_pattern() const {
  if (local_origin_.empty()) return {};
  const auto host = local_origin_.find("://") + 3;
  // "[::1]:5174": the port follows the bracketed address.
  const auto bracket = local_origin_[host] == '[' ? local_origin_.find(']', host) : host;
  const auto port = local_origin_.find(':', bracket == std::string::npos ? host : bracket);
  return local_origin_.substr(0, port) + "/*";
}

}  // namespace drovika::platform
