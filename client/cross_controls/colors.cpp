// The colour table and the conversions between table entries and platform colour values.
#include "client/cross_controls/colors.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace qev::client {

namespace {

struct NamedColor {
  std::u16string_view text;
  uint32_t rgb; // RRGGBB as the table is written
};

// Row i belongs to the TColor with value i, so the rows and the enum may only change together.
// Names are unique but colours are not: 59 and 60 share 0xFF00FF, 115 and 116 share 0x00FFFF. One
// row too many fails to compile; one too few leaves a last row with an empty name and black.
constexpr NamedColor Colors[ColorCount] = {
    {u"black", 0x000000},
    {u"pale_green", 0x98FB98},
    {u"dark_orchid", 0x9932CC},
    {u"yellow_green", 0x9ACD32},
    {u"sienna", 0xA0522D},
    {u"brown", 0xA52A2A},
    {u"dark_gray", 0xA9A9A9},
    {u"light_blue", 0xADD8E6},
    {u"honey_dew", 0xADFF2F},
    {u"pale_turquoise", 0xAFEEEE},
    {u"light_steel_blue", 0xB0C4DE},
    {u"powder_blue", 0xB0E0E6},
    {u"fire_brick", 0xB22222},
    {u"dark_golden_rod", 0xB8860B},
    {u"medium_orchid", 0xBA55D3},
    {u"rosy_brown", 0xBC8F8F},
    {u"dark_khaki", 0xBDB76B},
    {u"silver", 0xC0C0C0},
    {u"navy", 0x000080},
    {u"medium_violet_red", 0xC71585},
    {u"indian_red", 0xCD5C5C},
    {u"peru", 0xCD853F},
    {u"violet_red", 0xD02090},
    {u"feldspar", 0xD19275},
    {u"chocolate", 0xD2691E},
    {u"tan", 0xD2B48C},
    {u"light_grey", 0xD3D3D3},
    {u"dark_blue", 0x00008B},
    {u"pale_violet_red", 0xD87093},
    {u"thistle", 0xD8BFD8},
    {u"orchid", 0xDA70D6},
    {u"golden_rod", 0xDAA520},
    {u"crimson", 0xDC143C},
    {u"gainsboro", 0xDCDCDC},
    {u"plum", 0xDDA0DD},
    {u"burly_wood", 0xDEB887},
    {u"light_cyan", 0xE0FFFF},
    {u"lavender", 0xE6E6FA},
    {u"dark_salmon", 0xE9967A},
    {u"violet", 0xEE82EE},
    {u"pale_golden_rod", 0xEEE8AA},
    {u"light_coral", 0xF08080},
    {u"khaki", 0xF0E68C},
    {u"alice_blue", 0xF0F8FF},
    {u"green_yellow", 0xF0FFF0},
    {u"azure", 0xF0FFFF},
    {u"sandy_brown", 0xF4A460},
    {u"wheat", 0xF5DEB3},
    {u"beige", 0xF5F5DC},
    {u"white_smoke", 0xF5F5F5},
    {u"mint_cream", 0xF5FFFA},
    {u"ghost_white", 0xF8F8FF},
    {u"salmon", 0xFA8072},
    {u"antique_white", 0xFAEBD7},
    {u"linen", 0xFAF0E6},
    {u"light_golden_rod_yellow", 0xFAFAD2},
    {u"midnight_blue", 0x191970},
    {u"old_lace", 0xFDF5E6},
    {u"red", 0xFF0000},
    {u"fuchsia", 0xFF00FF},
    {u"magenta", 0xFF00FF},
    {u"deep_pink", 0xFF1493},
    {u"orange_red", 0xFF4500},
    {u"tomato", 0xFF6347},
    {u"hot_pink", 0xFF69B4},
    {u"coral", 0xFF7F50},
    {u"dark_orange", 0xFF8C00},
    {u"light_salmon", 0xFFA07A},
    {u"orange", 0xFFA500},
    {u"light_pink", 0xFFB6C1},
    {u"pink", 0xFFC0CB},
    {u"gold", 0xFFD700},
    {u"peach_puff", 0xFFDAB9},
    {u"navajo_white", 0xFFDEAD},
    {u"moccasin", 0xFFE4B5},
    {u"bisque", 0xFFE4C4},
    {u"misty_rose", 0xFFE4E1},
    {u"blanched_almond", 0xFFEBCD},
    {u"papaya_whip", 0xFFEFD5},
    {u"lavender_blush", 0xFFF0F5},
    {u"sea_shell", 0xFFF5EE},
    {u"cornsilk", 0xFFF8DC},
    {u"lemon_chiffon", 0xFFFACD},
    {u"floral_white", 0xFFFAF0},
    {u"snow", 0xFFFAFA},
    {u"yellow", 0xFFFF00},
    {u"light_yellow", 0xFFFFE0},
    {u"ivory", 0xFFFFF0},
    {u"white", 0xFFFFFF},
    {u"dodger_blue", 0x1E90FF},
    {u"medium_blue", 0x0000CD},
    {u"light_sea_green", 0x20B2AA},
    {u"forest_green", 0x228B22},
    {u"blue", 0x0000FF},
    {u"dark_green", 0x006400},
    {u"sea_green", 0x2E8B57},
    {u"dark_slate_gray", 0x2F4F4F},
    {u"green", 0x008000},
    {u"teal", 0x008080},
    {u"lime_green", 0x32CD32},
    {u"dark_cyan", 0x008B8B},
    {u"medium_sea_green", 0x3CB371},
    {u"turquoise", 0x40E0D0},
    {u"royal_blue", 0x4169E1},
    {u"steel_blue", 0x4682B4},
    {u"dark_slate_blue", 0x483D8B},
    {u"medium_turquoise", 0x48D1CC},
    {u"deep_sky_blue", 0x00BFFF},
    {u"indigo", 0x4B0082},
    {u"dark_turquoise", 0x00CED1},
    {u"dark_olive_green", 0x556B2F},
    {u"cadet_blue", 0x5F9EA0},
    {u"medium_spring_green", 0x00FA9A},
    {u"lime", 0x00FF00},
    {u"spring_green", 0x00FF7F},
    {u"aqua", 0x00FFFF},
    {u"cyan", 0x00FFFF},
    {u"cornflower_blue", 0x6495ED},
    {u"medium_aquamarine", 0x66CDAA},
    {u"dim_gray", 0x696969},
    {u"slate_blue", 0x6A5ACD},
    {u"olive_drab", 0x6B8E23},
    {u"slate_gray", 0x708090},
    {u"light_slate_gray", 0x778899},
    {u"medium_slate_blue", 0x7B68EE},
    {u"lawn_green", 0x7CFC00},
    {u"chartreuse", 0x7FFF00},
    {u"aquamarine", 0x7FFFD4},
    {u"maroon", 0x800000},
    {u"purple", 0x800080},
    {u"olive", 0x808000},
    {u"gray", 0x808080},
    {u"light_slate_blue", 0x8470FF},
    {u"sky_blue", 0x87CEEB},
    {u"light_sky_blue", 0x87CEFA},
    {u"blue_violet", 0x8A2BE2},
    {u"dark_red", 0x8B0000},
    {u"dark_magenta", 0x8B008B},
    {u"saddle_brown", 0x8B4513},
    {u"dark_sea_green", 0x8FBC8F},
    {u"light_green", 0x90EE90},
    {u"medium_purple", 0x9370D8},
    {u"dark_violet", 0x9400D3},
    {u"mahogany", 0xC04000},
};

// The three channel readers take platform values, with red in the lowest byte; a table rgb passed
// here would come out with red and blue swapped. They ignore the high byte, and with it the mark
// of a system colour.
int Red(TPlatformColor c) {
  return static_cast<int>(c & 0xFF);
}
int Green(TPlatformColor c) {
  return static_cast<int>((c >> 8) & 0xFF);
}
int Blue(TPlatformColor c) {
  return static_cast<int>((c >> 16) & 0xFF);
}

// Expects each channel in 0..255: nothing is masked, so a larger value would spill into the next
// channel. The high byte stays 0, so the result does not count as a system colour.
TPlatformColor Compose(int r, int g, int b) {
  return static_cast<TPlatformColor>(r) | (static_cast<TPlatformColor>(g) << 8) |
         (static_cast<TPlatformColor>(b) << 16);
}

// The result is 0..255 and never negative: 256 gives 0 (black), -1 gives 255, which the callers
// treat as the default.
int ScriptOrdinal(int64_t value) {
  return static_cast<int>(value & 0xFF);
}

} // namespace

