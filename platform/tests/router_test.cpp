/*
 * These tests drive CallRouter through the StubApp double. Each test builds an Invocation with
 * Call::make, routes it with a view token, and reads the answer that Call captured.
 * RecordingService stands in for a plugin service and records the command it is handed. The
 * fixture's command handler records every program command that reaches it and resolves only
 * "show_main", so an empty `received` or `handled` proves the router answered before any service
 * or handler ran. The tests cover grants, origin, view token, window-label patterns and thrown
 * exceptions.
 */
#include "core/router.hpp"

#include <gtest/gtest.h>

#include "stub_app.hpp"

namespace drovika::platform {
namespace {

using testing_stub::Call;
using testing_stub::StubApp;

// A service that records what reached it.
class RecordingService final : public Service {
 public:
  explicit RecordingService(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  // Records the command exactly as the router passes it, which the tests show is the part after
  // "plugin:window|". On "explode" it throws before resolving, so the router's own exception
  // handling must answer the call; otherwise it answers "from window", which the tests compare
  // against.
  void handle(std::string_view command, Invocation& invocation) override {
    received.emplace_back(command);
    if (command == "explode") throw std::runtime_error("service broke");
    invocation.resolve("from " + name_);
  }
  std::vector<std::string> received;

 private:
  std::string name_;
};

// Expected and presented tokens match, so this token always passes the token check; the token test
// builds its own mismatched pairs.
constexpr ViewToken kToken{.expected = "view-token", .presented = "view-token"};

std::shared_ptr<const Permissions> permissions(std::vector<std::string> windows = {"*"},
                                               std::string origin = std::string(kPageOrigin)) {
  Capability grants;
  grants.window_patterns = std::move(windows);
  grants.commands = {"plugin:window|close", "plugin:window|explode", "plugin:menu|new"};
  return std::make_shared<const Permissions>(grants, std::move(origin));
}

class RouterTest : public ::testing::Test {
 protected:
  RouterTest() : router(permissions()) {
    router.add_service(window);
    // Returning false for anything but "show_main" makes the router answer "Command X not found".
    // Recording before that check means `handled` lists every program command the router let
    // through.
    router.set_command_handler([this](Invocation& invocation) {
      handled.push_back(invocation.command());
      if (invocation.command() != "show_main") return false;
      invocation.resolve(nullptr);
      return true;
    });
  }

  // The defaults (the main page URL, label "main" and the matching kToken) pass every check, so
  // each test varies only what it is probing. The answer must be captured during router.route,
  // because `call` is read right after.
  Call route(const std::string& command,
             const std::string& url = "drovika://app/index.html?window=main",
             const std::string& label = "main", ViewToken token = kToken) {
    Call call;
    auto invocation = call.make(app, command, nlohmann::json::object(), label, url);
    router.route(invocation, token);
    return call;
  }

