/*
 * Tests take_page_message, which turns the raw text a page sends into a PageMessage. The result is
 * either a call, with a command and JSON or byte arguments, or a document report, with a language
 * and a direction. The rows fix the order of the checks: the envelope's shape comes before the
 * token, and the token and origin come before the arguments, each with its exact refusal text. A
 * call's args arrive as JSON text inside the envelope and are parsed separately, so arguments
 * nested too deep get their own message naming the command.
 */
#include "core/intake.hpp"

#include <optional>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "core/bounded_json.hpp"

namespace drovika::platform {
namespace {

using nlohmann::json;

constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef";

// Serialises the members with the library, so a string args value ends up as escaped JSON text
// inside the envelope.
std::string envelope(json members) { return members.dump(); }

std::string deep_arguments(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

struct Row {
  std::string name;
  std::string text;
  std::optional<std::string> refusal;  // none: taken
  // Whether the page counts as coming from the local origin. A false value is refused with the
  // same text as a wrong token.
  bool local_page = true;
};

Row taken(std::string name, std::string text) {
  return {.name = std::move(name), .text = std::move(text), .refusal = std::nullopt};
}
Row refused(std::string name, std::string text, std::string refusal, bool local_page = true) {
  return {.name = std::move(name),
          .text = std::move(text),
          .refusal = std::move(refusal),
          .local_page = local_page};
}

TEST(TakePageMessage, DecidesSizeEnvelopeTokenAndOriginBeforeTheArguments) {
  const std::string token(kToken);
  // 300000 levels. As raw JSON in the envelope it makes the envelope malformed; as a string value
  // it only reaches the argument check.
  const std::string deep = deep_arguments(300000);
  // A missing, wrong or non-text token, or a page of another origin, all read as a command not
  // allowed by the ACL, naming the command.
  const std::string acl = "Command show_main not allowed by ACL";
  // One text for every envelope that is not an object with members of the expected kinds.
  const std::string malformed = "malformed call from the page";
  // args must be JSON text and bytes base64 text; anything else is malformed. Without a token, the
  // deep args text gives the ACL refusal and not a depth message. An args string of kMaxCallBytes
  // spaces pushes the envelope past the size limit. An envelope with lang and dir is a document
  // report, which needs the token and both fields.
  const std::vector<Row> rows = {
      taken("a call", envelope({{"token", token}, {"cmd", "show_main"}, {"args", "{}"}})),
      taken("a call without arguments", envelope({{"token", token}, {"cmd", "show_main"}})),
      taken("a byte body", envelope({{"token", token}, {"cmd", "x"}, {"bytes", "AQID"}})),
      refused("no token", envelope({{"cmd", "show_main"}, {"args", "{}"}}), acl),
      refused("another token", envelope({{"token", std::string(32, '0')}, {"cmd", "show_main"}}),
              acl),
      refused("a token that is no text", envelope({{"token", 7}, {"cmd", "show_main"}}), acl),
      refused("a page of another origin", envelope({{"token", token}, {"cmd", "show_main"}}), acl,
              /*local_page=*/false),
      // A deep value anywhere in the envelope stops its reading at the second level.
      refused("arguments as a value",
              R"({"token":")" + token + R"(","cmd":"x","args":)" + deep + "}", malformed),
      refused("deep arguments without a token", envelope({{"cmd", "x"}, {"args", deep}}),
              "Command x not allowed by ACL"),
      refused("deep arguments", envelope({{"token", token}, {"cmd", "x"}, {"args", deep}}),
              "invalid args for command x: the arguments are nested deeper than 32 levels"),
      taken("the deepest arguments taken",
            envelope({{"token", token}, {"cmd", "x"}, {"args", deep_arguments(kMaxJsonDepth)}})),
      refused("arguments that are no JSON",
              envelope({{"token", token}, {"cmd", "x"}, {"args", "{"}}),
              "invalid args for command x: the arguments are not JSON"),
      refused("arguments that are no text", R"({"token":")" + token + R"(","cmd":"x","args":7})",
              malformed),
      refused("a byte body that is no base64",
              envelope({{"token", token}, {"cmd", "x"}, {"bytes", "*"}}), malformed),
      refused("a byte body that is no text",
              R"({"token":")" + token + R"(","cmd":"x","bytes":7,"args":"{}"})", malformed),
      refused("a command that is no text", envelope({{"token", token}, {"cmd", 3}}), malformed),
      refused("no command", envelope({{"token", token}}), malformed),
      refused("a list", "[]", malformed),
      refused("no JSON", "cmd=show_main", malformed),
      refused("the empty text", "", malformed),
      refused("larger than a call may be",
              envelope({{"token", token}, {"cmd", "x"}, {"args", std::string(kMaxCallBytes, ' ')}}),
              "the call from the page is larger than 4194304 bytes"),
      taken("a document report", envelope({{"token", token}, {"lang", "ar"}, {"dir", "rtl"}})),
      refused("a document report without the token", envelope({{"lang", "ar"}, {"dir", "rtl"}}),
              "a document report without this view's token"),
      refused("half a document report", envelope({{"token", token}, {"lang", "ar"}}), malformed),
  };
  for (const Row& row : rows) {
    const auto message =
        take_page_message(row.text, {.token = kToken, .local_page = row.local_page});
    if (row.refusal) {
      ASSERT_FALSE(message) << row.name;
      EXPECT_EQ(message.error().message, *row.refusal) << row.name;
    } else {
      EXPECT_TRUE(message) << row.name << ": " << message.error().message;
    }
  }
}

TEST(TakePageMessage, GivesTheCommandItsArgumentsOrItsBytes) {
  const std::string token(kToken);
  auto call = take_page_message(
      envelope({{"token", token}, {"cmd", "show_details"}, {"args", R"({"orderId":"42"})"}}),
      {.token = kToken, .local_page = true});
  ASSERT_TRUE(call);
  EXPECT_EQ(call->kind, PageMessage::Kind::Call);
  EXPECT_EQ(call->command, "show_details");
  // arguments is a variant holding parsed JSON for args, or a byte vector for bytes.
  EXPECT_EQ(std::get<json>(call->arguments), json({{"orderId", "42"}}));

  auto bytes = take_page_message(envelope({{"token", token}, {"cmd", "x"}, {"bytes", "AQID"}}),
                                 {.token = kToken, .local_page = true});
  ASSERT_TRUE(bytes);
  // The base64 text AQID decodes to the bytes 1, 2, 3.
  EXPECT_EQ(std::get<Invocation::Bytes>(bytes->arguments), (Invocation::Bytes{1, 2, 3}));

  auto report = take_page_message(envelope({{"token", token}, {"lang", "fr"}, {"dir", "ltr"}}),
                                  {.token = kToken, .local_page = true});
  ASSERT_TRUE(report);
  // A message with lang and dir and no cmd comes back as a document report carrying both values.
  EXPECT_EQ(report->kind, PageMessage::Kind::DocumentReport);
  EXPECT_EQ(report->language, "fr");
  EXPECT_EQ(report->direction, "ltr");
}

TEST(TakePageMessage, AViewWithoutATokenTakesNothing) {
  // An empty view token accepts nothing, even when the page presents the same empty token.
  const auto message = take_page_message(envelope({{"token", ""}, {"cmd", "show_main"}}),
                                         {.token = "", .local_page = true});
  ASSERT_FALSE(message);
  EXPECT_EQ(message.error().message, "Command show_main not allowed by ACL");
}

}  // namespace
}  // namespace drovika::platform
