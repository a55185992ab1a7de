#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "drovika/platform/context.hpp"

namespace drovika::platform {

// Whole-text match where "*" stands for any run of characters, "/" included;
// everything else compares byte for byte.
bool matches_pattern(std::string_view pattern, std::string_view text);

// Decides whether a window may call a service command key
// ("plugin:<service>|<command>"). Built once from the capability, then read-only.
class GrantCheck {
 public:
  explicit GrantCheck(const Capability& capability);

  bool allows(std::string_view command_key, std::string_view window_label) const;

 private:
  std::vector<std::string> window_patterns_;
  std::unordered_set<std::string> commands_;
};

}  // namespace drovika::platform
