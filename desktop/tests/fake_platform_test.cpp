// The fake platform behaves like the window system where the program's
// tests rely on it.

#include <gtest/gtest.h>

#include "core/core_services.hpp"
#include "core/window_check.hpp"
#include "testing/fake_app.hpp"
#include "testing/fake_platform.hpp"

namespace drovika::platform::fake {
namespace {

// Labels in Arabic, CJK and Greek script are accepted, as are '-', '/', ':' and '_'. The empty
// label, a space, '&', '#', '?', '.', '%' and a lone invalid byte are refused.
TEST(FakeApp, BuildsUnderTheShellsLabelRuleOnly) {
  FakeApp app;
  for (const char* label : {"details-42", "a/b:c_d-e", "طلب-٣", "注文", "Ωmega"})
    EXPECT_TRUE(app.build_window(named_window(label))) << label;
  for (const char* label : {"", "details-4 2", "details-a&b", "x#", "x?", "a.b", "50%", "\xff"}) {
    const auto refused = app.build_window(named_window(label));
    ASSERT_FALSE(refused) << label;
    // The backends' own check and text, not the fake's.
    EXPECT_EQ(refused.error().message, check_window_options(named_window(label)).error().message);
  }
  // Only the five accepted labels produced windows; a refused build leaves nothing behind.
  EXPECT_EQ(app.list_windows().size(), 5u);
  // Building a label that already exists is refused with the label_taken message rather than
  // replacing the window.
  const auto again = app.build_window(named_window("注文"));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, label_taken("注文").message);
}

TEST(FakeApp, RefusedBuildBuildsNothing) {
  FakeApp app;
  auto built = app.build_window(named_window("details-a b"));
  EXPECT_FALSE(built);
  EXPECT_TRUE(app.list_windows().empty());
  // fail() with an operation and a label makes the fake refuse just that label, so details-2 below
  // still builds.
  app.fail("build_window", "details-1");
  EXPECT_FALSE(app.build_window(named_window("details-1")));
  EXPECT_TRUE(app.build_window(named_window("details-2")));
  EXPECT_FALSE(app.build_window(named_window("details-2"))) << "duplicate label";
  EXPECT_EQ(app.list_windows().size(), 1u);
}

TEST(FakeApp, LogsChangesAndFailuresInOrder) {
  FakeApp app;
  auto window = app.add_window(named_window("create", false));
  // The injected failure is still recorded, with " failed" appended, and the calls after it go on.
  app.fail("set_max_inner_size", "create");
  (void)window->set_min_inner_size(LogicalSize{420, 360});
  (void)window->set_max_inner_size(LogicalSize{1888, 1008});
  (void)window->set_inner_size(LogicalSize{560, 1674.6666666666667});
  (void)window->is_visible();
  (void)window->set_outer_position(LogicalPosition{188, 90.5});
  // actions() holds only changes. The is_visible query appears in log() at index 3, after the
  // three setters, but not here. Values are printed at full precision, e.g. 1674.6666666666667.
  EXPECT_EQ(app.actions(), (std::vector<std::string>{
                               "create.set_min_inner_size 420x360",
                               "create.set_max_inner_size 1888x1008 failed",
                               "create.set_inner_size 560x1674.6666666666667",
                               "create.set_outer_position 188,90.5",
                           }));
  EXPECT_EQ(app.log().at(3), "create.is_visible");
}

TEST(FakeApp, NonFiniteGeometryNeverReachesTheWindow) {
  FakeApp app;
  auto window = app.add_window(named_window("create"));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Each refused value is logged with its reason but leaves the window as it was, so the inner
  // size below stays at the fake's 800x600.
  EXPECT_FALSE(window->set_inner_size(LogicalSize{nan, 10}));
  EXPECT_FALSE(window->set_outer_position(LogicalPosition{inf, 0}));
  EXPECT_FALSE(window->set_max_inner_size(LogicalSize{10, inf}));
  // Finite values can be refused too: 1e12 and, next, a negative width are out of range.
  EXPECT_FALSE(window->set_outer_position(LogicalPosition{1e12, 0}));
  EXPECT_FALSE(window->set_min_inner_size(LogicalSize{-1, 0}));
  // Beyond the window system's 16-bit range, as the backend refuses it.
  EXPECT_FALSE(window->set_outer_position(LogicalPosition{40000, 0}));
  EXPECT_EQ(app.actions(), (std::vector<std::string>{
                               "create.set_inner_size nanx10 (non-finite)",
                               "create.set_outer_position inf,0 (non-finite)",
                               "create.set_max_inner_size 10xinf (non-finite)",
                               "create.set_outer_position 1e+12,0 (out of range)",
                               "create.set_min_inner_size -1x0 (out of range)",
                               "create.set_outer_position 40000,0 (out of range)",
                           }));
  EXPECT_EQ(window->logical_inner_size(), (LogicalSize{800, 600}));
  // A build with a NaN position is refused just as the setters on an existing window are.
  WindowOptions unplaced = named_window("launcher");
  unplaced.position = LogicalPosition{nan, 0};
  EXPECT_FALSE(app.build_window(unplaced));
  EXPECT_EQ(app.actions().back(), "build_window launcher  (non-finite)");
  // The refused set_max_inner_size left no maximum in place.
  EXPECT_EQ(window->max_size(), std::nullopt);
}

TEST(FakeApp, CloseHandlersMayKeepTheWindow) {
  FakeApp app;
  auto kept = app.add_window(named_window("main"));
  // prevent_close on a CloseRequested event keeps the window open when the user asks to close it.
  kept->on_event([](WindowEvent& event) {
    if (event.kind() == WindowEvent::Kind::CloseRequested) event.prevent_close();
  });
  kept->request_close_by_user();
  EXPECT_FALSE(kept->gone());
  auto closed = app.add_window(named_window("launcher"));
  // close() called by code removes the window: find_window no longer returns it, and later calls
  // such as show fail.
  EXPECT_TRUE(closed->close());
  EXPECT_TRUE(closed->gone());
  EXPECT_EQ(app.find_window("launcher"), nullptr);
  EXPECT_FALSE(closed->show()) << "a gone window answers errors";
}

// The fake carries events under the backends' own rule (the core's
// registry, tested on its own): only listening pages get them.
TEST(FakeApp, EventsReachOnlyThePagesThatListenThroughTheEventService) {
  FakeApp app;
  auto create = app.add_window(named_window("create"));
  auto active = app.add_window(named_window("active"));
  auto deaf = app.add_window(named_window("main"));
  // Listening goes through the event service's "listen" command, as a page would call it, so the
  // registry is filled the same way as on a backend.
  const ServicePtr events = make_event_service(app.event_registry());
  const auto listen = [&](const std::string& label, const std::string& event) {
    Invocation invocation(app, "plugin:event|listen", nlohmann::json{{"event", event}}, label,
                          "drovika://app/index.html",
                          [](bool ok, const nlohmann::json&) { EXPECT_TRUE(ok); });
    events->handle("listen", invocation);
  };
  listen("create", "phone-keypad-press");
  listen("create", "floating-layout-reset");
  listen("active", "floating-layout-reset");
  EXPECT_TRUE(app.emit_to("create", "phone-keypad-press", "7"));
  EXPECT_TRUE(app.emit_to("active", "phone-keypad-press", "8"));
  // Emitting to a label that has no listener, or no window at all, still succeeds; nothing is
  // delivered.
  EXPECT_TRUE(app.emit_to("nobody", "phone-keypad-press", "9"));
  EXPECT_TRUE(app.emit_all("floating-layout-reset", nullptr));
  EXPECT_EQ(create->events(), (std::vector<DeliveredEvent>{{"phone-keypad-press", "7"},
                                                           {"floating-layout-reset", nullptr}}));
  EXPECT_EQ(active->events(), (std::vector<DeliveredEvent>{{"floating-layout-reset", nullptr}}));
  // main never listened, so even emit_all leaves it empty.
  EXPECT_TRUE(deaf->events().empty());

  // A name with a space is refused. The message matches invalid_event_name_reason, and the action
  // log marks the emit as refused.
  const Status refused = app.emit_all("bad name", nullptr);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, invalid_event_name_reason("bad name"));
  EXPECT_EQ(app.actions().back(), "emit_all bad name null refused");
}

