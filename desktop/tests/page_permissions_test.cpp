// The program's own grants, as the shell's permissions apply them to the
// calls that its pages make.
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app_context.hpp"
#include "core/permission.hpp"
#include "page_fixture.hpp"

namespace drovika::desktop {
namespace {

using nlohmann::json;
using platform::Invocation;
using platform::Permissions;
using platform::Verdict;

// The labels the permission check is tried with: the configured windows plus two details labels
// with different order suffixes, so the grants cannot depend on one exact details label.
const std::vector<std::string> kLabels = {
    "main", "create", "active", "details-42", "launcher", "phone-keypad", "details-ordre_7"};

// The permissions are built once, lazily, and shared by every test. Their input is an app context
// made from a one-file table with the development server switched off, so the page origin is the
// app scheme. If building fails, the throw fails the first test that reaches this point.
const Permissions& program_permissions() {
  static const Permissions permissions = [] {
    static const testing::FixtureTable site({{"/index.html", {"<html>page</html>"}}});
    // The page scheme's origin, whatever this build's development-server setting.
    BuildSettings settings = compiled_build_settings();
    settings.use_dev_server = false;
    auto built = Permissions::for_context(build_app_context(site.table(), settings));
    if (!built) throw std::runtime_error(built.error().message);
    return *built;
  }();
  return permissions;
}

// The expected and presented tokens always match here, so the verdict turns only on the page URL,
// the window label, the command and its arguments. The default URL is the main window's page.
Verdict check(std::string_view command, const json& arguments, std::string_view label,
              std::string_view page_url = "drovika://app/index.html?window=main") {
  // Keeps the converted arguments alive for the whole check call.
  const Invocation::Arguments held = arguments;
  return program_permissions().check({.page_url = page_url,
                                      .token = {.expected = "token", .presented = "token"},
                                      .label = label,
                                      .command = command,
                                      .arguments = held});
}

// A page call as a command plus its arguments, which default to an empty object for calls that
// take none.
struct Call {
  std::string command;
  json arguments = json::object();
};

// Every listed call must pass from every label. This includes window commands that name no label,
// and only app-scheme URLs plus the https and tel addresses the opener scope admits.
TEST(PagePermissions, EveryCallThePagesMakeIsAllowedFromEveryWindow) {
  const std::vector<Call> calls = {
      {"plugin:window|close"},
      {"plugin:window|hide"},
      {"plugin:window|start_dragging"},
      {"plugin:window|start_resize_dragging", {{"direction", "SouthEast"}}},
      {"plugin:window|set_title", {{"title", "Boutique"}}},
      {"plugin:window|set_icon", {{"bytes", "iVBORw0KGgo="}}},
      {"plugin:tray|get_by_id", {{"id", "drovika-merchant"}}},
      {"plugin:tray|set_tooltip", {{"id", "drovika-merchant"}, {"tooltip", "Boutique"}}},
      {"plugin:tray|set_icon", {{"id", "drovika-merchant"}, {"bytes", "iVBORw0KGgo="}}},
      {"plugin:event|listen", {{"event", "floating-layout-reset"}}},
      {"plugin:event|unlisten", {{"event", "phone-keypad-press"}, {"id", 3}}},
      {"plugin:autostart|is_enabled"},
      {"plugin:autostart|enable"},
      {"plugin:notification|notify", {{"title", "Nouvelle commande"}}},
      {"plugin:notification|is_permission_granted"},
      {"plugin:notification|request_permission"},
      {"plugin:updater|check", {{"timeout", 30000}}},
      {"plugin:updater|download_and_install"},
      {"plugin:process|restart"},
      {"plugin:opener|open_url", {{"url", "https://drovika.tn/track/abc"}}},
      {"plugin:opener|open_url", {{"url", "https://wa.me/21612345678?text=a"}}},
      {"plugin:opener|open_url", {{"url", "tel:+21671000000"}}},
      {"show_main"},
      {"show_details", {{"orderId", "42"}}},
      {"place_floating_window", {{"label", "create"}, {"preset", "left"}}},
      {"phone_keypad_press", {{"action", "7"}}},
  };
  for (const std::string& label : kLabels) {
    for (const Call& call : calls) {
      const Verdict verdict = check(call.command, call.arguments, label);
      EXPECT_TRUE(verdict.allowed) << call.command << " from " << label << ": " << verdict.refusal;
    }
  }
}

// These commands are granted even though no page calls them, and the check still allows them from
// a details window.
TEST(PagePermissions, AGrantedCommandThatNoPageUsesStillPassesTheCheck) {
  for (const std::string command :
       {"plugin:menu|new", "plugin:path|join", "plugin:image|from_bytes",
        "plugin:webview|internal_toggle_devtools", "plugin:process|exit",
        "plugin:opener|reveal_item_in_dir", "plugin:resources|close", "plugin:window|theme"}) {
    EXPECT_TRUE(check(command, json::object(), "details-42").allowed) << command;
  }
}

// Each refused command must give exactly the text "Command <name> not allowed by ACL", which tests
// compare against word for word.
TEST(PagePermissions, WhatNoPageMayDoIsRefusedWithTheAclText) {
  for (const std::string command :
       {"plugin:window|maximize", "plugin:window|minimize", "plugin:window|create",
        "plugin:window|set_position", "plugin:window|set_size", "plugin:window|center",
        "plugin:window|set_always_on_top", "plugin:window|destroy", "plugin:window|unmaximize",
        "plugin:window|request_user_attention", "plugin:webview|create_webview",
        "plugin:webview|set_webview_zoom", "plugin:app|default_window_icon", "plugin:app|app_hide",
        "plugin:app|set_app_theme", "plugin:opener|open_path", "plugin:shell|execute"}) {
    EXPECT_EQ(check(command, json::object(), "main").refusal,
              "Command " + command + " not allowed by ACL");
  }
}

// A page on any other origin is refused even the plain show_main. That includes a lookalike app
// host and a local http server. Inside the app origin, the opener still refuses a file URL and any
// url paired with a "with" program, and a window command that names another window's label is
// refused.
TEST(PagePermissions, APageElsewhereGetsNothingAndTheOpenerKeepsItsScope) {
  for (const std::string url : {"https://drovika.tn/", "http://localhost:5174/index.html",
                                "drovika://app.drovika.tn/", "about:blank"}) {
    EXPECT_EQ(check("show_main", json::object(), "main", url).refusal,
              "Command show_main not allowed by ACL");
  }
  EXPECT_EQ(check("plugin:opener|open_url", {{"url", "file:///etc/passwd"}}, "main").refusal,
            "Not allowed to open url file:///etc/passwd");
  EXPECT_EQ(check("plugin:opener|open_url", {{"url", "https://x.tn"}, {"with", "firefox"}}, "main")
                .refusal,
            "Not allowed to open url https://x.tn with firefox");
  EXPECT_EQ(check("plugin:window|set_title", {{"label", "main"}, {"title", "x"}}, "create").refusal,
            "a page may only use the window commands on its own window");
}

}  // namespace
}  // namespace drovika::desktop
