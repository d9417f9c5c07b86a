/*
 * Checks the table of named colours and the conversions that rest on it. A colour number is
 * matched to the nearest name, a name is turned back into a number, and both directions can pass
 * through REAPER's native format. The last test covers the name list with values that is appended
 * to a list of strings.
 */
#include "extension/host/colors.h"
#include "extension/host/reapersdk.h"

#include <gtest/gtest.h>

namespace qev::ext {
namespace {

TEST(Colors, TheTableKeepsItsPrintedValues) {
  EXPECT_EQ(NamedColors[clrHoneyDew].Rgb, 0xADFF2Fu);
  EXPECT_EQ(NamedColors[clrGreenYellow].Rgb, 0xF0FFF0u);
  EXPECT_EQ(NamedColors[clrMediumPurple].Rgb, 0x9370D8u);
  EXPECT_EQ(getColorName(clrMahogany), "mahogany");
  EXPECT_EQ(getColorName(clrUnknown), "");
  // The unknown colour comes right after the last real one, so its ordinal equals the number of
  // names, 0 to 143 being taken.
  EXPECT_EQ(static_cast<int>(clrUnknown), 144);
  EXPECT_EQ(allColors().size(), 144u);
  EXPECT_EQ(allColors()[1], "pale_green");
}

TEST(Colors, NumbersMapToTheNearestNameAndTiesGoToTheHigherOrdinal) {
  // The numbers hold red in the lowest byte and blue in the third, so 0x000000FF is red and
  // 0x00FFFF00 is cyan.
  const std::pair<std::uint32_t, TColor> cases[] = {
      {0x000000FF, clrRed},
      {0x00FF00FF, clrMagenta}, // the value of fuchsia and magenta
      {0x00FFFF00, clrCyan},    // of aqua and cyan
      {0x00000001, clrBlack},
      {0x00FEFEFE, clrWhite},
      // Between black (0) and navy (0x80 blue, 128 away), 64 away from both: navy wins.
      {0x00400000, clrNavy},
      {0xFF000000, clrBlack}, // the top byte is not a colour
  };
  for (const auto& [color, expected] : cases) {
    EXPECT_EQ(RGBToNamedColor(color, false), expected) << std::hex << color;
  }
}

TEST(Colors, NamedColorsConvertToWindowsByteOrder) {
  EXPECT_EQ(NamedColorToRGB(clrBlack, false), 0u);
  EXPECT_EQ(NamedColorToRGB(clrBlue, false), 0x00FF0000u);
  EXPECT_EQ(NamedColorToRGB(clrOrange, false), 0x0000A5FFu);
  EXPECT_EQ(NamedColorToRGB(clrUnknown, false), 0u);
  for (int i = 0; i < NamedColorCount; ++i) {
    const TColor back = RGBToNamedColor(NamedColorToRGB(i, false), false);
    // Values are compared, not ordinals, because aqua returns as cyan, its twin with the higher
    // ordinal.
    EXPECT_EQ(NamedColors[back].Rgb, NamedColors[i].Rgb) << i;
  }
}

// A native format with the channels in another order, to show the conversion is REAPER's.
int FakeColorToNative(int r, int g, int b) {
  return 0x1000000 | (g << 16) | (b << 8) | r;
}
void FakeColorFromNative(int color, int* r, int* g, int* b) {
  *r = color & 0xFF;
  *b = (color >> 8) & 0xFF;
  *g = (color >> 16) & 0xFF;
}

TEST(Colors, TheNativeFlagGoesThroughREapersConversion) {
  // ReaperApi is global, so the whole table is saved and put back for the tests that follow.
  const TReaperApi saved = ReaperApi;
  ReaperApi.ColorToNative = reinterpret_cast<void*>(&FakeColorToNative);
  ReaperApi.ColorFromNative = reinterpret_cast<void*>(&FakeColorFromNative);
  const std::uint32_t native = NamedColorToRGB(clrOrange, true);
  // Orange has red FF, green A5 and blue 00; the fake puts green in the third byte and adds its
  // own top bit.
  EXPECT_EQ(native, 0x01A500FFu);
  EXPECT_EQ(RGBToNamedColor(native, true), clrOrange);
  ReaperApi = saved;
}

TEST(Colors, TextListLinesHoldTheValueWithAnOpaqueTopByte) {
  std::vector<std::string> lines{"first"};
  addColornamesToStrings(lines);
  // The 144 names are added behind the line already there, hence the offset of 1 below.
  ASSERT_EQ(lines.size(), 145u);
  EXPECT_EQ(lines[1], "black=4278190080");
  EXPECT_EQ(lines[1 + clrWhite], "white=4294967295");
}

} // namespace
} // namespace qev::ext
