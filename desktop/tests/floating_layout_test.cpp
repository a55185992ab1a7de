// Presets, nudges, the layout reset and the keypad beside `create`.

#include "floating_layout.hpp"

#include <algorithm>
#include <map>

#include "geometry.hpp"

#include "logic_fixture.hpp"

namespace drovika::desktop::test {
namespace {

using platform::PhysicalPosition;
using platform::PhysicalSize;
using platform::fake::DeliveredEvent;

// One placement case: label, preset and offsets go in; the expected position and inner size on the
// given monitor come out.
struct PlaceCase {
  std::string label, preset;
  double offset_x, offset_y;
  MonitorInfo monitor;
  LogicalPosition expected;
  LogicalSize expected_size;
};

// On a 1920x1040 work area with a 16 margin, a 460x660 window placed top gets x (1920 - 460) / 2 =
// 730 and y 16. Left gives x 16 and y (1040 - 660) / 2 = 190, right gives x 1920 - 16 - 460 =
// 1444, and bottom gives y 1040 - 16 - 660 = 364. Preset names must match exactly, so "Top", "top
// ", "" and "middle" end at 16,16.
TEST(PlaceWindowPreset, WorkedExamples) {
  const MonitorInfo full = work_area(0, 0, 1920, 1040);
  const LogicalSize details{460, 660};
  // Offsets are added before clamping: left with 56,-28 gives 72,162, while right plus 100 would
  // be 1544 and is pulled back to 1444. For create on 1366x728, the height shrinks to 728 - 32 =
  // 696, so x = (1366 - 560) / 2 = 403 and y = 16. The launcher at scale 1.5 works in logical
  // units: 2560 / 1.5 - 16 - 132 = 1558.67 and 1400 / 1.5 - 16 - 300 = 617.33.
  const std::vector<PlaceCase> cases = {
      {"details-1", "top", 0, 0, full, {730, 16}, details},
      {"details-1", "left", 0, 0, full, {16, 190}, details},
      {"details-1", "right", 0, 0, full, {1444, 190}, details},
      {"details-1", "center", 0, 0, full, {730, 190}, details},
      {"details-1", "bottom-left", 0, 0, full, {16, 364}, details},
      {"details-1", "bottom-right", 0, 0, full, {1444, 364}, details},
      {"details-1", "Top", 0, 0, full, {16, 16}, details},
      {"details-1", "top ", 0, 0, full, {16, 16}, details},
      {"details-1", "", 0, 0, full, {16, 16}, details},
      {"details-1", "middle", 0, 0, full, {16, 16}, details},
      {"details-1", "left", 56, -28, full, {72, 162}, details},
      {"details-1", "right", 100, 0, full, {1444, 190}, details},
      {"create", "center", 0, 0, work_area(0, 0, 1366, 728), {403, 16}, {560, 696}},
      // clang-format off
      {"launcher", "bottom-right", 0, 0, work_area(0, 0, 2560, 1400, 1.5),
       {1558.6666666666667, 617.33333333333337}, {132, 300}},
      // clang-format on
      {"main", "left", 0, 0, full, {16, 190}, details},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label + " " + c.preset);
    FakeApp app;
    app.set_primary_monitor(c.monitor);
    auto window = app.add_window(named_window(c.label));
    place_window_preset(app, c.label, c.preset, c.offset_x, c.offset_y);
    const SeenFrame seen = frame_of(*window);
    ASSERT_TRUE(seen.position);
    // same_double compares to the bit, so a scaled result such as 1558.6666666666667 must match
    // exactly.
    EXPECT_TRUE(same_double(seen.position->x, c.expected.x)) << exact(seen.position->x);
    EXPECT_TRUE(same_double(seen.position->y, c.expected.y)) << exact(seen.position->y);
    EXPECT_EQ(seen.size, c.expected_size);
    // Placing also sets the label's minimum size.
    EXPECT_EQ(seen.min, window_defaults_for(c.label).min_size);
  }
}

TEST(PlaceWindowPreset, WithoutMonitorUsesTheDefaultPositionPlusOffsetsUnclamped) {
  // A failing monitor query and an absent monitor must be handled alike.
  for (bool failing : {true, false}) {
    FakeApp app;
    if (failing)
      app.fail("primary_monitor");
    else
      app.set_primary_monitor(std::nullopt);
    auto window = app.add_window(named_window("details-1"));
    // With no work area, bottom-right cannot be computed. The label's default position 188,140
    // plus the offsets gives -112,5140, and the maximum equals the preferred 460x660.
    place_window_preset(app, "details-1", "bottom-right", -300, 5000);
    EXPECT_EQ(window->logical_position(), (LogicalPosition{-112, 5140}));
    EXPECT_EQ(window->logical_inner_size(), (LogicalSize{460, 660}));
    EXPECT_EQ(window->max_size(), (LogicalSize{460, 660}));
  }
}

TEST(PlaceWindowPreset, AMissingWindowIsLeftAlone) {
  FakeApp app;
  place_window_preset(app, "details-1", "top", 0, 0);
  // Nothing is logged, not even a monitor query, when the label has no window.
  EXPECT_TRUE(app.log().empty());
}

struct NudgeCase {
  std::string name;
  PhysicalPosition at;
  double scale;
  std::string failing;  // window query that fails
  double dx, dy;
  LogicalPosition expected;
};

TEST(NudgeFloatingWindow, MovesFromWhereTheWindowStands) {
  // A step is 28 logical units, counted from the physical position divided by the scale. For
  // example, 300,200 at 1.25 is 240,160, and one step right gives 268,160; half a step adds 14. At
  // 1444 the right limit on the fake's default monitor already holds. If outer_position fails, the
  // default 188,140 is the base, so 1,1 gives 216,168. A failing scale is taken as 1.
  const std::vector<NudgeCase> cases = {
      {"one step right at scale 1.25", {300, 200}, 1.25, "", 1, 0, {268, 160}},
      {"half a step", {100, 100}, 1, "", 0.5, 0, {114, 100}},
      {"negative steps", {300, 300}, 1, "", -1, -2, {272, 244}},
      {"at the right margin it goes no further", {1444, 100}, 1, "", 1, 0, {1444, 100}},
      {"position unknown: from the default position",
       {900, 900},
       1,
       "outer_position",
       1,
       1,
       {216, 168}},
      {"scale unknown: taken as 1", {300, 200}, 2, "scale_factor", 0, 1, {300, 228}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeApp app;
    auto window = app.add_window(named_window("details-3"));
    window->place_physical(c.at);
    window->set_scale(c.scale);
    window->resize_outer_physical({999, 999});  // the user's own size is dropped
    if (!c.failing.empty()) app.fail(c.failing, "details-3");
    nudge_floating_window(app, "details-3", c.dx, c.dy);
    EXPECT_EQ(window->logical_position(), c.expected);
    // The size is reset to the preferred 460x660 rather than kept at 999x999.
    EXPECT_EQ(window->logical_inner_size(), (LogicalSize{460, 660}));
  }
}

TEST(NudgeFloatingWindow, ScaleIsNotAskedWhenThePositionFails) {
  FakeApp app;
  app.add_window(named_window("launcher"));
  app.fail("outer_position", "launcher");
  nudge_floating_window(app, "launcher", 1, 0);
  const auto log = app.log();
  // Without a position there is nothing to scale, so the scale must not be queried at all.
  EXPECT_EQ(std::count(log.begin(), log.end(), "launcher.scale_factor"), 0);
}

// create, active, details-5, details- and phone-keypad go back to 188,90; 188,120; 188,140;
// 188,140 and 758,404, each with its preferred and minimum size. main and detailsX get no change.
// Hidden windows stay hidden, and no launcher is created.
TEST(ResetFloatingWindows, ReframesEveryOpenFloatingWindowThenTellsEveryPage) {
  FakeApp app;
  auto main = app.add_window(named_window("main"));
  auto create = app.add_window(named_window("create", false));
  auto active = app.add_window(named_window("active", false));
  auto details = app.add_window(named_window("details-5"));
  auto bare = app.add_window(named_window("details-"));
  auto keypad = app.add_window(named_window("phone-keypad"));
  auto other = app.add_window(named_window("detailsX"));
  // Moving the windows first gives the reset something to undo.
  for (auto& w : {create, active, details, bare, keypad}) w->place_physical({1000, 800});
  for (auto& w : {main, create, active, details, bare, keypad, other})
    app.listen(w->label(), "floating-layout-reset");

  reset_floating_windows(app);

  const std::map<std::shared_ptr<FakeWindow>, LogicalPosition> expected = {
      {create, {188, 90}}, {active, {188, 120}}, {details, {188, 140}},
      {bare, {188, 140}},  {keypad, {758, 404}},
  };
  for (const auto& [window, position] : expected) {
    SCOPED_TRACE(window->label());
    EXPECT_EQ(window->logical_position(), position);
    EXPECT_EQ(window->logical_inner_size(), window_defaults_for(window->label()).preferred_size);
    EXPECT_EQ(window->min_size(), window_defaults_for(window->label()).min_size);
  }
  EXPECT_FALSE(create->visible());
  EXPECT_FALSE(active->visible());
  EXPECT_EQ(app.find_window("launcher"), nullptr) << "a closed launcher is not rebuilt";
  for (auto& untouched : {main, other}) {
    const auto actions = app.actions();
    EXPECT_TRUE(std::none_of(actions.begin(), actions.end(), [&](const std::string& entry) {
      return entry.starts_with(untouched->label() + ".");
    })) << untouched->label();
  }
  // The page notice comes last, after every window has been reframed, and reaches every listening
  // page, untouched ones included.
  EXPECT_EQ(app.actions().back(), "emit_all floating-layout-reset null");
  for (auto& w : {main, create, active, details, bare, keypad, other})
    EXPECT_EQ(w->events(), (std::vector<DeliveredEvent>{{"floating-layout-reset", nullptr}}));
}

TEST(ResetFloatingWindows, TellsThePagesEvenWhenNothingQualifies) {
  FakeApp app;
  app.add_window(named_window("main"));
  reset_floating_windows(app);
  // The notice is sent even with no floating window, and it is the only action.
  EXPECT_EQ(app.actions(), (std::vector<std::string>{"emit_all floating-layout-reset null"}));
}

// Each case sets create's physical frame and scale, names a query on create that fails, and gives
// where the keypad should be built.
struct KeypadCase {
  std::string name;
  MonitorInfo monitor;
  bool create_exists;
  PhysicalPosition create_at;
  PhysicalSize create_size;
  double create_scale;
  std::string failing;  // query on `create` that fails
  LogicalPosition expected;
};

// The keypad goes 10 right of create: 188 + 560 + 10 = 758. If that passes the right limit, it
// goes 10 left instead: 1200 - 10 - 228 = 962. At 1106, the right side ends at 1676 + 228 = 1904,
// exactly 1920 - 16, which still counts as fitting. On 800x600 neither side fits, so it is clamped
// to 800 - 16 - 228 = 556 and 600 - 16 - 318 = 266. Without create, or with its position or size
// unknown, the keypad takes its default 758,404.
TEST(ShowPhoneKeypad, PlacesTheKeypadBesideCreate) {
  const MonitorInfo full = work_area(0, 0, 1920, 1040);
  // clang-format off
  const std::vector<KeypadCase> cases = {
      {"right of create", full, true, {188, 90}, {560, 760}, 1, "", {758, 372.88}},
      {"right of create at scale 2", work_area(0, 0, 3840, 2080, 2), true, {376, 180},
       {1120, 1520}, 2, "", {758, 372.88}},
      {"left when the right does not fit", full, true, {1200, 90}, {560, 760}, 1, "",
       {962, 372.88}},
      {"right side fitting to the pixel", full, true, {1106, 90}, {560, 760}, 1, "",
       {1676, 372.88}},
      {"neither side fits: clamped", work_area(0, 0, 800, 600), true, {100, 90}, {560, 760}, 1, "",
       {556, 266}},
      {"no create: default place", full, false, {}, {}, 1, "", {758, 404}},
      {"create position unknown", full, true, {1200, 90}, {560, 760}, 1, "outer_position",
       {758, 404}},
      {"create size unknown", full, true, {1200, 90}, {560, 760}, 1, "outer_size", {758, 404}},
      {"create scale unknown: 1", full, true, {188, 90}, {560, 760}, 3, "scale_factor",
       {758, 372.88}},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeApp app;
    app.set_primary_monitor(c.monitor);
    if (c.create_exists) {
      auto create = app.add_window(named_window("create"));
      create->place_physical(c.create_at);
      create->resize_outer_physical(c.create_size);
      create->set_scale(c.create_scale);
    }
    if (!c.failing.empty()) app.fail(c.failing, "create");
    show_phone_keypad(app);
    auto keypad = app.window("phone-keypad");
    ASSERT_NE(keypad, nullptr);
    const auto& built = keypad->options();
    ASSERT_TRUE(built.position);
    EXPECT_TRUE(same_double(built.position->x, c.expected.x)) << exact(built.position->x);
    EXPECT_TRUE(same_double(built.position->y, c.expected.y)) << exact(built.position->y);
    EXPECT_EQ(built.inner_size, (LogicalSize{228, 318}));
  }
}

TEST(ShowPhoneKeypad, WithoutMonitorKeepsTheRightHandPlace) {
  FakeApp app;
  app.set_primary_monitor(std::nullopt);
  auto create = app.add_window(named_window("create"));
  create->place_physical({1700, 90});
  create->resize_outer_physical({560, 760});
  show_phone_keypad(app);
  // With no monitor nothing is clamped, so 1700 + 560 + 10 = 2270 stays as it is.
  EXPECT_EQ(app.window("phone-keypad")->options().position, (LogicalPosition{2270, 372.88}));
}

TEST(ShowPhoneKeypad, AnExistingKeypadIsReframedAndShownWithoutFocus) {
  FakeApp app;
  auto create = app.add_window(named_window("create"));
  create->place_physical({188, 90});
  create->resize_outer_physical({560, 760});
  auto keypad = app.add_window(named_window("phone-keypad", false));
  // An existing keypad is not rebuilt. It gets the minimum, maximum, size and position steps, then
  // show, and it does not gain focus.
  show_phone_keypad(app);
  EXPECT_EQ(app.actions(), (std::vector<std::string>{
                               "phone-keypad.set_min_inner_size 228x318",
                               "phone-keypad.set_max_inner_size 1888x1008",
                               "phone-keypad.set_inner_size 228x318",
                               "phone-keypad.set_outer_position 758,372.88",
                               "phone-keypad.show",
                           }));
  EXPECT_TRUE(keypad->visible());
  EXPECT_FALSE(keypad->focused());
}

TEST(HideWindows, KeypadAndProtectedWindows) {
  FakeApp app;
  for (const char* label : {"main", "create", "active", "phone-keypad", "launcher", "details-1"})
    app.add_window(named_window(label));
  // A failed hide on create must not stop the others.
  app.fail("hide", "create");
  hide_protected_windows(app);
  // Only create, active and phone-keypad are hidden, in that order; main, launcher and details-1
  // stay as they are.
  EXPECT_EQ(app.actions(),
            (std::vector<std::string>{"create.hide failed", "active.hide", "phone-keypad.hide"}));
  app.clear_log();
  hide_phone_keypad(app);
  EXPECT_EQ(app.actions(), (std::vector<std::string>{"phone-keypad.hide"}));

  FakeApp empty;
  hide_protected_windows(empty);
  hide_phone_keypad(empty);
  // With no windows, neither call logs anything.
  EXPECT_TRUE(empty.log().empty());
}

}  // namespace
}  // namespace drovika::desktop::test
