/*
 * Tests parse_feed, which reads the update feed's JSON and picks the package entry for one
 * platform key. good_feed builds a valid feed. The first test reads each field back and shows that
 * notes and pub_date may be absent. The second test changes a single piece of that valid feed per
 * case and expects the exact refusal message, so each case isolates one reason.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "update/feed.hpp"

namespace drovika::platform::update {
namespace {

nlohmann::json good_feed() {
  return {{"version", "0.3.0"},
          {"notes", "Faster start"},
          {"pub_date", "2026-12-16T12:00:00Z"},
          {"platforms",
           {{"linux-x86_64",
             {{"url", "https://downloads.example.test/drovika-merchant-0.3.0.tar.gz"},
              {"signature", "untrusted comment: x\nRUQ\ntrusted comment: t\nAA\n"}}}}}};
}

TEST(Feed, ReadsTheReleaseOfThisPlatform) {
  const auto release = parse_feed(good_feed().dump(), "linux-x86_64");
  ASSERT_TRUE(release) << release.error().message;
  EXPECT_EQ(release->version_text, "0.3.0");
  EXPECT_EQ(release->notes, "Faster start");
  EXPECT_EQ(release->date, "2026-12-16T12:00:00Z");
  EXPECT_EQ(release->url, "https://downloads.example.test/drovika-merchant-0.3.0.tar.gz");
  EXPECT_TRUE(release->signature.starts_with("untrusted comment: x\n"));

  auto bare = good_feed();
  bare.erase("notes");
  bare.erase("pub_date");
  EXPECT_TRUE(parse_feed(bare.dump(), "linux-x86_64"));
}

TEST(Feed, RefusesEveryMalformedFeedWithItsReason) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Copies a fresh valid feed, applies one change to it and answers the JSON text.
  const auto with = [](auto change) {
    auto feed = good_feed();
    change(feed);
    return feed.dump();
  };
  // Answers a reference into the feed, so a change made through it lands in the linux-x86_64
  // object.
  const auto entry = [](nlohmann::json& feed) -> nlohmann::json& {
    return feed["platforms"]["linux-x86_64"];
  };
  const Case cases[] = {
      {"{", "the update feed is not JSON"},
      {"[]", "the update feed is not a JSON object"},
      {with([](auto& f) { f.erase("version"); }), "the update feed has no version"},
      {with([](auto& f) { f["version"] = 3; }), "the update feed's version is not a text"},
      {with([](auto& f) { f["version"] = "v0.3"; }),
       "the update feed's version v0.3 is not a semantic version"},
      {with([](auto& f) { f["notes"] = {1}; }), "the update feed's notes is not a text"},
      {with([](auto& f) { f.erase("platforms"); }), "the update feed has no platforms object"},
      {with([](auto& f) {
         // There is a platforms object, but it holds no key for the platform asked for.
         f["platforms"] = {{"windows-x86_64", {}}};
       }),
       "the update feed has no package for linux-x86_64"},
      {with([](auto& f) { f["platforms"]["linux-x86_64"] = "x"; }),
       "the update feed's linux-x86_64 is not an object"},
      {with([&](auto& f) { entry(f).erase("url"); }), "the update feed has no linux-x86_64 url"},
      {with([&](auto& f) { entry(f)["url"] = "http://downloads.example.test/p.tar.gz"; }),
       "the package URL is not an HTTPS URL: http://downloads.example.test/p.tar.gz"},
      {with([&](auto& f) { entry(f)["signature"] = nullptr; }),
       "the update feed has no linux-x86_64 signature"},
  };
  // ASSERT stops at the first case that is wrongly accepted, before its error() is read.
  for (const auto& [text, error] : cases) {
    const auto release = parse_feed(text, "linux-x86_64");
    ASSERT_FALSE(release) << text;
    EXPECT_EQ(release.error().message, error) << text;
  }
}

}  // namespace
}  // namespace drovika::platform::update
