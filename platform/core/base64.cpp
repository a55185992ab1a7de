/*
 * Converts between bytes and text using the standard 64-character alphabet. Decoding strips
 * trailing '=' characters, refuses any character outside the alphabet and any length that cannot
 * hold a whole byte, and collects 6-bit values until each full byte is ready. Encoding turns each
 * group of three bytes into four characters and pads a short final group with '='.
 */
#include "core/base64.hpp"

#include <array>

namespace drovika::platform {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps each of the 256 byte values to its 6-bit index, or to -1 for characters outside the
// alphabet, '=' included.
constexpr std::array<std::int8_t, 256> make_table() {
  std::array<std::int8_t, 256> table{};
  for (auto& entry : table) entry = -1;
  for (int i = 0; i < 64; ++i)
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}

constexpr auto kTable = make_table();

}  // namespace

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  // One leftover character gives only 6 bits, which is too few for a byte; two or three leftover
  // characters give one or two bytes.
  if (text.size() % 4 == 1) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (const char c : text) {
    const auto value = kTable[static_cast<unsigned char>(c)];
    if (value < 0) return std::nullopt;
    // Older bits are shifted off the top of the unsigned buffer, which is defined behaviour; only
    // the low bits are read, and fewer than 8 bits left at the end are dropped, so for example
    // "TWE" gives 18 bits and therefore 2 bytes.
    buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(buffer >> bits));
    }
  }
  return out;
}

std::string base64_encode(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  // Every started group of three bytes takes four characters, so 4 bytes take 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Missing bytes count as zero; for example, the single byte 0x4D gives index 19 and then 16,
    // and so encodes as "TQ==".
    const std::uint32_t chunk = (std::uint32_t{bytes[i]} << 16) |
                                (i + 1 < bytes.size() ? std::uint32_t{bytes[i + 1]} << 8 : 0) |
                                (i + 2 < bytes.size() ? std::uint32_t{bytes[i + 2]} : 0);
    out.push_back(kAlphabet[(chunk >> 18) & 63]);
    out.push_back(kAlphabet[(chunk >> 12) & 63]);
    out.push_back(i + 1 < bytes.size() ? kAlphabet[(chunk >> 6) & 63] : '=');
    out.push_back(i + 2 < bytes.size() ? kAlphabet[chunk & 63] : '=');
  }
  return out;
}

}  // namespace drovika::platform
