/*
 * Chooses the content type for a served page file in two stages. Unless the path ends in ".svg",
 * the bytes are sniffed first: a leading HTML opening tag wins, then the first matching binary
 * signature in table order. When nothing matches, the type comes from the text after the path's
 * last dot, looked up in a fixed suffix table.
 */
#include "content_type.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

namespace drovika::desktop {

namespace {

using Bytes = std::span<const std::uint8_t>;

// A byte signature at the start of a file; '.' in `mask` skips a byte.
struct Signature {
  // pattern and mask have the same length, since matches indexes mask by the pattern's positions.
  // Patterns holding NUL bytes are built with an explicit size so the NUL is kept.
  std::string_view pattern;
  std::string_view mask;
  std::string_view type;
};

// The first matching entry wins. The '.' bytes in the RIFF and ftyp entries skip four bytes that
// vary from file to file, so only the format tag is compared.
constexpr std::array kBinarySignatures = {
    Signature{"\x89PNG\r\n\x1a\n", "xxxxxxxx", "image/png"},
    Signature{"GIF87a", "xxxxxx", "image/gif"},
    Signature{"GIF89a", "xxxxxx", "image/gif"},
    Signature{"\xff\xd8\xff", "xxx", "image/jpeg"},
    Signature{"RIFF....WEBPVP", "xxxx....xxxxxx", "image/webp"},
    Signature{"BM", "xx", "image/bmp"},
    Signature{std::string_view("\0\0\1\0", 4), "xxxx", "image/vnd.microsoft.icon"},
    Signature{"RIFF....WAVE", "xxxx....xxxx", "audio/wave"},
    Signature{"ID3", "xxx", "audio/mpeg"},
    Signature{std::string_view("OggS\0", 5), "xxxxx", "application/ogg"},
    Signature{"\x1a\x45\xdf\xa3", "xxxx", "video/webm"},
    Signature{"....ftyp", "....xxxx", "video/mp4"},
    Signature{"wOFF", "xxxx", "font/woff"},
    Signature{"wOF2", "xxxx", "font/woff2"},
    Signature{std::string_view("\0\1\0\0", 4), "xxxx", "font/ttf"},
    Signature{"OTTO", "xxxx", "font/otf"},
    Signature{"%PDF-", "xxxxx", "application/pdf"},
    Signature{"PK\x03\x04", "xxxx", "application/zip"},
    Signature{"\x1f\x8b\x08", "xxx", "application/gzip"},
};

// Markup that opens an HTML document, compared without regard to case and
// followed by a space or ">".
constexpr std::array<std::string_view, 17> kHtmlOpenings = {"<!DOCTYPE HTML",
                                                            "<HTML",
                                                            "<HEAD",
                                                            "<SCRIPT",
                                                            "<IFRAME",
                                                            "<H1",
                                                            "<DIV",
                                                            "<FONT",
                                                            "<TABLE",
                                                            "<A",
                                                            "<STYLE",
                                                            "<TITLE",
                                                            "<B",
                                                            "<BODY",
                                                            "<BR",
                                                            "<P",
                                                            "<!--"};

struct Suffix {
  std::string_view suffix;
  std::string_view type;
};

// Suffixes are compared exactly, so case matters, and only the part after the last dot counts:
// "app.min.js" gives "js".
constexpr std::array kSuffixTypes = {
    Suffix{"js", "text/javascript"},
    Suffix{"mjs", "text/javascript"},
    Suffix{"css", "text/css"},
    Suffix{"less", "text/css"},
    Suffix{"sass", "text/css"},
    Suffix{"styl", "text/css"},
    Suffix{"html", "text/html"},
    Suffix{"json", "application/json"},
    // Typed as a page, a browser would not take the manifest for the web app's description.
    Suffix{"webmanifest", "application/manifest+json"},
    Suffix{"jsonld", "application/ld+json"},
    Suffix{"svg", "image/svg+xml"},
    Suffix{"ico", "image/vnd.microsoft.icon"},
    Suffix{"csv", "text/csv"},
    Suffix{"mp4", "video/mp4"},
    Suffix{"rtf", "application/rtf"},
    Suffix{"txt", "text/plain"},
    Suffix{"bin", "application/octet-stream"},
};

// Input shorter than the pattern never matches. Within it, only bytes whose mask is 'x' are
// compared, so any four bytes fill the gap in "RIFF....WEBPVP".
bool matches(const Signature& signature, Bytes bytes) {
  if (bytes.size() < signature.pattern.size()) return false;
  for (std::size_t i = 0; i < signature.pattern.size(); ++i) {
    if (signature.mask[i] == 'x' && bytes[i] != static_cast<std::uint8_t>(signature.pattern[i])) {
      return false;
    }
  }
  return true;
}

bool is_space(std::uint8_t byte) {
  return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r' || byte == '\f';
}

// Leading white space is skipped. The text, upper-cased byte by byte, must then start with a tag
// and have one more byte that is a space or '>'. For "<Body>", the tag "<B" fails on 'o' and
// "<BODY" matches.
bool opens_html(Bytes bytes) {
  const auto start = std::find_if_not(bytes.begin(), bytes.end(), is_space);
  const Bytes text = bytes.subspan(static_cast<std::size_t>(start - bytes.begin()));
  return std::any_of(kHtmlOpenings.begin(), kHtmlOpenings.end(), [&](std::string_view tag) {
    // Requiring a byte after the tag keeps text[tag.size()] in range, so text exactly equal to a
    // tag does not count.
    if (text.size() <= tag.size()) return false;
    for (std::size_t i = 0; i < tag.size(); ++i) {
      if (std::toupper(text[i]) != static_cast<unsigned char>(tag[i])) return false;
    }
    return text[tag.size()] == ' ' || text[tag.size()] == '>';
  });
}

std::optional<std::string_view> sniff(Bytes bytes) {
  if (opens_html(bytes)) return "text/html";
  for (const auto& signature : kBinarySignatures) {
    if (matches(signature, bytes)) return signature.type;
  }
  return std::nullopt;
}

std::string_view type_from_suffix(std::string_view path) {
  const auto dot = path.rfind('.');
  // A path with no dot is announced as octet-stream, and one whose suffix is not in the table as
  // HTML.
  if (dot == std::string_view::npos) return "application/octet-stream";
  const auto suffix = path.substr(dot + 1);
  for (const auto& entry : kSuffixTypes) {
    if (entry.suffix == suffix) return entry.type;
  }
  return "text/html";
}

}  // namespace

// requested_path is the key as requested, not the file found. "/page" served from "/page.html" has
// no suffix, so its type rests on sniffing; "<p>page</p>" is sniffed as HTML through "<P" followed
// by '>'.
std::string content_type_for(std::string_view requested_path, Bytes bytes) {
  if (!requested_path.ends_with(".svg")) {
    if (auto sniffed = sniff(bytes)) return std::string(*sniffed);
  }
  return std::string(type_from_suffix(requested_path));
}

}  // namespace drovika::desktop