TPlatformColor ColorByIndex(int index) {
  if (index < 0 || index >= ColorCount)
    return 0;
  // Table and platform order the bytes differently: dark_orange is 0xFF8C00 here and leaves as
  // 0x008CFF.
  uint32_t rgb = Colors[index].rgb;
  return Compose(static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 0xFF),
                 static_cast<int>(rgb & 0xFF));
}

TColor NearestColorIndex(TPlatformColor color) {
  int best = 0;
  int bestDistance = INT_MAX;
  // From the top, so that of equal entries the higher index wins.
  for (int i = ColorCount - 1; i >= 0; --i) {
    TPlatformColor entry = ColorByIndex(i);
    // An equal entry cannot be beaten, so the search ends: the value of cyan gives 116, never 115
    // (aqua). A system colour equals no entry, as their high bytes are 0, and goes by distance
    // alone.
    if (entry == color)
      return static_cast<TColor>(i);
    int distance = std::abs(Red(entry) - Red(color)) + std::abs(Green(entry) - Green(color)) +
                   std::abs(Blue(entry) - Blue(color));
    // Strictly smaller, so a tie keeps the higher index, which was seen first. The sum of three
    // channel differences is at most 765, so the first entry always replaces INT_MAX.
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return static_cast<TColor>(best);
}

TPlatformColor InvertRGB(TPlatformColor color) {
  int channels[3] = {Red(color), Green(color), Blue(color)};
  // The distance from mid grey, 0 to 384, is taken before any channel changes, so that all three
  // follow the same rule below.
  int d = std::abs(128 - channels[0]) + std::abs(128 - channels[1]) + std::abs(128 - channels[2]);
  for (int& c : channels) {
    // Far from grey the plain complement differs enough: red has d = 127 + 128 + 128 = 383 and
    // gives (0, 255, 255). Near the middle it would land beside the original, 128 at 127, so each
    // channel moves by 160 instead and stops at 0 or 255: grey 128 becomes black. Inverting twice
    // need not restore the start, since black then gives white.
    if (d >= 320)
      c = 255 - c;
    else
      c = c < 128 ? std::min(c + 160, 255) : std::max(c - 160, 0);
  }
  return Compose(channels[0], channels[1], channels[2]);
}

TColor invertColor(int64_t color) {
  int ordinal = ScriptOrdinal(color);
  // Has to come before the lookup: ColorByIndex gives black for 144 and above, which would invert
  // to white instead of staying the default.
  if (ordinal >= ColorCount)
    return clrDefault;
  // The inverted value need not be in the table, so the closest entry stands for it; red (58) hits
  // one exactly and gives 116, clrCyan.
  return NearestColorIndex(InvertRGB(ColorByIndex(ordinal)));
}

std::u16string ColorToString(int64_t color) {
  int ordinal = ScriptOrdinal(color);
  // No table entry is called "default", so StringToColor turns this text back into clrDefault.
  if (ordinal >= ColorCount)
    return u"default";
  return std::u16string(Colors[ordinal].text);
}

TColor StringToColor(std::u16string_view text) {
  // The match is exact, including case: "red" gives 58, while "Red" and "clrRed" give clrDefault.
  for (int i = 0; i < ColorCount; ++i)
    if (Colors[i].text == text)
      return static_cast<TColor>(i);
  return clrDefault;
}

} // namespace qev::client
