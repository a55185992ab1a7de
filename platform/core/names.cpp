/*
 * Checks the shared rule for window labels and event names by decoding the text as UTF-8, one code
 * point at a time, and testing each one. ASCII is judged by fixed ranges. Other code points are
 * checked against a C.UTF-8 ctype locale, which is created once and kept for the life of the
 * process.
 */
#include "core/names.hpp"

#include <locale.h>

#include <cstdint>
#include <cwctype>
#include <optional>

namespace drovika::platform {
namespace {

// The C.UTF-8 locale classifies every Unicode letter and digit; using it
// through a handle of its own leaves the process's global locale alone.
locale_t unicode_ctype() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  return locale;
}

// Decodes one UTF-8 sequence at `pos`, advancing it; no value when malformed.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(pos);
  std::size_t length = 0;
  char32_t code = 0;
  if (lead < 0x80) {
    length = 1;
    code = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    code = lead & 0x07;
  } else {
    // Stray continuation bytes (0x80 to 0xBF) and bytes from 0xF8 up cannot start a sequence.
    return std::nullopt;
  }
  // A sequence cut off by the end of the text is malformed. pos advances only on success, and the
  // caller stops at the first failure.
  if (pos + length > text.size()) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const std::uint8_t continuation = byte(pos + i);
    if ((continuation & 0xC0) != 0x80) return std::nullopt;
    code = (code << 6) | (continuation & 0x3F);
  }
  static constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  // Overlong forms are refused by the lowest value each length may encode: C0 80 decodes to 0,
  // which is below 0x80, so it fails. Surrogates and values past 0x10FFFF fail too.
  if (code < kShortest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return std::nullopt;
  }
  pos += length;
  return code;
}

bool is_name_character(char32_t c) {
  if (c == U'-' || c == U'/' || c == U':' || c == U'_') return true;
  if (c < 0x80)
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
  const locale_t locale = unicode_ctype();
  // If the locale could not be created, every non-ASCII code point fails, while ASCII still
  // passes.
  return locale != locale_t{} && iswalnum_l(static_cast<wint_t>(c), locale) != 0;
}

bool follows_name_rule(std::string_view text) {
  if (text.empty()) return false;
  for (std::size_t pos = 0; pos < text.size();) {
    const auto code = next_code_point(text, pos);
    if (!code || !is_name_character(*code)) return false;
  }
  return true;
}

}  // namespace

bool is_valid_label(std::string_view label) { return follows_name_rule(label); }

bool is_valid_event_name(std::string_view name) { return follows_name_rule(name); }

}  // namespace drovika::platform
