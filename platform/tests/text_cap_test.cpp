/*
 * Tests capped_text: it keeps at most the cap in whole characters, so a multi-byte sequence is
 * kept whole or left out, never cut. A text at the cap comes back unchanged, and a 17-million-byte
 * name is cut to kMaxTitleCharacters.
 */
#include "core/text_cap.hpp"

#include <string>

#include <gtest/gtest.h>

namespace drovika::platform {
namespace {

TEST(CappedText, KeepsUpToTheCapInWholeCharacters) {
  const std::string arabic =
      "\xD8\xAF\xD8\xB1\xD9\x88\xD9\x81\xD9\x8A\xD9\x83\xD8\xA7";  // 7 letters
  // Each row is text, cap and expected result. The last two rows show a sequence of several bytes
  // counting as one character: cap 2 keeps "a" and all four bytes after it, while cap 1 stops
  // before them.
  const std::vector<std::tuple<std::string, std::size_t, std::string>> rows = {
      {"", 4, ""},
      {"Drovika", 7, "Drovika"},
      {"Drovika", 3, "Dro"},
      {arabic, 7, arabic},
      {arabic, 2, "\xD8\xAF\xD8\xB1"},
      {"a\xF0\x9F\x9A\x9A"
       "b",
       2, "a\xF0\x9F\x9A\x9A"},
      {"a\xF0\x9F\x9A\x9A"
       "b",
       1, "a"},
  };
  for (const auto& [text, cap, shown] : rows) EXPECT_EQ(capped_text(text, cap), shown) << text;
}

TEST(CappedText, AnOperatorNameOf17MillionCharactersShowsTheCap) {
  // All ASCII, so the cap in characters is also the result's size in bytes.
  const std::string huge(17'000'000, 'x');
  EXPECT_EQ(capped_text(huge).size(), kMaxTitleCharacters);
  const std::string at_cap(kMaxTitleCharacters, 'y');
  EXPECT_EQ(capped_text(at_cap), at_cap);
}

}  // namespace
}  // namespace drovika::platform
