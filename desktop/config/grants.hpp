#pragma once

#include <span>
#include <string_view>

namespace drovika::desktop {

// The page grants as compiled from grants.json at build time.
struct GrantTable {
  std::span<const std::string_view> window_patterns;
  std::span<const std::string_view> commands;  // "plugin:<service>|<command>"
  std::span<const std::string_view> opener_url_scope;
};

GrantTable compiled_grants();

}  // namespace drovika::desktop
