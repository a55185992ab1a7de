#include "core/arguments.hpp"

namespace drovika::platform {
namespace {

std::string missing_key(const std::string& command, std::string_view key) {
  return "command " + command + " missing required key " + std::string(key);
}

}  // namespace

Error Arguments::invalid(std::string_view key, const std::string& reason) const {
  return Error{"invalid args `" + std::string(key) + "` for command `" + invocation_.command() +
               "`: " + reason};
}

Result<const nlohmann::json*> Arguments::member(std::string_view key) const {
  const auto* json = std::get_if<nlohmann::json>(&invocation_.arguments());
  if (!json) {
    return invalid(key, "command " + invocation_.command() + " expected a value for key " +
                            std::string(key) + " but the IPC call used a bytes payload");
  }
  if (json->is_object()) {
    const auto found = json->find(key);
    if (found != json->end()) return &*found;
  }
  return static_cast<const nlohmann::json*>(nullptr);
}

bool Arguments::has(std::string_view key) const {
  const auto found = member(key);
  return found && *found && !(*found)->is_null();
}

nlohmann::json Arguments::value(std::string_view key) const {
  const auto found = member(key);
  return found && *found ? **found : nlohmann::json();
}

Result<std::string> Arguments::text(std::string_view key) const {
  auto found = member(key);
  if (!found) return found.error();
  if (!*found) {
    return invalid(key, missing_key(invocation_.command(), key));
  }
  if (!(*found)->is_string()) {
    return invalid(key,
                   std::string("invalid type: ") + (*found)->type_name() + ", expected a string");
  }
  return (*found)->get<std::string>();
}

Result<std::optional<std::string>> Arguments::optional_text(std::string_view key) const {
  auto found = member(key);
  if (!found) return found.error();
  if (!*found || (*found)->is_null()) return std::optional<std::string>();
  if (!(*found)->is_string()) {
    return invalid(
        key, std::string("invalid type: ") + (*found)->type_name() + ", expected a string or null");
  }
  return std::optional<std::string>((*found)->get<std::string>());
}

Result<std::uint64_t> Arguments::unsigned_integer(std::string_view key) const {
  auto found = member(key);
  if (!found) return found.error();
  if (!*found) {
    return invalid(key, missing_key(invocation_.command(), key));
  }
  if (!(*found)->is_number_unsigned()) {
    return invalid(key, std::string("invalid type: ") + (*found)->type_name() +
                            ", expected an unsigned integer");
  }
  return (*found)->get<std::uint64_t>();
}

}  // namespace drovika::platform
