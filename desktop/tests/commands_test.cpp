// The command dispatcher: exact names, arguments read in order with exact
// rejection texts, every handled call answered null exactly once.

#include "commands.hpp"

#include "logic_fixture.hpp"

namespace drovika::desktop::test {
namespace {

using nlohmann::json;
using platform::Invocation;
using platform::fake::DeliveredEvent;

class Dispatch : public ::testing::Test {
 protected:
  // Installing dispatch_command in the constructor means every send in a test body goes through
  // the dispatcher, and one FakeApp is kept for the whole test, so windows built by one command
  // are there for the next.
  Dispatch() { app.command_handler = dispatch_command; }
  // Defaults to an empty JSON object as arguments and to "main" as the calling page, then forwards
  // to the shared call helper, whose PageCall result records whether the call was handled and each
  // answer it received.
  PageCall send(const std::string& command, Invocation::Arguments arguments = json::object(),
                const std::string& from = "main") {
    return call(app, command, std::move(arguments), from);
  }
  FakeApp app;
};

TEST_F(Dispatch, NamesMatchExactly) {
  // Each name differs from a real command by case, surrounding space, one letter, a hyphen, a
  // plural or an embedded NUL, so it must miss. The answer echoes the name verbatim, so the NUL
  // case expects "Command show_main\0 not found" with the NUL kept.
  const std::vector<std::string> names = {"Show_main",
                                          "show_Main",
                                          "show_main ",
                                          " show_main",
                                          "show_mainn",
                                          "show_mai",
                                          "show-main",
                                          "show_detail",
                                          "SHOW_ACTIVE",
                                          "hide_phone_keypa",
                                          "reset_floating_layouts",
                                          "toggle_floating",
                                          "quit",
                                          "",
                                          "plugin:x|y",
                                          std::string("show_main\0", 10)};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const auto result = send(name);
    // An unknown name is left unhandled yet still gets exactly one failing answer; known commands
    // with bad arguments, by contrast, count as handled.
    EXPECT_FALSE(result.handled);
    ASSERT_EQ(result.answers.size(), 1u);
    EXPECT_FALSE(result.answers[0].ok);
    EXPECT_EQ(result.answers[0].value, "Command " + name + " not found");
  }
  EXPECT_TRUE(app.log().empty()) << "an unknown command touches no window";
}

// All twelve known commands, given arguments that pass validation, return ok with a null value
// even when the app starts with no windows. The calls share one app in list order, so later
// commands may find windows that earlier ones built.
TEST_F(Dispatch, EveryCommandAnswersNullExactlyOnce) {
  const std::vector<std::pair<std::string, json>> calls = {
      {"show_main", json::object()},
      {"show_create", json::object()},
      {"show_active", json::object()},
      {"show_details", {{"orderId", "A1"}}},
      {"show_launcher", json::object()},
      {"show_phone_keypad", json::object()},
      {"hide_phone_keypad", json::object()},
      {"phone_keypad_press", {{"action", "7"}}},
      {"place_floating_window",
       {{"label", "create"}, {"preset", "top"}, {"offsetX", 0}, {"offsetY", 0}}},
      {"nudge_floating_window", {{"label", "create"}, {"dx", 1}, {"dy", 0}}},
      {"reset_floating_layout", json::object()},
      {"hide_protected_windows", json::object()},
  };
  for (const auto& [name, arguments] : calls) {
    SCOPED_TRACE(name);
    const auto result = send(name, arguments);
    EXPECT_TRUE(result.handled);
    ASSERT_EQ(result.answers.size(), 1u);
    EXPECT_TRUE(result.answers[0].ok);
    EXPECT_TRUE(result.answers[0].value.is_null());
  }
}

TEST_F(Dispatch, EveryCommandFailsSoftlyOnAFailingPlatform) {
  // Every platform operation listed here is made to fail before any command runs, so building,
  // showing, focusing, emitting, monitor lookup, moving and resizing all report errors.
  for (const char* operation : {"build_window", "show", "hide", "set_focus", "primary_monitor",
                                "emit_to", "emit_all", "outer_position", "set_inner_size"})
    app.fail(operation);
  // Adding the windows beforehand lets commands find them despite the failing build_window, so
  // they go on to the other failing operations instead of stopping at construction.
  for (const char* label : {"main", "create", "active", "launcher", "phone-keypad"})
    app.add_window(named_window(label));
  for (const auto& [name, arguments] : std::vector<std::pair<std::string, json>>{
           {"show_main", json::object()},
           {"show_details", {{"orderId", "B2"}}},
           {"show_phone_keypad", json::object()},
           {"phone_keypad_press", {{"action", "1"}}},
           {"nudge_floating_window", {{"label", "launcher"}, {"dx", 1}, {"dy", 1}}},
           {"reset_floating_layout", json::object()},
           {"hide_protected_windows", json::object()}}) {
    const auto result = send(name, arguments);
    ASSERT_EQ(result.answers.size(), 1u) << name;
    // An ok answer despite every failure shows that platform errors are absorbed rather than sent
    // back to the page.
    EXPECT_TRUE(result.answers[0].ok) << name;
  }
}

// One bad call: the command, its payload as a JSON value or raw bytes, and the exact error text
// the page must receive.
struct Rejection {
  std::string command;
  Invocation::Arguments arguments;
  std::string expected;
};

// Every text has the form "invalid args `<key>` for command `<name>`: <reason>". Keys are read in
// a fixed order and the first bad key is named: a nudge with dx "1" and dy null reports dx, and a
// place with no label reports label even though preset is also wrong.
TEST_F(Dispatch, BadArgumentsAreRejectedWithExactTextsAndTouchNothing) {
  // Wraps a JSON value as the JSON alternative of Arguments; the cases build the bytes alternative
  // directly with Invocation::Bytes.
  const auto object = [](json value) { return Invocation::Arguments(std::move(value)); };
  const json place = {{"label", "create"}, {"preset", "top"}, {"offsetX", 1}, {"offsetY", 2}};
  // Starts from a valid place call and replaces one key, or erases it when the value is the
  // discarded sentinel, so each case varies exactly one key.
  const auto place_with = [&](const std::string& key, json value) {
    json changed = place;
    if (value.is_discarded())
      changed.erase(key);
    else
      changed[key] = std::move(value);
    return object(changed);
  };
  // The discarded JSON value is used only as an erase marker for place_with and is never sent.
  const json gone = json(json::value_t::discarded);
  const std::vector<Rejection> cases = {
      {"show_details", object(json::object()),
       "invalid args `orderId` for command `show_details`: command show_details missing required "
       "key orderId"},
      {"show_details", object({{"orderid", "1"}}),
       "invalid args `orderId` for command `show_details`: command show_details missing required "
       "key orderId"},
      {"show_details", object(json::array({"1"})),
       "invalid args `orderId` for command `show_details`: command show_details missing required "
       "key orderId"},
      {"show_details", object("orderId"),
       "invalid args `orderId` for command `show_details`: command show_details missing required "
       "key orderId"},
      {"show_details", object(nullptr),
       "invalid args `orderId` for command `show_details`: command show_details missing required "
       "key orderId"},
      {"show_details", Invocation::Bytes{'{', '}'},
       "invalid args `orderId` for command `show_details`: command show_details expected a value "
       "for key orderId but the IPC call used a bytes payload"},
      {"show_details", object({{"orderId", 42}}),
       "invalid args `orderId` for command `show_details`: invalid type: integer `42`, expected a "
       "string"},
      {"show_details", object({{"orderId", nullptr}}),
       "invalid args `orderId` for command `show_details`: invalid type: null, expected a string"},
      {"phone_keypad_press", object({{"action", true}}),
       "invalid args `action` for command `phone_keypad_press`: invalid type: boolean `true`, "
       "expected a string"},
      {"phone_keypad_press", object({{"action", json::array()}}),
       "invalid args `action` for command `phone_keypad_press`: invalid type: sequence, expected a "
       "string"},
      {"phone_keypad_press", Invocation::Bytes{},
       "invalid args `action` for command `phone_keypad_press`: command phone_keypad_press "
       "expected a value for key action but the IPC call used a bytes payload"},
      {"place_floating_window", place_with("offsetX", "10"),
       "invalid args `offsetX` for command `place_floating_window`: invalid type: string, "
       "expected a 64-bit float"},
      {"place_floating_window", place_with("offsetY", gone),
       "invalid args `offsetY` for command `place_floating_window`: command place_floating_window "
       "missing required key offsetY"},
      {"place_floating_window", object({{"preset", 3}, {"offsetX", 0}, {"offsetY", 0}}),
       "invalid args `label` for command `place_floating_window`: command place_floating_window "
       "missing required key label"},
      {"place_floating_window", place_with("preset", json::object()),
       "invalid args `preset` for command `place_floating_window`: invalid type: map, expected a "
       "string"},
      {"place_floating_window", place_with("label", 7),
       "invalid args `label` for command `place_floating_window`: invalid type: integer `7`, "
       "expected a string"},
      {"nudge_floating_window", object({{"label", "create"}, {"dx", 1}}),
       "invalid args `dy` for command `nudge_floating_window`: command nudge_floating_window "
       "missing required key dy"},
      {"nudge_floating_window", object({{"label", "create"}, {"dx", "1"}, {"dy", nullptr}}),
       "invalid args `dx` for command `nudge_floating_window`: invalid type: string, expected a "
       "64-bit float"},
      {"nudge_floating_window", object({{"label", "create"}, {"dx", 1}, {"dy", false}}),
       "invalid args `dy` for command `nudge_floating_window`: invalid type: boolean `false`, "
       "expected a 64-bit float"},
      {"nudge_floating_window", Invocation::Bytes{1, 2, 3},
       "invalid args `label` for command `nudge_floating_window`: command nudge_floating_window "
       "expected a value for key label but the IPC call used a bytes payload"},
  };
  // Each case runs on a fresh app with a create window listening for keypad presses, so any emit
  // or window operation the dispatcher performed before rejecting would show in the log or the
  // events.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    FakeApp fresh;
    fresh.command_handler = dispatch_command;
    auto create = fresh.add_window(named_window("create"));
    fresh.listen("create", "phone-keypad-press");
    const auto result = call(fresh, c.command, c.arguments);
    EXPECT_TRUE(result.handled);
    ASSERT_EQ(result.answers.size(), 1u);
    EXPECT_FALSE(result.answers[0].ok);
    EXPECT_EQ(result.answers[0].value, c.expected);
    EXPECT_TRUE(fresh.log().empty()) << "a rejected call touches no window";
    EXPECT_TRUE(create->events().empty());
  }
}

