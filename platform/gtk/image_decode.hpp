#pragma once

#include <chrono>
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
// The most memory the decoded pixels of one image may take (four bytes a pixel).
inline constexpr std::uint64_t kMaxImagePixelBytes = 64 * 1024 * 1024;
// Icons are shown far smaller than this: a larger image is scaled down as it is decoded, so
// that no icon the window system or the tray host copies is larger.
inline constexpr int kMaxIconSide = 256;
// Decoding gives up once it has taken this long.
inline constexpr std::chrono::milliseconds kDecodeBudget{2000};

struct PngHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Reads the PNG signature and the IHDR chunk that must follow it, and checks the size against
// the limits; nothing is decoded.
Result<PngHeader> read_png_header(std::span<const std::uint8_t> bytes);

// Decodes a PNG file into straight RGBA, scaled down to at most kMaxIconSide a side. The header
// is checked first; decoding stops once it has taken longer than `budget`. Runs on any thread.
Result<RgbaImage> decode_image(std::span<const std::uint8_t> bytes,
                               std::chrono::steady_clock::duration budget = kDecodeBudget);

// The pixels of a pixbuf as straight RGBA (8-bit samples, with or without alpha).
Result<RgbaImage> rgba_from_pixbuf(GdkPixbuf* pixbuf);

// A new pixbuf holding a copy of the image; fails when the pixel count does not match the size.
Result<PixbufPtr> make_pixbuf(const RgbaImage& image);

}  // namespace drovika::platform::gtk
