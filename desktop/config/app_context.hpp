#pragma once

#include <string>

#include "asset_table.hpp"
#include "drovika/platform/context.hpp"

namespace drovika::desktop {

// The settings a build fixes (CMake cache entries and options).
struct BuildSettings {
  std::string version;  // "major.minor.patch", the project's version
  std::string update_endpoint;
  std::string update_public_key;  // base64 of a minisign public-key file
  bool use_dev_server = false;
};

// Each executable links its own copy (config/settings/).
BuildSettings compiled_build_settings();

inline constexpr std::string_view kDevServerUrl = "http://localhost:5174/";

// Everything the shell is started with, assembled once on the configuration
// thread; the table becomes the context's asset provider.
platform::AppContext build_app_context(AssetTable table,
                                       const BuildSettings& settings = compiled_build_settings());

}  // namespace drovika::desktop
