// The setup step, the tray menu, the tray click toggle and close handling.

#include "setup.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <gmock/gmock.h>

#include "close_handling.hpp"
#include "commands.hpp"
#include "logic_fixture.hpp"
#include "second_start.hpp"

namespace drovika::desktop::test {
namespace {

using platform::AppContext;
using platform::RgbaImage;
using platform::TrayEvent;
using platform::WindowEvent;

// A 2 x 1 RGBA icon, whose 8 bytes are 2 pixels of 4 channels each. Setup needs a default window
// icon, and the tests that run without one end the process.
AppContext context_with_icon() {
  AppContext context;
  context.default_window_icon = RgbaImage{2, 1, {1, 2, 3, 4, 5, 6, 7, 8}};
  return context;
}

// The shell as it stands when setup runs: the three configured windows.
class Setup : public ::testing::Test {
 protected:
  // Main starts visible, while create and active start hidden. Page calls go through
  // dispatch_command, so tests that use call reach the real commands.
  Setup() : app(context_with_icon()) {
    app.command_handler = dispatch_command;
    main = app.add_window(named_window("main"));
    create = app.add_window(named_window("create", false));
    active = app.add_window(named_window("active", false));
  }
  // Asserts that setup succeeds, then clears the log so a test sees only the actions that come
  // after it.
  void run_setup() {
    ASSERT_TRUE(setup_app(app));
    app.clear_log();
  }
  FakeApp app;
  std::shared_ptr<FakeWindow> main, create, active;
};

// The order is fixed. The tray is built first. Create and then active each get minimum, maximum,
// size and position, with create reframed even though it had been placed at 5,5. The launcher is
// built last. The panels stay hidden, and each of the three configured windows gets exactly one
// event handler while the launcher gets none.
TEST_F(Setup, BuildsTheTrayThenFramesThePanelsThenOpensTheLauncher) {
  create->place_physical({5, 5});
  ASSERT_TRUE(setup_app(app));
  EXPECT_EQ(app.actions(), (std::vector<std::string>{
                               "build_tray_icon drovika-merchant",
                               "create.set_min_inner_size 420x360",
                               "create.set_max_inner_size 1888x1008",
                               "create.set_inner_size 560x760",
                               "create.set_outer_position 188,90",
                               "active.set_min_inner_size 360x320",
                               "active.set_max_inner_size 1888x1008",
                               "active.set_inner_size 460x660",
                               "active.set_outer_position 188,120",
                               "build_window launcher index.html?window=launcher",
                           }));
  EXPECT_FALSE(create->visible());
  EXPECT_FALSE(active->visible());
  EXPECT_EQ(main->handler_count(), 1u);
  EXPECT_EQ(create->handler_count(), 1u);
  EXPECT_EQ(active->handler_count(), 1u);
  EXPECT_EQ(app.window("launcher")->handler_count(), 0u);
}

// The tray uses the app's default window icon and opens its menu on right click only, which leaves
// the left click free for the toggle. It has four enabled items in a fixed order with no
// accelerators, and lookup by its id returns this same tray.
TEST_F(Setup, TrayIconAndMenu) {
  run_setup();
  ASSERT_EQ(app.trays().size(), 1u);
  const auto& tray = app.trays()[0]->options();
  EXPECT_EQ(tray.id, "drovika-merchant");
  EXPECT_EQ(tray.tooltip, "Drovika Merchant");
  EXPECT_EQ(tray.icon.pixels, app.default_window_icon()->pixels);
  EXPECT_EQ(tray.icon.width, 2u);
  EXPECT_FALSE(tray.menu_on_left_click);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"show_app", "Ouvrir Drovika"},
      {"toggle_floating", "Afficher / masquer les boutons"},
      {"reset_floating", "Replacer les fenêtres"},
      {"quit", "Quitter"},
  };
  ASSERT_EQ(tray.menu.items.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(tray.menu.items[i].id, expected[i].first);
    EXPECT_EQ(tray.menu.items[i].text, expected[i].second);
    EXPECT_TRUE(tray.menu.items[i].enabled);
    EXPECT_EQ(tray.menu.items[i].accelerator, "");
  }
  EXPECT_EQ(app.tray_by_id("drovika-merchant"), app.trays()[0]) << "found by its id later";
}

