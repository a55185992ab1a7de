#include "image_decode.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace drovika::platform::gtk {
namespace {

std::vector<std::uint8_t> save(GdkPixbuf* pixbuf, const char* format) {
  gchar* buffer = nullptr;
  gsize size = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, format, nullptr, nullptr));
  std::vector<std::uint8_t> bytes(buffer, buffer + size);
  g_free(buffer);
  return bytes;
}

std::vector<std::uint8_t> encode_png(const RgbaImage& image) {
  auto pixbuf = make_pixbuf(image);
  EXPECT_TRUE(pixbuf.is_ok());
  return save(pixbuf->get(), "png");
}

std::vector<std::uint8_t> encode_opaque(int width, int height, guint32 rgba, const char* format) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  gdk_pixbuf_fill(pixbuf, rgba);
  auto bytes = save(pixbuf, format);
  g_object_unref(pixbuf);
  return bytes;
}

RgbaImage solid(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g,
                std::uint8_t b, std::uint8_t a) {
  RgbaImage image{width, height, {}};
  for (std::uint32_t i = 0; i < width * height; ++i)
    image.pixels.insert(image.pixels.end(), {r, g, b, a});
  return image;
}

TEST(ImageDecode, PngKeepsEveryPixelAndItsAlpha) {
  RgbaImage image = solid(3, 2, 10, 20, 30, 128);
  image.pixels[4 * 5 + 3] = 0;  // one transparent pixel
  auto decoded = decode_image(encode_png(image));
  ASSERT_TRUE(decoded.is_ok()) << decoded.error().message;
  EXPECT_EQ(decoded->width, 3u);
  EXPECT_EQ(decoded->height, 2u);
  EXPECT_EQ(decoded->pixels, image.pixels);
}

TEST(ImageDecode, JpegWithoutAlphaBecomesOpaque) {
  auto decoded = decode_image(encode_opaque(8, 8, 0xc80000ff, "jpeg"));
  ASSERT_TRUE(decoded.is_ok()) << decoded.error().message;
  ASSERT_EQ(decoded->pixels.size(), 8u * 8u * 4u);
  EXPECT_EQ(decoded->pixels[3], 255);
  EXPECT_NEAR(decoded->pixels[0], 200, 8);
}

TEST(ImageDecode, RefusesDataThatIsNoImage) {
  const std::vector<std::uint8_t> png = encode_png(solid(4, 4, 1, 2, 3, 4));
  const std::vector<std::vector<std::uint8_t>> bad = {
      {},
      {'h', 'e', 'l', 'l', 'o'},
      std::vector<std::uint8_t>(png.begin(), png.begin() + static_cast<long>(png.size() / 2)),
      std::vector<std::uint8_t>(png.begin(), png.begin() + 8),
  };
  for (const auto& bytes : bad) EXPECT_FALSE(decode_image(bytes).is_ok()) << bytes.size();
}

TEST(ImageDecode, RefusesImagesOverTheLimitsWithoutDecodingThem) {
  EXPECT_FALSE(decode_image(encode_opaque(kMaxImageSide + 1, 1, 0xff, "png")).is_ok());
  EXPECT_FALSE(decode_image(encode_opaque(1, kMaxImageSide + 1, 0xff, "png")).is_ok());
  EXPECT_TRUE(decode_image(encode_opaque(kMaxImageSide, 1, 0xff, "png")).is_ok());
  const std::vector<std::uint8_t> huge(kMaxImageBytes + 1, 0);
  auto refused = decode_image(huge);
  ASSERT_FALSE(refused.is_ok());
  EXPECT_NE(refused.error().message.find("16 MiB"), std::string::npos);
}

TEST(ImageDecode, PixbufsAreOnlyMadeFromConsistentImages) {
  EXPECT_FALSE(make_pixbuf(RgbaImage{2, 2, std::vector<std::uint8_t>(15)}).is_ok());
  EXPECT_FALSE(make_pixbuf(RgbaImage{0, 0, {}}).is_ok());
  EXPECT_TRUE(make_pixbuf(solid(2, 2, 0, 0, 0, 0)).is_ok());
}

}  // namespace
}  // namespace drovika::platform::gtk
