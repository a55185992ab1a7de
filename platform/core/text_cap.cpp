#include "core/text_cap.hpp"

namespace drovika::platform {

std::string capped_text(std::string_view text, std::size_t max_characters) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A character starts at every byte that does not continue the one before.
    const bool starts = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (starts && ++characters > max_characters) return std::string(text.substr(0, i));
  }
  return std::string(text);
}

}  // namespace drovika::platform
