/*
 * Drives the window, event, tray and app services directly through handle, and once through a
 * CallRouter. A stub application records each operation a window or tray receives and each event
 * emitted. The call helper builds an Invocation keyed "plugin:<service>|<command>" from a chosen
 * window label and requires an answer, so tests read the result's ok, value or error. A fake
 * decoder lets the icon tests check widths without real images. The tests assert that window
 * commands touch only the caller's window, that bad arguments are refused, and that unimplemented
 * commands answer "not supported".
 */
#include <gtest/gtest.h>

#include "core/base64.hpp"
#include "core/core_services.hpp"
#include "core/router.hpp"
#include "stub_app.hpp"

namespace drovika::platform {
namespace {

using testing_stub::Call;
using testing_stub::StubApp;
using testing_stub::StubTray;

// Stands in for the backend's decoder: the image is as wide as the file is long,
// and a file starting with "!" is not an image.
void fake_decode(std::vector<std::uint8_t> bytes, DecodedImage done) {
  // A leading '!' stands for undecodable bytes. Empty input has no first byte to test, so it
  // decodes as width 0.
  if (!bytes.empty() && bytes[0] == '!') return done(Error{"not an image"});
  // Width equals the byte count and height is 1, so a five-byte file gives an icon 5 wide.
  done(RgbaImage{static_cast<std::uint32_t>(bytes.size()), 1, {}});
}

// Runs one command straight on the service, with no permission check, as if sent from the given
// window label (main by default).
Call call(Service& service, App& app, const std::string& command, nlohmann::json args,
          const std::string& label = "main") {
  Call result;
  // The key is built from the service's own name, so "close" on the window service becomes
  // "plugin:window|close".
  auto invocation = result.make(app, "plugin:" + std::string(service.name()) + "|" + command,
                                std::move(args), label);
  service.handle(command, invocation);
  // Every command must answer, even when it refuses. An unanswered invocation fails the test here.
  EXPECT_TRUE(result.answered) << command;
  return result;
}

// Each test gets a fresh stub app with windows main and create, and a window service using the
// fake decoder.
class WindowServiceTest : public ::testing::Test {
 protected:
  StubApp app;
  std::shared_ptr<testing_stub::StubWindow> main = app.add_window("main");
  std::shared_ptr<testing_stub::StubWindow> create = app.add_window("create");
  ServicePtr service = make_window_service(fake_decode);
};

TEST_F(WindowServiceTest, CommandsActOnTheCallersWindowOnly) {
  // Each command without arguments is sent from create. Create's operations must list them in this
  // order, and main's must stay empty.
  for (const std::string command : {"close", "hide", "show", "set_focus", "start_dragging"}) {
    EXPECT_TRUE(call(*service, app, command, nlohmann::json::object(), "create").ok) << command;
  }
  EXPECT_EQ(create->operations,
            (std::vector<std::string>{"close", "hide", "show", "set_focus", "start_dragging"}));
  EXPECT_TRUE(main->operations.empty());
}

TEST_F(WindowServiceTest, ANamedOtherWindowIsRefusedAndLeftAlone) {
  // Grants hide to every window, so the refusal below comes from the own-window rule and not from
  // the grant list.
  Capability grants;
  grants.window_patterns = {"*"};
  grants.commands = {"plugin:window|hide"};
  CallRouter router(std::make_shared<const Permissions>(grants, std::string(kPageOrigin)));
  router.add_service(*service);
  const auto hide_from_create = [&](nlohmann::json args) {
    Call result;
    auto invocation = result.make(app, "plugin:window|hide", std::move(args), "create");
    // The expected and presented tokens match, so only the label argument decides the outcome.
    router.route(invocation, {.expected = "token", .presented = "token"});
    return result;
  };
  // Naming another window is refused before the service runs, so neither window records an
  // operation.
  EXPECT_EQ(hide_from_create({{"label", "main"}}).error(),
            "a page may only use the window commands on its own window");
  EXPECT_TRUE(main->operations.empty());
  EXPECT_TRUE(create->operations.empty());
  // Naming the caller's own window passes, and the hide lands on create.
  EXPECT_TRUE(hide_from_create({{"label", "create"}}).ok);
  EXPECT_EQ(create->operations, std::vector<std::string>{"hide"});
  // Even unchecked, the service acts on the caller's window, never on the one named.
  EXPECT_TRUE(call(*service, app, "show", {{"label", "main"}}, "create").ok);
  EXPECT_TRUE(main->operations.empty());
}

TEST_F(WindowServiceTest, SetTitleTakesTextAndRefusesAnythingElse) {
  EXPECT_TRUE(call(*service, app, "set_title", {{"title", "Boutique"}}).ok);
  // title reads back what set_title stored on the caller's window, main by default.
  EXPECT_EQ(call(*service, app, "title", nullptr).value, "Boutique");
  // A missing key gives this exact text, naming the argument and the full command key.
  EXPECT_EQ(
      call(*service, app, "set_title", nlohmann::json::object()).error(),
      "invalid args `title` for command `plugin:window|set_title`: command plugin:window|set_title "
      "missing required key title");
  EXPECT_FALSE(call(*service, app, "set_title", {{"title", 7}}).ok);
  // Only the one successful set_title is recorded; the refused calls leave no operation behind.
  EXPECT_EQ(main->operations, std::vector<std::string>{"set_title"});
}

TEST_F(WindowServiceTest, SetIconDecodesBase64ImageBytes) {
  EXPECT_TRUE(call(*service, app, "set_icon", {{"bytes", base64_encode({1, 2, 3, 4, 5})}}).ok);
  EXPECT_EQ(main->icon_width, 5u);
  // Refused in turn: text that is not base64, empty text, a list instead of text, and bytes the
  // decoder rejects. None of them reaches the window.
  for (const nlohmann::json& bytes :
       {nlohmann::json("%%%"), nlohmann::json(""), nlohmann::json({1, 2}),
        nlohmann::json(base64_encode({'!', 'x'}))}) {
    EXPECT_FALSE(call(*service, app, "set_icon", {{"bytes", bytes}}).ok) << bytes;
  }
  EXPECT_EQ(main->operations, std::vector<std::string>{"set_icon"});
}

TEST_F(WindowServiceTest, ResizeDraggingNeedsAKnownDirection) {
  EXPECT_TRUE(call(*service, app, "start_resize_dragging", {{"direction", "SouthEast"}}).ok);
  EXPECT_EQ(main->resize_direction, ResizeDirection::SouthEast);
  // Direction names are case-sensitive ("southeast" fails), and a number or null is refused too.
  for (const nlohmann::json& direction :
       {nlohmann::json("southeast"), nlohmann::json(3), nlohmann::json()}) {
    EXPECT_FALSE(call(*service, app, "start_resize_dragging", {{"direction", direction}}).ok)
        << direction;
  }
}

TEST_F(WindowServiceTest, GrantedCommandsWithoutAnImplementationSayNotSupported) {
  // is_fullscreen has no implementation in this service, so it answers with the not-supported text
  // naming the full key.
  EXPECT_EQ(call(*service, app, "is_fullscreen", nullptr).error(),
            "Command plugin:window|is_fullscreen is not supported by this shell");
}

TEST_F(WindowServiceTest, QueriesAnswerTheCallersGeometry) {
  EXPECT_EQ(call(*service, app, "outer_position", nullptr).value,
            (nlohmann::json{{"x", 10}, {"y", 20}}));
  EXPECT_EQ(call(*service, app, "is_visible", nullptr).value, true);
}

TEST(EventService, ListenersBelongToTheCallingWindowAndEndOnUnlisten) {
  StubApp app;
  EventRegistry registry;
  auto service = make_event_service(registry);
  // listen answers an id in value, and the listener is stored under the calling window's label,
  // create.
  const Call listened =
      call(*service, app, "listen", {{"event", "floating-layout-reset"}}, "create");
  ASSERT_TRUE(listened.ok);
  EXPECT_TRUE(registry.has_listener("create", "floating-layout-reset"));
  EXPECT_FALSE(registry.has_listener("main", "floating-layout-reset"));
  // Another window cannot remove it.
  call(*service, app, "unlisten", {{"event", "floating-layout-reset"}, {"id", listened.value}},
       "main");
  EXPECT_TRUE(registry.has_listener("create", "floating-layout-reset"));
  EXPECT_TRUE(call(*service, app, "unlisten",
                   {{"event", "floating-layout-reset"}, {"id", listened.value}}, "create")
                  .ok);
  EXPECT_FALSE(registry.has_listener("create", "floating-layout-reset"));
}

TEST(EventService, RefusesBadEventNamesAndIds) {
  StubApp app;
  EventRegistry registry;
  auto service = make_event_service(registry);
  // Refused: an event name with a space, and arguments that are an array instead of an object.
  EXPECT_FALSE(call(*service, app, "listen", {{"event", "a b"}}).ok);
  EXPECT_FALSE(call(*service, app, "listen", nlohmann::json::array()).ok);
  // The id must be a non-negative number, so both the text "1" and -1 are refused.
  EXPECT_FALSE(call(*service, app, "unlisten", {{"event", "x"}, {"id", "1"}}).ok);
  EXPECT_FALSE(call(*service, app, "unlisten", {{"event", "x"}, {"id", -1}}).ok);
}

TEST(EventService, EmitReachesTheApplication) {
  StubApp app;
  EventRegistry registry;
  auto service = make_event_service(registry);
  EXPECT_TRUE(call(*service, app, "emit", {{"event", "e"}, {"payload", {{"a", 1}}}}).ok);
  // emit_to reads the window label from target's label member. The next call's target, 5, is not
  // an object, so it is refused and nothing is emitted.
  EXPECT_TRUE(
      call(*service, app, "emit_to", {{"event", "e"}, {"target", {{"label", "create"}}}}).ok);
  EXPECT_FALSE(call(*service, app, "emit_to", {{"event", "e"}, {"target", 5}}).ok);
  // Exactly two events arrive: the plain emit with an empty target, then emit_to with target
  // create.
  ASSERT_EQ(app.emitted.size(), 2u);
  EXPECT_EQ(app.emitted[0].target, "");
  EXPECT_EQ(app.emitted[0].payload, (nlohmann::json{{"a", 1}}));
  EXPECT_EQ(app.emitted[1].target, "create");
}

TEST(TrayService, FindsByIdAndChangesTooltipAndIcon) {
  StubApp app;
  // The stub tray holds this id. get_by_id answers it back when the id matches and null otherwise.
  app.tray = std::make_shared<StubTray>("drovika-merchant");
  auto service = make_tray_service(fake_decode);
  EXPECT_EQ(call(*service, app, "get_by_id", {{"id", "drovika-merchant"}}).value,
            "drovika-merchant");
  EXPECT_TRUE(call(*service, app, "get_by_id", {{"id", "other"}}).value.is_null());
  EXPECT_TRUE(
      call(*service, app, "set_tooltip", {{"id", "drovika-merchant"}, {"tooltip", "Boutique"}}).ok);
  EXPECT_EQ(app.tray->tooltip, "Boutique");
  EXPECT_TRUE(call(*service, app, "set_icon",
                   {{"id", "drovika-merchant"}, {"bytes", base64_encode({1, 2})}})
                  .ok);
  EXPECT_EQ(app.tray->icon_width, 2u);
  // An unknown tray id or a tooltip that is not text is refused.
  EXPECT_FALSE(call(*service, app, "set_tooltip", {{"id", "other"}, {"tooltip", "x"}}).ok);
  EXPECT_FALSE(call(*service, app, "set_tooltip", {{"id", "drovika-merchant"}, {"tooltip", 1}}).ok);
  EXPECT_EQ(call(*service, app, "set_menu", {{"id", "drovika-merchant"}}).error(),
            "Command plugin:tray|set_menu is not supported by this shell");
}

TEST(AppService, AnswersTheIdentity) {
  StubApp app;
  // The name and version are answered straight from the application context.
  app.app_context.product_name = "Drovika Merchant";
  app.app_context.version = "0.2.1";
  auto service = make_app_service();
  EXPECT_EQ(call(*service, app, "name", nullptr).value, "Drovika Merchant");
  EXPECT_EQ(call(*service, app, "version", nullptr).value, "0.2.1");
  EXPECT_FALSE(call(*service, app, "register_listener", nullptr).ok);
}

TEST(Base64, RoundTripsAndRefusesForeignText) {
  // Bytes up to 253 check that high values survive the round trip unchanged.
  const std::vector<std::uint8_t> bytes = {0, 1, 2, 250, 251, 252, 253};
  EXPECT_EQ(base64_decode(base64_encode(bytes)), bytes);
  // Two bytes encode to four characters, ending in one padding sign.
  EXPECT_EQ(base64_encode({'M', 'a'}), "TWE=");
  // A space inside the text, or a lone character, is refused rather than decoded.
  EXPECT_FALSE(base64_decode("TW E="));
  EXPECT_FALSE(base64_decode("T"));
}

}  // namespace
}  // namespace drovika::platform