TEST(FakeApp, AClosedWindowTakesItsListenersWithIt) {
  FakeApp app;
  auto first = app.add_window(named_window("details-2"));
  app.listen("details-2", "floating-layout-reset");
  // destroy drops the window's listeners. A new window with the same label starts with none, so
  // the emit_all below reaches nobody.
  first->destroy();
  auto rebuilt = app.add_window(named_window("details-2"));
  EXPECT_TRUE(app.emit_all("floating-layout-reset", nullptr));
  EXPECT_TRUE(rebuilt->events().empty());
}

TEST(FakePlatform, RunCreatesConfiguredWindowsThenCallsSetup) {
  FakePlatform platform;
  auto builder = platform.create_builder();
  builder->register_service(platform.autostart({"--autostart"}));
  std::vector<std::string> seen_at_setup;
  builder->set_setup_hook([&](App& app) {
    for (auto& window : app.list_windows()) seen_at_setup.push_back(window->label());
    return Status{};
  });
  AppContext context;
  // Only windows flagged true are built before the setup hook runs, so "later" is not. The hook
  // sees create before main, not in configuration order.
  context.windows = {{named_window("main"), true},
                     {named_window("create", false), true},
                     {named_window("later"), false}};
  auto runnable = builder->build(context);
  ASSERT_TRUE(runnable);
  auto result = (*runnable)->run();
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, 0);
  EXPECT_EQ(seen_at_setup, (std::vector<std::string>{"create", "main"}));
  // Each registered service is recorded as a string naming it and its launch arguments.
  EXPECT_EQ(platform.builders.at(0)->services,
            (std::vector<std::string>{"autostart launch_arguments=--autostart"}));
}

