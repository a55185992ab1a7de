#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "drovika/platform/image.hpp"

namespace drovika::desktop {

// Our 32x32 application icon, embedded as PNG at build time.
std::span<const std::uint8_t> default_window_icon_png();

// Decodes PNG bytes to straight RGBA; none when they are not a readable PNG.
std::optional<platform::RgbaImage> decode_png(std::span<const std::uint8_t> png);

}  // namespace drovika::desktop
