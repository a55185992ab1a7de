#pragma once

#include <map>
#include <memory>
#include <string>

#include "core/permission.hpp"
#include "drovika/platform/builder.hpp"
#include "drovika/platform/invocation.hpp"
#include "drovika/platform/service.hpp"

namespace drovika::platform {

// Routes every page call that the permissions allow: service keys
// ("plugin:<service>|<command>") to their service, other names to the
// program's command handler. Main thread only.
class CallRouter {
 public:
  explicit CallRouter(std::shared_ptr<const Permissions> permissions);

  // Not owned; the service must outlive the router.
  void add_service(Service& service);
  void set_command_handler(CommandHandler handler);

  // `token` is the sending view's secret and the one the call carried.
  void route(Invocation& invocation, ViewToken token) const;
  const Permissions& permissions() const { return *permissions_; }

 private:
  void route_service_call(Invocation& invocation) const;
  void route_program_call(Invocation& invocation) const;

  std::shared_ptr<const Permissions> permissions_;
  std::map<std::string, Service*, std::less<>> services_;
  CommandHandler command_handler_;
};

}  // namespace drovika::platform
