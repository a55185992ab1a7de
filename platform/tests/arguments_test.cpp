// Every reader of a call's arguments tells each mistake in the same words.

#include <gtest/gtest.h>

#include "drovika/platform/arguments.hpp"

namespace drovika::platform {
namespace {

using nlohmann::json;

// The command name appears twice in every expected rejection, in the prefix and in the missing and
// bytes texts.
constexpr const char* kCommand = "plugin:demo|go";

// One read of the member `key` by the reader `kind`, answered as text: the value
// read ("=<value>", "=none") or the rejection.
std::string read(const Invocation::Arguments& arguments, const std::string& kind) {
  // Every kind reads the member "key" except within, which first steps into "options".
  const Arguments reader(kCommand, arguments);
  // A success is prefixed with "=", so a value read can never be mistaken for a rejection message.
  const auto shown = [](const auto& result, auto show) {
    return result ? "=" + show(*result) : result.error().message;
  };
  // Wraps a formatter so an absent optional reads "none" instead of a value.
  const auto optional = [](auto show) {
    return [show](const auto& value) { return value ? show(*value) : std::string("none"); };
  };
  const auto text = [](const std::string& value) { return value; };
  // Formatting through JSON keeps the number's kind visible: a double -3 shows "-3.0" while an
  // unsigned 0 shows "0".
  const auto number = [](auto value) { return json(value).dump(); };
  if (kind == "text") return shown(reader.text("key"), text);
  if (kind == "optional_text") return shown(reader.optional_text("key"), optional(text));
  if (kind == "number") return shown(reader.number("key"), number);
  if (kind == "optional_number") return shown(reader.optional_number("key"), optional(number));
  if (kind == "unsigned_integer") return shown(reader.unsigned_integer("key"), number);
  // The bounds -5 and 5 are the ones the expected range messages quote.
  if (kind == "optional_integer")
    return shown(reader.optional_integer("key", -5, 5), optional(number));
  // When "options" is not an object the reader falls back to the top level, so {"options": 3,
  // "key": "out"} reads "out"; an empty "options" object counts as missing.
  if (kind == "within") return shown(reader.within("options").text("key"), text);
  // An unknown kind yields text no case expects, so a misspelt reader name fails its case instead
  // of passing silently.
  return "unknown reader " + kind;
}

struct Case {
  // answer is decoded below: nullptr means the missing-key text, "bytes" the bytes text, a leading
  // "=" is taken as is, anything else gets the common prefix.
  const char* arguments;  // JSON as the page sent it; "bytes" for a raw byte body
  const char* reader;
  const char* answer;
};

// Each case is checked against the full message, so any change in wording or type naming fails
// here.
TEST(Arguments, EveryMistakeHasOneExactText) {
  const std::string missing =
      "invalid args `key` for command `plugin:demo|go`: command "
      "plugin:demo|go missing required key key";
  const std::string bytes =
      "invalid args `key` for command `plugin:demo|go`: command "
      "plugin:demo|go expected a value for key key but the IPC call used a "
      "bytes payload";
  const std::string prefix = "invalid args `key` for command `plugin:demo|go`: ";
  const Case cases[] = {
      // Taken as sent.
      {R"({"key": " Ab "})", "text", "= Ab "},
      {R"({"key": ""})", "text", "="},
      {R"({"key": 1.5})", "number", "=1.5"},
      {R"({"key": -3})", "number", "=-3.0"},
      {R"({"key": 1e308})", "number", "=1e+308"},
      {R"({"key": 18446744073709551615})", "unsigned_integer", "=18446744073709551615"},
      {R"({"key": 0})", "unsigned_integer", "=0"},
      {R"({"key": -5})", "optional_integer", "=-5"},
      {R"({"key": null})", "optional_text", "=none"},
      {R"({})", "optional_number", "=none"},
      {R"({"key": null})", "optional_integer", "=none"},
      {R"({"options": {"key": "in"}, "key": "out"})", "within", "=in"},
      {R"({"options": 3, "key": "out"})", "within", "=out"},
      {R"({"key": "a", "other": 1})", "text", "=a"},
      // Missing, also when the arguments are no object.
      {R"({})", "text", nullptr},
      {R"({"Key": "a"})", "text", nullptr},
      {R"(null)", "number", nullptr},
      {R"([1, 2])", "unsigned_integer", nullptr},
      {R"("key")", "text", nullptr},
      {R"(7)", "number", nullptr},
      {R"({"options": {}})", "within", nullptr},
      // An optional member of arguments that are no object is refused, not defaulted.
      {R"(null)", "optional_integer", "=none"},
      {R"([1])", "optional_integer", "invalid type: sequence, expected a map of named arguments"},
      {R"("a")", "optional_text", "invalid type: string, expected a map of named arguments"},
      {R"(7)", "optional_number", "invalid type: integer `7`, expected a map of named arguments"},
      // Wrong kinds.
      {R"({"key": null})", "text", "invalid type: null, expected a string"},
      {R"({"key": 42})", "text", "invalid type: integer `42`, expected a string"},
      {R"({"key": true})", "optional_text", "invalid type: boolean `true`, expected a string"},
      {R"({"key": [1]})", "text", "invalid type: sequence, expected a string"},
      {R"({"key": {"a": 1}})", "text", "invalid type: map, expected a string"},
      {R"({"key": "10"})", "number", "invalid type: string, expected a 64-bit float"},
      {R"({"key": null})", "number", "invalid type: null, expected a 64-bit float"},
      {R"({"key": false})", "optional_number",
       "invalid type: boolean `false`, expected a 64-bit float"},
      {R"({"key": "1"})", "unsigned_integer", "invalid type: string, expected an unsigned integer"},
      // A fraction where an integer is wanted, and integers out of range.
      {R"({"key": 1.5})", "unsigned_integer",
       "invalid type: floating point `1.5`, expected an unsigned integer"},
      {R"({"key": 2.0})", "optional_integer",
       "invalid type: floating point `2.0`, expected an integer from -5 to 5"},
      {R"({"key": -1})", "unsigned_integer",
       "invalid value: integer `-1`, expected an unsigned integer"},
      {R"({"key": 6})", "optional_integer",
       "invalid value: integer `6`, expected an integer from -5 to 5"},
      {R"({"key": -6})", "optional_integer",
       "invalid value: integer `-6`, expected an integer from -5 to 5"},
      // Huge numbers: beyond 64 bits the page's JSON holds a fraction.
      {R"({"key": 18446744073709551616})", "unsigned_integer",
       "invalid type: floating point `1.8446744073709552e+19`, expected an unsigned integer"},
      {R"({"key": 18446744073709551615})", "optional_integer",
       "invalid value: integer `18446744073709551615`, expected an integer from -5 to 5"},
      {R"({"key": 123456789012345678901234567890})", "text",
       "invalid type: floating point `1.2345678901234568e+29`, expected a string"},
      // A raw byte body holds no named values.
      {"bytes", "text", "bytes"},
      {"bytes", "optional_text", "bytes"},
      {"bytes", "number", "bytes"},
      {"bytes", "unsigned_integer", "bytes"},
      {"bytes", "optional_integer", "bytes"},
      {"bytes", "within", "bytes"},
  };
  for (const Case& c : cases) {
    // The trace names the reader and input, so a failing EXPECT shows which of the many cases
    // broke.
    SCOPED_TRACE(std::string(c.reader) + " " + c.arguments);
    // The byte body is '{' '}', which would be an empty object if parsed as JSON, so these cases
    // show the readers never look inside raw bytes.
    const Invocation::Arguments arguments = std::string_view(c.arguments) == "bytes"
                                                ? Invocation::Arguments(Invocation::Bytes{'{', '}'})
                                                : Invocation::Arguments(json::parse(c.arguments));
    // E.g. {"key": 42} read as text gives prefix plus "invalid type: integer `42`, expected a
    // string"; {} read as text, with a nullptr answer, gives the missing text.
    const std::string expected = !c.answer                               ? missing
                                 : std::string_view(c.answer) == "bytes" ? bytes
                                 : c.answer[0] == '='                    ? c.answer
                                                                         : prefix + c.answer;
    EXPECT_EQ(read(arguments, c.reader), expected);
  }
}

TEST(Arguments, OtherMistakesTakeTheSameForm) {
  // An object whose one member holds a negative integer, to show out_of_range quoting it.
  const Invocation::Arguments arguments = json{{"timeout", -1}};
  const Arguments reader("plugin:updater|check", arguments);
  EXPECT_EQ(reader.invalid("event", "event name a b is not allowed").message,
            "invalid args `event` for command `plugin:updater|check`: event name a b is not "
            "allowed");
  // out_of_range quotes the given value in the built-in style, "invalid value: integer `-1`",
  // followed by the caller's expectation.
  EXPECT_EQ(reader.out_of_range("timeout", reader.value("timeout"), "a positive number").message,
            "invalid args `timeout` for command `plugin:updater|check`: invalid value: integer "
            "`-1`, expected a positive number");
  EXPECT_TRUE(reader.has("timeout"));
  EXPECT_FALSE(reader.has("absent"));
  // An absent member reads as a default-constructed JSON null, not as an error.
  EXPECT_EQ(reader.value("absent"), json());
}

}  // namespace
}  // namespace drovika::platform
