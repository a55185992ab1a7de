#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <vector>

#include "drovika/platform/image.hpp"
#include "drovika/platform/result.hpp"

namespace drovika::platform::gtk {

// A new pixbuf (caller owns the reference) holding a copy of the pixels.
Result<GdkPixbuf*> pixbuf_from_rgba(const RgbaImage& image);

// Decodes an encoded image file (PNG, ICO, ...) into straight RGBA pixels.
Result<RgbaImage> decode_image(const std::vector<std::uint8_t>& encoded);

}  // namespace drovika::platform::gtk
