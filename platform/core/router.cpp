/*
 * Checks each page call against the shared permissions and then dispatches it. Names beginning
 * with kServicePrefix go to the registered service named between the prefix and the first '|'; all
 * other names go to the program's command handler. Services are stored by name as non-owning
 * pointers in a map with a transparent comparator, so a string_view slice of the command finds
 * them without a copy. Both dispatch paths run inside guarded.
 */
#include "core/router.hpp"

#include <exception>

namespace drovika::platform {
namespace {

// Any exception escaping a handler becomes the call's rejection, so a page
// always gets its answer and the event loop never unwinds.
template <class Body>
void guarded(Invocation& invocation, Body body) {
  try {
    body();
  } catch (const std::exception& error) {
    invocation.reject(error.what());
  } catch (...) {
    // Thrown values that are not std::exception carry no message, so the rejection names the
    // command instead.
    invocation.reject("Command " + invocation.command() + " failed");
  }
}

}  // namespace

CallRouter::CallRouter(std::shared_ptr<const Permissions> permissions)
    : permissions_(std::move(permissions)) {}

void CallRouter::add_service(Service& service) {
  // The key is copied out of the service's string_view name. A second service under the same name
  // replaces the earlier pointer.
  services_[std::string(service.name())] = &service;
}

void CallRouter::set_command_handler(CommandHandler handler) {
  command_handler_ = std::move(handler);
}

void CallRouter::route(Invocation& invocation, ViewToken token) const {
  // The permission check comes first and sees the command and its arguments, so a refused call
  // never reaches a service or the handler.
  const Verdict verdict = permissions_->check({.page_url = invocation.page_url(),
                                               .token = token,
                                               .label = invocation.window_label(),
                                               .command = invocation.command(),
                                               .arguments = invocation.arguments()});
  if (!verdict.allowed) {
    invocation.reject(verdict.refusal);
    return;
  }
  if (invocation.command().starts_with(kServicePrefix)) {
    route_service_call(invocation);
  } else {
    route_program_call(invocation);
  }
}

void CallRouter::route_service_call(Invocation& invocation) const {
  const std::string& key = invocation.command();
  // Example: if rest is "tray|set_icon", then bar is 4, the map key is "tray", and the service
  // receives "set_icon".
  const std::string_view rest = std::string_view(key).substr(kServicePrefix.size());
  const auto bar = rest.find('|');
  // Without a '|' no lookup happens, so such a key gets the same unsupported rejection as an
  // unknown service name.
  const auto service =
      bar == std::string_view::npos ? services_.end() : services_.find(rest.substr(0, bar));
  if (service == services_.end()) {
    invocation.reject("Command " + key + " is not supported by this shell");
    return;
  }
  guarded(invocation, [&] { service->second->handle(rest.substr(bar + 1), invocation); });
}

void CallRouter::route_program_call(Invocation& invocation) const {
  guarded(invocation, [&] {
    // An unset handler and one returning false both count as not handled. The short-circuit keeps
    // an empty std::function from being called.
    const bool handled = command_handler_ && command_handler_(invocation);
    if (!handled) invocation.reject("Command " + invocation.command() + " not found");
  });
}

}  // namespace drovika::platform
