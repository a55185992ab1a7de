#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "drovika/platform/result.hpp"

namespace drovika::platform {

// Why an event name is refused: names follow the label rule.
std::string invalid_event_name_reason(std::string_view name);

// Which page listeners each window holds, and so which windows an event
// reaches: only those whose page listens to it. Every backend delivers
// through `deliver`, so the rule is the same everywhere. A page's listeners
// end with the page (reload, navigation, close).
class EventRegistry {
 public:
  using Transport = std::function<void(const std::string& label)>;

  std::uint64_t listen(std::string_view label, std::string_view event);
  bool unlisten(std::string_view label, std::string_view event, std::uint64_t id);
  bool has_listener(std::string_view label, std::string_view event) const;
  void forget_window(std::string_view label);

  // Hands `event` to `transport` once for each window of `labels` (the open
  // windows it is sent to) whose page listens to it, in the order given.
  // A name outside the rule reaches no one and is refused.
  Status deliver(std::string_view event, const std::vector<std::string>& labels,
                 const Transport& transport) const;

 private:
  using Key = std::pair<std::string, std::string>;  // label, event
  std::map<Key, std::set<std::uint64_t>> listeners_;
  std::uint64_t next_id_ = 1;
};

}  // namespace drovika::platform
