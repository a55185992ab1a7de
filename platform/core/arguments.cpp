/*
 * Reads typed named arguments of a service call from a JSON value and returns a `Result` holding
 * either the value or an `Error` that names the key and the command. `member` finds a key,
 * `present` treats a null member as absent and rejects arguments that are not an object, and
 * `required` turns absence into an error. The typed readers build on these three. A bytes payload
 * has no JSON, so any member lookup on it fails with a reason naming the bytes payload.
 */
#include "drovika/platform/arguments.hpp"

#include <variant>

namespace drovika::platform {
namespace {

using nlohmann::json;

// The kind of value found, as the reasons name it.
std::string kind_of(const json& value) {
  // Names booleans and numbers together with their value, for example 5 gives "integer `5`" and
  // 1.5 gives "floating point `1.5`", so the error shows what was sent.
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

constexpr std::string_view kUnsignedInteger = "an unsigned integer";

bool is_integer(const json& value) {
  return value.is_number_integer() || value.is_number_unsigned();
}

// An integer member within [min, max], read without overflow.
bool in_range(const json& value, std::int64_t min, std::int64_t max) {
  // An unsigned value is compared as unsigned: a negative `max` excludes all of them, a `min` of
  // zero or less holds for every one, and a value of 2^63 is rejected against a `max` of INT64_MAX
  // without being converted to a signed type.
  if (value.is_number_unsigned()) {
    const std::uint64_t n = value.get<std::uint64_t>();
    return max >= 0 && n <= static_cast<std::uint64_t>(max) &&
           (min <= 0 || n >= static_cast<std::uint64_t>(min));
  }
  const std::int64_t n = value.get<std::int64_t>();
  return n >= min && n <= max;
}

}  // namespace

// `get_if` yields a null pointer when the call carries bytes instead of JSON, and `member` reports
// that case.
Arguments::Arguments(std::string command, const Invocation::Arguments& arguments)
    : Arguments(std::move(command), std::get_if<json>(&arguments)) {}

Error Arguments::invalid(std::string_view key, std::string_view reason) const {
  return Error{"invalid args `" + std::string(key) + "` for command `" + command_ +
               "`: " + std::string(reason)};
}

Error Arguments::mismatch(std::string_view key, const json& found,
                          std::string_view expected) const {
  return invalid(key, "invalid type: " + kind_of(found) + ", expected " + std::string(expected));
}

Error Arguments::out_of_range(std::string_view key, const json& found,
                              std::string_view expected) const {
  return invalid(key, "invalid value: " + kind_of(found) + ", expected " + std::string(expected));
}

// Returns an error only for a bytes payload; an absent key, or arguments that are not an object,
// give a null pointer.
Result<const json*> Arguments::member(std::string_view key) const {
  if (!json_) {
    return invalid(key, "command " + command_ + " expected a value for key " + std::string(key) +
                            " but the IPC call used a bytes payload");
  }
  // Arguments that are no object hold no members.
  if (json_->is_object()) {
    if (const auto found = json_->find(key); found != json_->end()) return &*found;
  }
  return static_cast<const json*>(nullptr);
}

Result<const json*> Arguments::present(std::string_view key) const {
  // A list or a lone value in place of the arguments would otherwise let a
  // call with only optional members run on its defaults.
  if (json_ && !json_->is_object() && !json_->is_null()) {
    // Null arguments pass here and read as having no members, while a list, string or number is
    // refused as "a map of named arguments".
    return mismatch(key, *json_, "a map of named arguments");
  }
  auto found = member(key);
  // An explicit null member reads the same as an absent one, as far as the optional readers care.
  if (found && *found && (*found)->is_null()) return static_cast<const json*>(nullptr);
  return found;
}

Result<const json*> Arguments::required(std::string_view key) const {
  auto found = member(key);
  // A member that is present but null passes this check and then fails the caller's type check,
  // for example "invalid type: null, expected a string".
  if (found && !*found) {
    return invalid(key, "command " + command_ + " missing required key " + std::string(key));
  }
  return found;
}

bool Arguments::has(std::string_view key) const {
  const auto found = present(key);
  // An error, such as a bytes payload or arguments that are not an object, reads as false.
  return found && *found;
}

json Arguments::value(std::string_view key) const {
  const auto found = member(key);
  // Both a bytes payload and an absent key give a JSON null.
  return found && *found ? **found : json();
}

Arguments Arguments::within(std::string_view key) const {
  const auto found = member(key);
  if (found && *found && (*found)->is_object()) return Arguments(command_, *found);
  // If the member is missing or is not an object, lookups carry on in the same arguments instead
  // of failing.
  return *this;
}

Result<std::string> Arguments::text(std::string_view key) const {
  const auto found = required(key);
  if (!found) return found.error();
  if (!(*found)->is_string()) return mismatch(key, **found, "a string");
  return (*found)->get<std::string>();
}

Result<std::optional<std::string>> Arguments::optional_text(std::string_view key) const {
  const auto found = present(key);
  if (!found) return found.error();
  if (!*found) return std::optional<std::string>();
  // `present` has already found a non-null member, so the required lookup inside `text` succeeds
  // and only the type check is left.
  auto read = text(key);
  if (!read) return read.error();
  return std::optional<std::string>(std::move(*read));
}

Result<double> Arguments::number(std::string_view key) const {
  const auto found = required(key);
  if (!found) return found.error();
  // Integers are accepted too and are converted to double.
  if (!(*found)->is_number()) return mismatch(key, **found, "a 64-bit float");
  return (*found)->get<double>();
}

Result<std::optional<double>> Arguments::optional_number(std::string_view key) const {
  const auto found = present(key);
  if (!found) return found.error();
  if (!*found) return std::optional<double>();
  auto read = number(key);
  if (!read) return read.error();
  return std::optional<double>(*read);
}

Result<std::uint64_t> Arguments::unsigned_integer(std::string_view key) const {
  const auto found = required(key);
  if (!found) return found.error();
  const json& value = **found;
  if (!is_integer(value)) return mismatch(key, value, kUnsignedInteger);
  // Negative integers are stored as signed, so for example -1 fails with "invalid value: integer
  // `-1`, expected an unsigned integer".
  if (!value.is_number_unsigned()) return out_of_range(key, value, kUnsignedInteger);
  return value.get<std::uint64_t>();
}

Result<std::optional<std::int64_t>> Arguments::optional_integer(std::string_view key,
                                                                std::int64_t min,
                                                                std::int64_t max) const {
  const auto found = present(key);
  if (!found) return found.error();
  if (!*found) return std::optional<std::int64_t>();
  const json& value = **found;
  // For bounds 0 and 10 the reason reads "expected an integer from 0 to 10".
  const std::string expected =
      "an integer from " + std::to_string(min) + " to " + std::to_string(max);
  if (!is_integer(value)) return mismatch(key, value, expected);
  if (!in_range(value, min, max)) return out_of_range(key, value, expected);
  // `in_range` has checked that the value is no greater than `max`, so reading it as `int64_t`
  // cannot overflow.
  return std::optional<std::int64_t>(value.get<std::int64_t>());
}

}  // namespace drovika::platform
