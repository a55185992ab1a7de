/*
 * Checks two helpers behind notifications: escaping text as notification markup, and reading a
 * notify call's arguments into a title and body, with the exact error messages for missing or
 * mistyped keys.
 */
#include "notifications.hpp"

#include <gtest/gtest.h>

namespace drovika::platform::gtk {
namespace {

// Each of < > & " ' becomes its entity, including an ampersand that already starts an entity
// ("&amp;" becomes "&amp;amp;"). Non-ASCII text and the empty string pass through unchanged.
TEST(NotificationMarkup, EscapesEveryMarkupCharacter) {
  const std::pair<const char*, const char*> cases[] = {
      {"Commande prête", "Commande prête"},
      {"<b>bold</b>", "&lt;b&gt;bold&lt;/b&gt;"},
      {"Fish & chips", "Fish &amp; chips"},
      {"&amp; already", "&amp;amp; already"},
      {"<a href=\"x\">it's</a>", "&lt;a href=&quot;x&quot;&gt;it&apos;s&lt;/a&gt;"},
      {"<img src=x onerror=1>", "&lt;img src=x onerror=1&gt;"},
      {"طلب جديد <1>", "طلب جديد &lt;1&gt;"},
      {"", ""},
  };
  for (const auto& [text, markup] : cases) EXPECT_EQ(escape_notification_markup(text), markup);
}

// Wraps the JSON as an invocation's arguments under the notify command name, which is the name the
// error messages quote.
Result<NotificationContent> parse(const nlohmann::json& arguments) {
  const Invocation::Arguments held = arguments;
  return parse_notification(Arguments("plugin:notification|notify", held));
}

TEST(NotificationArguments, ReadsTitleAndBodyFlatOrWrappedInOptions) {
  auto flat = parse({{"title", "Nouvelle commande"}, {"body", "REF-1"}, {"tag", "x"}});
  ASSERT_TRUE(flat.is_ok());
  EXPECT_EQ(flat->title, "Nouvelle commande");
  EXPECT_EQ(flat->body, "REF-1");

  // The same keys are also read when nested under "options".
  auto wrapped = parse({{"options", {{"title", "T"}, {"body", "B"}}}});
  ASSERT_TRUE(wrapped.is_ok());
  EXPECT_EQ(wrapped->title, "T");
  EXPECT_EQ(wrapped->body, "B");

  // A null body reads as the empty string rather than an error.
  auto title_only = parse({{"title", "T"}, {"body", nullptr}});
  ASSERT_TRUE(title_only.is_ok());
  EXPECT_EQ(title_only->body, "");
}

TEST(NotificationArguments, RefusesAMissingOrMistypedTitleOrBody) {
  const std::string prefix = "invalid args `title` for command `plugin:notification|notify`: ";
  const std::string missing =
      prefix + "command plugin:notification|notify missing required key title";
  // A missing title is reported the same way for an empty object, null arguments, and options
  // lacking a title. Type errors name the JSON type that was found.
  const std::pair<nlohmann::json, std::string> cases[] = {
      {nlohmann::json::object(), missing},
      {nullptr, missing},
      {nlohmann::json{{"options", {{"body", "B"}}}}, missing},
      {nlohmann::json{{"title", 3}}, prefix + "invalid type: integer `3`, expected a string"},
      {nlohmann::json{{"title", "T"}, {"body", {1, 2}}},
       "invalid args `body` for command `plugin:notification|notify`: invalid type: sequence, "
       "expected a string"},
  };
  for (const auto& [bad, text] : cases) {
    auto parsed = parse(bad);
    ASSERT_FALSE(parsed.is_ok()) << bad;
    EXPECT_EQ(parsed.error().message, text) << bad;
  }
}

}  // namespace
}  // namespace drovika::platform::gtk