// Keys a command does not read are ignored: show_main still shows the hidden main window, and the
// stray dz key neither rejects the nudge nor alters its result.
TEST_F(Dispatch, ExtraMembersAreIgnored) {
  auto main = app.add_window(named_window("main", false));
  const auto result = send("show_main", json{{"orderId", 5}, {"label", nullptr}});
  EXPECT_TRUE(result.answers.at(0).ok);
  EXPECT_TRUE(main->visible());

  auto create = app.add_window(named_window("create"));
  send("nudge_floating_window", json{{"label", "create"}, {"dx", 1}, {"dy", 0}, {"dz", "x"}},
       "create");
  EXPECT_EQ(create->logical_position(), (LogicalPosition{28, 16}));
}

// show_main reads no arguments, so null, an array and a bytes payload are all accepted. The main
// window, added hidden, ends visible.
TEST_F(Dispatch, ArgumentlessCommandsAcceptAnyPayload) {
  auto main = app.add_window(named_window("main", false));
  for (Invocation::Arguments arguments :
       {Invocation::Arguments(json(nullptr)), Invocation::Arguments(json::array()),
        Invocation::Arguments(Invocation::Bytes{9})}) {
    const auto result = send("show_main", arguments);
    ASSERT_EQ(result.answers.size(), 1u);
    EXPECT_TRUE(result.answers[0].ok);
  }
  EXPECT_TRUE(main->visible());
}

