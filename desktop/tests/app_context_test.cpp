/*
 * Tests the application context built from a page table and build settings. The tests cover its
 * identity and package fields, the three windows built at start, the updater settings, the choice
 * of dev server, page serving, the default icon, PNG refusal and the exact set of commands granted
 * to pages. They also check the compiled build settings and the committed public-key file.
 * context_with_index builds each context from a one-page fixture table and kSettings, so expected
 * values can be written out exactly.
 */
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app_context.hpp"
#include "logic_fixture.hpp"
#include "page_fixture.hpp"
#include "window_icon.hpp"

namespace drovika::desktop {
namespace {

using platform::LogicalPosition;
using platform::LogicalSize;

// Fixed settings so results compare as exact strings; their version is what the package's three
// version numbers are split from.
const BuildSettings kSettings{.version = "0.2.1",
                              .update_endpoint = "https://updates.example.test/latest.json",
                              .update_public_key = "a2V5",
                              .use_dev_server = false};

platform::AppContext context_with_index() {
  // Static, so the one table serves every call.
  static const testing::FixtureTable site({{"/index.html", {"<html>page</html>"}}});
  return build_app_context(site.table(), kSettings);
}

TEST(AppContext, CarriesTheIdentityAndThePackage) {
  const auto context = context_with_index();
  EXPECT_EQ(context.product_name, "Drovika Merchant");
  EXPECT_EQ(context.version, "0.2.1");
  EXPECT_EQ(context.identifier, "com.drovika.merchant.desktop");
  EXPECT_EQ(context.package.name, "Drovika Merchant");
  // Tying the three numbers compares them in one assertion with one message.
  EXPECT_EQ(std::tie(context.package.version_major, context.package.version_minor,
                     context.package.version_patch),
            std::make_tuple(0u, 2u, 1u));
  EXPECT_EQ(context.package.authors, "Drovika");
  EXPECT_EQ(context.package.description, "Drovika Merchant Desktop");
  EXPECT_EQ(context.package.package_name, "drovika-merchant-desktop");
}

TEST(AppContext, ConfiguresMainThenTheTwoHiddenPanels) {
  using test::Built;
  const auto context = context_with_index();
  // The flag text expected for both floating panels, against "centred" for `main`.
  const std::string hidden_panel = "frameless on-top no-taskbar hidden";
  // clang-format off
  const Built rows[] = {
      {"main", "index.html?window=main", "Drovika Merchant", {1060, 760}, LogicalSize{860, 620},
       std::nullopt, std::nullopt, "centred"},
      {"create", "index.html?window=create", "Nouvelle livraison", {560, 760}, std::nullopt,
       std::nullopt, LogicalPosition{140, 90}, hidden_panel},
      {"active", "index.html?window=active", "Commandes actives", {460, 660}, std::nullopt,
       std::nullopt, LogicalPosition{96, 120}, hidden_panel},
  };
  // clang-format on
  ASSERT_EQ(context.windows.size(), std::size(rows));
  // Compared by index, so the configured order `main`, `create`, `active` is part of the check.
  // The panels carry their configured corners (140, 90) and (96, 120), not their default frames.
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].label);
    EXPECT_TRUE(context.windows[i].create);
    EXPECT_TRUE(context.windows[i].options.shadow);
    test::expect_built(context.windows[i].options, rows[i]);
  }
}

TEST(AppContext, GivesTheUpdaterItsFeedKeyAndInstallMode) {
  const auto context = context_with_index();
  // The updater is the only service given settings.
  ASSERT_EQ(context.plugin_settings.size(), 1u);
  EXPECT_EQ(context.plugin_settings.at("updater"), nlohmann::json::parse(R"({
    "endpoints": ["https://updates.example.test/latest.json"],
    "pubkey": "a2V5",
    "windows": {"installMode": "passive"}
  })"));
}

TEST(AppContext, LoadsPagesFromTheDevServerOnlyInADevBuild) {
  static const testing::FixtureTable site({{"/index.html", {"<html>"}}});
  // The dev URL is set only when use_dev_server is true.
  EXPECT_EQ(build_app_context(site.table(), kSettings).dev_url, std::nullopt);
  BuildSettings dev = kSettings;
  dev.use_dev_server = true;
  EXPECT_EQ(build_app_context(site.table(), dev).dev_url, "http://localhost:5174/");
}

TEST(AppContext, ServesItsPagesFromTheTableItWasGiven) {
  const auto context = context_with_index();
  ASSERT_TRUE(context.assets);
  // The query string does not change the file served: this URL returns the body of `/index.html`.
  const auto response = context.assets->serve("drovika://app/index.html?window=create");
  EXPECT_EQ(std::string(response.body.begin(), response.body.end()), "<html>page</html>");
}

