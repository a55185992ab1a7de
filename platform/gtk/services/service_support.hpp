#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <glib.h>
#include <nlohmann/json.hpp>

#include "drovika/platform/arguments.hpp"
#include "drovika/platform/invocation.hpp"
#include "drovika/platform/result.hpp"

namespace drovika::platform::gtk {

// The answer to a granted command that this platform does not carry out.
inline constexpr std::string_view kNotSupported = "not supported";

// Threads of one service's own. Its work waits on peers (a D-Bus server, a web server) for as
// long as they take; on threads of its own it never holds the threads that serve the pages, nor
// another service's work.
class ServiceWorkers {
 public:
  // At most `threads` jobs run at once; a job asked for while `max_waiting` jobs wait is refused
  // with `busy`, so that a peer that stopped answering costs no more than the calls to it.
  ServiceWorkers(int threads, unsigned max_waiting, std::string busy);
  ~ServiceWorkers();
  ServiceWorkers(const ServiceWorkers&) = delete;
  ServiceWorkers& operator=(const ServiceWorkers&) = delete;

  // Runs `work` on one of these threads and answers the invocation with its outcome back on
  // the event loop. `work` must not touch GTK.
  void answer(Invocation& invocation, std::function<Result<nlohmann::json>()> work);

 private:
  GThreadPool* pool_;
  unsigned max_waiting_;
  std::string busy_;
};

}  // namespace drovika::platform::gtk
