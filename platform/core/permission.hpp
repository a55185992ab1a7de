#pragma once

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "drovika/platform/context.hpp"
#include "drovika/platform/invocation.hpp"
#include "drovika/platform/result.hpp"

namespace drovika::platform {

inline constexpr std::string_view kServicePrefix = "plugin:";

// Whole-text match where "*" stands for any run of characters, "/" included;
// everything else compares byte for byte.
bool matches_pattern(std::string_view pattern, std::string_view text);

// The secret the shell gave the sending view, and what the call carried.
struct ViewToken {
  std::string_view expected;
  std::string_view presented;  // empty when the call carried none
};

// One page call as the shell received it. The label comes from the channel
// the call came through, never from the page's claim.
struct CallRequest {
  std::string_view page_url;
  ViewToken token;
  std::string_view label;
  std::string_view command;  // "plugin:<service>|<command>", or a program command
  const Invocation::Arguments& arguments;
};

// Allowed, or refused with the text the page's call fails with.
struct Verdict {
  static Verdict allow() { return {true, {}}; }
  static Verdict refuse(std::string text) { return {false, std::move(text)}; }

  bool allowed = false;
  std::string refusal;
};

// Every rule on whether a page call is carried out: the view token, the
// page's origin, the grants by command key and window label, the own-window
// rule of the window commands and the URL opener's scope. Built once, then
// read-only; whatever it does not know is refused.
class Permissions {
 public:
  Permissions(const Capability& capability, std::string local_origin);

  // Our pages come from the development server in a development build, from
  // the page scheme otherwise.
  static Result<Permissions> for_context(const AppContext& context);

  Verdict check(const CallRequest& request) const;

  // Pages of exactly our origin: no other scheme, host or port, no user info.
  bool is_local_page(std::string_view url) const;
  // Whether a view may load `url` in any of its frames: our pages, and the
  // empty and inline documents a page makes itself. Every other address is
  // refused, so no window ever shows a page of another origin.
  bool may_navigate_to(std::string_view url) const;
  const std::string& local_origin() const { return local_origin_; }
  // The URL pattern under which WebKit injects the page scripts. Its patterns
  // name no port, so the page interface checks the full origin itself.
  std::string page_script_pattern() const;

 private:
  Verdict check_service_call(const CallRequest& request) const;
  bool is_granted(std::string_view key, std::string_view label) const;

  std::string local_origin_;
  std::vector<std::string> window_patterns_;
  std::set<std::string, std::less<>> commands_;
  std::vector<std::string> opener_scope_;
};

}  // namespace drovika::platform
