/*
 * Tests the PNG image decoder and its worker. read_png_header is checked to refuse bad input from
 * the header alone, and decode_image to refuse for the same reasons, to scale large images down
 * and to give up over its time budget. ImageWorker is checked to answer on the event loop. The
 * helpers build inputs with gdk-pixbuf: solid makes an RgbaImage, encode_png saves one as PNG
 * through make_pixbuf, and encode_opaque saves a solid image without alpha in any format.
 * with_size forges the header's dimensions, so limits are probed without building huge images.
 */
#include "image_decode.hpp"

#include "image_worker.hpp"
#include "test_app.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace drovika::platform::gtk {
namespace {

// gdk-pixbuf allocates the buffer with GLib; it is copied into the vector before g_free.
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

// `rgba` is 0xRRGGBBAA; with no alpha channel the last byte is dropped, so 0x3366ccff fills with
// red 0x33, green 0x66 and blue 0xcc.
std::vector<std::uint8_t> encode_opaque(int width, int height, guint32 rgba, const char* format) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  gdk_pixbuf_fill(pixbuf, rgba);
  auto bytes = save(pixbuf, format);
  g_object_unref(pixbuf);
  return bytes;
}

RgbaImage solid(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g,
                std::uint8_t b, std::uint8_t a) {
  // Pixels are stored row by row, four bytes (R, G, B, A) each.
  RgbaImage image{width, height, {}};
  for (std::uint32_t i = 0; i < width * height; ++i)
    image.pixels.insert(image.pixels.end(), {r, g, b, a});
  return image;
}

TEST(ImageDecode, PngKeepsEveryPixelAndItsAlpha) {
  RgbaImage image = solid(3, 2, 10, 20, 30, 128);
  // Byte 23 is the alpha of pixel 5, the last of a 3 x 2 image.
  image.pixels[4 * 5 + 3] = 0;  // one transparent pixel
  auto decoded = decode_image(encode_png(image));
  ASSERT_TRUE(decoded.is_ok()) << decoded.error().message;
  EXPECT_EQ(decoded->width, 3u);
  EXPECT_EQ(decoded->height, 2u);
  EXPECT_EQ(decoded->pixels, image.pixels);
}

