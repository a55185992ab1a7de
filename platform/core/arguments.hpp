#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "drovika/platform/invocation.hpp"
#include "drovika/platform/result.hpp"

namespace drovika::platform {

// Reading the named arguments of a service call. Failures read
// "invalid args `<key>` for command `<command>`: <reason>".
class Arguments {
 public:
  explicit Arguments(const Invocation& invocation) : invocation_(invocation) {}

  Result<std::string> text(std::string_view key) const;
  // Absent or null gives no value; any other kind but a string is an error.
  Result<std::optional<std::string>> optional_text(std::string_view key) const;
  Result<std::uint64_t> unsigned_integer(std::string_view key) const;
  // The member as sent (absent reads as null).
  nlohmann::json value(std::string_view key) const;
  bool has(std::string_view key) const;

 private:
  Result<const nlohmann::json*> member(std::string_view key) const;
  Error invalid(std::string_view key, const std::string& reason) const;

  const Invocation& invocation_;
};

}  // namespace drovika::platform
