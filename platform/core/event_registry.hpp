#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace drovika::platform {

// Which page listeners each window holds, so that events reach only windows
// that listen. A page's listeners end with the page (reload, navigation, close).
class EventRegistry {
 public:
  std::uint64_t listen(std::string_view label, std::string_view event);
  bool unlisten(std::string_view label, std::string_view event, std::uint64_t id);
  bool has_listener(std::string_view label, std::string_view event) const;
  void forget_window(std::string_view label);

 private:
  using Key = std::pair<std::string, std::string>;  // label, event
  std::map<Key, std::set<std::uint64_t>> listeners_;
  std::uint64_t next_id_ = 1;
};

}  // namespace drovika::platform
