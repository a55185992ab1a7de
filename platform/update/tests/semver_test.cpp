/*
 * Checks parse_semantic_version: that versions order by precedence, with pre-releases before their
 * release; that build metadata is ignored when comparing; and that malformed or overflowing text
 * yields no version.
 */
#include <gtest/gtest.h>

#include "update/semver.hpp"

namespace drovika::platform::update {
namespace {

TEST(SemanticVersion, OrdersByPrecedence) {
  // Each version comes strictly before the next one.
  const char* ordered[] = {"0.2.0",      "0.2.1-alpha",  "0.2.1-alpha.1", "0.2.1-alpha.beta",
                           "0.2.1-beta", "0.2.1-beta.2", "0.2.1-beta.11", "0.2.1-rc.1",
                           "0.2.1",      "0.2.2",        "0.10.0",        "1.0.0",
                           "10.0.0"};
  // Compares each entry with the next, so 13 entries give 12 pairs; for example, beta.2 precedes
  // beta.11 because numeric identifiers compare as numbers.
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    const auto lower = parse_semantic_version(ordered[i]);
    const auto higher = parse_semantic_version(ordered[i + 1]);
    ASSERT_TRUE(lower && higher) << ordered[i] << " " << ordered[i + 1];
    EXPECT_LT(*lower, *higher) << ordered[i] << " < " << ordered[i + 1];
    EXPECT_GT(*higher, *lower);
  }
}

TEST(SemanticVersion, BuildMetadataDoesNotCount) {
  EXPECT_EQ(*parse_semantic_version("0.2.1+linux.5"), *parse_semantic_version("0.2.1"));
}

TEST(SemanticVersion, RefusesWhatIsNotAVersion) {
  // The last entry overflows a numeric field and must be refused rather than wrapped.
  for (const char* text :
       {"", "1", "1.2", "1.2.3.4", "v1.2.3", "01.2.3", "1.02.3", "1.2.3-", "1.2.3-01", "1.2.3-a..b",
        "1.2.3+", "1.2.3-a$", "1.2.x", " 1.2.3", "99999999999999999999.0.0"}) {
    EXPECT_FALSE(parse_semantic_version(text)) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace drovika::platform::update