// Numeric arguments accept integers, fractions, negatives and unsigned values alike, as 64-bit
// floats. Placing with offsetX 56.5 keeps the half pixel and stores x 72.5.
TEST_F(Dispatch, NumbersMayBeIntegersOrFractions) {
  auto window = app.add_window(named_window("details-1"));
  send("place_floating_window",
       json{{"label", "details-1"}, {"preset", "left"}, {"offsetX", 56.5}, {"offsetY", -28}},
       "details-1");
  EXPECT_EQ(window->logical_position(), (LogicalPosition{72.5, 162}));
  // dx 0.5 moves 14 pixels, half the 28 that one whole unit moves in the own-window test, so 73 +
  // 14 = 87. dy given as unsigned 0 leaves y at 162.
  send("nudge_floating_window", json{{"label", "details-1"}, {"dx", 0.5}, {"dy", 0u}}, "details-1");
  // From the window system's whole-pixel position 73.
  EXPECT_EQ(window->logical_position(), (LogicalPosition{87, 162}));
}

// Expected build options for one panel: label, title, URL, initial and minimum inner size, and the
// position it is created at.
struct PanelCase {
  std::string command;
  json arguments;
  std::string label, title, url;
  LogicalSize size, min;
  LogicalPosition position;
};

// On a 1280 x 680 work area the maximum size is 1248 x 648, that area less 32 in each dimension.
// The requested height of 648 fits within that cap, and every panel is created at y 16.
TEST_F(Dispatch, PanelCommandsBuildTheirWindowsWithTheirValues) {
  // clang-format off
  const std::vector<PanelCase> cases = {
      {"show_create", json::object(), "create", "Nouvelle livraison",
       "index.html?window=create", {560, 648}, {420, 360}, {188, 16}},
      {"show_active", json::object(), "active", "Commandes actives",
       "index.html?window=active", {460, 648}, {360, 320}, {188, 16}},
      {"show_details", {{"orderId", "A7"}}, "details-A7", "Détails de la commande",
       "index.html?window=details&orderId=A7", {460, 648}, {360, 320}, {188, 16}},
      {"show_details", {{"orderId", "ط-1"}}, "details-ط-1", "Détails de la commande",
       "index.html?window=details&orderId=ط-1", {460, 648}, {360, 320}, {188, 16}},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FakeApp fresh;
    fresh.command_handler = dispatch_command;
    fresh.set_primary_monitor(work_area(0, 0, 1280, 680));
    EXPECT_TRUE(call(fresh, c.command, c.arguments).answers.at(0).ok);
    // A fresh app for each case makes sure exactly one window is built and that it carries the
    // expected label.
    ASSERT_EQ(fresh.list_windows().size(), 1u);
    auto window = fresh.window(c.label);
    ASSERT_NE(window, nullptr);
    const auto& built = window->options();
    EXPECT_EQ(built.title, c.title);
    EXPECT_EQ(built.url, c.url);
    EXPECT_EQ(built.inner_size, c.size);
    EXPECT_EQ(built.min_inner_size, c.min);
    EXPECT_EQ(built.max_inner_size, (LogicalSize{1248, 648}));
    EXPECT_EQ(built.position, c.position);
    EXPECT_FALSE(built.decorations);
    EXPECT_TRUE(built.always_on_top);
    EXPECT_TRUE(built.skip_taskbar);
    EXPECT_TRUE(built.resizable);
  }
}

