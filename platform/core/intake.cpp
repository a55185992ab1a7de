/*
 * Turns a message posted by a page into a PageMessage or a refusal text. take_page_message checks
 * the size, parses a flat envelope, and requires the view's token and a local page. Only then does
 * call_arguments decode the arguments, either from base64 bytes or from JSON text under the call
 * limits.
 */
#include "core/intake.hpp"

#include "core/base64.hpp"
#include "core/bounded_json.hpp"

namespace drovika::platform {
namespace {

using nlohmann::json;

constexpr std::string_view kMalformed = "malformed call from the page";

// A text member of the envelope; absent, or any other kind, reads as none.
const std::string* text_member(const json& envelope, std::string_view key) {
  const auto found = envelope.find(key);
  return found != envelope.end() && found->is_string() ? found->get_ptr<const std::string*>()
                                                       : nullptr;
}

// Compares every byte, whatever the first difference.
bool same_token(std::string_view presented, std::string_view expected) {
  // An empty expected token never matches. Otherwise the loop ORs together every byte's difference
  // instead of stopping at the first one.
  if (expected.empty() || presented.size() != expected.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < expected.size(); ++i)
    difference |= static_cast<unsigned char>(presented[i] ^ expected[i]);
  return difference == 0;
}

Result<Invocation::Arguments> call_arguments(const json& envelope, const std::string& command) {
  // "bytes" takes precedence: when it is present, "args" is not read, and a value that is not text
  // or not base64 is malformed.
  if (envelope.contains("bytes")) {
    const std::string* bytes = text_member(envelope, "bytes");
    auto decoded = bytes ? base64_decode(*bytes) : std::nullopt;
    if (!decoded) return Error{std::string(kMalformed)};
    return Invocation::Arguments(std::move(*decoded));
  }
  const std::string* text = text_member(envelope, "args");
  if (!text) {
    // Missing args mean an empty object. Args of any kind other than text are malformed.
    if (envelope.contains("args")) return Error{std::string(kMalformed)};
    return Invocation::Arguments(json::object());
  }
  auto parsed = parse_bounded(*text, kCallArgumentLimits);
  if (!parsed) {
    return Error{"invalid args for command " + command + ": the arguments are " +
                 parsed.error().message};
  }
  return Invocation::Arguments(std::move(*parsed));
}

}  // namespace

Result<PageMessage> take_page_message(std::string_view text, const MessageSender& sender) {
  if (text.size() > kMaxCallBytes) {
    return Error{"the call from the page is larger than " + std::to_string(kMaxCallBytes) +
                 " bytes"};
  }
  // Flat: every member a lone value, so that reading it builds nothing deep.
  const auto envelope = parse_bounded(text, {.max_bytes = kMaxCallBytes, .max_depth = 1});
  // A top-level array or scalar also passes a depth-1 parse, so the object check refuses it here.
  // A nested member has already failed the parse.
  if (!envelope || !envelope->is_object()) return Error{std::string(kMalformed)};

  PageMessage message;
  const std::string* token = text_member(*envelope, "token");
  if (token) message.token = *token;
  const bool trusted = same_token(message.token, sender.token) && sender.local_page;
  const std::string* command = text_member(*envelope, "cmd");
  if (!command) {
    const std::string* language = text_member(*envelope, "lang");
    const std::string* direction = text_member(*envelope, "dir");
    // The shape is checked before trust, so a malformed report gets the malformed text whatever
    // its token.
    if (envelope->contains("cmd") || !language || !direction) return Error{std::string(kMalformed)};
    if (!trusted) return Error{"a document report without this view's token"};
    message.kind = PageMessage::Kind::DocumentReport;
    message.language = *language;
    message.direction = *direction;
    return message;
  }
  message.command = *command;
  // The command is read before the trust check so that the refusal can name it. The arguments are
  // decoded only after that check.
  if (!trusted) return Error{"Command " + message.command + " not allowed by ACL"};
  auto arguments = call_arguments(*envelope, message.command);
  if (!arguments) return arguments.error();
  message.arguments = std::move(*arguments);
  return message;
}

}  // namespace drovika::platform
