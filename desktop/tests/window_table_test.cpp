// The window table is what the windows get: every way the shell builds or
// configures a window hands it its row's label, page, title, sizes and flags.
// (The rows' values themselves are pinned by the openers', geometry and
// configuration tests.)

#include "window_table.hpp"

#include "app_context.hpp"
#include "commands.hpp"
#include "logic_fixture.hpp"
#include "page_fixture.hpp"

namespace drovika::desktop::test {
namespace {

using nlohmann::json;

struct Opening {
  const WindowEntry* entry;
  std::string command;
  json arguments;
  std::string suffix;  // after the label and page of a `details-` window
};

TEST(WindowTable, EveryCommandBuildsItsWindowFromItsRow) {
  const Opening openings[] = {
      {&kMainWindow, "show_main", json::object(), ""},
      {&kCreateWindow, "show_create", json::object(), ""},
      {&kActiveWindow, "show_active", json::object(), ""},
      {&kActiveWindow, "show_details", {{"orderId", ""}}, ""},
      {&kDetailsWindow, "show_details", {{"orderId", "ord-41"}}, "ord-41"},
      {&kLauncherWindow, "show_launcher", json::object(), ""},
      {&kPhoneKeypadWindow, "show_phone_keypad", json::object(), ""},
  };
  const LogicalSize work_area_less_32{1888, 1008};
  for (const Opening& o : openings) {
    const WindowEntry& entry = *o.entry;
    SCOPED_TRACE(o.command + " " + o.arguments.dump());
    FakeApp app;  // 1920 x 1040: no row needs clamping
    app.command_handler = dispatch_command;
    ASSERT_TRUE(call(app, o.command, o.arguments).answers.at(0).ok);
    const auto window = app.window(std::string(entry.label) + o.suffix);
    ASSERT_NE(window, nullptr);
    const platform::WindowOptions& got = window->options();
    EXPECT_EQ(got.url, std::string(entry.url) + o.suffix);
    EXPECT_EQ(got.title, entry.title);
    EXPECT_EQ(got.inner_size, entry.frame.preferred_size);
    EXPECT_EQ(got.resizable, entry.resizable);
    EXPECT_EQ(got.transparent, entry.transparent);
    EXPECT_EQ(got.focus, entry.takes_focus);
    EXPECT_EQ(got.accept_focus, entry.takes_focus);
    EXPECT_EQ(got.decorations, !entry.floating());
    EXPECT_EQ(got.always_on_top, entry.floating());
    EXPECT_EQ(got.skip_taskbar, entry.floating());
    EXPECT_EQ(got.center, !entry.floating());
    if (entry.floating()) {
      EXPECT_EQ(got.position, entry.frame.default_position);
      EXPECT_EQ(got.min_inner_size,
                entry.resizable ? std::optional(entry.frame.min_size) : std::nullopt);
      EXPECT_EQ(got.max_inner_size,
                entry.resizable ? std::optional(work_area_less_32) : std::nullopt);
    } else {
      EXPECT_EQ(got.min_inner_size, entry.frame.min_size);
      EXPECT_EQ(got.max_inner_size, std::nullopt);
    }
  }
}

TEST(WindowTable, TheConfiguredWindowsAreItsConfiguredRows) {
  static const testing::FixtureTable site({{"/index.html", {"<html>page</html>"}}});
  BuildSettings settings;
  settings.version = "0.2.1";
  const auto context = build_app_context(site.table(), settings);
  ASSERT_EQ(context.windows.size(), kConfiguredWindows.size());
  for (std::size_t i = 0; i < kConfiguredWindows.size(); ++i) {
    const WindowEntry& entry = *kConfiguredWindows[i];
    const platform::WindowOptions& got = context.windows[i].options;
    SCOPED_TRACE(entry.label);
    EXPECT_EQ(got.label, entry.label);
    EXPECT_EQ(got.url, entry.url);
    EXPECT_EQ(got.title, entry.title);
    EXPECT_EQ(got.inner_size, entry.frame.preferred_size);
    EXPECT_EQ(got.position, entry.configured_position);
    EXPECT_EQ(got.visible, !entry.floating());
    EXPECT_EQ(got.always_on_top, entry.floating());
  }
}

TEST(WindowTable, LabelsFindTheirRowsExactly) {
  const std::pair<std::string, const WindowEntry*> rows[] = {
      {"main", &kMainWindow},
      {"create", &kCreateWindow},
      {"active", &kActiveWindow},
      {"launcher", &kLauncherWindow},
      {"phone-keypad", &kPhoneKeypadWindow},
      {"details-", &kDetailsWindow},
      {"details-ord-41", &kDetailsWindow},
      {"Create", nullptr},
      {"create ", nullptr},
      {"details", nullptr},
      {"", nullptr},
  };
  for (const auto& [label, entry] : rows) EXPECT_EQ(find_window_entry(label), entry) << label;
  EXPECT_EQ(&panel_entry_for("main"), &kDetailsWindow);
  EXPECT_EQ(&panel_entry_for("other"), &kDetailsWindow);
  EXPECT_EQ(&panel_entry_for("create"), &kCreateWindow);
}

}  // namespace
}  // namespace drovika::desktop::test
