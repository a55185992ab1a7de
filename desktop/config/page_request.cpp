#include "page_request.hpp"

#include <optional>
#include <vector>

#include "content_type.hpp"

namespace drovika::desktop {

namespace {

constexpr std::string_view kFallbackKey = "/index.html";
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%XY" becomes the byte XY; a "%" without two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Length of the valid UTF-8 sequence at the start of `bytes`, or 0 when it
// is broken; then `valid_prefix` gets how many of its bytes one U+FFFD
// replaces (the lead byte and the continuation bytes that still fitted).
std::size_t utf8_sequence(std::string_view bytes, std::size_t& valid_prefix) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char second_low = 0x80, second_high = 0xBF;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) second_low = 0xA0;
    if (lead == 0xED) second_high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) second_low = 0x90;
    if (lead == 0xF4) second_high = 0x8F;  // nothing above U+10FFFF
  } else {
    valid_prefix = 1;
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char low = i == 1 ? second_low : 0x80;
    const unsigned char high = i == 1 ? second_high : 0xBF;
    if (i >= bytes.size() || byte(i) < low || byte(i) > high) {
      valid_prefix = i;
      return 0;
    }
  }
  return length;
}

std::string replace_invalid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    std::size_t valid_prefix = 0;
    const std::size_t length = utf8_sequence(bytes, valid_prefix);
    if (length > 0) {
      out += bytes.substr(0, length);
      bytes.remove_prefix(length);
    } else {
      out += kReplacementCharacter;
      bytes.remove_prefix(valid_prefix);
    }
  }
  return out;
}

// The path part of a URL of the page origin; empty for any other URL.
std::string_view path_of(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  if (!url.starts_with(platform::kPageOrigin)) return {};
  url.remove_prefix(platform::kPageOrigin.size());
  // "drovika://application/..." is another host, not a path of ours.
  if (!url.empty() && url.front() != '/') return {};
  return url;
}

}  // namespace

std::string page_key_for_url(std::string_view url) {
  std::string_view path = path_of(url);
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = replace_invalid_utf8(percent_decode(path));
  if (decoded.empty()) return std::string(kFallbackKey);
  if (decoded.front() == '/') decoded.erase(0, 1);
  return "/" + decoded;
}

platform::PageResponse serve_page_request(const AssetTable& table, std::string_view url) {
  const std::string key = page_key_for_url(url);
  std::optional<std::vector<std::uint8_t>> file;
  for (const std::string& candidate :
       {key, key + ".html", key + "/index.html", std::string(kFallbackKey)}) {
    file = read_page_file(table, candidate);
    if (file) break;
  }

  platform::PageResponse response;
  response.headers.emplace_back("Access-Control-Allow-Origin", std::string(platform::kPageOrigin));
  if (!file) {
    response.status = 500;
    response.content_type = "text/plain";
    return response;
  }
  response.content_type = content_type_for(key, *file);
  response.body = std::move(*file);
  return response;
}

}  // namespace drovika::desktop