// On the fixture's default work area each panel keeps its own top (90, 120, 140) instead of the
// shared 16 used on the small area. The launcher alone sits at x 32 and is built transparent.
TEST_F(Dispatch, PanelsKeepTheirOwnTopOnALargeWorkArea) {
  send("show_create");
  send("show_active");
  send("show_details", json{{"orderId", "1"}});
  send("show_launcher");
  send("show_main");
  EXPECT_EQ(app.window("create")->options().position, (LogicalPosition{188, 90}));
  EXPECT_EQ(app.window("active")->options().position, (LogicalPosition{188, 120}));
  EXPECT_EQ(app.window("details-1")->options().position, (LogicalPosition{188, 140}));
  EXPECT_EQ(app.window("launcher")->options().position, (LogicalPosition{32, 180}));
  EXPECT_TRUE(app.window("launcher")->options().transparent);
  EXPECT_EQ(app.window("main")->options().title, "Drovika Merchant");
}

// An empty orderId builds the active panel, with its URL, title and top, rather than a details
// window, and builds only that one window.
TEST_F(Dispatch, ShowDetailsWithAnEmptyIdActsAsShowActive) {
  send("show_details", json{{"orderId", ""}});
  auto active = app.window("active");
  ASSERT_NE(active, nullptr);
  EXPECT_EQ(active->options().url, "index.html?window=active");
  EXPECT_EQ(active->options().title, "Commandes actives");
  EXPECT_EQ(active->options().position, (LogicalPosition{188, 120}));
  EXPECT_EQ(app.list_windows().size(), 1u);
}

