/*
 * Checks and decodes PNG images that pages hand over, and converts between GdkPixbuf and straight
 * RGBA. decode_image refuses files over the byte limit and any header that read_png_header
 * rejects. It then feeds a loader that only reads PNG in 16 KiB pieces, checking a deadline before
 * each one. The loader's size-prepared signal shrinks large images to at most kMaxIconSide a side.
 * rgba_from_pixbuf copies the result out, and make_pixbuf builds a pixbuf back from RGBA.
 */
#include "image_decode.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace drovika::platform::gtk {
namespace {

constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// Signature, then the IHDR chunk: length, type, width, height and five one-byte fields.
constexpr std::size_t kIhdrOffset = kPngSignature.size();
// 29 bytes: the 8-byte signature, then the IHDR length and type, then its 13 data bytes. Width
// sits at offset 16 and height at 20.
constexpr std::size_t kHeaderBytes = kIhdrOffset + 4 + 4 + 13;
// Pieces small enough that the budget is checked often, even for data that inflates a lot.
constexpr std::size_t kDecodeChunk = 16 * 1024;

// 4096 × 4096 × 4 is exactly 64 MiB, so the side limit meets the memory limit with no room to
// spare.
static_assert(std::uint64_t{kMaxImageSide} * kMaxImageSide * 4 <= kMaxImagePixelBytes,
              "the side limit keeps every decoded image within its memory");

// Big-endian, as PNG stores its integers; the caller checks the length before reading.
std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return std::uint32_t{bytes[offset]} << 24 | std::uint32_t{bytes[offset + 1]} << 16 |
         std::uint32_t{bytes[offset + 2]} << 8 | std::uint32_t{bytes[offset + 3]};
}

// The loader's own view of the size; the header check has already refused anything too large.
void fit_icon_size(GdkPixbufLoader* loader, int width, int height, gpointer) {
  // Example: 1024 × 512 gives a scale of 0.25 and decodes at 256 × 128. The + 0.5 rounds to the
  // nearest pixel, and max(1, ...) keeps a very thin image at least one pixel wide.
  if (width <= kMaxIconSide && height <= kMaxIconSide) return;
  const double scale = static_cast<double>(kMaxIconSide) / std::max(width, height);
  gdk_pixbuf_loader_set_size(loader, std::max(1, static_cast<int>(width * scale + 0.5)),
                             std::max(1, static_cast<int>(height * scale + 0.5)));
}

struct LoaderUnref {
  void operator()(GdkPixbufLoader* loader) const {
    // Closing also releases the loader's state after a failed write; its error then is moot.
    gdk_pixbuf_loader_close(loader, nullptr);
    g_object_unref(loader);
  }
};
using LoaderPtr = std::unique_ptr<GdkPixbufLoader, LoaderUnref>;

// Takes ownership of error and frees it; a null error still gives a message.
Error decode_failure(GError* error) {
  Error failed{std::string("the image could not be decoded: ") +
               (error ? error->message : "unknown error")};
  g_clear_error(&error);
  return failed;
}

}  // namespace

Result<PngHeader> read_png_header(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return Error{"the image is empty"};
  // Only the bytes present are compared, so a file that is just a prefix of the signature is
  // reported as a cut-short header, not as a non-PNG file.
  const std::size_t signature = std::min(bytes.size(), kPngSignature.size());
  if (!std::equal(bytes.begin(), bytes.begin() + static_cast<long>(signature),
                  kPngSignature.begin())) {
    return Error{"the image is not a PNG file"};
  }
  if (bytes.size() < kHeaderBytes) return Error{"the image's PNG header is cut short"};
  const auto type = bytes.subspan(kIhdrOffset + 4, 4);
  if (read_u32(bytes, kIhdrOffset) != 13 || !std::equal(type.begin(), type.end(), "IHDR")) {
    return Error{"the image's PNG header is damaged"};
  }
  const PngHeader header{read_u32(bytes, kIhdrOffset + 8), read_u32(bytes, kIhdrOffset + 12)};
  if (header.width == 0 || header.height == 0) return Error{"the image has no pixels"};
  if (header.width > kMaxImageSide || header.height > kMaxImageSide) {
    return Error{"the image is larger than 4096 x 4096 pixels"};
  }
  return header;
}

Result<RgbaImage> decode_image(std::span<const std::uint8_t> bytes,
                               std::chrono::steady_clock::duration budget) {
  if (bytes.size() > kMaxImageBytes) return Error{"the image is larger than 16 MiB"};
  if (auto header = read_png_header(bytes); !header) return header.error();

  // The deadline is checked only before each write, so a single piece may finish past it; a 16 MiB
  // file takes 1024 writes.
  const auto deadline = std::chrono::steady_clock::now() + budget;
  GError* error = nullptr;
  LoaderPtr loader(gdk_pixbuf_loader_new_with_type("png", &error));
  if (!loader) return decode_failure(error);
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(fit_icon_size), nullptr);
  for (std::size_t offset = 0; offset < bytes.size(); offset += kDecodeChunk) {
    if (std::chrono::steady_clock::now() > deadline) {
      return Error{"the image took too long to decode"};
    }
    const std::size_t size = std::min(kDecodeChunk, bytes.size() - offset);
    if (!gdk_pixbuf_loader_write(loader.get(), bytes.data() + offset, size, &error)) {
      return decode_failure(error);
    }
  }
  if (!gdk_pixbuf_loader_close(loader.get(), &error)) return decode_failure(error);
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!pixbuf) return Error{"the image could not be decoded"};
  // The pixels are copied out here, before the loader that owns pixbuf is released at the end of
  // scope.
  return rgba_from_pixbuf(pixbuf);
}

Result<RgbaImage> rgba_from_pixbuf(GdkPixbuf* pixbuf) {
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  // Only 8-bit RGB is accepted, with three channels or four with alpha; a missing alpha becomes
  // 0xff, fully opaque.
  if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels != (alpha ? 4 : 3)) {
    return Error{"the image has an unsupported pixel format"};
  }
  RgbaImage image;
  image.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf));
  image.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf));
  image.pixels.resize(std::size_t{image.width} * image.height * 4);
  const int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
  const guint8* rows = gdk_pixbuf_read_pixels(pixbuf);
  auto out = image.pixels.begin();
  for (std::uint32_t y = 0; y < image.height; ++y) {
    // Each source row starts at its rowstride, which may include padding past width × channels.
    const guint8* pixel = rows + static_cast<std::ptrdiff_t>(y) * rowstride;
    for (std::uint32_t x = 0; x < image.width; ++x, pixel += channels) {
      *out++ = pixel[0];
      *out++ = pixel[1];
      *out++ = pixel[2];
      *out++ = alpha ? pixel[3] : 0xff;
    }
  }
  return image;
}

Result<PixbufPtr> make_pixbuf(const RgbaImage& image) {
  if (image.width == 0 || image.height == 0 || image.width > kMaxImageSide ||
      image.height > kMaxImageSide ||
      image.pixels.size() != std::size_t{image.width} * image.height * 4) {
    return Error{"the image's pixels do not match its size"};
  }
  // The GBytes holds a copy of the pixels, and the pixbuf takes its own reference to it, so
  // dropping this one keeps the data alive. The rows are width × 4 bytes with no padding.
  GBytes* pixels = g_bytes_new(image.pixels.data(), image.pixels.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                static_cast<int>(image.height), static_cast<int>(image.width * 4));
  g_bytes_unref(pixels);
  return PixbufPtr(pixbuf);
}

}  // namespace drovika::platform::gtk
