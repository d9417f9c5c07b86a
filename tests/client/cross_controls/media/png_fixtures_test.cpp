// One picture stored as PNG in every form a package may carry it (8 and 16 bits a channel, a
// palette with a transparent entry, an alpha channel, interlaced) reads as the same pixels through
// the client's decoder and the canvas's loader; a file cut short gives a clear error and no
// picture. The files are in png/ (make_fixtures.py wrote them).
#include "client/cross_controls/image_manager.picture.h"
#include "platform/ui/canvas.h"
#include "tests/common/temp_folder.h"

#include <array>
#include <cstdlib>
#include <gtest/gtest.h>

namespace qev::client {
namespace {

constexpr int W = 5, H = 3;

std::string Fixture(const std::string& name) {
  return std::string(QEV_PNG_FIXTURES) + "/" + name;
}

// The picture's red, green and blue in 16 bits (as make_fixtures.py makes them).
std::array<uint16_t, 3> Colour(int x, int y) {
  return {static_cast<uint16_t>(0xFFFF * ((x + y) % 2)), static_cast<uint16_t>(0x3333 * x),
          static_cast<uint16_t>(0x5555 * y)};
}

struct Form {
  const char* file;
  bool halfTransparent; // the palette's last colour (the pixel at 4,1) at alpha 0x80
};

const Form Forms[] = {
    {"rgb8.png", false},   {"rgb16.png", false}, {"interlaced.png", false},
    {"palette.png", true}, {"rgba8.png", true},
};

uint16_t Alpha(const Form& form, int x, int y) {
  return form.halfTransparent && Colour(x, y) == Colour(4, 1) ? 0x8080 : 0xFFFF;
}

TEST(PngForms, EveryFormReadsAsTheSamePixelsThroughTheDecoder) {
  for (const Form& form : Forms) {
    SCOPED_TRACE(form.file);
    const TPictureResult result = DecodePng(common::testing::ReadWholeFile(Fixture(form.file)));
    ASSERT_TRUE(result.Picture) << result.Error;
    const TPicture16& picture = *result.Picture;
    ASSERT_EQ(picture.Width, W);
    ASSERT_EQ(picture.Height, H);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const auto [r, g, b] = Colour(x, y);
        const uint16_t* p = picture.At(x, y);
        EXPECT_EQ(p[0], r) << x << "," << y;
        EXPECT_EQ(p[1], g) << x << "," << y;
        EXPECT_EQ(p[2], b) << x << "," << y;
        EXPECT_EQ(p[3], Alpha(form, x, y)) << x << "," << y;
      }
  }
}

TEST(PngForms, EveryFormReadsAsTheSamePixelsThroughTheCanvas) {
  for (const Form& form : Forms) {
    SCOPED_TRACE(form.file);
    const auto bitmap = platform::ui::Bitmap::LoadPng(Fixture(form.file));
    ASSERT_TRUE(bitmap);
    ASSERT_EQ(bitmap->Width(), W);
    ASSERT_EQ(bitmap->Height(), H);
    const std::vector<uint32_t> argb = bitmap->ToArgb();
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const auto [r, g, b] = Colour(x, y);
        const uint32_t want = static_cast<uint32_t>(Alpha(form, x, y) >> 8) << 24 | (r >> 8) << 16 |
                              (g >> 8) << 8 | b >> 8;
        const uint32_t got = argb[static_cast<size_t>(y) * W + x];
        // Kept premultiplied, a half-transparent channel may come back one step off.
        for (const int shift : {0, 8, 16, 24})
          EXPECT_LE(std::abs(static_cast<int>((got >> shift) & 0xFF) -
                             static_cast<int>((want >> shift) & 0xFF)),
                    (want >> 24) == 0xFF ? 0 : 1)
              << x << "," << y << ": " << std::hex << got << " for " << want;
      }
  }
}

TEST(PngForms, ACutFileGivesAnErrorAndNoPicture) {
  const std::string bytes = common::testing::ReadWholeFile(Fixture("damaged.png"));
  ASSERT_FALSE(bytes.empty());
  const TPictureResult result = DecodePng(bytes);
  EXPECT_FALSE(result.Picture);
  EXPECT_FALSE(result.Error.empty());
  EXPECT_EQ(platform::ui::Bitmap::LoadPng(Fixture("damaged.png")), nullptr);
}

} // namespace
} // namespace qev::client