// Each order gets its own window labelled details-<id>, and both are created at the same position.
TEST_F(Dispatch, ShowDetailsOpensOneWindowPerOrder) {
  send("show_details", json{{"orderId", "665f1a"}});
  send("show_details", json{{"orderId", "665f1b"}});
  auto first = app.window("details-665f1a");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(app.window("details-665f1b"), nullptr);
  EXPECT_EQ(first->options().url, "index.html?window=details&orderId=665f1a");
  EXPECT_EQ(first->options().title, "Détails de la commande");
  EXPECT_EQ(first->options().position, app.window("details-665f1b")->options().position);

  // Clearing the log leaves only the third call's actions. Reopening an existing order only shows
  // and focuses that window, and loads stays 1, so its page is not reloaded.
  app.clear_log();
  send("show_details", json{{"orderId", "665f1a"}});
  EXPECT_EQ(app.actions(),
            (std::vector<std::string>{"details-665f1a.show", "details-665f1a.set_focus"}));
  EXPECT_EQ(first->loads(), 1);
}

TEST_F(Dispatch, AnOrderIdOutsideTheLabelRuleOpensNothing) {
  // Ids containing a space, &, #, ?, ., % or a backslash are still answered ok, but no window is
  // built for any of them.
  for (const char* id : {"a b", "a&window=main", "x#y", "x?y", "x.y", "50%", "\\"}) {
    const auto result = send("show_details", json{{"orderId", id}});
    ASSERT_EQ(result.answers.size(), 1u);
    EXPECT_TRUE(result.answers[0].ok) << id;
  }
  EXPECT_TRUE(app.list_windows().empty());
}

// Presses are delivered only to the create page, even though the keypad and main pages listen for
// the same event. Quotes, code-like text, empty and non-Latin actions arrive byte for byte.
TEST_F(Dispatch, KeypadPressReachesCreateOnlyAndUnchanged) {
  auto create = app.add_window(named_window("create"));
  auto keypad = app.add_window(named_window("phone-keypad"));
  auto main = app.add_window(named_window("main"));
  for (const char* label : {"create", "phone-keypad", "main"})
    app.listen(label, "phone-keypad-press");
  for (const char* action : {"7", "clear", "backspace", "'); x(); //", "\"}", "", "ت"})
    send("phone_keypad_press", json{{"action", action}}, "phone-keypad");
  EXPECT_EQ(create->events(), (std::vector<DeliveredEvent>{{"phone-keypad-press", "7"},
                                                           {"phone-keypad-press", "clear"},
                                                           {"phone-keypad-press", "backspace"},
                                                           {"phone-keypad-press", "'); x(); //"},
                                                           {"phone-keypad-press", "\"}"},
                                                           {"phone-keypad-press", ""},
                                                           {"phone-keypad-press", "ت"}}));
  EXPECT_TRUE(keypad->events().empty());
  EXPECT_TRUE(main->events().empty());
}

TEST_F(Dispatch, KeypadPressReachesNoCreatePageThatDoesNotListen) {
  auto create = app.add_window(named_window("create"));
  app.listen("create", "floating-layout-reset");
  EXPECT_TRUE(send("phone_keypad_press", json{{"action", "1"}}).answers.at(0).ok);
  EXPECT_TRUE(create->events().empty());
  // The emit to create is still attempted, with the action as the JSON string "1", but a page that
  // does not listen for that event receives nothing.
  EXPECT_EQ(app.actions(), (std::vector<std::string>{"emit_to create phone-keypad-press \"1\""}));
}

