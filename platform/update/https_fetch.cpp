/*
 * Runs one HTTPS GET with libcurl's easy interface. The per-call state, Transfer, reaches
 * write_chunk through CURLOPT_WRITEDATA. On the first chunk it reports the announced length to the
 * observer, counts the bytes against max_bytes and passes each chunk on. A reason stored by the
 * callback takes precedence over curl's result code. After success, started is called even for an
 * empty body. fetch_text collects the body into one string.
 */
#include "https_fetch.hpp"

#include <curl/curl.h>

#include <memory>

namespace drovika::platform::update {
namespace {

// Holds references to the caller's request and observer, valid only during fetch. `failure` keeps
// our own reason for aborting.
struct Transfer {
  const FetchRequest& request;
  const FetchObserver& observer;
  CURL* handle;
  std::uint64_t received = 0;
  bool started = false;
  std::optional<Error> failure;

  // Runs at most once. A length of -1 (unknown) is reported as no length.
  void start() {
    if (started) return;
    started = true;
    curl_off_t length = -1;
    curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (observer.started) {
      observer.started(length >= 0
                           ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length))
                           : std::nullopt);
    }
  }
};

std::size_t write_chunk(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  transfer.start();
  transfer.received += bytes;
  // Bytes are counted before the check, so the chunk that crosses the limit is never passed on.
  // With max_bytes 1000, chunks of 600 then 500 fail on the second.
  if (transfer.received > transfer.request.max_bytes) {
    transfer.failure = Error{"the answer of " + transfer.request.url + " is larger than " +
                             std::to_string(transfer.request.max_bytes) + " bytes"};
    // Makes curl abort the transfer; the reason stays in `failure`.
    return CURL_WRITEFUNC_ERROR;
  }
  if (transfer.observer.chunk) {
    if (auto status = transfer.observer.chunk(std::string_view(data, bytes)); !status) {
      transfer.failure = status.error();
      return CURL_WRITEFUNC_ERROR;
    }
  }
  return bytes;
}

bool curl_ready() {
  // Initialised once through a function-local static. A failed init is remembered and not retried.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

}  // namespace

Status fetch(const FetchRequest& request, const FetchObserver& observer) {
  if (!curl_ready()) return Error{"the HTTP library cannot start"};
  // Cleaned up on every return path.
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
  if (!handle) return Error{"the HTTP library cannot start"};
  CURL* curl = handle.get();
  Transfer transfer{.request = request, .observer = observer, .handle = curl, .failure = {}};
  char message[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  // Only https, for the first request and every redirect.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  // 2 requires the certificate to match the host name.
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (request.ca_file) curl_easy_setopt(curl, CURLOPT_CAINFO, request.ca_file->c_str());
  // HTTP statuses of 400 and above become transfer errors.
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  // Timeouts are handled without signals, which libcurl needs when other threads run.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // Refuses early when the server announces a larger size; write_chunk still counts bytes when no
  // size is announced.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_bytes));
  // The connect timeout is the overall timeout when one is given, otherwise the stall timeout.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(request.timeout.value_or(request.stall_timeout).count()));
  if (request.timeout) {
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout->count()));
  }
  // Aborts once fewer than 1 byte a second arrives over stall_timeout, truncated to whole seconds
  // (30000 ms gives 30).
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(
      curl, CURLOPT_LOW_SPEED_TIME,
      static_cast<long>(
          std::chrono::duration_cast<std::chrono::seconds>(request.stall_timeout).count()));
  if (!request.user_agent.empty())
    curl_easy_setopt(curl, CURLOPT_USERAGENT, request.user_agent.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_chunk);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);

  const CURLcode code = curl_easy_perform(curl);
  // Checked first, since curl's own code would only say the write failed.
  if (transfer.failure) return *transfer.failure;
  if (code != CURLE_OK) {
    return Error{"cannot fetch " + request.url + ": " +
                 (message[0] != '\0' ? std::string(message) : curl_easy_strerror(code))};
  }
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  // Anything but 200 is refused, including other 2xx and 3xx answers that were not followed.
  if (status != 200) {
    return Error{"cannot fetch " + request.url + ": HTTP status " + std::to_string(status)};
  }
  // Reports the length even when the body was empty and no chunk arrived.
  transfer.start();
  return Status::ok();
}

Result<std::string> fetch_text(const FetchRequest& request) {
  std::string body;
  const FetchObserver observer{.started = {}, .chunk = [&body](std::string_view chunk) {
                                 body.append(chunk);
                                 return Status::ok();
                               }};
  if (auto status = fetch(request, observer); !status) return status.error();
  return body;
}

}  // namespace drovika::platform::update