TEST(FakePlatform, SetupFailureAndBuildFailure) {
  FakePlatform platform;
  auto builder = platform.create_builder();
  // A setup hook's error does not fail build. It comes back from run, prefixed with the setup-hook
  // text.
  builder->set_setup_hook([](App&) { return Status{Error{"no tray"}}; });
  auto runnable = builder->build({});
  ASSERT_TRUE(runnable);
  auto result = (*runnable)->run();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "error encountered during setup hook: no tray");

  // build_error makes build itself fail.
  platform.build_error = "no display";
  EXPECT_FALSE(platform.create_builder()->build({}));
}

TEST(FakePlatform, PageCallsAreRoutedLikeTheShellRoutesThem) {
  FakePlatform platform;
  auto builder = platform.create_builder();
  builder->register_service(platform.updater());
  // The handler claims show_main only. Returning false for any other command leads to the "not
  // found" answer below.
  builder->set_command_handler([](Invocation& invocation) {
    if (invocation.command() != "show_main") return false;
    invocation.resolve(nullptr);
    return true;
  });
  AppContext context;
  // Every window matches the pattern, but plugin:updater|check is the only plugin command granted.
  context.capability.window_patterns = {"*"};
  context.capability.commands = {"plugin:updater|check"};
  auto built = builder->build(context);
  ASSERT_TRUE(built);
  auto& runnable = static_cast<FakeRunnableApp&>(**built);
  const auto answer = [&](const std::string& command, const std::string& url) {
    std::vector<nlohmann::json> answers;
    runnable.call_from_page(command, nlohmann::json::object(), "main", url,
                            [&](bool, const nlohmann::json& value) { answers.push_back(value); });
    EXPECT_EQ(answers.size(), 1u) << command;
    // Returns null when no answer came, after flagging that each call must answer exactly once.
    return answers.empty() ? nlohmann::json() : answers[0];
  };
  const std::string page = "drovika://app/index.html?window=main";
  // show_main answers from the app page even though it is not in the capability's command list.
  EXPECT_EQ(answer("show_main", page), nullptr);
  EXPECT_EQ(answer("show_mains", page), "Command show_mains not found");
  // The command is granted but the fake updater does not implement it, so the answer is "not
  // supported".
  EXPECT_EQ(answer("plugin:updater|check", page), "plugin:updater|check not supported");
  EXPECT_EQ(answer("plugin:updater|install", page),
            "Command plugin:updater|install not allowed by ACL");
  EXPECT_EQ(answer("show_main", "https://elsewhere.example/"),
            "Command show_main not allowed by ACL");
}

}  // namespace
}  // namespace drovika::platform::fake
