/*
 * Checks the release comment that names the program, version and platform a package is signed for.
 * release_comment builds the expected text, and check_release_comment compares a signature's
 * trusted comment with it. That check returns a Status which converts to false on refusal and
 * carries error().message. A table of comments, each with its expected refusal or none, drives the
 * check.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "update/release_comment.hpp"

namespace drovika::platform::update {
namespace {

TEST(ReleaseComment, NamesTheProgramTheVersionAndThePlatform) {
  EXPECT_EQ(release_comment("0.3.0", "linux-x86_64"), "drovika-merchant 0.3.0 linux-x86_64");
}

TEST(ReleaseComment, OnlyTheAnnouncedVersionForThisPlatformPasses) {
  struct Row {
    std::string comment;
    std::optional<std::string> refusal;  // none: it passes
  };
  // The '%' marks where the comment under test goes, so an empty comment yields ("" ; expected
  // ...) without the space.
  const std::string names_none =
      "the signature's trusted comment names no release (\"%\"; expected \"drovika-merchant "
      "0.3.0 linux-x86_64\")";
  const auto none = [&](const std::string& comment) {
    std::string text = names_none;
    // find locates the template's only '%'; replacing one character inserts the comment verbatim,
    // even if it holds a '%' itself.
    text.replace(text.find('%'), 1, comment);
    return text;
  };
  // A differing version or platform gets its own message; a double space, a trailing space, an
  // extra word or a missing field all get the names-none refusal, so the three fields must match
  // exactly.
  const std::vector<Row> rows = {
      {"drovika-merchant 0.3.0 linux-x86_64", std::nullopt},
      {"drovika-merchant 0.3.1 linux-x86_64",
       "the package is signed as version 0.3.1, not the announced 0.3.0"},
      {"drovika-merchant 0.3.0-rc.1 linux-x86_64",
       "the package is signed as version 0.3.0-rc.1, not the announced 0.3.0"},
      {"drovika-merchant 0.3.0 linux-aarch64",
       "the package is signed for linux-aarch64, not for linux-x86_64"},
      // What the README's step said before, and minisign's own default.
      {"drovika-merchant 0.3.0", none("drovika-merchant 0.3.0")},
      {"timestamp:1765886400\tfile:drovika-merchant-0.3.0-linux-x86_64.tar.gz",
       none("timestamp:1765886400\tfile:drovika-merchant-0.3.0-linux-x86_64.tar.gz")},
      {"drovika-merchant update", none("drovika-merchant update")},
      {"drovika-merchant  0.3.0 linux-x86_64", none("drovika-merchant  0.3.0 linux-x86_64")},
      {"drovika-merchant 0.3.0 linux-x86_64 ", none("drovika-merchant 0.3.0 linux-x86_64 ")},
      {"drovika-merchant 0.3.0 linux-x86_64 extra",
       none("drovika-merchant 0.3.0 linux-x86_64 extra")},
      {"other-program 0.3.0 linux-x86_64", none("other-program 0.3.0 linux-x86_64")},
      {"", none("")},
  };
  for (const Row& row : rows) {
    const Status checked = check_release_comment(row.comment, "0.3.0", "linux-x86_64");
    if (row.refusal) {
      // ASSERT stops the test here, so a row that wrongly passes never reads error() below.
      ASSERT_FALSE(checked) << row.comment;
      EXPECT_EQ(checked.error().message, *row.refusal) << row.comment;
    } else {
      // The streamed message is evaluated only if the check fails, so error() is read only then.
      EXPECT_TRUE(checked) << row.comment << ": " << checked.error().message;
    }
  }
}

}  // namespace
}  // namespace drovika::platform::update
