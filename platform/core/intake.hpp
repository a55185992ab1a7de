#pragma once

// What a page posts to the shell's message handler, taken in a fixed order:
// the size, the envelope, the sending view's token and the page's origin,
// and only then the arguments. Any frame of a page can post anything there,
// so nothing is built from a message before it is known to come from the
// view's own page interface, and nothing in it can exceed the limits of
// bounded_json.hpp.
//
// The envelope is a flat JSON object of texts:
//   {"token": <the view's token>, "cmd": <command>, "args": <JSON text of the arguments>}
//   {"token": ..., "cmd": ..., "bytes": <base64 of a raw byte body>}
//   {"token": ..., "lang": <the document's lang>, "dir": <its dir>}   (a document report)

#include <string>
#include <string_view>

#include "drovika/platform/invocation.hpp"
#include "drovika/platform/result.hpp"

namespace drovika::platform {

// Who sent a message, as the shell knows it from the channel it came through.
struct MessageSender {
  std::string_view token;   // the secret the shell gave the sending view
  bool local_page = false;  // the view shows a page of our origin
};

struct PageMessage {
  enum class Kind { Call, DocumentReport };
  Kind kind = Kind::Call;
  std::string token;  // as the message carried it
  // A call.
  std::string command;
  Invocation::Arguments arguments;
  // A document report: the root element's `lang` and `dir`.
  std::string language;
  std::string direction;
};

// The message, or the text the page's call is refused with.
Result<PageMessage> take_page_message(std::string_view text, const MessageSender& sender);

}  // namespace drovika::platform