// When only main exists, setup frames nothing and still builds the tray and the launcher. Main is
// watched all the same.
TEST_F(Setup, OnlyExistingConfiguredWindowsAreFramedAndWatched) {
  FakeApp lone(context_with_icon());
  auto only_main = lone.add_window(named_window("main"));
  ASSERT_TRUE(setup_app(lone));
  EXPECT_EQ(lone.actions(),
            (std::vector<std::string>{"build_tray_icon drovika-merchant",
                                      "build_window launcher index.html?window=launcher"}));
  EXPECT_EQ(only_main->handler_count(), 1u);
}

// A tray failure is returned as the setup error before any window is framed, built or given a
// handler.
TEST_F(Setup, AFailedTrayBuildIsReturnedBeforeAnyWindowIsTouched) {
  app.fail("build_tray_icon");
  const platform::Status status = setup_app(app);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, "building the tray icon failed");
  EXPECT_EQ(app.actions(), (std::vector<std::string>{"build_tray_icon drovika-merchant failed"}));
  EXPECT_EQ(main->handler_count(), 0u);
}

// Failed window steps and a refused launcher build are not errors for setup: it still succeeds,
// and the launcher stays absent.
TEST_F(Setup, FailedWindowStepsAndALauncherRefusalDoNotFailSetup) {
  app.fail("set_inner_size");
  app.fail("build_window", "launcher");
  EXPECT_TRUE(setup_app(app));
  EXPECT_EQ(app.find_window("launcher"), nullptr);
}

// With no default icon, setup ends the process with code 101 and does not print the generic setup
// failure text. The threadsafe style runs the dying child in a fresh process.
TEST(SetupWithoutIcon, EndsTheProcessWith101AndNoSetupFailureText) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  FakeApp app;
  app.add_window(named_window("main"));
  EXPECT_EXIT((void)setup_app(app), ::testing::ExitedWithCode(101),
              ::testing::Not(::testing::HasSubstr("Failed to setup app")));
}

// The child registers an atexit handler before setup. The missing "static teardown ran" shows the
// process ended without running atexit handlers, while the icon message is still printed.
TEST(SetupWithoutIcon, EndsAtOnceWithoutTheStaticTeardown) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  FakeApp app;
  app.add_window(named_window("main"));
  const auto ends = [&app] {
    // Stands for the destructors of statics that the engine's threads may still be using.
    std::atexit([] { std::fputs("static teardown ran\n", stderr); });
    (void)setup_app(app);
  };
  EXPECT_EXIT(ends(), ::testing::ExitedWithCode(101),
              ::testing::AllOf(::testing::HasSubstr("the application has no default window icon"),
                               ::testing::Not(::testing::HasSubstr("static teardown ran"))));
}