  StubApp app;
  RecordingService window{"window"};
  CallRouter router;
  std::vector<std::string> handled;
};

TEST_F(RouterTest, GrantedServiceKeyReachesItsServiceWithTheBareCommand) {
  const Call call = route("plugin:window|close");
  EXPECT_TRUE(call.ok);
  EXPECT_EQ(call.value, "from window");
  EXPECT_EQ(window.received, std::vector<std::string>{"close"});
}

TEST_F(RouterTest, ServiceKeysOutsideTheGrantsAreRefusedBeforeAnyServiceSeesThem) {
  // These are an unlisted command, a case change, a trailing space, a key without "|", a bare
  // prefix and an unknown service. All are refused with the ACL text, so grants match the whole
  // key exactly.
  for (const std::string key :
       {"plugin:window|maximize", "plugin:window|Close", "plugin:window|close ", "plugin:window",
        "plugin:", "plugin:nothing|close"}) {
    const Call call = route(key);
    EXPECT_TRUE(call.answered) << key;
    EXPECT_EQ(call.error(), "Command " + key + " not allowed by ACL") << key;
  }
  EXPECT_TRUE(window.received.empty());
  EXPECT_TRUE(handled.empty());
}

TEST_F(RouterTest, GrantedKeyWithoutAServiceAnswersNotSupportedNotTheAclText) {
  // The key is granted but has no registered service, so the answer names the shell rather than
  // the ACL.
  const Call call = route("plugin:menu|new");
  EXPECT_EQ(call.error(), "Command plugin:menu|new is not supported by this shell");
}

TEST_F(RouterTest, ProgramCommandsGoToTheHandlerAndUnhandledOnesAreNotFound) {
  EXPECT_TRUE(route("show_main").ok);
  // "Show_main" is not refused by the grants and does reach the handler, but the handler's exact
  // comparison rejects it. All three names therefore appear in `handled`.
  EXPECT_EQ(route("Show_main").error(), "Command Show_main not found");
  EXPECT_EQ(route("x").error(), "Command x not found");
  EXPECT_EQ(handled, (std::vector<std::string>{"show_main", "Show_main", "x"}));
}

TEST_F(RouterTest, EveryCallFromAnotherOriginIsRefusedWithTheAclText) {
  // These differ from the page origin by scheme, host, user info, port, a missing "//", or an
  // empty URL. Both a program command and a granted service key are refused, and neither the
  // service nor the handler sees them.
  for (const std::string url :
       {"http://127.0.0.1:8080/index.html", "https://app/", "drovika://app.example/",
        "drovika://ap/", "drovika://app@127.0.0.1/", "drovika://app:80/", "file:///index.html",
        "about:blank", "", "drovika:app/index.html"}) {
    for (const std::string command : {"show_main", "plugin:window|close"}) {
      const Call call = route(command, url);
      EXPECT_EQ(call.error(), "Command " + command + " not allowed by ACL") << url;
    }
  }
  EXPECT_TRUE(window.received.empty());
  EXPECT_TRUE(handled.empty());
}

TEST_F(RouterTest, ACallWithoutItsViewsTokenReachesNothing) {
  const std::string page = "drovika://app/index.html?window=main";
  // Cases are an empty presented token, a one-character-short prefix, and both tokens empty. The
  // last shows that two equal empty strings still do not pass.
  for (const ViewToken token : {ViewToken{.expected = "view-token", .presented = ""},
                                ViewToken{.expected = "view-token", .presented = "view-toke"},
                                ViewToken{.expected = "", .presented = ""}}) {
    for (const std::string command : {"show_main", "plugin:window|close"}) {
      const Call call = route(command, page, "main", token);
      EXPECT_EQ(call.error(), "Command " + command + " not allowed by ACL") << token.presented;
    }
  }
  EXPECT_TRUE(window.received.empty());
  EXPECT_TRUE(handled.empty());
}

TEST_F(RouterTest, AnyUrlOfOurOriginIsLocal) {
  // No path, a bare "/", a query, a fragment and an upper-case scheme and host are all still our
  // origin.
  for (const std::string url : {"drovika://app", "drovika://app/", "drovika://app?window=create",
                                "drovika://app/index.html#top", "DROVIKA://APP/index.html"}) {
    EXPECT_TRUE(route("show_main", url).ok) << url;
  }
}

TEST_F(RouterTest, AThrowingServiceOrHandlerStillAnswersTheCall) {
  // The exception's message becomes the error value, for a service and for a handler alike.
  EXPECT_EQ(route("plugin:window|explode").error(), "service broke");
  router.set_command_handler(
      [](Invocation&) -> bool { throw std::runtime_error("handler broke"); });
  EXPECT_EQ(route("show_main").error(), "handler broke");
}

// With "details-*", any suffix matches, even an empty one. The label must start with "details-",
// so "main" and "xdetails-1" are refused.
TEST(RouterWindowPatterns, GrantsHoldOnlyForMatchingWindowLabels) {
  StubApp app;
  RecordingService window{"window"};
  CallRouter router(permissions({"details-*"}));
  router.add_service(window);
  for (const auto& [label, allowed] : std::vector<std::pair<std::string, bool>>{
           {"details-42", true}, {"details-", true}, {"main", false}, {"xdetails-1", false}}) {
    Call call;
    auto invocation = call.make(app, "plugin:window|close", nullptr, label);
    router.route(invocation, kToken);
    EXPECT_EQ(call.ok, allowed) << label;
  }
}

TEST(RouterDevelopmentOrigin, OnlyTheConfiguredOriginIsLocal) {
  StubApp app;
  CallRouter router(permissions({"*"}, "http://localhost:5174"));
  router.set_command_handler([](Invocation& invocation) {
    invocation.resolve(nullptr);
    return true;
  });
  for (const auto& [url, allowed] : std::vector<std::pair<std::string, bool>>{
           {"http://localhost:5174/index.html?window=main", true},
           {"http://localhost:5175/", false},
           {"drovika://app/index.html", false}}) {
    Call call;
    auto invocation = call.make(app, "show_main", nullptr, "main", url);
    router.route(invocation, kToken);
    EXPECT_EQ(call.ok, allowed) << url;
  }
}

}  // namespace
}  // namespace drovika::platform
