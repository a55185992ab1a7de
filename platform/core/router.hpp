#pragma once

#include <map>
#include <string>
#include <string_view>

#include "core/grant_check.hpp"
#include "drovika/platform/builder.hpp"
#include "drovika/platform/invocation.hpp"
#include "drovika/platform/service.hpp"

namespace drovika::platform {

inline constexpr std::string_view kServicePrefix = "plugin:";

// Routes every page call: the page must be of our origin, service keys
// ("plugin:<service>|<command>") must be granted to the calling window, and
// other names go to the program's command handler. Main thread only.
class CallRouter {
 public:
  CallRouter(const Capability& capability, std::string local_origin);

  // Not owned; the service must outlive the router.
  void add_service(Service& service);
  void set_command_handler(CommandHandler handler);

  void route(Invocation& invocation) const;

 private:
  void route_service_call(Invocation& invocation) const;
  void route_program_call(Invocation& invocation) const;

  GrantCheck grants_;
  std::string local_origin_;
  std::map<std::string, Service*, std::less<>> services_;
  CommandHandler command_handler_;
};

}  // namespace drovika::platform
