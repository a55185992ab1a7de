/*
 * Assembles the shell's start-up context from the build settings and the embedded page table.
 * Small helpers each fill one part: the window list from kConfiguredWindows, the updater plugin's
 * JSON, the page capability from the compiled grants, and the package details with the version
 * split into numbers. build_app_context calls them in turn and fills the remaining fields from
 * constants, so the result depends only on its two arguments and the compiled tables.
 */
#include "app_context.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "grants.hpp"
#include "page_request.hpp"
#include "window_icon.hpp"
#include "window_table.hpp"

namespace drovika::desktop {

namespace {

using platform::ConfiguredWindow;
using platform::LogicalPosition;
using platform::LogicalSize;

// Main shown and centred; the panels hidden, frameless, above other windows
// and without a taskbar button, yet resizable and with their shadow.
ConfiguredWindow configured(const WindowEntry& entry) {
  ConfiguredWindow window;
  window.options = window_options(entry);
  // The entry's configured position replaces whatever window_options chose, and floating entries
  // start hidden.
  window.options.position = entry.configured_position;
  window.options.visible = !entry.floating();
  return window;
}

nlohmann::json updater_settings(const BuildSettings& settings) {
  // Yields {"endpoints": [endpoint], "pubkey": key, "windows": {"installMode": "passive"}}, so
  // exactly one endpoint is listed.
  nlohmann::json updater = {{"endpoints", nlohmann::json::array({settings.update_endpoint})},
                            {"pubkey", settings.update_public_key}};
  updater["windows"] = {{"installMode", "passive"}};
  return updater;
}

platform::Capability page_capability() {
  const GrantTable grants = compiled_grants();
  platform::Capability capability;
  capability.window_patterns.assign(grants.window_patterns.begin(), grants.window_patterns.end());
  // Set unconditionally, matching the "local" origins rule that the grants generator enforces.
  capability.local_origin_only = true;
  capability.commands.assign(grants.commands.begin(), grants.commands.end());
  capability.opener_url_scope.assign(grants.opener_url_scope.begin(),
                                     grants.opener_url_scope.end());
  return capability;
}

// "major.minor.patch"; the build checks the form.
std::array<std::uint64_t, 3> version_numbers(std::string_view version) {
  // Digits accumulate into the current part and each "." moves to the next one: "1.12.3" gives {1,
  // 12, 3}, "2.5" leaves the patch at 0, and the break drops any fourth part.
  std::array<std::uint64_t, 3> numbers{};
  std::size_t part = 0;
  for (const char c : version) {
    if (c == '.') {
      if (++part == numbers.size()) break;
    } else {
      numbers[part] = numbers[part] * 10 + static_cast<std::uint64_t>(c - '0');
    }
  }
  return numbers;
}

platform::PackageDetails package_details(std::string_view version) {
  const auto [major, minor, patch] = version_numbers(version);
  return {.name = "Drovika Merchant",
          .version_major = major,
          .version_minor = minor,
          .version_patch = patch,
          .authors = "Drovika",
          .description = "Drovika Merchant Desktop",
          .package_name = "drovika-merchant-desktop"};
}

}  // namespace

platform::AppContext build_app_context(AssetTable table, const BuildSettings& settings) {
  platform::AppContext context;
  context.product_name = "Drovika Merchant";
  context.version = settings.version;
  context.identifier = "com.drovika.merchant.desktop";
  for (const WindowEntry* entry : kConfiguredWindows) context.windows.push_back(configured(*entry));
  // dev_url is left untouched unless the build asks for the dev server.
  if (settings.use_dev_server) context.dev_url = std::string(kDevServerUrl);
  context.plugin_settings["updater"] = updater_settings(settings);
  // The provider keeps the table, which is only a view of the rows, so those rows must outlive the
  // context.
  context.assets = std::make_shared<const EmbeddedAssetProvider>(table);
  context.default_window_icon = decode_png(default_window_icon_png());
  context.package = package_details(settings.version);
  context.capability = page_capability();
  return context;
}

}  // namespace drovika::desktop
