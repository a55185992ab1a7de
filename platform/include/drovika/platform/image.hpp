#pragma once

#include <cstdint>
#include <vector>

namespace drovika::platform {

// Straight (non-premultiplied) RGBA pixels, top row first.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes
};

}  // namespace drovika::platform