// A copy of `png` whose header gives another size (its checksum no longer matches).
std::vector<std::uint8_t> with_size(std::vector<std::uint8_t> png, std::uint32_t width,
                                    std::uint32_t height) {
  // A PNG starts with an 8-byte signature, then the IHDR chunk's 4-byte length and 4-byte type, so
  // width sits at bytes 16 to 19 and height at 20 to 23, big-endian: 20000 becomes 00 00 4E 20.
  for (int i = 0; i < 4; ++i) {
    png[16 + i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
    png[20 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
  }
  return png;
}

TEST(ImageDecode, ReadsThePngHeaderBeforeAnyDecoding) {
  const std::vector<std::uint8_t> png = encode_png(solid(5, 3, 1, 2, 3, 4));
  auto damaged = png;
  // Byte 12 is the first letter of the first chunk's type.
  damaged[12] = 'X';  // the first chunk is not IHDR
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* refusal;  // null: accepted
  };
  // Exactly kMaxImageSide is accepted and one more is refused; 8 and 20 bytes both count as a
  // cut-short header.
  const std::vector<Case> cases = {
      {"good", png, nullptr},
      {"largest", encode_opaque(kMaxImageSide, 1, 0xff, "png"), nullptr},
      {"empty", {}, "the image is empty"},
      {"signature only", std::vector<std::uint8_t>(png.begin(), png.begin() + 8),
       "the image's PNG header is cut short"},
      {"cut in the header", std::vector<std::uint8_t>(png.begin(), png.begin() + 20),
       "the image's PNG header is cut short"},
      {"wrong signature", encode_opaque(8, 8, 0xc80000ff, "jpeg"), "the image is not a PNG file"},
      {"text", {'h', 'e', 'l', 'l', 'o'}, "the image is not a PNG file"},
      {"no IHDR first", damaged, "the image's PNG header is damaged"},
      {"too wide", encode_opaque(kMaxImageSide + 1, 1, 0xff, "png"),
       "the image is larger than 4096 x 4096 pixels"},
      {"too high", with_size(png, 1, kMaxImageSide + 1),
       "the image is larger than 4096 x 4096 pixels"},
      {"zero width", with_size(png, 0, 3), "the image has no pixels"},
      {"zero height", with_size(png, 5, 0), "the image has no pixels"},
      {"20000 x 20000 bomb", with_size(png, 20000, 20000),
       "the image is larger than 4096 x 4096 pixels"},
  };
  // Every refused case must also be refused by decode_image with the same message, so decoding
  // checks the header before anything else.
  for (const auto& c : cases) {
    auto header = read_png_header(c.bytes);
    if (!c.refusal) {
      EXPECT_TRUE(header.is_ok()) << c.name << ": " << header.error().message;
      continue;
    }
    ASSERT_FALSE(header.is_ok()) << c.name;
    EXPECT_EQ(header.error().message, c.refusal) << c.name;
    // Decoding refuses it for the same reason.
    auto decoded = decode_image(c.bytes);
    ASSERT_FALSE(decoded.is_ok()) << c.name;
    EXPECT_EQ(decoded.error().message, c.refusal) << c.name;
  }
  auto header = read_png_header(png);
  ASSERT_TRUE(header.is_ok());
  EXPECT_EQ(header->width, 5u);
  EXPECT_EQ(header->height, 3u);
}

TEST(ImageDecode, RefusesDataThatDoesNotDecode) {
  const std::vector<std::uint8_t> png = encode_png(solid(4, 4, 1, 2, 3, 4));
  // Half a PNG keeps a valid header, so the refusal must come from decoding itself.
  const std::vector<std::uint8_t> cut(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
  auto refused = decode_image(cut);
  ASSERT_FALSE(refused.is_ok());
  EXPECT_NE(refused.error().message.find("could not be decoded"), std::string::npos);
  // Zero bytes are no PNG signature, yet the size message wins: the byte limit is checked first.
  const std::vector<std::uint8_t> huge(kMaxImageBytes + 1, 0);
  refused = decode_image(huge);
  ASSERT_FALSE(refused.is_ok());
  EXPECT_EQ(refused.error().message, "the image is larger than 16 MiB");
}

TEST(ImageDecode, LargeImagesAreScaledDownToIconSize) {
  struct Case {
    int width, height;
    std::uint32_t scaled_width, scaled_height;
  };
  // The longer side is scaled to 256, keeping the aspect ratio: 1000 x 500 gives 256 x 128. A 4096
  // x 1 image keeps a height of 1 rather than 0, and 256 x 100 is left as is.
  for (const auto& c : {Case{kMaxImageSide, kMaxImageSide, 256, 256}, Case{1000, 500, 256, 128},
                        Case{kMaxImageSide, 1, 256, 1}, Case{256, 100, 256, 100}}) {
    // A budget no machine misses: this is about the size, not the time.
    auto decoded =
        decode_image(encode_opaque(c.width, c.height, 0x3366ccff, "png"), std::chrono::minutes(5));
    ASSERT_TRUE(decoded.is_ok()) << c.width << "x" << c.height << ": " << decoded.error().message;
    EXPECT_EQ(decoded->width, c.scaled_width) << c.width << "x" << c.height;
    EXPECT_EQ(decoded->height, c.scaled_height) << c.width << "x" << c.height;
    EXPECT_EQ(decoded->pixels.size(), std::size_t{c.scaled_width} * c.scaled_height * 4);
    // An opaque source comes back with full alpha.
    EXPECT_EQ(decoded->pixels[0], 0x33);
    EXPECT_EQ(decoded->pixels[3], 0xff);
  }
}

TEST(ImageDecode, GivesUpOnceOverItsTimeBudget) {
  const auto png = encode_opaque(64, 64, 0xff, "png");
  // A negative budget is spent before decoding starts; the default budget decodes the same bytes.
  auto refused = decode_image(png, std::chrono::milliseconds(-1));
  ASSERT_FALSE(refused.is_ok());
  EXPECT_EQ(refused.error().message, "the image took too long to decode");
  EXPECT_TRUE(decode_image(png).is_ok());
}

// Runs the default main context until `done` holds or the answer limit has passed.
template <class Done>
bool iterate_until(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + testing::kAnswerLimit;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::yield();
  }
  return done();
}

TEST(ImageWorker, AnswersOnTheEventLoopWithTheImageOrTheRefusal) {
  ImageWorker worker;
  const std::thread::id loop_thread = std::this_thread::get_id();
  std::optional<Result<RgbaImage>> good, bomb;
  std::thread::id answered_on;
  worker.decode(encode_png(solid(2, 2, 9, 8, 7, 6)), [&](Result<RgbaImage> image) {
    answered_on = std::this_thread::get_id();
    good = std::move(image);
  });
  worker.decode(with_size(encode_png(solid(2, 2, 0, 0, 0, 0)), 20000, 20000),
                [&](Result<RgbaImage> image) { bomb = std::move(image); });
  // No answer may arrive before the loop runs: decoding happens off the caller's thread.
  EXPECT_FALSE(good.has_value()) << "decoded on the caller's thread";
  ASSERT_TRUE(iterate_until([&] { return good && bomb; }));
  EXPECT_EQ(answered_on, loop_thread);
  ASSERT_TRUE(good->is_ok());
  EXPECT_EQ((*good)->width, 2u);
  ASSERT_FALSE(bomb->is_ok());
  EXPECT_EQ(bomb->error().message, "the image is larger than 4096 x 4096 pixels");
}

TEST(ImageDecode, PixbufsAreOnlyMadeFromConsistentImages) {
  // A 2 x 2 image needs 16 bytes, not 15; an image with no pixels is refused as well.
  EXPECT_FALSE(make_pixbuf(RgbaImage{2, 2, std::vector<std::uint8_t>(15)}).is_ok());
  EXPECT_FALSE(make_pixbuf(RgbaImage{0, 0, {}}).is_ok());
  EXPECT_TRUE(make_pixbuf(solid(2, 2, 0, 0, 0, 0)).is_ok());
}

}  // namespace
}  // namespace drovika::platform::gtk
