/*
 * Checks how content_type_for picks a MIME type from a request path and the leading bytes of the
 * body. Each parameter holds a path, the bytes and the expected type. The suffix suite uses text
 * that matches no signature, so only the suffix decides. The signature suite shows recognised
 * leading bytes winning over the suffix, except on ".svg" paths.
 */
#include <string>

#include <gtest/gtest.h>

#include "content_type.hpp"

namespace drovika::desktop {
namespace {

struct Case {
  std::string path;
  std::string bytes;
  std::string type;
  // Prints path and expected type, so gtest never dumps the raw bytes when describing a failing
  // case.
  friend void PrintTo(const Case& c, std::ostream* out) { *out << c.path << " -> " << c.type; }
};

class ContentType : public ::testing::TestWithParam<Case> {};

TEST_P(ContentType, FromSignatureElseSuffix) {
  const Case& c = GetParam();
  // Passes the bytes as a pointer and length, so embedded NULs inside Case::bytes are kept.
  const auto* data = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
  EXPECT_EQ(content_type_for(c.path, {data, c.bytes.size()}), c.type) << c.path;
}

// The explicit length of 16 keeps the zero bytes that a C-string constructor would cut off.
const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
const std::string kPlain = "plain text without a signature";

INSTANTIATE_TEST_SUITE_P(
    Suffixes, ContentType,
    ::testing::Values(
        Case{"/a.js", kPlain, "text/javascript"}, Case{"/a.mjs", kPlain, "text/javascript"},
        Case{"/a.css", kPlain, "text/css"}, Case{"/a.less", kPlain, "text/css"},
        Case{"/a.sass", kPlain, "text/css"}, Case{"/a.styl", kPlain, "text/css"},
        Case{"/a.html", kPlain, "text/html"}, Case{"/a.json", kPlain, "application/json"},
        Case{"/a.jsonld", kPlain, "application/ld+json"}, Case{"/a.svg", kPlain, "image/svg+xml"},
        Case{"/a.ico", kPlain, "image/vnd.microsoft.icon"}, Case{"/a.csv", kPlain, "text/csv"},
        Case{"/a.mp4", kPlain, "video/mp4"}, Case{"/a.rtf", kPlain, "application/rtf"},
        Case{"/a.txt", kPlain, "text/plain"}, Case{"/a.bin", kPlain, "application/octet-stream"},
        Case{"/manifest.webmanifest", R"({"name":"x"})", "application/manifest+json"},
        // Unknown suffixes are typed as pages; no suffix as bytes.
        Case{"/a.woff3", kPlain, "text/html"}, Case{"/a.JS", kPlain, "text/html"},
        Case{"/a.", kPlain, "text/html"}, Case{"/v1.2/app", kPlain, "text/html"},
        Case{"/noext", kPlain, "application/octet-stream"},
        Case{"/", "", "application/octet-stream"}));

INSTANTIATE_TEST_SUITE_P(
    Signatures, ContentType,
    ::testing::Values(
        Case{"/a.bin", kPng, "image/png"}, Case{"/a.js", kPng, "image/png"},
        Case{"/x", "<!DOCTYPE HTML><html></html>", "text/html"},
        Case{"/a.js", " \t\r\n\f<!doctype html>", "text/html"},
        Case{"/a.txt", "<HtMl lang=fr>", "text/html"}, Case{"/a.css", "<p>hi</p>", "text/html"},
        Case{"/a.css", "<b>bold</b>", "text/html"}, Case{"/a.css", "<!-- c -->", "text/html"},
        Case{"/a.css", "<script>x</script>", "text/html"},
        // Not an HTML opening: no space or ">" after the tag, or no tag.
        Case{"/a.css", "<htmlx>", "text/css"}, Case{"/a.css", "<html", "text/css"},
        Case{"/a.css", "<a", "text/css"}, Case{"/a.css", "<html\t>", "text/css"},
        Case{"/a.js", "x <html>", "text/javascript"}, Case{"/a.css", "<svg xmlns='x'>", "text/css"},
        // ".svg" paths are never sniffed.
        Case{"/a.svg", kPng, "image/svg+xml"}, Case{"/a.svg", "<html>", "image/svg+xml"},
        Case{"/a.js", "GIF89a....", "image/gif"}, Case{"/a.js", "\xff\xd8\xff\xe0", "image/jpeg"},
        Case{"/a.js", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "image/webp"},
        Case{"/a.js", "wOF2rest", "font/woff2"},
        Case{"/a",
             std::string("\0\0\0\x18"
                         "ftypmp42",
                         12),
             "video/mp4"}));

}  // namespace
}  // namespace drovika::desktop