// With no create window the press is still answered ok, and it is not redirected to any other
// page.
TEST_F(Dispatch, KeypadPressWithoutCreateDeliversNothing) {
  auto main = app.add_window(named_window("main"));
  const auto result = send("phone_keypad_press", json{{"action", "1"}});
  EXPECT_TRUE(result.answers.at(0).ok);
  EXPECT_TRUE(main->events().empty());
}

// Targets that do not exist (details-9, an absent keypad, no protected windows) give ok answers
// and log no platform action.
TEST_F(Dispatch, CommandsOnMissingWindowsChangeNothing) {
  for (const auto& [name, arguments] : std::vector<std::pair<std::string, json>>{
           {"place_floating_window",
            {{"label", "details-9"}, {"preset", "top"}, {"offsetX", 0}, {"offsetY", 0}}},
           {"nudge_floating_window", {{"label", "details-9"}, {"dx", 1}, {"dy", 1}}},
           {"hide_phone_keypad", json::object()},
           {"hide_protected_windows", json::object()}}) {
    EXPECT_TRUE(send(name, arguments).answers.at(0).ok) << name;
  }
  EXPECT_TRUE(app.actions().empty());
}

// A place or nudge moves a window only when its label exactly matches the calling page.
// Mismatches, including "Create" sent from create and details-1 targeted from details-2, are still
// answered ok with null, so the page cannot tell that nothing moved.
TEST_F(Dispatch, APagePlacesAndNudgesItsOwnWindowOnly) {
  app.set_primary_monitor(work_area(0, 0, 1920, 1040));
  for (const char* label : {"main", "create", "launcher", "details-1"})
    app.add_window(named_window(label));
  struct Case {
    std::string from, command;
    json arguments;
  };
  const auto place = [](const char* label) {
    return json{{"label", label}, {"preset", "right"}, {"offsetX", 0}, {"offsetY", 0}};
  };
  const auto nudge = [](const char* label) { return json{{"label", label}, {"dx", 1}, {"dy", 1}}; };
  const std::vector<Case> others = {
      {"launcher", "place_floating_window", place("main")},
      {"launcher", "nudge_floating_window", nudge("main")},
      {"details-1", "place_floating_window", place("create")},
      {"main", "place_floating_window", place("launcher")},
      {"main", "nudge_floating_window", nudge("details-1")},
      {"details-2", "place_floating_window", place("details-1")},
      {"create", "place_floating_window", place("Create")},
  };
  for (const Case& other : others) {
    SCOPED_TRACE(other.from + " " + other.command + " " + other.arguments.dump());
    const auto result = send(other.command, other.arguments, other.from);
    ASSERT_EQ(result.answers.size(), 1u);
    EXPECT_TRUE(result.answers[0].ok);
    EXPECT_TRUE(result.answers[0].value.is_null());
  }
  EXPECT_TRUE(app.actions().empty()) << "no window moved";

  send("place_floating_window", place("launcher"), "launcher");
  send("nudge_floating_window", nudge("create"), "create");
  // The right preset with offset 0 puts the launcher at x 1920 - 16 - 132 = 1772 on the 1920-wide
  // work area.
  EXPECT_EQ(app.find_window("launcher")->outer_position()->x, 1920 - 16 - 132);
  EXPECT_EQ(app.find_window("create")->outer_position()->y, 28);  // from (0, 0)
}

// The reset emits floating-layout-reset with a null payload to each page that listens for it.
// details-7 listens only for keypad presses and gets nothing.
TEST_F(Dispatch, ResetFloatingLayoutTellsEveryListeningPage) {
  auto main = app.add_window(named_window("main"));
  auto deaf = app.add_window(named_window("details-7"));
  app.listen("main", "floating-layout-reset");
  app.listen("details-7", "phone-keypad-press");
  send("reset_floating_layout");
  EXPECT_EQ(main->events(), (std::vector<DeliveredEvent>{{"floating-layout-reset", nullptr}}));
  EXPECT_TRUE(deaf->events().empty());
}

}  // namespace
}  // namespace drovika::desktop::test
