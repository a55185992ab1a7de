/*
 * Converts between the program's RgbaImage, four bytes a pixel in tightly packed rows, and
 * GdkPixbuf, whose rows may be padded out to a rowstride. pixbuf_from_rgba copies the caller's
 * pixels into a new pixbuf. decode_image hands an encoded file to a pixbuf loader in a single
 * write, adds an alpha channel when the result has none, and copies the rows out. Both refuse any
 * image with a side of zero or over 4096.
 */
#include "gtk/image_convert.hpp"

#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace drovika::platform::gtk {
namespace {

constexpr std::uint32_t kMaxImageSide = 4096;

// Lets a unique_ptr drop a GObject reference rather than delete the object.
struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

}  // namespace

Result<GdkPixbuf*> pixbuf_from_rgba(const RgbaImage& image) {
  if (image.width == 0 || image.height == 0 || image.width > kMaxImageSide ||
      image.height > kMaxImageSide) {
    return Error{"image size " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                 " is not between 1 and 4096 pixels"};
  }
  // An RgbaImage row has no padding: a 100-pixel-wide image has 400-byte rows and must hold
  // exactly 400 × height bytes.
  const std::size_t row = std::size_t{image.width} * 4;
  if (image.pixels.size() != row * image.height) {
    return Error{"image pixel data does not match its size"};
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                     static_cast<int>(image.height));
  if (!pixbuf) return Error{"out of memory for an image"};
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  // Copied row by row because the pixbuf's rowstride can exceed width × 4; the padding at the end
  // of each pixbuf row is left unwritten.
  for (std::uint32_t y = 0; y < image.height; ++y) {
    std::memcpy(pixels + std::size_t(y) * stride, image.pixels.data() + y * row, row);
  }
  return pixbuf;
}

Result<RgbaImage> decode_image(const std::vector<std::uint8_t>& encoded) {
  std::unique_ptr<GdkPixbufLoader, ObjectUnref> loader(gdk_pixbuf_loader_new());
  GError* error = nullptr;
  if (!gdk_pixbuf_loader_write(loader.get(), encoded.data(), encoded.size(), &error) ||
      !gdk_pixbuf_loader_close(loader.get(), &error)) {
    std::string message = error ? error->message : "unreadable image";
    g_clear_error(&error);
    return Error{message};
  }
  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!decoded) return Error{"unreadable image"};
  // The unique_ptr holds a reference of its own either way: the loader's pixbuf is only borrowed,
  // so it gets a new reference, while add_alpha returns a new pixbuf.
  std::unique_ptr<GdkPixbuf, ObjectUnref> rgba(gdk_pixbuf_get_has_alpha(decoded)
                                                   ? GDK_PIXBUF(g_object_ref(decoded))
                                                   : gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0));
  const int width = gdk_pixbuf_get_width(rgba.get());
  const int height = gdk_pixbuf_get_height(rgba.get());
  if (width <= 0 || height <= 0 || width > int(kMaxImageSide) || height > int(kMaxImageSide) ||
      gdk_pixbuf_get_bits_per_sample(rgba.get()) != 8 ||
      gdk_pixbuf_get_n_channels(rgba.get()) != 4) {
    return Error{"unsupported image format"};
  }
  RgbaImage image{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), {}};
  const std::size_t row = std::size_t(width) * 4;
  image.pixels.resize(row * height);
  const int stride = gdk_pixbuf_get_rowstride(rgba.get());
  const guchar* pixels = gdk_pixbuf_read_pixels(rgba.get());
  for (int y = 0; y < height; ++y) {
    std::memcpy(image.pixels.data() + y * row, pixels + std::size_t(y) * stride, row);
  }
  return image;
}

}  // namespace drovika::platform::gtk
