/*
 * Tests parse_bounded, depth_within and page_json_text against the depth and size limits. Each
 * table row gives a text, its limits and the expected refusal. Every accepted row must equal what
 * nlohmann::json::parse builds from the same text. Every refused row must give the exact refusal
 * message, so these strings are part of what callers rely on. The helpers build very deep values
 * without recursion, so building the test data cannot itself exhaust the stack.
 */
#include "core/bounded_json.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace drovika::platform {
namespace {

using nlohmann::json;

// Gives depth opening brackets and then depth closing ones. Depth 3 yields "[[[]]]", an array
// nested three deep, and depth 0 yields the empty text.
std::string nested_lists(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// `depth` objects inside one another, built without recursion.
json nested_value(std::size_t depth) {
  json root = json::object();
  json* inner = &root;
  // Each pass stores a fresh object under key "x" and moves the pointer into it. Depth 3 yields
  // {"x":{"x":{}}}, and depths 0 and 1 both leave the single empty object.
  for (std::size_t level = 1; level < depth; ++level) inner = &((*inner)["x"] = json::object());
  return root;
}

// One table case. A row whose refusal is empty must parse and match the library's own parse of the
// same text.
struct ParseRow {
  std::string name;
  std::string text;
  JsonLimits limits;
  std::optional<std::string> refusal;  // none: accepted
};

TEST(ParseBounded, TakesWhatIsWithinTheLimitsAndSaysWhyNotOtherwise) {
  const JsonLimits call = kCallArgumentLimits;
  // Exactly kMaxCallBytes bytes: two quotes around kMaxCallBytes - 2 letters. Appending one space
  // passes the size limit by a single byte.
  const std::string largest = "\"" + std::string(kMaxCallBytes - 2, 'a') + "\"";
  // Depth counts containers, not values: a bare 7 fits depth 0 while {} does not. The limit is
  // inclusive, so kMaxJsonDepth brackets pass and one more is refused. Trailing text, an empty
  // text and invalid UTF-8 all give the same "not JSON".
  const std::vector<ParseRow> rows = {
      {"a lone value", "7", {16, 0}, std::nullopt},
      {"an object at depth 0", "{}", {16, 0}, "nested deeper than 0 levels"},
      {"a flat object at depth 1", R"({"a":1,"b":"x"})", {64, 1}, std::nullopt},
      {"an object in an object at depth 1", R"({"a":{}})", {64, 1}, "nested deeper than 1 levels"},
      {"the deepest the calls take", nested_lists(kMaxJsonDepth), call, std::nullopt},
      {"one level more", nested_lists(kMaxJsonDepth + 1), call, "nested deeper than 32 levels"},
      {"300,000 levels", nested_lists(300000), call, "nested deeper than 32 levels"},
      {"the largest the calls take", largest, call, std::nullopt},
      {"one byte more", largest + " ", call, "larger than 4194304 bytes"},
      {"no JSON", "{\"a\":", call, "not JSON"},
      {"two values", "1 2", call, "not JSON"},
      {"the empty text", "", call, "not JSON"},
      {"invalid UTF-8 in a text", "\"\xff\"", call, "not JSON"},
  };
  for (const ParseRow& row : rows) {
    const auto parsed = parse_bounded(row.text, row.limits);
    if (row.refusal) {
      ASSERT_FALSE(parsed) << row.name;
      EXPECT_EQ(parsed.error().message, *row.refusal) << row.name;
    } else {
      // Google Test builds the streamed message only when the assertion fails, so error() is not
      // read for a passing row.
      ASSERT_TRUE(parsed) << row.name << ": " << parsed.error().message;
      EXPECT_EQ(*parsed, json::parse(row.text)) << row.name;
    }
  }
}

TEST(ParseBounded, BuildsTheSameValueAsTheLibrary) {
  // One call holding every JSON type, a key given twice and the largest unsigned 64-bit integer.
  const std::string text =
      R"({"label":"main","args":[1,-2,3.5,true,null,{"k":"v","k":"last"}],"n":18446744073709551615})";
  const auto parsed = parse_bounded(text, kCallArgumentLimits);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, json::parse(text));
  // With "k" given twice, the later value is the one kept, as in the library.
  EXPECT_EQ((*parsed)["args"][5]["k"], "last");
}

TEST(DepthWithin, CountsContainersInsideOneAnother) {
  // Each row is a value, a depth limit and whether the value fits. A scalar has depth 0, an empty
  // array depth 1, and an object holding an array depth 2.
  const std::vector<std::tuple<json, std::size_t, bool>> rows = {
      {json(3), 0, true},
      {json::array(), 0, false},
      {json::array(), 1, true},
      {json{{"a", json::array({1, 2})}}, 1, false},
      {json{{"a", json::array({1, 2})}}, 2, true},
      {nested_value(kMaxJsonDepth), kMaxJsonDepth, true},
      {nested_value(kMaxJsonDepth + 1), kMaxJsonDepth, false},
  };
  for (const auto& [value, limit, within] : rows)
    EXPECT_EQ(depth_within(value, limit), within) << value.dump() << " within " << limit;
}

TEST(PageJsonText, RefusesAValueTooDeepToSerialiseInsteadOfOverflowing) {
  // 100000 objects inside one another, far deeper than the 32-level limit the serialiser reports.
  const json deep = nested_value(100000);
  const auto text = page_json_text(deep);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().message, "the value is nested deeper than 32 levels");
  // Keys come out in sorted order, not the order they were given.
  EXPECT_EQ(*page_json_text(json{{"event", "Progress"}, {"data", {{"chunkLength", 65536}}}}),
            R"({"data":{"chunkLength":65536},"event":"Progress"})");
  EXPECT_EQ(*page_json_text(json(std::string("a\xff"))), "\"a\\ufffd\"");
}

}  // namespace
}  // namespace drovika::platform
