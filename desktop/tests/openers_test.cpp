// Opening windows: existing ones are shown and focused as they stand,
// missing ones are built with their exact settings.

#include "openers.hpp"

#include <algorithm>
#include <functional>
#include <limits>

#include "logic_fixture.hpp"

namespace drovika::desktop::test {
namespace {

// One opener under test: the call that opens the window, and what the window must look like when
// that call has to build it. asks_focus_when_built is true only for the two panels.
struct OpenerCase {
  std::string name;
  std::function<void(FakeApp&)> open;
  Built expected;  // on a 1280 x 680 work area
  bool asks_focus_when_built = false;
};

// The panel numbers trace as follows on the 1280 x 680 work area. The preferred 760 height does
// not fit, so it becomes 648, which is the 680 height less 32. The maximum is the work area less
// 32. The top lands at 16, leaving 16 above and 16 below (16 + 648 = 664).
std::vector<OpenerCase> opener_cases() {
  const auto open_create = [](FakeApp& app) {
    open_panel_window(app, "create", "Nouvelle livraison", "index.html?window=create", 560, 760, 90,
                      420, 360);
  };
  const auto open_details = [](FakeApp& app) {
    open_panel_window(app, "details-9", "Détails de la commande",
                      "index.html?window=details&orderId=9", 460, 660, 140, 360, 320);
  };
  // The keypad asks for 1200,500 but lands at 1036,346. That puts its right and bottom edges 16
  // inside the work area: 1036 + 228 = 1264 = 1280 - 16, and 346 + 318 = 664 = 680 - 16.
  const auto open_keypad = [](FakeApp& app) { build_phone_keypad_window(app, 1200, 500); };
  const LogicalSize work_area_less_32{1248, 648};
  // clang-format off
  return {
      {"main", open_main_window,
       {"main", "index.html?window=main", "Drovika Merchant", {1060, 760},
        LogicalSize{860, 620}, std::nullopt, std::nullopt, "centred"}},
      {"create panel", open_create,
       {"create", "index.html?window=create", "Nouvelle livraison", {560, 648},
        LogicalSize{420, 360}, work_area_less_32, LogicalPosition{188, 16},
        "frameless on-top no-taskbar"}, true},
      {"details panel", open_details,
       {"details-9", "index.html?window=details&orderId=9", "Détails de la commande", {460, 648},
        LogicalSize{360, 320}, work_area_less_32, LogicalPosition{188, 16},
        "frameless on-top no-taskbar"}, true},
      {"launcher", open_launcher_window,
       {"launcher", "index.html?window=launcher", "Drovika", {132, 300},
        std::nullopt, std::nullopt, LogicalPosition{32, 180},
        "frameless on-top no-taskbar fixed-size transparent"}},
      {"phone keypad", open_keypad,
       {"phone-keypad", "index.html?window=phone-keypad", "Clavier telephone", {228, 318},
        std::nullopt, std::nullopt, LogicalPosition{1036, 346},
        "frameless on-top no-taskbar fixed-size unfocused-when-shown never-focused"}},
  };
  // clang-format on
}

// Each case runs on a fresh app whose primary monitor is the 1280 x 680 area at the origin. The
// opener must build the window with exactly the expected options, leave it visible, and send a
// separate set_focus only for the panels.
TEST(Openers, BuildAMissingWindowWithItsSettings) {
  for (const auto& c : opener_cases()) {
    SCOPED_TRACE(c.name);
    FakeApp app;
    app.set_primary_monitor(work_area(0, 0, 1280, 680));
    c.open(app);
    auto window = app.window(c.expected.label);
    ASSERT_NE(window, nullptr);
    expect_built(window->options(), c.expected);
    EXPECT_TRUE(window->visible());
    // A panel is built for a command that shows and focuses it, and a window manager may leave
    // a new window kept out of the taskbar unfocused: it asks for the focus as well.
    EXPECT_EQ(std::ranges::count(app.actions(), c.expected.label + ".set_focus"),
              c.asks_focus_when_built ? 1 : 0);
  }
}

// The window already exists, hidden, at physical 700,500. The opener may only show and then focus
// it, in that order. A load count still at 1 proves there was no reload, and the unchanged outer
// position proves it was not reframed or moved.
TEST(Openers, ShowAndFocusAnExistingWindowWithoutReloadOrReframe) {
  for (const auto& c : opener_cases()) {
    if (c.expected.label == "phone-keypad") continue;  // its reuse is show_phone_keypad's
    SCOPED_TRACE(c.name);
    FakeApp app;
    auto existing = app.add_window(named_window(c.expected.label, false));
    existing->place_physical({700, 500});
    c.open(app);
    EXPECT_EQ(app.actions(), (std::vector<std::string>{c.expected.label + ".show",
                                                       c.expected.label + ".set_focus"}));
    EXPECT_TRUE(existing->visible());
    EXPECT_TRUE(existing->focused());
    EXPECT_EQ(existing->loads(), 1);
    EXPECT_EQ(*existing->outer_position(), (platform::PhysicalPosition{700, 500}));
  }
}

// A failing show is logged with "failed", and the set_focus still follows it, so one failed step
// does not end the opener.
TEST(Openers, AFailedShowStillFocuses) {
  FakeApp app;
  app.add_window(named_window("main", false));
  app.fail("show", "main");
  open_main_window(app);
  EXPECT_EQ(app.actions(), (std::vector<std::string>{"main.show failed", "main.set_focus"}));
}

// A refused build must leave no half-made window behind. Once failures are cleared, the same call
// builds the window again. The log therefore holds the failed build, the real build, and the
// panel's focus request.
TEST(Openers, ARefusedBuildLeavesNothingAndIsTriedAgain) {
  FakeApp app;
  app.fail("build_window", "create");
  const auto open = [&] {
    open_panel_window(app, "create", "Nouvelle livraison", "index.html?window=create", 560, 760, 90,
                      420, 360);
  };
  open();
  EXPECT_EQ(app.find_window("create"), nullptr);
  app.clear_failures();
  open();
  ASSERT_NE(app.find_window("create"), nullptr);
  EXPECT_EQ(app.actions(),
            (std::vector<std::string>{"build_window create index.html?window=create failed",
                                      "build_window create index.html?window=create",
                                      "create.set_focus"}));
}

// With no monitor there is nothing to clamp against. The preferred 460 x 660 becomes both the
// inner size and the maximum, and the requested top of 120 is kept beside the same x of 188 seen
// on the monitor cases.
TEST(Openers, PanelWithoutMonitorTakesItsPreferredFrameUnclamped) {
  FakeApp app;
  app.set_primary_monitor(std::nullopt);
  open_panel_window(app, "active", "Commandes actives", "index.html?window=active", 460, 660, 120,
                    360, 320);
  const auto& options = app.window("active")->options();
  EXPECT_EQ(options.inner_size, (LogicalSize{460, 660}));
  EXPECT_EQ(options.max_inner_size, (LogicalSize{460, 660}));
  EXPECT_EQ(options.position, (LogicalPosition{188, 120}));
}

// An infinite x gives no usable place, so the position is left unset for the window system to
// choose, while the keypad's fixed 228 x 318 size still applies.
TEST(Openers, NonFinitePlaceIsLeftToTheWindowSystem) {
  FakeApp app;
  app.set_primary_monitor(std::nullopt);
  build_phone_keypad_window(app, std::numeric_limits<double>::infinity(), 10);
  const auto keypad = app.window("phone-keypad");
  ASSERT_NE(keypad, nullptr);
  EXPECT_EQ(keypad->options().position, std::nullopt);
  EXPECT_EQ(keypad->options().inner_size, (LogicalSize{228, 318}));
}

}  // namespace
}  // namespace drovika::desktop::test
