/*
 * Runs check_open_url over a table of URLs against a fixed scope of four patterns. It then checks
 * that naming an application is refused even for an allowed URL, and that an empty scope allows
 * nothing.
 */
#include "url_scope.hpp"

#include <gtest/gtest.h>

namespace drovika::platform::gtk {
namespace {

const std::vector<std::string> kScope = {"mailto:*", "tel:*", "http://*", "https://*"};

struct ScopeCase {
  const char* url;
  bool allowed;
};

class OpenerScope : public ::testing::TestWithParam<ScopeCase> {};

TEST_P(OpenerScope, MatchesTheWholeTextCaseSensitively) {
  const Status status = check_open_url(kScope, GetParam().url, std::nullopt);
  EXPECT_EQ(status.is_ok(), GetParam().allowed) << GetParam().url;
  if (!GetParam().allowed) {
    EXPECT_EQ(status.error().message, std::string("Not allowed to open url ") + GetParam().url);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Urls, OpenerScope,
    ::testing::Values(ScopeCase{"https://drovika.tn/track/abc?x=1#y", true},
                      ScopeCase{"http://127.0.0.1:47810/a/b/c", true}, ScopeCase{"https://", true},
                      ScopeCase{"mailto:support@drovika.tn", true},
                      ScopeCase{"tel:+21671000000", true},
                      ScopeCase{"https://wa.me/21612345678?text=a%20b", true},
                      ScopeCase{"HTTPS://drovika.tn", false}, ScopeCase{"Tel:123", false},
                      ScopeCase{"file:///etc/passwd", false},
                      ScopeCase{"javascript:alert(1)", false}, ScopeCase{"ftp://host/file", false},
                      ScopeCase{" https://x", false}, ScopeCase{"xhttps://x", false},
                      ScopeCase{"https:/x", false}, ScopeCase{"http:x", false},
                      ScopeCase{"", false}, ScopeCase{"smb://host/share", false}));

TEST(OpenerScope, RefusesANamedApplicationEvenForAnAllowedUrl) {
  const Status status = check_open_url(kScope, "https://drovika.tn", std::string("firefox"));
  ASSERT_FALSE(status.is_ok());
  // The application name is appended after the URL, whether or not the URL was in scope.
  EXPECT_EQ(status.error().message, "Not allowed to open url https://drovika.tn with firefox");
  const Status refused = check_open_url(kScope, "file:///x", std::string("sh"));
  EXPECT_EQ(refused.error().message, "Not allowed to open url file:///x with sh");
}

TEST(OpenerScope, AnEmptyScopeAllowsNothing) {
  // With no patterns, any_of finds no match, so even a URL of an ordinary scheme is refused.
  EXPECT_FALSE(check_open_url({}, "https://drovika.tn", std::nullopt).is_ok());
}

}  // namespace
}  // namespace drovika::platform::gtk
