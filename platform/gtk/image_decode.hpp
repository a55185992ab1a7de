#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "drovika/platform/image.hpp"
#include "drovika/platform/result.hpp"

namespace drovika::platform::gtk {

struct PixbufUnref {
  void operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }
};
using PixbufPtr = std::unique_ptr<GdkPixbuf, PixbufUnref>;

// Limits for images that pages hand over (window and tray icons).
inline constexpr std::size_t kMaxImageBytes = 16 * 1024 * 1024;
inline constexpr int kMaxImageSide = 4096;

// Decodes PNG, JPEG, ICO and the other formats gdk-pixbuf knows into straight RGBA.
// Fails, without decoding the pixels, for data over the limits or of no known format.
Result<RgbaImage> decode_image(std::span<const std::uint8_t> bytes);

// The pixels of a pixbuf as straight RGBA (8-bit samples, with or without alpha).
Result<RgbaImage> rgba_from_pixbuf(GdkPixbuf* pixbuf);

// A new pixbuf holding a copy of the image; fails when the pixel count does not match the size.
Result<PixbufPtr> make_pixbuf(const RgbaImage& image);

}  // namespace drovika::platform::gtk
