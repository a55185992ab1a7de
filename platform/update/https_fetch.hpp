#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "drovika/platform/result.hpp"

namespace drovika::platform::update {

// One HTTPS GET: the certificate and host name are checked, redirects may lead only to HTTPS,
// the body may not exceed `max_bytes`, and the whole transfer ends after `timeout` (or, when
// none, once fewer than one byte a second arrived for `stall_timeout`).
struct FetchRequest {
  std::string url;
  std::uint64_t max_bytes = 0;
  std::optional<std::chrono::milliseconds> timeout;
  std::chrono::milliseconds stall_timeout{30000};
  std::optional<std::string> ca_file;  // trust these authorities instead of the system's
  std::string user_agent;
};

struct FetchObserver {
  // Once, before the first chunk: the size the server announced, if any.
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  // Every chunk of the body, in order; answering an error ends the transfer with it.
  std::function<Status(std::string_view chunk)> chunk;
};

Status fetch(const FetchRequest& request, const FetchObserver& observer);

// The whole body as text.
Result<std::string> fetch_text(const FetchRequest& request);

}  // namespace drovika::platform::update
