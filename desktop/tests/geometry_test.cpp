// Frames of the floating windows: defaults per label and the clamp to the
// primary monitor's work area, compared to the bit.

#include "geometry.hpp"

#include <limits>

#include "logic_fixture.hpp"

namespace drovika::desktop::test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct DefaultsRow {
  std::string label;
  WindowDefaults expected;
};

// A label selects a row only on an exact, full-length match. Case changes, a trailing space, an
// underscore, an extra character and an embedded NUL after "create" all give the fallback, and
// details- labels have no row of their own.
TEST(WindowDefaultsFor, SelectsTheRowByExactLabel) {
  // Each row gives preferred size, default position and minimum size, in that order, matching the
  // checks below.
  const WindowDefaults create{{560, 760}, {188, 90}, {420, 360}};
  const WindowDefaults active{{460, 660}, {188, 120}, {360, 320}};
  const WindowDefaults keypad{{228, 318}, {758, 404}, {228, 318}};
  const WindowDefaults launcher{{132, 300}, {32, 180}, {132, 300}};
  const WindowDefaults fallback{{460, 660}, {188, 140}, {360, 320}};
  const std::vector<DefaultsRow> rows = {
      {"create", create},     {"active", active},     {"phone-keypad", keypad},
      {"launcher", launcher}, {"Create", fallback},   {"create ", fallback},
      {"creatE", fallback},   {"actives", fallback},  {"phone_keypad", fallback},
      {"Launcher", fallback}, {"details-", fallback}, {"details-42", fallback},
      {"main", fallback},     {"", fallback},         {std::string("create\0", 7), fallback},
  };
  for (const auto& row : rows) {
    const WindowDefaults& got = window_defaults_for(row.label);
    EXPECT_EQ(got.preferred_size, row.expected.preferred_size) << row.label;
    EXPECT_EQ(got.default_position, row.expected.default_position) << row.label;
    EXPECT_EQ(got.min_size, row.expected.min_size) << row.label;
  }
}

// Tells use_monitor how to set the fake's primary monitor: a given work area, none at all, or a
// failing query.
enum class Monitor { Present, Absent, Failing };

struct FrameCase {
  std::string name;
  Monitor monitor;
  MonitorInfo info;
  double preferred_w, preferred_h, requested_x, requested_y, min_w, min_h;
  WindowFrame expected;
};

// Reports each field on its own, with exact() printing every digit, since same_double demands
// identical bits.
void expect_frame(const WindowFrame& got, const WindowFrame& want, const std::string& name) {
  const auto check = [&](double g, double w, const char* what) {
    EXPECT_TRUE(same_double(g, w))
        << name << " " << what << ": got " << exact(g) << ", want " << exact(w);
  };
  check(got.size.width, want.size.width, "width");
  check(got.size.height, want.size.height, "height");
  check(got.position.x, want.position.x, "x");
  check(got.position.y, want.position.y, "y");
  check(got.max_size.width, want.max_size.width, "max width");
  check(got.max_size.height, want.max_size.height, "max height");
}

void use_monitor(FakeApp& app, Monitor monitor, const MonitorInfo& info) {
  if (monitor == Monitor::Present) app.set_primary_monitor(info);
  if (monitor == Monitor::Absent) app.set_primary_monitor(std::nullopt);
  if (monitor == Monitor::Failing) app.fail("primary_monitor");
}

