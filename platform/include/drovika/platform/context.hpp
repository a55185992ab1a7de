#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "drovika/platform/image.hpp"
#include "drovika/platform/window.hpp"

namespace drovika::platform {

// The answer to one page-file request.
struct PageResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::uint8_t> body;
  std::vector<std::pair<std::string, std::string>> headers = {};  // besides Content-Type
};

// The embedded page files, as the shell serves them to its web views.
// Called from any thread.
class AssetProvider {
 public:
  virtual ~AssetProvider() = default;
  // Answers a request for a full URL of the page origin, e.g. "drovika://app/index.html?window=main".
  virtual PageResponse serve(std::string_view url) const = 0;
};

// A window the shell creates when its event loop is ready.
struct ConfiguredWindow {
  WindowOptions options;
  bool create = true;
};

// Which service commands pages may call: keys "plugin:<service>|<command>".
struct Capability {
  std::vector<std::string> window_patterns;  // "*" matches every label
  bool local_origin_only = true;  // the only form there is: remote pages hold no grant
  std::vector<std::string> commands;
  std::vector<std::string> opener_url_scope;  // patterns, "*" matches any run
};

// The application package, as the installer and "about" queries describe it.
struct PackageDetails {
  std::string name;
  std::uint64_t version_major = 0;
  std::uint64_t version_minor = 0;
  std::uint64_t version_patch = 0;
  std::string authors;
  std::string description;
  std::string package_name;
};

// Everything the shell is started with; built once, then read-only.
struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;  // also names the web data folder
  std::vector<ConfiguredWindow> windows;
  std::optional<std::string> dev_url;  // load pages from here instead of the assets
  std::shared_ptr<const AssetProvider> assets;
  std::optional<RgbaImage> default_window_icon;
  Capability capability;
  std::map<std::string, nlohmann::json> plugin_settings;
  PackageDetails package;
};

// The page origin every window is served from.
inline constexpr std::string_view kPageOrigin = "drovika://app";

}  // namespace drovika::platform
