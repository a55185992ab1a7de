#include "notifications.hpp"

#include <gtest/gtest.h>

namespace drovika::platform::gtk {
namespace {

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

TEST(NotificationArguments, ReadsTitleAndBodyFlatOrWrappedInOptions) {
  auto flat = parse_notification({{"title", "Nouvelle commande"}, {"body", "REF-1"}, {"tag", "x"}});
  ASSERT_TRUE(flat.is_ok());
  EXPECT_EQ(flat->title, "Nouvelle commande");
  EXPECT_EQ(flat->body, "REF-1");

  auto wrapped = parse_notification({{"options", {{"title", "T"}, {"body", "B"}}}});
  ASSERT_TRUE(wrapped.is_ok());
  EXPECT_EQ(wrapped->title, "T");
  EXPECT_EQ(wrapped->body, "B");

  auto title_only = parse_notification({{"title", "T"}, {"body", nullptr}});
  ASSERT_TRUE(title_only.is_ok());
  EXPECT_EQ(title_only->body, "");
}

TEST(NotificationArguments, RefusesAMissingOrMistypedTitleOrBody) {
  for (const nlohmann::json& bad : {nlohmann::json::object(), nlohmann::json{{"title", 3}},
                                    nlohmann::json{{"title", "T"}, {"body", {1, 2}}},
                                    nlohmann::json{{"options", {{"body", "B"}}}}}) {
    auto parsed = parse_notification(bad);
    ASSERT_FALSE(parsed.is_ok()) << bad;
    EXPECT_NE(parsed.error().message.find("notify"), std::string::npos);
  }
}

}  // namespace
}  // namespace drovika::platform::gtk
