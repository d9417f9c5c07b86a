// Pictures, the painter and the picture cache: keys, family eviction, loading by file and by
// resource, the one-shot resize and drawing, quarter turns pixel by pixel, idle expiry in
// virtual time, and pictures that outlive the cache's memory of them.
#include "client/cross_controls/image_manager.h"
#include "platform/ui/canvas.h"
#include "tests/client/cross_controls/media/media_fixtures.h"

#include <gtest/gtest.h>

namespace qev::client {
namespace {

using namespace std::chrono_literals;
using testing::MakeBmp24;
using testing::TMapResources;
using testing::WriteFile;

class ImageManagerTest : public ::testing::Test {
protected:
  ImageManagerTest() : fOverride(fResources) {}
  std::u16string Folder() const { return fFolder.Path().u16string(); }
  void Write(const std::string& name, const std::string& bytes) {
    WriteFile(fFolder.Path() / name, bytes);
  }

  common::testing::TTempFolder fFolder{"qev_images_"};
  platform::ManualClock fClock;
  TMapResources fResources;
  TResourceStoreOverride fOverride;
};

// 3 x 2, every pixel different: turns show where each one goes.
const std::vector<uint32_t> Asym = {0x010000, 0x020000, 0x030000, 0x040000, 0x050000, 0x060000};

std::string PngBytes(int width, int height, uint32_t argb) {
  platform::ui::Bitmap bitmap(width, height);
  std::vector<uint32_t> pixels(static_cast<size_t>(width * height), argb);
  bitmap.FromArgb(pixels);
  common::testing::TTempFolder folder("qev_png_");
  const auto path = folder.Path() / "p.png";
  EXPECT_TRUE(bitmap.SavePng(path.string()));
  return common::testing::ReadWholeFile(path);
}

uint32_t Red(const TBitMapImage& image, int x, int y) {
  return image.Obj().At(x, y)[0] >> 8;
}

TEST_F(ImageManagerTest, MemoryPicturesAreKeyedBySizeAndNameAndHaveAMinimumSide) {
  TImageManager images(fClock);
  const TBitMapImageRef small = images.Memory(2, 2);
  EXPECT_EQ(small->Width(), 4);
  EXPECT_EQ(small->Height(), 4);
  EXPECT_TRUE(small->FileName().empty());
  EXPECT_EQ(images.Keys(), std::vector<std::u16string>{u"2X2:"});
  EXPECT_TRUE(images.Exists(u" 2x2: "));
  images.Memory(100, 50, u"board.png");
  EXPECT_EQ(images.Keys().back(), u"100X50:BOARD_PNG");
  EXPECT_FALSE(images.Exists(u"100x50:board.png")); // the index is not made a key
  EXPECT_EQ(images.Memory(2, 2), small);
}

TEST_F(ImageManagerTest, OneEntryOfTheSameFamilyMakesRoom) {
  struct Case {
    std::vector<std::tuple<int, int, std::u16string>> Made;
    std::vector<std::u16string> Keys;
  };
  const Case cases[] = {
      {{{10, 10, u"hand#1"}, {10, 10, u"hand#2"}}, {u"10X10:HAND#2"}},
      {{{10, 10, u"hand#1"}, {20, 10, u"hand#2"}}, {u"10X10:HAND#1", u"20X10:HAND#2"}},
      {{{10, 10, u"a#1"}, {10, 10, u"b#1"}, {10, 10, u"a#2"}}, {u"10X10:B#1", u"10X10:A#2"}},
      {{{10, 10, u"a#1"}, {10, 10, u"a#1x"}}, {u"10X10:A#1X"}},
      {{{10, 10, u"plain"}, {10, 10, u"plain2"}}, {u"10X10:PLAIN", u"10X10:PLAIN2"}},
  };
  for (const Case& c : cases) {
    TImageManager images(fClock);
    for (const auto& [w, h, name] : c.Made)
      images.Memory(w, h, name);
    EXPECT_EQ(images.Keys(), c.Keys);
  }
}

TEST_F(ImageManagerTest, ThreeSpellingsOfOneNameShareTheFirstPictureLoaded) {
  Write("cards/back.png", PngBytes(5, 7, 0xFF112233));
  TImageManager images(fClock);
  images.SetFolder(Folder());
  const TBitMapImageRef first = images.items(u"cards/back.png");
  EXPECT_EQ(first->Width(), 5);
  EXPECT_EQ(first->Height(), 7);
  EXPECT_EQ(first->Obj().Argb(0, 0), 0xFF112233u);
  EXPECT_EQ(images.items(u"cards\\back.png"), first);
  EXPECT_EQ(images.items(u"CARDS-BACK.PNG"), first);
  EXPECT_EQ(images.Keys(), std::vector<std::u16string>{u"CARDS_BACK_PNG"});
  EXPECT_FALSE(images.Exists(u"cards/back.png"));
}

TEST_F(ImageManagerTest, TheExtensionTestIsCaseSensitive) {
  Write("a.PNG", PngBytes(4, 4, 0xFF000000));
  Write("b.PNG", MakeBmp24(3, 2, Asym));
  Write("c.png", MakeBmp24(3, 2, Asym));
  TImageManager images(fClock);
  images.SetFolder(Folder());
  EXPECT_THROW(images.items(u"a.PNG"), EImageError); // PNG bytes read as a bitmap
  EXPECT_EQ(images.items(u"b.PNG")->Width(), 3);
  EXPECT_THROW(images.items(u"c.png"), EImageError); // bitmap bytes read as PNG
  EXPECT_EQ(images.Count(), 1u);
}

TEST_F(ImageManagerTest, AResourceStandsInForAMissingFileAndNothingIsCachedOnFailure) {
  fResources.Items["CARDS_FACE_BMP"] = MakeBmp24(3, 2, Asym);
  fResources.Items["LOGO_PNG"] = PngBytes(6, 6, 0xFFFFFFFF);
  fResources.Items["BROKEN_PNG"] = "\x89PNG\r\n\x1a\n broken";
  TImageManager images(fClock);
  images.SetFolder(Folder());
  images.SetFolder(Folder() + u"/missing"); // a missing folder leaves the folder as it was
  EXPECT_EQ(images.Folder(), Folder());
  EXPECT_EQ(images.items(u"cards/face.bmp")->Width(), 3);
  EXPECT_EQ(images.items(u"logo.png")->Width(), 6);
  EXPECT_THROW(images.items(u"broken.png"), EImageError);
  EXPECT_THROW(images.items(u"nothing.png"), EImageError);
  EXPECT_EQ(images.Count(), 2u);
}

TEST_F(ImageManagerTest, ResizeAndModifyHappenOnce) {
  TImageManager images(fClock);
  TPainter painter;
  TBitMapImage& picture = *images.Memory(10, 10);
  EXPECT_EQ(picture.Resize(20, 6).Width(), 20);
  EXPECT_EQ(picture.Resize(8, 8).Width(), 20);
  int calls = 0;
  picture.Modify(painter, {}, false, nullptr); // no callback: no flag either
  EXPECT_FALSE(picture.Modified());
  picture.Modify(
      painter,
      [&](TPainter& p) {
        ++calls;
        EXPECT_EQ(p.Width(), 20);
        p.SetColor(clrWhite);
        p.drawPoint(1, 1);
      },
      false, &images);
  picture.Modify(
      painter, [&](TPainter&) { ++calls; }, false, nullptr);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(painter.Owner(), &images);
  EXPECT_FALSE(painter.Bound()); // the picture's canvas is gone
  EXPECT_EQ(picture.Obj().Argb(1, 1), 0xFFFFFFFFu);
  // The same size again is no resize but still uses up the one allowed.
  TBitMapImage& other = *images.Memory(8, 8, u"b");
  other.Resize(8, 8);
  EXPECT_TRUE(other.Resized());
  EXPECT_EQ(other.Resize(4, 4).Width(), 8);
}

TEST_F(ImageManagerTest, QuarterTurnsMapTheCornersClockwise) {
  Write("asym.bmp", MakeBmp24(3, 2, Asym));
  // After a turn, the red value (1..6) expected at each pixel, rows top to bottom.
  struct Case {
    std::vector<int> Turns;
    int Width, Height, Angle;
    std::vector<uint32_t> Reds;
  };
  const Case cases[] = {
      {{90}, 2, 3, 90, {4, 1, 5, 2, 6, 3}},
      {{180}, 3, 2, 180, {6, 5, 4, 3, 2, 1}},
      {{270}, 2, 3, 270, {3, 6, 2, 5, 1, 4}},
      {{-270}, 2, 3, 90, {4, 1, 5, 2, 6, 3}},
      {{-90}, 2, 3, 270, {3, 6, 2, 5, 1, 4}},
      {{450}, 2, 3, 90, {4, 1, 5, 2, 6, 3}},
      {{45}, 3, 2, 0, {1, 2, 3, 4, 5, 6}},
      // The angle is absolute: the same angle again turns nothing.
      {{90, 90}, 2, 3, 90, {4, 1, 5, 2, 6, 3}},
      {{90, 180}, 3, 2, 180, {6, 5, 4, 3, 2, 1}},
      {{90, 0}, 3, 2, 0, {1, 2, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    TImageManager images(fClock);
    images.SetFolder(Folder());
    images.Clear();
    TBitMapImage picture(fClock, Folder(), u"asym.bmp");
    for (int turn : c.Turns)
      picture.Rotate(turn);
    ASSERT_EQ(picture.Width(), c.Width);
    ASSERT_EQ(picture.Height(), c.Height);
    EXPECT_EQ(picture.Angle(), c.Angle);
    std::vector<uint32_t> reds;
    for (int y = 0; y < c.Height; ++y)
      for (int x = 0; x < c.Width; ++x)
        reds.push_back(Red(picture, x, y));
    EXPECT_EQ(reds, c.Reds) << "after " << c.Turns.front();
  }
}

TEST_F(ImageManagerTest, ThePaintersColourFollowsItsStyle) {
  TPainter unbound;
  EXPECT_EQ(unbound.Color(), clrDefault);
  EXPECT_EQ(unbound.TextWidth(u"abc"), -1);
  EXPECT_EQ(unbound.TextHeight(u"abc"), -1);
  EXPECT_EQ(unbound.StrokeWidth(), 0);
  unbound.drawLine(0, 0, 5, 5); // ignored

  platform::ui::Bitmap bitmap(20, 20);
  platform::ui::Canvas canvas(bitmap);
  TPainter painter;
  painter.Bind(nullptr, &canvas, false, 20, 20);
  EXPECT_EQ(painter.Color(), clrWhite);
  EXPECT_EQ(painter.TextSize(), 20);
  EXPECT_EQ(painter.StrokeWidth(), 1);
  painter.SetStyle(psFill);
  painter.SetColor(clrRed);
  EXPECT_EQ(painter.Color(), clrRed); // the brush
  painter.SetStyle(psStroke);
  EXPECT_EQ(painter.Color(), clrWhite); // the pen kept its colour; the style recolours nothing
  painter.SetStyle(psFillAndStroke);
  painter.SetColor(clrBlue);
  painter.SetStyle(psFill);
  EXPECT_EQ(painter.Color(), clrBlue);

  // A filled rectangle takes the brush inside and the pen on its edge.
  painter.SetStyle(psFill);
  painter.SetColor(clrRed);
  painter.drawRectangle(2, 2, 6, 6);
  EXPECT_EQ(bitmap.Pixel(4, 4), 0xFFFF0000u);
  EXPECT_EQ(bitmap.Pixel(2, 2), 0xFF0000FFu); // the pen, blue since psFillAndStroke
  painter.SetStyle(psStroke);
  painter.drawRectangle(10, 10, 6, 6); // clear brush: the inside stays
  EXPECT_EQ(bitmap.Pixel(13, 13), 0u);
  EXPECT_NE(bitmap.Pixel(10, 12), 0u);
}

TEST_F(ImageManagerTest, ClearLeavesAMemoryPictureTransparent) {
  TImageManager images(fClock);
  TPainter painter;
  TBitMapImage& picture = *images.Memory(6, 5);
  picture.Modify(
      painter,
      [](TPainter& p) {
        p.SetStyle(psFill);
        p.SetColor(clrWhite);
        p.drawRectangle(0, 0, 6, 5);
        p.Clear();
      },
      false, nullptr);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(picture.Obj().Argb(x, y) >> 24, 0u) << x << "," << y;
}

TEST_F(ImageManagerTest, AnIdlePictureIsForgottenAtTheNextAccessButLivesWhileHeld) {
  TImageManager images(fClock);
  TBitMapImageRef held = images.Memory(10, 10, u"held");
  std::weak_ptr<TBitMapImage> dropped = images.Memory(10, 10, u"dropped");
  fClock.Advance(30s);
  images.Memory(10, 10, u"held"); // touched
  fClock.Advance(30s + 1ms);
  images.Memory(10, 10, u"other");
  EXPECT_EQ(images.Keys(), (std::vector<std::u16string>{u"10X10:HELD", u"10X10:OTHER"}));
  EXPECT_TRUE(dropped.expired());
  fClock.Advance(61s);
  EXPECT_TRUE(images.Exists(u"10x10:held")); // Exists neither touches nor sweeps
  images.Memory(1, 1);
  EXPECT_EQ(images.Keys(), std::vector<std::u16string>{u"1X1:"});
  // The cache forgot the picture a holder still has: it is alive and whole.
  EXPECT_EQ(held->Width(), 10);
  std::weak_ptr<TBitMapImage> cleared = images.Memory(1, 1);
  TBitMapImageRef kept = images.Memory(3, 3);
  images.Clear();
  EXPECT_TRUE(cleared.expired());
  EXPECT_EQ(kept->Width(), 4);
}

} // namespace
} // namespace qev::client
