/*
 * Records the ids of page listeners for each pair of window label and event name. It uses them to
 * pick which windows an event is handed to.
 */
#include "core/event_registry.hpp"

#include "core/names.hpp"

namespace drovika::platform {

std::string invalid_event_name_reason(std::string_view name) {
  return "event name " + std::string(name) +
         " may hold only letters, digits, \"-\", \"/\", \":\" and \"_\"";
}

std::uint64_t EventRegistry::listen(std::string_view label, std::string_view event) {
  // Ids count up from 1 across every window and event, and no id is handed out twice.
  const auto id = next_id_++;
  listeners_[{std::string(label), std::string(event)}].insert(id);
  return id;
}

bool EventRegistry::unlisten(std::string_view label, std::string_view event, std::uint64_t id) {
  const auto found = listeners_.find({std::string(label), std::string(event)});
  if (found == listeners_.end() || found->second.erase(id) == 0) return false;
  // An empty set is erased, so a key in the map always has at least one listener. has_listener
  // relies on this.
  if (found->second.empty()) listeners_.erase(found);
  return true;
}

bool EventRegistry::has_listener(std::string_view label, std::string_view event) const {
  return listeners_.contains({std::string(label), std::string(event)});
}

void EventRegistry::forget_window(std::string_view label) {
  std::erase_if(listeners_, [&](const auto& entry) { return entry.first.first == label; });
}

Status EventRegistry::deliver(std::string_view event, const std::vector<std::string>& labels,
                              const Transport& transport) const {
  if (!is_valid_event_name(event)) return Error{invalid_event_name_reason(event)};
  for (const std::string& label : labels)
    if (has_listener(label, event)) transport(label);
  return Status::ok();
}

}  // namespace drovika::platform
