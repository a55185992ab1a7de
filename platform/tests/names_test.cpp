/*
 * Tests is_valid_label and is_valid_event_name. Letters and digits of any script, plus -, /, : and
 * _, pass. The empty text, spaces, other punctuation, control bytes, emoji, line separators and
 * malformed UTF-8 are refused.
 */
#include "core/names.hpp"

#include <gtest/gtest.h>

namespace drovika::platform {
namespace {

TEST(WindowLabels, LettersAndDigitsOfAnyScriptAndFourMarks) {
  for (const char* label : {"main", "phone-keypad", "details-64f1c2", "a/b:c_d", "détails", "طلب٣",
                            "订单", "DETAILS-1", "0"}) {
    EXPECT_TRUE(is_valid_label(label)) << label;
  }
  // Each case is refused for one character: a space, &, #, ?, ., %, a tab, an emoji, a malformed
  // UTF-8 sequence, a control byte or a line separator.
  for (const char* label : {"", "details-a b", "details-1&x", "details-#", "details-?",
                            "details-1.2", "details-%20", "tab\t", "emoji-\xF0\x9F\x98\x80",
                            "bad-\xC3", "over-\xC0\xAF", "nul-\x01", "line\xE2\x80\xA8"}) {
    EXPECT_FALSE(is_valid_label(label)) << label;
  }
}

TEST(EventNames, FollowTheSameRule) {
  // Event names follow the same character rule as window labels.
  EXPECT_TRUE(is_valid_event_name("phone-keypad-press"));
  EXPECT_TRUE(is_valid_event_name("floating-layout-reset"));
  EXPECT_FALSE(is_valid_event_name("floating layout"));
  EXPECT_FALSE(is_valid_event_name(""));
}

}  // namespace
}  // namespace drovika::platform