// The base64 text of a two-line minisign public-key file: a comment line, then the key line.
void expect_minisign_public_key(const std::string& key) {
  // The length is checked first, so a file of the wrong size fails before any decoding.
  ASSERT_EQ(key.size(), 152u);
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string decoded;
  // A standard base64 decoder: each character adds six bits, and whenever eight or more are
  // pending the top eight leave as a byte. Four characters give 24 bits and so three bytes.
  unsigned buffer = 0;
  int bits = 0;
  for (char c : key) {
    // Padding ends the text; any other character outside the alphabet fails the test.
    if (c == '=') break;
    const auto value = kAlphabet.find(c);
    ASSERT_NE(value, std::string_view::npos) << c;
    buffer = (buffer << 6) | static_cast<unsigned>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      decoded += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  // The decoded text must hold a line break between the comment line and the key line.
  const auto line_break = decoded.find('\n');
  ASSERT_NE(line_break, std::string::npos);
  EXPECT_TRUE(decoded.starts_with("untrusted comment: minisign public key "));
  const std::string key_line = decoded.substr(line_break + 1);
  EXPECT_EQ(key_line.size(), 57u);          // 56 base64 characters and the final line break
  EXPECT_TRUE(key_line.starts_with("RW"));  // Ed25519 signature algorithm
}

// What the program was built with: its version, one HTTPS feed at the feed's path on the
// download host (the host is a build setting), and a minisign public key.
TEST(CompiledBuildSettings, AreTheVersionTheFeedAndAMinisignKey) {
  const BuildSettings settings = compiled_build_settings();
  EXPECT_EQ(settings.version, "0.2.1");
  // Only the scheme and the path are fixed; the host comes from the build. A leftover `{{` would
  // be a placeholder that was never filled.
  EXPECT_TRUE(settings.update_endpoint.starts_with("https://")) << settings.update_endpoint;
  EXPECT_TRUE(settings.update_endpoint.ends_with("/downloads/merchant-desktop/latest.json"))
      << settings.update_endpoint;
  EXPECT_EQ(settings.update_endpoint.find("{{"), std::string::npos);
  expect_minisign_public_key(settings.update_public_key);
}

TEST(CompiledBuildSettings, CommittedUpdateKeyIsAMinisignPublicKeyFile) {
  // Only the first line is read. A missing file leaves `key` empty, which fails the length
  // assertion.
  std::ifstream in(DROVIKA_COMMITTED_PUBKEY_FILE);
  std::string key;
  std::getline(in, key);
  expect_minisign_public_key(key);
}

TEST(AppContext, DefaultWindowIconIsOurThirtyTwoPixelIcon) {
  const auto context = context_with_index();
  ASSERT_TRUE(context.default_window_icon.has_value());
  const platform::RgbaImage& icon = *context.default_window_icon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  ASSERT_EQ(icon.pixels.size(), 32u * 32u * 4u);
  // Pixels are row-major with four bytes each and alpha last: (16, 16) reads index (16 × 32 + 16)
  // × 4 + 3 = 2115.
  const auto alpha = [&](int x, int y) { return icon.pixels[(y * 32 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(0, 0), 0);      // outside the rounded tile
  EXPECT_EQ(alpha(16, 16), 255);  // inside it
}

TEST(DecodePng, RefusesBytesThatAreNoPng) {
  // A PNG-like start with nothing valid after it, and empty input, are both refused.
  const auto garbage = testing::bytes_of("\x89PNG but nothing after");
  EXPECT_FALSE(decode_png(garbage));
  EXPECT_FALSE(decode_png({}));
}

// Every service's granted commands: the count is the one the configuration gives the service,
// the commands are ours (the default set of each service, and the eight window commands added
// to it: close, hide, set focus, set icon, set title, show, start dragging, start resize dragging).
struct ServiceGrants {
  // The service's name as it appears in a granted key, the number of commands it should have, and
  // the commands themselves.
  std::string_view service;
  std::size_t count;
  std::vector<std::string_view> commands;
};

TEST(PageGrants, AreTheServicesCommandsInTheirNumbers) {
  // clang-format off
  const std::vector<ServiceGrants> services = {
      {"app", 8, {"name", "identifier", "version", "bundle_type", "shell_version", "supports_multiple_windows", "register_listener", "remove_listener"}},
      {"autostart", 3, {"is_enabled", "enable", "disable"}},
      {"event", 4, {"emit", "emit_to", "listen", "unlisten"}},
      {"image", 5, {"new", "from_bytes", "from_path", "rgba", "size"}},
      {"menu", 22, {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup", "create_default", "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled", "set_enabled", "set_accelerator", "is_checked", "set_checked", "set_icon", "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp"}},
      {"notification", 17, {"notify", "batch", "request_permission", "is_permission_granted", "permission_state", "register_action_types", "register_listener", "remove_listener", "cancel", "cancel_all", "get_pending", "get_active", "remove_active", "remove_all_active", "create_channel", "delete_channel", "list_channels"}},
      {"opener", 2, {"open_url", "reveal_item_in_dir"}},
      {"path", 8, {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"}},
      {"process", 2, {"exit", "restart"}},
      {"resources", 1, {"close"}},
      {"tray", 12, {"get_by_id", "new", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible", "set_temp_dir_path", "set_icon_as_template", "set_show_menu_on_left_click", "set_menu_on_left_click"}},
      {"updater", 4, {"check", "download", "install", "download_and_install"}},
      {"webview", 4, {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
      {"window", 36, {"get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size", "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable", "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled", "title", "current_monitor", "primary_monitor", "monitor_from_point", "available_monitors", "cursor_position", "theme", "is_always_on_top", "is_focusable", "is_on_all_workspaces", "is_skip_taskbar", "close", "hide", "show", "set_focus", "set_icon", "set_title", "start_dragging", "start_resize_dragging"}},
  };
  // clang-format on
  std::set<std::string> expected;
  std::size_t total = 0;
  for (const auto& [service, count, commands] : services) {
    // Each list must match its stated count, which catches a list that was typed short or long.
    EXPECT_EQ(commands.size(), count) << service;
    total += commands.size();
    for (const auto command : commands) {
      // Keys take the form `plugin:<service>|<command>`.
      expected.insert("plugin:" + std::string(service) + "|" + std::string(command));
    }
  }
  // The counts add up to 128: 8, 3, 4, 5, 22, 17, 2, 8, 2, 1, 12, 4, 4 and 36.
  EXPECT_EQ(total, 128u);
  // The set matches the total only when no key appears twice in the lists.
  EXPECT_EQ(expected.size(), total) << "a command is written twice";
  const auto capability = context_with_index().capability;
  const std::set<std::string> granted(capability.commands.begin(), capability.commands.end());
  // A command granted twice would shrink the set below the vector's size.
  EXPECT_EQ(granted.size(), capability.commands.size()) << "a key is granted twice";
  // Exact equality: no command is granted beyond the lists, and none is missing.
  EXPECT_EQ(granted, expected);
}

TEST(PageGrants, CoverEveryWindowOfOurOriginAndTheOpenerScope) {
  const auto capability = context_with_index().capability;
  // The single "*" pattern covers every window label, including each `details-` window.
  EXPECT_EQ(capability.window_patterns, std::vector<std::string>{"*"});
  EXPECT_TRUE(capability.local_origin_only);
  EXPECT_EQ(capability.opener_url_scope,
            (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
}

TEST(PageGrants, LetPagesActOnTheirWindowButNeverPlaceIt) {
  const auto commands = context_with_index().capability.commands;
  const std::set<std::string> granted(commands.begin(), commands.end());
  // Spot checks of commands the pages use to act on their own window, the tray, events, updates
  // and links.
  for (const char* key :
       {"plugin:window|close", "plugin:window|hide", "plugin:window|start_dragging",
        "plugin:window|start_resize_dragging", "plugin:window|set_title", "plugin:window|set_icon",
        "plugin:tray|get_by_id", "plugin:tray|set_tooltip", "plugin:event|listen",
        "plugin:event|unlisten", "plugin:autostart|enable", "plugin:updater|download_and_install",
        "plugin:process|restart", "plugin:opener|open_url", "plugin:notification|notify"}) {
    EXPECT_TRUE(granted.contains(key)) << key;
  }
  // Creating, placing, sizing and layering windows are not granted, and neither are the other
  // listed keys: the shell alone frames its windows.
  for (const char* key :
       {"plugin:window|create", "plugin:window|maximize", "plugin:window|minimize",
        "plugin:window|set_position", "plugin:window|set_size", "plugin:window|center",
        "plugin:window|set_always_on_top", "plugin:window|destroy", "plugin:webview|create_webview",
        "plugin:app|default_window_icon", "plugin:app|app_hide", "plugin:opener|open_path"}) {
    EXPECT_FALSE(granted.contains(key)) << key;
  }
}

}  // namespace
}  // namespace drovika::desktop