// Each row uses a fresh app with main and create hidden, so the outcomes are fixed. "quit" asks to
// exit with 0, "show_app" shows and focuses main, and "reset_floating" reframes the only existing
// panel and then emits the reset event. "toggle_floating" builds the missing launcher. Any id that
// differs in case, spacing or separator does nothing.
TEST_F(Setup, MenuIdsAreComparedExactly) {
  struct Row {
    std::string id;
    std::vector<std::string> actions;
  };
  const std::vector<Row> rows = {
      {"quit", {"request_exit 0"}},
      {"Quit", {}},
      {"QUIT", {}},
      {"quit ", {}},
      {"", {}},
      {"show_app", {"main.show", "main.set_focus"}},
      {"Show_app", {}},
      {"reset_floating",
       {"create.set_min_inner_size 420x360", "create.set_max_inner_size 1888x1008",
        "create.set_inner_size 560x760", "create.set_outer_position 188,90",
        "emit_all floating-layout-reset null"}},
      {"toggle_floating", {"build_window launcher index.html?window=launcher"}},
      {"toggle-floating", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    FakeApp fresh(context_with_icon());
    fresh.add_window(named_window("main", false));
    fresh.add_window(named_window("create", false));
    handle_menu_event(fresh, {row.id});
    EXPECT_EQ(fresh.actions(), row.actions);
    EXPECT_EQ(fresh.exit_requests().size(), row.id == "quit" ? 1u : 0u);
  }
}

// Checks that a menu click made through the shell reaches the handler after setup and requests
// exit with 0.
TEST_F(Setup, TheMenuReachesTheHandlerThroughTheShell) {
  app.menu_handlers.push_back(handle_menu_event);
  run_setup();
  app.click_menu("quit");
  EXPECT_EQ(app.exit_requests(), std::vector<int>{0});
}

// --- the tray click toggle ---------------------------------------------

struct WindowState {
  std::string label;
  bool visible;
};

// One arrangement of windows. failing_queries lists labels whose visibility query fails.
// on_left_release holds the actions expected from the one click kind that toggles.
struct ToggleCase {
  std::string name;
  std::vector<WindowState> windows;
  std::vector<std::string> failing_queries;  // labels whose visibility query fails
  std::vector<std::string> on_left_release;
};

// One tray event. toggles is true only for a left-button release with the Click kind.
struct ClickKind {
  std::string name;
  TrayEvent event;
  bool toggles;
};

// Every arrangement is tried with every click kind. Any visible launcher, create or active hides
// the four floating windows. A visible keypad or details window alone counts as nothing and shows
// the launcher. A missing launcher is built, and a failing query counts as hidden.
TEST(TrayToggle, WindowStatesByClickKind) {
  using Kind = TrayEvent::Kind;
  using Button = TrayEvent::Button;
  using State = TrayEvent::ButtonState;
  const std::vector<ClickKind> clicks = {
      {"left release", {Kind::Click, Button::Left, State::Up}, true},
      {"left press", {Kind::Click, Button::Left, State::Down}, false},
      {"left double click", {Kind::DoubleClick, Button::Left, State::Up}, false},
      {"right release", {Kind::Click, Button::Right, State::Up}, false},
      {"right press", {Kind::Click, Button::Right, State::Down}, false},
      {"middle release", {Kind::Click, Button::Middle, State::Up}, false},
      {"enter", {Kind::Enter, Button::Left, State::Up}, false},
      {"move", {Kind::Move, Button::Left, State::Up}, false},
      {"leave", {Kind::Leave, Button::Left, State::Up}, false},
  };
  // The hide order, which applies only to the floating windows that exist.
  const std::vector<std::string> hide_all = {"launcher.hide", "create.hide", "active.hide",
                                             "phone-keypad.hide"};
  const std::vector<ToggleCase> cases = {
      {"only main visible",
       {{"main", true}, {"create", false}, {"active", false}},
       {},
       {"build_window launcher index.html?window=launcher"}},
      {"active visible, launcher hidden",
       {{"main", true},
        {"launcher", false},
        {"create", false},
        {"active", true},
        {"phone-keypad", true}},
       {},
       hide_all},
      {"launcher visible, nothing else", {{"launcher", true}}, {}, {"launcher.hide"}},
      {"only the keypad visible counts as nothing",
       {{"launcher", false}, {"create", false}, {"phone-keypad", true}},
       {},
       {"launcher.show", "launcher.set_focus"}},
      {"details visible counts as nothing",
       {{"launcher", false}, {"details-1", true}},
       {},
       {"launcher.show", "launcher.set_focus"}},
      {"a failing visibility query counts as hidden",
       {{"launcher", false}, {"create", true}},
       {"create"},
       {"launcher.show", "launcher.set_focus"}},
      {"nothing open at all", {}, {}, {"build_window launcher index.html?window=launcher"}},
  };
  for (const auto& c : cases) {
    for (const auto& click : clicks) {
      SCOPED_TRACE(c.name + " / " + click.name);
      FakeApp app(context_with_icon());
      for (const auto& [label, visible] : c.windows) app.add_window(named_window(label, visible));
      for (const auto& label : c.failing_queries) app.fail("is_visible", label);
      ASSERT_TRUE(setup_app(app));
      app.clear_log();
      // Setup built or showed the launcher, so visibility is set back to the arrangement before
      // the click.
      for (const auto& [label, visible] : c.windows)  // setup opened the launcher
        app.window(label)->set_visible_state(visible);
      // A launcher that the arrangement does not list is removed, so cases without one really have
      // no launcher.
      if (auto launcher = app.window("launcher");
          launcher && !std::any_of(c.windows.begin(), c.windows.end(),
                                   [](const WindowState& w) { return w.label == "launcher"; }))
        launcher->destroy();
      app.clear_log();

      app.tray("drovika-merchant")->send(click.event);
      EXPECT_EQ(app.actions(), click.toggles ? c.on_left_release : std::vector<std::string>{});
      const auto log = app.log();
      // The toggle never touches main or any details window, not even to query them.
      EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const std::string& entry) {
        return entry.starts_with("main.") || entry.starts_with("details-");
      })) << "main and the order details are never queried";
    }
  }
}

