#pragma once

// Reading the named arguments of a page's call. Every mistake is told in one
// form, "invalid args `<key>` for command `<command>`: <reason>", with one
// reason per kind of mistake, whoever reads the call (program or service).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "drovika/platform/invocation.hpp"
#include "drovika/platform/result.hpp"

namespace drovika::platform {

class Arguments {
 public:
  // The reader borrows the arguments: they must outlive it.
  explicit Arguments(const Invocation& invocation)
      : Arguments(invocation.command(), invocation.arguments()) {}
  Arguments(std::string command, const Invocation::Arguments& arguments);
  Arguments(std::string command, Invocation::Arguments&& arguments) = delete;  // would dangle

  // A JSON string, taken exactly as sent.
  Result<std::string> text(std::string_view key) const;
  // Absent or null gives no value; any other kind but a string is an error.
  Result<std::optional<std::string>> optional_text(std::string_view key) const;
  // A JSON number, integer or fraction, as a double.
  Result<double> number(std::string_view key) const;
  // Absent or null gives no value.
  Result<std::optional<double>> optional_number(std::string_view key) const;
  // A JSON integer from 0 to 2^64 - 1.
  Result<std::uint64_t> unsigned_integer(std::string_view key) const;
  // Absent or null gives no value; else a JSON integer within [min, max].
  Result<std::optional<std::int64_t>> optional_integer(std::string_view key, std::int64_t min,
                                                       std::int64_t max) const;

  // The member as sent (absent reads as null).
  nlohmann::json value(std::string_view key) const;
  bool has(std::string_view key) const;

  // The same command's arguments, read from the object under `key` when
  // there is one, else these arguments themselves.
  Arguments within(std::string_view key) const;

  // The rejection of `key` for `reason`, in the one form of every reader.
  Error invalid(std::string_view key, std::string_view reason) const;
  // A value of the right kind outside what `key` takes.
  Error out_of_range(std::string_view key, const nlohmann::json& found,
                     std::string_view expected) const;

 private:
  Arguments(std::string command, const nlohmann::json* json)
      : command_(std::move(command)), json_(json) {}

  // The member, nullptr when absent, or the error of a bytes payload.
  Result<const nlohmann::json*> member(std::string_view key) const;
  // The member, nullptr when absent or null, or the error of a bytes payload.
  Result<const nlohmann::json*> present(std::string_view key) const;
  // The member (never nullptr), or the error of a bytes payload or of its absence.
  Result<const nlohmann::json*> required(std::string_view key) const;
  Error mismatch(std::string_view key, const nlohmann::json& found,
                 std::string_view expected) const;

  std::string command_;
  const nlohmann::json* json_;  // nullptr: the call carried a bytes payload
};

}  // namespace drovika::platform
