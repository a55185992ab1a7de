#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "drovika/platform/arguments.hpp"
#include "drovika/platform/invocation.hpp"
#include "drovika/platform/result.hpp"

namespace drovika::platform::gtk {

// The answer to a granted command that this platform does not carry out.
inline constexpr std::string_view kNotSupported = "not supported";

// Runs `work` on one of GLib's worker threads and answers the invocation with its outcome
// back on the calling thread's main context (the event loop). `work` must not touch GTK.
void answer_from_worker(Invocation& invocation, std::function<Result<nlohmann::json>()> work);

}  // namespace drovika::platform::gtk
