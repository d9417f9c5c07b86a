// Text measured is text drawn: strings drawn on the canvas take as much room as the metrics say,
// within a pixel (the measure may run up to three past the ink on Windows), for Latin, Cyrillic
// and a long word at the widgets' size and the painter's.
#include "platform/ui/canvas.h"
#include "platform/ui/fontmetrics.h"

#include <gtest/gtest.h>

namespace qev::platform::ui {
namespace {

struct Ink {
  int left = -1, right = -1, top = -1, bottom = -1; // right and bottom exclusive
};

Ink InkOf(const Bitmap& bitmap) {
  Ink ink;
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < bitmap.Width(); ++x) {
      if ((bitmap.Pixel(x, y) >> 24) == 0) {
        continue;
      }
      ink.left = ink.left < 0 ? x : std::min(ink.left, x);
      ink.right = std::max(ink.right, x + 1);
      ink.top = ink.top < 0 ? y : std::min(ink.top, y);
      ink.bottom = std::max(ink.bottom, y + 1);
    }
  }
  return ink;
}

#ifdef _WIN32
constexpr int InkMargin = 3;
#else
constexpr int InkMargin = 1;
#endif

TEST(CanvasTextTest, MeasuredTextIsTheExtentOfTheDrawnInkWithinAPixel) {
  const char* const texts[] = {
      "Hello, world",
      "Wolf jumps; fly",
      "\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440", // Привет, мир
      "\u0421\u044a\u0435\u0448\u044c \u0435\u0449\u0451 \u044d\u0442\u0438\u0445", // Съешь ещё
                                                                                    // этих
      "Donaudampfschifffahrtsgesellschaftskapit\u00e4n",
      ("\u0434\u043e\u0441\u0442\u043e\u043f\u0440\u0438\u043c\u0435\u0447\u0430\u0442\u0435"
       "\u043b\u044c\u043d\u043e\u0441\u0442\u0435\u0439"), // достопримечательностей
  };
  constexpr int X = 10, Y = 6;
  for (const int size : {9, 20}) {
    for (const char* text : texts) {
      SCOPED_TRACE(std::string(text) + " at " + std::to_string(size) + " pt");
      Bitmap bitmap(900, 80);
      Canvas canvas(bitmap);
      canvas.FontSize = size;
      canvas.FontColor = 0xFFFFFF;
      canvas.TextOut(X, Y, text);
      const Ink ink = InkOf(bitmap);
      ASSERT_GE(ink.left, 0) << "nothing drawn";
      const int width = canvas.TextWidth(text);
      // Never short of the ink by more than a pixel. On Windows the system's text measure (what
      // its own controls lay text out by) runs up to three pixels past the ink at large sizes.
      EXPECT_LE(ink.right - X - width, 1) << "measured " << width;
      EXPECT_LE(width - (ink.right - X), InkMargin) << "measured " << width;
      EXPECT_GE(ink.left, X - 1);
      EXPECT_GE(ink.top, Y);
      EXPECT_LE(ink.bottom, Y + canvas.TextHeight());
      EXPECT_EQ(width, DefaultFontMetrics().TextWidth(text, size));
    }
  }
}

TEST(CanvasTextTest, BlanksAtTheEndTakeTheirRoomAndAnEmptyTextNone) {
  Bitmap bitmap(10, 10);
  Canvas canvas(bitmap);
  canvas.FontSize = 9;
  EXPECT_GT(canvas.TextWidth("ab  "), canvas.TextWidth("ab"));
  EXPECT_GT(canvas.TextWidth("  "), 0);
  EXPECT_EQ(canvas.TextWidth(""), 0);
}

} // namespace
} // namespace qev::platform::ui