// The first toggle sees visible panels and hides every floating window, including the launcher
// that was already hidden, while main stays visible. The second toggle finds nothing visible and
// shows the existing launcher instead of building a new one.
TEST(TrayToggle, HidesEverythingThenOpensOnlyTheLauncher) {
  FakeApp app(context_with_icon());
  for (const char* label : {"main", "launcher", "create", "active", "phone-keypad"})
    app.add_window(named_window(label, std::string(label) != "launcher"));
  toggle_floating_windows(app);
  for (const char* label : {"launcher", "create", "active", "phone-keypad"})
    EXPECT_FALSE(app.window(label)->visible()) << label;
  EXPECT_TRUE(app.window("main")->visible());
  app.clear_log();
  toggle_floating_windows(app);
  EXPECT_EQ(app.actions(), (std::vector<std::string>{"launcher.show", "launcher.set_focus"}));
}

// A failed hide is logged, and the remaining hides still run in order.
TEST(TrayToggle, AFailedHideDoesNotStopTheOthers) {
  FakeApp app;
  for (const char* label : {"launcher", "create", "active", "phone-keypad"})
    app.add_window(named_window(label));
  app.fail("hide", "launcher");
  toggle_floating_windows(app);
  EXPECT_EQ(app.actions(), (std::vector<std::string>{"launcher.hide failed", "create.hide",
                                                     "active.hide", "phone-keypad.hide"}));
}

// --- close handling -----------------------------------------------------

TEST_F(Setup, ClosingAWatchedWindowHidesItPerLabel) {
  // For main, create and active, a close by the user and a close by the page both keep the window
  // and only hide it. Closing create also hides the keypad, which is added after setup. The other
  // configured windows stay visible.
  struct Row {
    std::string label;
    bool keypad_hidden;
  };
  for (const Row& row : std::vector<Row>{{"main", false}, {"create", true}, {"active", false}}) {
    for (bool by_page : {false, true}) {
      SCOPED_TRACE(row.label + (by_page ? " closed by its page" : " closed by the user"));
      FakeApp fresh(context_with_icon());
      for (const char* label : {"main", "create", "active"}) fresh.add_window(named_window(label));
      ASSERT_TRUE(setup_app(fresh));
      auto keypad = fresh.add_window(named_window("phone-keypad"));
      auto window = fresh.window(row.label);
      fresh.clear_log();
      if (by_page)
        EXPECT_TRUE(window->close());
      else
        window->request_close_by_user();
      EXPECT_FALSE(window->gone());
      EXPECT_FALSE(window->visible());
      EXPECT_EQ(keypad->visible(), !row.keypad_hidden);
      for (const char* other : {"main", "create", "active"}) {
        if (row.label == other) continue;
        EXPECT_TRUE(fresh.window(other)->visible()) << other;
      }
    }
  }
}

