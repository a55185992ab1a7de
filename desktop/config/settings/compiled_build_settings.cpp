/*
 * Copies the build's generated constants into the BuildSettings that build_app_context takes by
 * default.
 */
#include "app_context.hpp"
#include "build_settings.hpp"

namespace drovika::desktop {

BuildSettings compiled_build_settings() {
  return {.version = std::string(build::kVersion),
          .update_endpoint = std::string(build::kUpdateEndpoint),
          .update_public_key = std::string(build::kUpdatePublicKey),
          .use_dev_server = build::kUseDevServer};
}

}  // namespace drovika::desktop
