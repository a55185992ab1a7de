/*
 * Decodes in-memory PNG bytes into an RGBA image through libpng's simplified API. It reads the
 * header, asks for RGBA output, sizes the pixel buffer for that format, then decodes into the
 * buffer.
 */
#include "window_icon.hpp"

#include <png.h>

namespace drovika::desktop {

std::optional<platform::RgbaImage> decode_png(std::span<const std::uint8_t> png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return std::nullopt;
  // PNG_IMAGE_SIZE depends on the format, so RGBA is set before the buffer is sized: four bytes
  // per pixel.
  image.format = PNG_FORMAT_RGBA;
  platform::RgbaImage rgba;
  rgba.width = image.width;
  rgba.height = image.height;
  rgba.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return rgba;
}

}  // namespace drovika::desktop
