/*
 * Provides the "app" service, which answers read-only queries about the running app: product name,
 * version and identifier are read from the invoking app's context, and the shell version and
 * multi-window support are fixed values. Each command is matched by its exact name, and any other
 * name goes to `reject_unsupported`.
 */
#include "core/core_services.hpp"
#include "drovika/platform/app.hpp"

namespace drovika::platform {
namespace {

class AppService final : public Service {
 public:
  std::string_view name() const override { return "app"; }

  void handle(std::string_view command, Invocation& invocation) override {
    const AppContext& context = invocation.app().context();
    if (command == "name") return invocation.resolve(context.product_name);
    if (command == "version") return invocation.resolve(context.version);
    if (command == "identifier") return invocation.resolve(context.identifier);
    if (command == "shell_version") return invocation.resolve(kShellVersion);
    // Always answers true; this service does not consult the platform for it.
    if (command == "supports_multiple_windows") return invocation.resolve(true);
    reject_unsupported(invocation);
  }
};

}  // namespace

ServicePtr make_app_service() { return std::make_unique<AppService>(); }

}  // namespace drovika::platform
