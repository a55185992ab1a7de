#include "image_decode.hpp"

#include <string>

namespace drovika::platform::gtk {
namespace {

struct SizeCheck {
  bool too_large = false;
};

// Seen before any pixel is decoded: an oversized image is shrunk to nothing and refused.
void check_size(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  if (width > kMaxImageSide || height > kMaxImageSide || width <= 0 || height <= 0) {
    static_cast<SizeCheck*>(data)->too_large = true;
    gdk_pixbuf_loader_set_size(loader, 1, 1);
  }
}

}  // namespace

Result<RgbaImage> decode_image(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return Error{"the image is empty"};
  if (bytes.size() > kMaxImageBytes) return Error{"the image is larger than 16 MiB"};

  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  SizeCheck size_check;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(check_size), &size_check);
  GError* error = nullptr;
  const bool written = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error);
  // Closing also releases the loader's state after a failed write; its own error then is moot.
  gdk_pixbuf_loader_close(loader, written ? &error : nullptr);
  Result<RgbaImage> image = Error{"the image could not be decoded"};
  if (error) {
    image = Error{std::string("the image could not be decoded: ") + error->message};
    g_clear_error(&error);
  } else if (size_check.too_large) {
    image = Error{"the image is larger than 4096 x 4096 pixels"};
  } else if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) {
    image = rgba_from_pixbuf(pixbuf);
  }
  g_object_unref(loader);
  return image;
}

Result<RgbaImage> rgba_from_pixbuf(GdkPixbuf* pixbuf) {
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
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
  GBytes* pixels = g_bytes_new(image.pixels.data(), image.pixels.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                static_cast<int>(image.height), static_cast<int>(image.width * 4));
  g_bytes_unref(pixels);
  return PixbufPtr(pixbuf);
}

}  // namespace drovika::platform::gtk
