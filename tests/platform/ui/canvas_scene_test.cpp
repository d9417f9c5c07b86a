// The canvas draws the same picture on every system: a scene of each kind of shape (fills,
// frames, pens of two widths, ellipses with and without a brush, lines, pixels, a moved origin
// with a clip, a half-transparent bitmap stretched) compared with the picture in the tree,
// scene.png. Text is left out: each system draws it in its own face.
#include "platform/ui/canvas.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace qev::platform::ui {
namespace {

void DrawScene(Canvas& canvas) {
  canvas.FillRect({0, 0, 120, 80}, 0xF0F0F0);
  canvas.FrameRect({2, 2, 116, 76}, 0x7A7A7A);

  canvas.PenColor = 0x202080;
  canvas.BrushColor = 0xE0C040;
  canvas.Rectangle(8, 8, 40, 30);
  canvas.PenWidth = 3;
  canvas.BrushSolid = false;
  canvas.Rectangle(46, 8, 78, 30);

  canvas.PenWidth = 1;
  canvas.BrushSolid = true;
  canvas.BrushColor = 0x40A040;
  canvas.Ellipse(84, 6, 112, 32);
  canvas.PenWidth = 2;
  canvas.BrushSolid = false;
  canvas.PenColor = 0xC02020;
  canvas.Ellipse(8, 36, 50, 60);

  canvas.PenWidth = 1;
  canvas.PenColor = 0x000000;
  canvas.Line(56, 36, 110, 72);
  canvas.Line(56, 72, 110, 36);
  canvas.Line(56, 54, 110, 54);
  for (int x = 8; x < 50; x += 3)
    canvas.SetPixel(x, 66, 0x0078D7);

  // A fill reaching past a clip, through a moved origin; the state comes back afterwards.
  canvas.Save();
  canvas.MoveOrigin(60, 40);
  canvas.ClipTo({0, 0, 10, 10});
  canvas.FillRect({-5, -5, 30, 30}, 0xFF00FF);
  canvas.Restore();
  canvas.FillRect({72, 40, 4, 4}, 0x00FFFF);

  // 2 x 2, one pixel half transparent, one clear: stretched to 24 x 12 over the fills.
  Bitmap small(2, 2);
  small.FromArgb({0xFFFF0000, 0x8000FF00, 0x000000FF, 0xFF000000});
  canvas.StretchDraw(small, {88, 60, 24, 12});
}

TEST(CanvasScene, TheSceneIsThePictureInTheTreeWithinASmallTolerance) {
  Bitmap drawn(120, 80);
  {
    Canvas canvas(drawn);
    DrawScene(canvas);
  }
  // The picture drawn is kept beside the test program whenever it is not the reference, for a
  // person to look at (and to take as the new reference when the scene changes).
  const auto reference = Bitmap::LoadPng(std::string(QEV_UI_TEST_PICTURES) + "/scene.png");
  int differing = drawn.Width() * drawn.Height();
  if (reference && reference->Width() == drawn.Width() && reference->Height() == drawn.Height()) {
    // Each channel within 2 steps; the first pixels that differ more are named.
    differing = 0;
    for (int y = 0; y < drawn.Height(); ++y)
      for (int x = 0; x < drawn.Width(); ++x) {
        const std::uint32_t a = drawn.Pixel(x, y), b = reference->Pixel(x, y);
        for (const int shift : {0, 8, 16, 24})
          if (std::abs(static_cast<int>((a >> shift) & 0xFF) -
                       static_cast<int>((b >> shift) & 0xFF)) > 2) {
            if (++differing <= 5)
              ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << a << " for " << b;
            break;
          }
      }
  } else {
    ADD_FAILURE() << "no reference picture of the scene's size";
  }
  if (differing > 0)
    drawn.SavePng("scene_drawn.png");
  EXPECT_EQ(differing, 0);
}

} // namespace
} // namespace qev::platform::ui
