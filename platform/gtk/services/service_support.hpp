#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "drovika/platform/invocation.hpp"
#include "drovika/platform/result.hpp"

namespace drovika::platform::gtk {

// The answer to a granted command that this platform does not carry out.
inline constexpr std::string_view kNotSupported = "not supported";

// The invocation's JSON arguments as an object; absent arguments count as an empty object.
Result<nlohmann::json> object_arguments(const Invocation& invocation);

// Reads an optional text member: no value when absent or null, an error when of another type.
Result<std::optional<std::string>> optional_text(const nlohmann::json& arguments,
                                                 std::string_view command, std::string_view key);

// Reads a required text member.
Result<std::string> required_text(const nlohmann::json& arguments, std::string_view command,
                                  std::string_view key);

// Runs `work` on one of GLib's worker threads and answers the invocation with its outcome
// back on the calling thread's main context (the event loop). `work` must not touch GTK.
void answer_from_worker(Invocation& invocation, std::function<Result<nlohmann::json>()> work);

}  // namespace drovika::platform::gtk
