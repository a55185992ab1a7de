// What each command builds when its window does not exist: label, page, title, sizes, place
// and flags of every window the shell builds in code, on a work area that clamps nothing.
// (The configured windows are pinned by the configuration's tests.)

#include "window_table.hpp"

#include "commands.hpp"
#include "logic_fixture.hpp"

namespace drovika::desktop::test {
namespace {

using nlohmann::json;

// One row of the table: the command sent, its arguments, and the full set of window options
// expected from it.
struct Opening {
  std::string command;
  json arguments;
  Built expected;
};

TEST(WindowTable, EveryCommandBuildsItsWindowWithItsSizesTitleAndFlags) {
  // The fake work area of 1920 × 1040 less 32 on each side gives 1888 × 1008, the maximum size
  // expected for the panel windows.
  const LogicalSize work_area_less_32{1888, 1008};
  // The flag set shared by every panel; some rows append more flags to it.
  const std::string panel = "frameless on-top no-taskbar";
  // clang-format off
  const Opening openings[] = {
      {"show_main", json::object(),
       {"main", "index.html?window=main", "Drovika Merchant", {1060, 760},
        LogicalSize{860, 620}, std::nullopt, std::nullopt, "centred"}},
      {"show_create", json::object(),
       {"create", "index.html?window=create", "Nouvelle livraison", {560, 760},
        LogicalSize{420, 360}, work_area_less_32, LogicalPosition{188, 90}, panel}},
      {"show_active", json::object(),
       {"active", "index.html?window=active", "Commandes actives", {460, 660},
        LogicalSize{360, 320}, work_area_less_32, LogicalPosition{188, 120}, panel}},
      {"show_details", {{"orderId", ""}},
       {"active", "index.html?window=active", "Commandes actives", {460, 660},
        LogicalSize{360, 320}, work_area_less_32, LogicalPosition{188, 120}, panel}},
      {"show_details", {{"orderId", "ord-41"}},
       {"details-ord-41", "index.html?window=details&orderId=ord-41", "Détails de la commande",
        {460, 660}, LogicalSize{360, 320}, work_area_less_32, LogicalPosition{188, 140}, panel}},
      {"show_launcher", json::object(),
       {"launcher", "index.html?window=launcher", "Drovika", {132, 300}, std::nullopt,
        std::nullopt, LogicalPosition{32, 180}, panel + " fixed-size transparent"}},
      {"show_phone_keypad", json::object(),
       {"phone-keypad", "index.html?window=phone-keypad", "Clavier telephone", {228, 318},
        std::nullopt, std::nullopt, LogicalPosition{758, 404},
        panel + " fixed-size unfocused-when-shown never-focused"}},
  };
  // clang-format on
  for (const Opening& o : openings) {
    SCOPED_TRACE(o.command + " " + o.arguments.dump());
    // Each row gets a fresh app, so the window never exists beforehand and the command must build
    // it rather than show an existing one.
    FakeApp app;  // 1920 x 1040
    app.command_handler = dispatch_command;
    // The first answer must succeed; an empty `orderId` falls back to opening the "active" window
    // instead of a details window.
    ASSERT_TRUE(call(app, o.command, o.arguments).answers.at(0).ok);
    // The window is looked up by the label the row expects, such as "details-ord-41" for order
    // `ord-41`.
    const auto window = app.window(o.expected.label);
    ASSERT_NE(window, nullptr);
    expect_built(window->options(), o.expected);
  }
}

// Labels must match exactly: case, trailing space and a missing dash all give no row, while any
// label starting with "details-" maps to the details row.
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
  // Labels without a panel row of their own, such as "main" or an unknown one, fall back to the
  // details row; "create" keeps its own.
  EXPECT_EQ(&panel_entry_for("main"), &kDetailsWindow);
  EXPECT_EQ(&panel_entry_for("other"), &kDetailsWindow);
  EXPECT_EQ(&panel_entry_for("create"), &kCreateWindow);
}

}  // namespace
}  // namespace drovika::desktop::test
