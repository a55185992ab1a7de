// Which pages an event reaches: the one rule every backend delivers by.

#include "core/event_registry.hpp"

#include <gtest/gtest.h>

namespace drovika::platform {
namespace {

using Labels = std::vector<std::string>;

// The labels `deliver` hands the event to, or the refusal.
std::string delivered(const EventRegistry& registry, std::string_view event, const Labels& open) {
  // Joins the labels that deliver calls back, space-separated, in call order. A refusal returns
  // its message instead, so an empty result means the name was valid but no open window listens.
  std::string to;
  const Status status = registry.deliver(
      event, open, [&](const std::string& label) { to += to.empty() ? label : " " + label; });
  return status ? to : "refused: " + status.error().message;
}

TEST(EventRegistry, AnEventReachesOnlyTheOpenWindowsThatListenToIt) {
  EventRegistry registry;
  registry.listen("create", "phone-keypad-press");
  registry.listen("create", "floating-layout-reset");
  registry.listen("main", "floating-layout-reset");
  registry.listen("gone", "floating-layout-reset");
  // Listeners exist for create, main and a closed window "gone". "active" is open but never
  // listens.
  const std::vector<std::pair<std::string, Labels>> sends = {
      {"phone-keypad-press", {"create"}},
      {"phone-keypad-press", {"main", "create", "active"}},
      {"floating-layout-reset", {"main", "create", "active"}},
      {"floating-layout-reset", {"active"}},
      {"floating-layout-reset", {}},
      {"Floating-layout-reset", {"main"}},
      {"phone-keypad", {"create"}},
  };
  // Delivery follows the order of the open list, so main comes before create. Names compare whole
  // and case-sensitively, so "Floating-layout-reset" and "phone-keypad" reach no one, and neither
  // does "gone", which is not open.
  const std::vector<std::string> expected = {"create", "create", "main create", "", "", "", ""};
  for (std::size_t i = 0; i < sends.size(); ++i)
    EXPECT_EQ(delivered(registry, sends[i].first, sends[i].second), expected[i]) << i;
}

TEST(EventRegistry, ListenersEndWithTheirPageOrWhenStopped) {
  EventRegistry registry;
  // Two listens by the same window for the same event get distinct ids, and each one must be
  // stopped on its own.
  const auto first = registry.listen("create", "e");
  const auto second = registry.listen("create", "e");
  EXPECT_NE(first, second);
  EXPECT_TRUE(registry.unlisten("create", "e", first));
  EXPECT_FALSE(registry.unlisten("create", "e", first)) << "stopping twice is harmless";
  EXPECT_FALSE(registry.unlisten("main", "e", second)) << "only the listener's own window";
  // With the second listener still registered, create keeps receiving the event.
  EXPECT_EQ(delivered(registry, "e", {"create"}), "create");
  EXPECT_TRUE(registry.unlisten("create", "e", second));
  EXPECT_EQ(delivered(registry, "e", {"create"}), "");

  registry.listen("active", "e");
  registry.listen("active", "f");
  registry.listen("main", "e");
  // Drops every listener of the window at once, across all of its events.
  registry.forget_window("active");  // reloaded, navigated or closed
  EXPECT_EQ(delivered(registry, "e", {"active", "main"}), "main");
  EXPECT_EQ(delivered(registry, "f", {"active"}), "");
}

TEST(EventRegistry, ANameOutsideTheRuleReachesNoOne) {
  EventRegistry registry;
  registry.listen("main", "a b");
  // A space, the empty name, a dot and a question mark fall outside the rule. Each is refused with
  // the same message, even though "a b" was accepted by listen.
  for (const char* name : {"a b", "", "x.y", "é?"}) {
    EXPECT_EQ(delivered(registry, name, {"main"}),
              "refused: event name " + std::string(name) +
                  " may hold only letters, digits, \"-\", \"/\", \":\" and \"_\"")
        << name;
  }
  // Letters of any script count, together with : / _ and -. Nobody listens to this name, so the
  // result is empty and not a refusal.
  EXPECT_EQ(delivered(registry, "طلب:جديد/1_a-b", {"main"}), "");
}

}  // namespace
}  // namespace drovika::platform
