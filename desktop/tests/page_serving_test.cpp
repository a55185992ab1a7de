/*
 * Tests the serving of page requests from a table built at run time, along with the two steps
 * beneath it. A request URL is turned into a table key by percent-decoding it, with invalid UTF-8
 * replaced; the key is then looked up as is, with ".html" added, and with "/index.html" added.
 * Anything missing or unreadable falls back to /index.html with status 200, and only an unreadable
 * index gives 500. Rows whose stored bytes are damaged read as none. Each response also carries
 * one Access-Control-Allow-Origin header.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "page_fixture.hpp"
#include "page_request.hpp"

namespace drovika::desktop {
namespace {

using testing::brotli;
using testing::bytes_of;
using testing::FixtureTable;

// Binary content for the .png row. The first part is built with an explicit length of 8 so that
// its exact bytes are kept.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "\0\0\0\rIHDR-pixels";

// Half of a valid stream. It ends mid-stream, so unpacking must fail rather than return a prefix
// of the file.
std::vector<std::uint8_t> truncated(std::string_view text) {
  auto stream = brotli(text);
  stream.resize(stream.size() / 2);
  return stream;
}

// A complete stream followed by one extra byte. The tests expect this to be rejected too, not
// served with the byte ignored.
std::vector<std::uint8_t> with_trailing_byte(std::string_view text) {
  auto stream = brotli(text);
  stream.push_back(0x00);
  return stream;
}

// The site for the serving rules. Rows with a second value store those bytes instead of a good
// stream. The two non-ASCII keys are the exact UTF-8 text that decoded requests must produce: one
// accented key and one holding the replacement character.
FixtureTable make_site() {
  return FixtureTable({
      {"/index.html", {"<!DOCTYPE html><html><body>index</body></html>"}},
      {"/about.html", {"<p>about</p>"}},
      {"/docs/index.html", {"\n  <HTML lang=\"fr\">docs</HTML>"}},
      {"/assets/app-x1.js", {"console.log('app')"}},
      {"/assets/style-ok.css", {"body { margin: 0 }"}},
      {"/assets/style-cut.css", {"body { color: red }", truncated("body { color: red }")}},
      {"/assets/style-garbage.css", {"", bytes_of("not a brotli stream at all")}},
      {"/assets/style-trailing.css", {"p{}", with_trailing_byte("p{}")}},
      {"/logo-icon.png", {kPng}},
      {"/manifest.webmanifest", {R"({"name":"Drovika Merchant"})"}},
      {"/sw.js", {"self.addEventListener('fetch', () => {})"}},
      {"/caf\xC3\xA9.txt", {"accented key"}},
      {"/a\xEF\xBF\xBD"
       "b.txt",
       {"replacement key"}},
      {"/fake.svg", {"<html>not sniffed</html>"}},
  });
}

// One request and the key whose content must be served along with its type. PrintTo cuts the URL
// to 80 characters so the 100,000-character path does not flood the test names.
struct Case {
  std::string url;
  std::string served_key;
  std::string content_type;
  friend void PrintTo(const Case& c, std::ostream* out) { *out << c.url.substr(0, 80); }
};

class ServingRule : public ::testing::TestWithParam<Case> {};

// Every case, fallbacks included, answers 200 with the named file's unpacked bytes, the expected
// type, and one CORS header for the app origin.
TEST_P(ServingRule, ServesTheFileTheRuleNames) {
  const FixtureTable site = make_site();
  const Case& c = GetParam();
  const auto response = serve_page_request(site.table(), c.url);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(std::string(response.body.begin(), response.body.end()), site.file(c.served_key));
  EXPECT_EQ(response.content_type, c.content_type);
  const std::pair<std::string, std::string> allow_origin{"Access-Control-Allow-Origin",
                                                         "drovika://app"};
  EXPECT_EQ(response.headers, std::vector{allow_origin});
}

// A 100,000-character path with no matching key, which must fall back like any other miss.
const std::string kLongPath(100'000, 'a');

// Some cases need tracing. In "a%ED%A0%80b.txt" each of the three bytes becomes its own
// replacement, so the key differs from the one-replacement row and falls back. Lookups are
// case-sensitive, so "Index.html" misses. Only one trailing "/" is dropped, so "logo-icon.png/"
// still finds its file.
INSTANTIATE_TEST_SUITE_P(
    Requests, ServingRule,
    ::testing::Values(
        // The page itself, whatever the query or fragment.
        Case{"drovika://app", "/index.html", "text/html"},
        Case{"drovika://app/", "/index.html", "text/html"},
        Case{"drovika://app/index.html", "/index.html", "text/html"},
        Case{"drovika://app/index.html?window=create", "/index.html", "text/html"},
        Case{"drovika://app/?window=main#top", "/index.html", "text/html"},
        Case{"drovika://app/index.html#x?y", "/index.html", "text/html"},
        // Named files and their types.
        Case{"drovika://app/assets/app-x1.js", "/assets/app-x1.js", "text/javascript"},
        Case{"drovika://app/assets/app-x1.js?v=2#frag", "/assets/app-x1.js", "text/javascript"},
        Case{"drovika://app/assets/style-ok.css", "/assets/style-ok.css", "text/css"},
        Case{"drovika://app/sw.js", "/sw.js", "text/javascript"},
        Case{"drovika://app/logo-icon.png", "/logo-icon.png", "image/png"},
        Case{"drovika://app/logo-icon.png/", "/logo-icon.png", "image/png"},
        Case{"drovika://app/manifest.webmanifest", "/manifest.webmanifest",
             "application/manifest+json"},
        Case{"drovika://app/fake.svg", "/fake.svg", "image/svg+xml"},
        // Percent-decoding, with invalid UTF-8 replaced.
        Case{"drovika://app/logo%2Dicon.png", "/logo-icon.png", "image/png"},
        Case{"drovika://app/caf%C3%A9.txt", "/caf\xC3\xA9.txt", "text/plain"},
        Case{"drovika://app/a%FFb.txt",
             "/a\xEF\xBF\xBD"
             "b.txt",
             "text/plain"},
        Case{"drovika://app/a%C3b.txt",
             "/a\xEF\xBF\xBD"
             "b.txt",
             "text/plain"},
        Case{"drovika://app/a%ED%A0%80b.txt", "/index.html", "text/html"},  // 3 replacements
        Case{"drovika://app/assets%2Fapp-x1.js", "/assets/app-x1.js", "text/javascript"},
        // The ".html" and "/index.html" tries, then the fallback.
        Case{"drovika://app/about", "/about.html", "text/html"},
        Case{"drovika://app/docs", "/docs/index.html", "text/html"},
        Case{"drovika://app/docs/", "/docs/index.html", "text/html"},
        Case{"drovika://app/assets/", "/index.html", "text/html"},
        Case{"drovika://app/orders/42", "/index.html", "text/html"},
        Case{"drovika://app/Index.html", "/index.html", "text/html"},
        Case{"drovika://app/LOGO-ICON.PNG", "/index.html", "text/html"},
        Case{"drovika://app/50%", "/index.html", "text/html"},
        Case{"drovika://app/%zz", "/index.html", "text/html"},
        // A stream that cannot be unpacked counts as missing.
        Case{"drovika://app/assets/style-cut.css", "/index.html", "text/html"},
        Case{"drovika://app/assets/style-garbage.css", "/index.html", "text/html"},
        Case{"drovika://app/assets/style-trailing.css", "/index.html", "text/html"},
        // Other origins name no path at all.
        Case{"http://127.0.0.1:47812/logo-icon.png", "/index.html", "text/html"},
        Case{"drovika://application/logo-icon.png", "/index.html", "text/html"},
        Case{"drovika://appsw.js", "/index.html", "text/html"},
        Case{"drovika://app.example/logo-icon.png", "/index.html", "text/html"},
        Case{"", "/index.html", "text/html"},
        // Paths that try to leave the table are only table lookups.
        Case{"drovika://app/../index.html", "/index.html", "text/html"},
        Case{"drovika://app/..%2F..%2Fetc%2Fpasswd", "/index.html", "text/html"},
        Case{"drovika://app/%2E%2E/logo-icon.png", "/index.html", "text/html"},
        Case{"drovika://app//logo-icon.png", "/index.html", "text/html"},
        Case{"drovika://app/logo-icon.png%00", "/index.html", "text/html"},
        Case{"drovika://app/logo-icon.png%00.html", "/index.html", "text/html"},
        Case{"drovika://app/" + kLongPath, "/index.html", "text/html"}));

// When the index is missing or its stream is bad there is nothing to fall back to, so the answer
// is 500 with an empty body and still its one header. An empty table gives 500 as well.
TEST(ServingRule, AnswersFiveHundredWhenNotEvenTheIndexReads) {
  const FixtureTable without_index({{"/sw.js", {"self"}}});
  const FixtureTable broken_index({{"/index.html", {"<html>", bytes_of("\xff\xff")}}});
  for (const FixtureTable* site : {&without_index, &broken_index}) {
    const auto response = serve_page_request(site->table(), "drovika://app/missing");
    EXPECT_EQ(response.status, 500);
    EXPECT_TRUE(response.body.empty());
    EXPECT_EQ(response.headers.size(), 1u);
  }
  EXPECT_EQ(serve_page_request(AssetTable(), "drovika://app/").status, 500);
}

// Key examples. The bare origin maps to /index.html. "%41%62" decodes to "Ab". A full four-byte
// sequence is kept, while the same sequence cut to three bytes becomes one replacement. The
// overlong pair C0 AF becomes two replacements, and the byte F5 one.
TEST(PageKey, FollowsTheRequestPath) {
  EXPECT_EQ(page_key_for_url("drovika://app"), "/index.html");
  EXPECT_EQ(page_key_for_url("drovika://app/assets/"), "/assets");
  EXPECT_EQ(page_key_for_url("drovika://app/a//"), "/a/");  // only one "/" is dropped
  EXPECT_EQ(page_key_for_url("drovika://app/%41%62"), "/Ab");
  EXPECT_EQ(page_key_for_url("drovika://app/%F0%9F%9A%9A"), "/\xF0\x9F\x9A\x9A");
  EXPECT_EQ(page_key_for_url("drovika://app/%F0%9F%9A"), "/\xEF\xBF\xBD");
  EXPECT_EQ(page_key_for_url("drovika://app/%C0%AF"), "/\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(page_key_for_url("drovika://app/%F5"), "/\xEF\xBF\xBD");
}

// Builds over 300,000 bytes of varied digits. The product is unsigned, so it wraps instead of
// overflowing. The whole file must come back intact, which checks that unpacking keeps output from
// every chunk.
TEST(ReadPageFile, UnpacksLargeFilesAcrossManyChunks) {
  std::string large;
  for (int i = 0; large.size() < 300'000; ++i) large += std::to_string(i * 2654435761u) + ",";
  const FixtureTable site({{"/big.js", {large}}});
  const auto file = read_page_file(site.table(), "/big.js");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(std::string(file->begin(), file->end()), large);
}

// Each damaged or unmatched row reads as none: a cut stream, empty stored bytes, a trailing byte,
// a missing key, a key that differs only in case, and a prefix of a key. Only the exact "/ok"
// returns its bytes.
TEST(ReadPageFile, DamagedOrMissingRowsReadAsNone) {
  const FixtureTable site({
      {"/cut", {"x", truncated(std::string(10'000, 'x') + "tail")}},
      {"/empty", {"", std::vector<std::uint8_t>{}}},
      {"/trailing", {"ok", with_trailing_byte("ok")}},
      {"/ok", {"ok"}},
  });
  EXPECT_FALSE(read_page_file(site.table(), "/cut"));
  EXPECT_FALSE(read_page_file(site.table(), "/empty"));
  EXPECT_FALSE(read_page_file(site.table(), "/trailing"));
  EXPECT_FALSE(read_page_file(site.table(), "/missing"));
  EXPECT_FALSE(read_page_file(site.table(), "/OK"));
  EXPECT_FALSE(read_page_file(site.table(), "/o"));
  EXPECT_EQ(read_page_file(site.table(), "/ok"), bytes_of("ok"));
}

}  // namespace
}  // namespace drovika::desktop
