/*
 * Tests matches_pattern, where * matches any run of characters, empty or holding slashes, and
 * every other character must equal the text's exactly and case-sensitively. It also tests
 * GrantCheck, which allows a command key only when the key is listed exactly and the window label
 * matches one of the capability's window patterns.
 */
#include "core/grant_check.hpp"

#include <string>

#include <gtest/gtest.h>

namespace drovika::platform {
namespace {

TEST(MatchesPattern, StarStandsForAnyRunAndTheRestComparesExactly) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  // A pattern must cover the whole text, so a leading space or a trailing extra letter fails. The
  // empty pattern matches only the empty text, and a trailing star also matches an empty
  // remainder.
  const Case cases[] = {
      {"*", "", true},
      {"*", "main", true},
      {"https://*", "https://example.test/a/b?c", true},
      {"https://*", "HTTPS://example.test", false},
      {"https://*", "http://example.test", false},
      {"mailto:*", "mailto:a@b.c", true},
      {"tel:*", "tel:+21612345678", true},
      {"tel:*", " tel:1", false},
      {"http://*", "file:///etc/passwd", false},
      {"a*b*c", "axxbyyc", true},
      {"a*b*c", "axxbyy", false},
      {"a*c", "ac", true},
      {"details-*", "details-", true},
      {"main", "main", true},
      {"main", "mains", false},
      {"", "", true},
      {"", "x", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(matches_pattern(c.pattern, c.text), c.matches) << c.pattern << " ~ " << c.text;
  }
}

TEST(MatchesPattern, StarsMatchAnyRunIncludingSlashes) {
  EXPECT_TRUE(matches_pattern("*", ""));
  EXPECT_TRUE(matches_pattern("a*b*c", "a/x/b//c"));
  // Adjacent stars behave as a single star.
  EXPECT_TRUE(matches_pattern("a**c", "ac"));
  // The final c must end the text, so a trailing d after it fails.
  EXPECT_FALSE(matches_pattern("a*b*c", "a/x/b//cd"));
  EXPECT_FALSE(matches_pattern("abc", "ab"));
  EXPECT_FALSE(matches_pattern("", "a"));
  // Backtracking stays linear enough for long hostile text.
  EXPECT_FALSE(matches_pattern("*a*a*a*a*a*b", std::string(20000, 'a')));
}

TEST(GrantCheck, AllowsOnlyListedKeysForMatchingWindows) {
  Capability capability;
  capability.window_patterns = {"*"};
  capability.commands = {"plugin:window|close", "plugin:tray|set_icon"};
  const GrantCheck check(capability);
  EXPECT_TRUE(check.allows("plugin:window|close", "details-7"));
  EXPECT_TRUE(check.allows("plugin:tray|set_icon", "launcher"));
  EXPECT_FALSE(check.allows("plugin:window|maximize", "main"));
  // Keys match whole: an extra "|x" segment, an ungranted window key, or a program command not in
  // the list are all refused.
  EXPECT_FALSE(check.allows("plugin:window|close|x", "main"));
  EXPECT_FALSE(check.allows("show_main", "main"));
}

// Without window patterns no label can match, so even a listed key is refused.
TEST(GrantCheck, NoWindowPatternGrantsNothing) {
  Capability capability;
  capability.commands = {"plugin:window|close"};
  EXPECT_FALSE(GrantCheck(capability).allows("plugin:window|close", "main"));
}

}  // namespace
}  // namespace drovika::platform
