/*
 * Reads named members out of an invocation's JSON arguments and turns each failure into text.
 * member() finds the key and reports a bytes payload or an absent key. type_mismatch describes a
 * member of the wrong JSON type through kind_of. invalid_argument_text frames such a reason for
 * the page.
 */
#include "command_arguments.hpp"

#include <variant>

namespace drovika::desktop {
namespace {

using nlohmann::json;
using platform::Error;
using platform::Invocation;

// Booleans and numbers carry their dumped value, for example 7 gives "integer `7`" and 2.5 gives
// "floating point `2.5`". Strings, arrays and objects are named only by kind, without their
// content.
std::string kind_of(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case json::value_t::string:
      return "string";
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

// Example: 7 sent where text is expected gives "invalid type: integer `7`, expected a string".
Error type_mismatch(const json& found, std::string_view expected) {
  return Error{"invalid type: " + kind_of(found) + ", expected " + std::string(expected)};
}

// The member `key`, or the reason it cannot be read.
platform::Result<const json*> member(const Invocation& invocation, std::string_view key) {
  const std::string& command = invocation.command();
  const auto* arguments = std::get_if<json>(&invocation.arguments());
  if (!arguments) {
    return Error{"command " + command + " expected a value for key " + std::string(key) +
                 " but the IPC call used a bytes payload"};
  }
  // A body that is not an object, such as an array or a bare string, is reported as missing the
  // key, the same as an object without it.
  if (arguments->is_object()) {
    if (const auto found = arguments->find(key); found != arguments->end()) return &*found;
  }
  return Error{"command " + command + " missing required key " + std::string(key)};
}

}  // namespace

platform::Result<std::string> read_text_argument(const Invocation& invocation,
                                                 std::string_view key) {
  const auto found = member(invocation, key);
  if (!found) return found.error();
  const json& value = **found;
  // Any string passes, the empty one included; nothing is trimmed or checked.
  if (!value.is_string()) return type_mismatch(value, "a string");
  return value.get<std::string>();
}

platform::Result<double> read_number_argument(const Invocation& invocation, std::string_view key) {
  const auto found = member(invocation, key);
  if (!found) return found.error();
  const json& value = **found;
  // Signed, unsigned and floating JSON numbers are all accepted and converted to double, so an
  // integer above 2^53 comes back rounded.
  if (!value.is_number()) return type_mismatch(value, "a 64-bit float");
  return value.get<double>();
}

std::string invalid_argument_text(std::string_view command, std::string_view key,
                                  std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

}  // namespace drovika::desktop