TEST(ComputeWindowFrame, WorkedExamples) {
  // none is passed only where no monitor is set, so its contents are never read.
  const MonitorInfo none{};
  // Position is kept between the low margin and the area's end minus margin minus size, e.g. 680 -
  // 16 - 648 = 16 and 728 - 16 - 318 = 394. When both cannot hold, the low margin wins, giving x
  // 16 on 400x700. Offsets follow the area: 60 + 16 = 76, and -1920 + 1920 - 16 - 460 = -476.
  // Scale 0 makes 0 / 0 NaN and 60 / 0 infinite, as the last two rows show.
  const std::vector<FrameCase> cases = {
      {"create on 1920x1040",
       Monitor::Present,
       work_area(0, 0, 1920, 1040),
       560,
       760,
       188,
       90,
       420,
       360,
       {{560, 760}, {188, 90}, {1888, 1008}}},
      {"create on 2560x1400 at 1.5",
       Monitor::Present,
       work_area(0, 0, 2560, 1400, 1.5),
       560,
       760,
       188,
       90,
       420,
       360,
       {{560, 760}, {188, 90}, {1674.6666666666667, 901.3333333333334}}},
      {"create on 1280x680",
       Monitor::Present,
       work_area(0, 0, 1280, 680),
       560,
       760,
       188,
       90,
       420,
       360,
       {{560, 648}, {188, 16}, {1248, 648}}},
      {"details on 1366x728",
       Monitor::Present,
       work_area(0, 0, 1366, 728),
       460,
       660,
       188,
       140,
       360,
       320,
       {{460, 660}, {188, 52}, {1334, 696}}},
      {"keypad on 1024x728",
       Monitor::Present,
       work_area(0, 0, 1024, 728),
       228,
       318,
       758,
       404,
       228,
       318,
       {{228, 318}, {758, 394}, {992, 696}}},
      {"create on 400x700 runs past the right edge",
       Monitor::Present,
       work_area(0, 0, 400, 700),
       560,
       760,
       188,
       90,
       420,
       360,
       {{420, 668}, {16, 16}, {420, 668}}},
      {"launcher beside a taskbar on the left",
       Monitor::Present,
       work_area(60, 0, 1860, 1040),
       132,
       300,
       32,
       180,
       132,
       300,
       {{132, 300}, {76, 180}, {1828, 1008}}},
      {"far left pulled to the margin",
       Monitor::Present,
       work_area(0, 0, 1920, 1040),
       460,
       660,
       -5000,
       140,
       360,
       320,
       {{460, 660}, {16, 140}, {1888, 1008}}},
      {"far below pulled to the bottom limit",
       Monitor::Present,
       work_area(0, 0, 1920, 1040),
       460,
       660,
       188,
       99999,
       360,
       320,
       {{460, 660}, {188, 364}, {1888, 1008}}},
      {"monitor left of the origin: ends on it",
       Monitor::Present,
       work_area(-1920, 200, 1920, 1040),
       460,
       660,
       188,
       140,
       360,
       320,
       {{460, 660}, {-476, 216}, {1888, 1008}}},
      {"monitor query failing",
       Monitor::Failing,
       none,
       560,
       760,
       188,
       90,
       420,
       360,
       {{560, 760}, {188, 90}, {560, 760}}},
      {"no primary monitor",
       Monitor::Absent,
       none,
       460,
       660,
       -5000,
       99999,
       360,
       320,
       {{460, 660}, {-5000, 99999}, {460, 660}}},
      // NaN operands of the larger/smaller are dropped; NaN < x is false.
      {"NaN preferred width takes the maximum",
       Monitor::Present,
       work_area(0, 0, 1920, 1040),
       kNaN,
       660,
       188,
       140,
       360,
       320,
       {{1888, 660}, {16, 140}, {1888, 1008}}},
      {"NaN requested position takes the low margin",
       Monitor::Present,
       work_area(0, 0, 1920, 1040),
       460,
       660,
       kNaN,
       kNaN,
       360,
       320,
       {{460, 660}, {16, 16}, {1888, 1008}}},
      {"zero scale: NaN work area leaves the request",
       Monitor::Present,
       work_area(0, 0, 0, 0, 0.0),
       460,
       660,
       188,
       140,
       360,
       320,
       {{360, 320}, {188, 140}, {360, 320}}},
      {"zero scale off the origin: infinite place",
       Monitor::Present,
       work_area(60, 60, 1920, 1040, 0.0),
       460,
       660,
       188,
       140,
       360,
       320,
       {{460, 660}, {kInf, kInf}, {kInf, kInf}}},
  };
  // Each case gets a fresh FakeApp so an injected failure cannot carry over.
  for (const auto& c : cases) {
    FakeApp app;
    use_monitor(app, c.monitor, c.info);
    expect_frame(compute_window_frame(app, c.preferred_w, c.preferred_h, c.requested_x,
                                      c.requested_y, c.min_w, c.min_h),
                 c.expected, c.name);
  }
}

TEST(ApplyWindowFrame, SetsMinimumMaximumSizeThenPositionAndNothingElse) {
  FakeApp app;
  app.set_primary_monitor(work_area(0, 0, 1280, 680));
  auto window = app.add_window(named_window("create", false));
  apply_window_frame(app, *window, 560, 760, 188, 90, 420, 360);
  // The order is minimum, maximum, size, then position. 560x648 and 188,16 are already the clamped
  // values for 1280x680.
  EXPECT_EQ(app.actions(), (std::vector<std::string>{
                               "create.set_min_inner_size 420x360",
                               "create.set_max_inner_size 1248x648",
                               "create.set_inner_size 560x648",
                               "create.set_outer_position 188,16",
                           }));
  EXPECT_FALSE(window->visible()) << "a hidden window stays hidden";
}

TEST(ApplyWindowFrame, GoesOnAfterEachFailedStep) {
  // Each step fails in turn; the other steps must still run, with only the failed one marked.
  for (const std::string failing :
       {"set_min_inner_size", "set_max_inner_size", "set_inner_size", "set_outer_position"}) {
    FakeApp app;
    auto window = app.add_window(named_window("active"));
    app.fail(failing, "active");
    apply_window_frame(app, *window, 460, 660, 188, 120, 360, 320);
    std::vector<std::string> expected = {
        "active.set_min_inner_size 360x320", "active.set_max_inner_size 1888x1008",
        "active.set_inner_size 460x660", "active.set_outer_position 188,120"};
    for (auto& entry : expected)
      if (entry.starts_with("active." + failing + " ")) entry += " failed";
    EXPECT_EQ(app.actions(), expected) << failing;
  }
}

TEST(ApplyWindowFrame, OnAGoneWindowEveryStepIsStillTried) {
  FakeApp app;
  auto window = app.add_window(named_window("details-7"));
  window->destroy();
  app.clear_log();
  // Even on a destroyed window all four calls are made; their failures do not stop the sequence.
  apply_window_frame(app, *window, 460, 660, 188, 140, 360, 320);
  EXPECT_EQ(app.actions().size(), 4u);
}

TEST(ApplyWindowFrame, NonFiniteValuesNeverReachTheWindowSystem) {
  FakeApp app;
  app.set_primary_monitor(work_area(60, 60, 1920, 1040, 0.0));
  auto window = app.add_window(named_window("details-1"));
  // With the zero-scale area off the origin, the maximum and position come out infinite.
  // apply_window_frame leaves those two calls out, so only the finite minimum and size are set.
  apply_window_frame(app, *window, 460, 660, 188, 140, 360, 320);
  EXPECT_EQ(app.actions(), (std::vector<std::string>{"details-1.set_min_inner_size 360x320",
                                                     "details-1.set_inner_size 460x660"}));
}

}  // namespace
}  // namespace drovika::desktop::test