// The launcher, details and keypad have no close handler, so a close destroys them. A later toggle
// then builds a fresh launcher.
TEST_F(Setup, UnwatchedWindowsCloseForGood) {
  run_setup();
  auto details = app.add_window(named_window("details-1"));
  auto keypad = app.add_window(named_window("phone-keypad"));
  for (const auto& window : {app.window("launcher"), details, keypad}) {
    window->request_close_by_user();
    EXPECT_TRUE(window->gone()) << window->label();
  }
  // A later toggle finds nothing visible and builds a new launcher strip.
  toggle_floating_windows(app);
  EXPECT_NE(app.find_window("launcher"), nullptr);
}

// Main, hidden by its close, is shown again by show_app as the same window without a reload.
TEST_F(Setup, ClosingMainKeepsItForShowApp) {
  run_setup();
  main->request_close_by_user();
  EXPECT_FALSE(main->visible());
  handle_menu_event(app, {"show_app"});
  EXPECT_TRUE(main->visible());
  EXPECT_EQ(main->loads(), 1);
}

// A second start shows and focuses main unless "--autostart" appears, in exactly that case,
// anywhere among its arguments.
TEST_F(Setup, ASecondStartShowsMainUnlessItCameFromTheLoginEntry) {
  struct Row {
    std::vector<std::string> arguments;
    std::vector<std::string> actions;
  };
  const std::vector<Row> rows = {
      {{}, {"main.show", "main.set_focus"}},
      {{"--other"}, {"main.show", "main.set_focus"}},
      {{"--autostart"}, {}},
      {{"--other", "--autostart"}, {}},
      {{"--Autostart"}, {"main.show", "main.set_focus"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.arguments));
    FakeApp fresh(context_with_icon());
    fresh.second_start_handler = handle_second_start;
    fresh.add_window(named_window("main", false));
    fresh.start_again(row.arguments);
    EXPECT_EQ(fresh.actions(), row.actions);
  }
}

// When main has been destroyed, a second start rebuilds it before anything else.
TEST_F(Setup, ASecondStartRebuildsAMissingMain) {
  main->destroy();
  app.clear_log();
  handle_second_start(app, {});
  EXPECT_EQ(app.actions().front(), "build_window main index.html?window=main");
}

// Even when the hide fails, the close of create is still prevented and the keypad is still hidden.
TEST_F(Setup, AFailedHideStillKeepsTheWindow) {
  run_setup();
  app.fail("hide", "create");
  auto keypad = app.add_window(named_window("phone-keypad"));
  create->request_close_by_user();
  EXPECT_FALSE(create->gone());
  EXPECT_FALSE(keypad->visible());
}

// Only close requests are handled. Focus, move and resize events leave no log entry at all.
TEST_F(Setup, OtherWindowEventsAreIgnored) {
  run_setup();
  for (auto kind :
       {WindowEvent::Kind::Focused, WindowEvent::Kind::Moved, WindowEvent::Kind::Resized})
    create->send_event(kind);
  EXPECT_TRUE(app.log().empty());
}

// A panel built after setup has no close handler attached, so its close destroys it.
TEST_F(Setup, APanelRebuiltLaterClosesNormally) {
  run_setup();
  create->destroy();
  call(app, "show_create");
  auto rebuilt = app.window("create");
  ASSERT_NE(rebuilt, nullptr);
  rebuilt->request_close_by_user();
  EXPECT_TRUE(rebuilt->gone());
}

// The record still names a window that has been destroyed. Handling a close for it must still
// prevent the close and not fail.
TEST(CloseHandler, OutlivingItsWindowIsHarmless) {
  FakeApp app;
  auto window = app.add_window(named_window("create"));
  const CloseHandlerRecord record{window, app, "create"};
  window->destroy();
  WindowEvent event(WindowEvent::Kind::CloseRequested);
  handle_close_requested(record, event);
  EXPECT_TRUE(event.close_prevented());
}

}  // namespace
}  // namespace drovika::desktop::test
