// The colour table and the conversions between colour numbers and named colours.
#include "extension/host/colors.h"

#include "extension/host/reapersdk.h"

#include <cstdlib>

namespace qev::ext {

// The values as the table has always held them (honey_dew and green_yellow included): stored
// settings and scripts name colours by these ordinals.
const TNamedColor NamedColors[NamedColorCount] = {
    {"black", 0x000000},
    {"pale_green", 0x98FB98},
    {"dark_orchid", 0x9932CC},
    {"yellow_green", 0x9ACD32},
    {"sienna", 0xA0522D},
    {"brown", 0xA52A2A},
    {"dark_gray", 0xA9A9A9},
    {"light_blue", 0xADD8E6},
    {"honey_dew", 0xADFF2F},
    {"pale_turquoise", 0xAFEEEE},
    {"light_steel_blue", 0xB0C4DE},
    {"powder_blue", 0xB0E0E6},
    {"fire_brick", 0xB22222},
    {"dark_golden_rod", 0xB8860B},
    {"medium_orchid", 0xBA55D3},
    {"rosy_brown", 0xBC8F8F},
    {"dark_khaki", 0xBDB76B},
    {"silver", 0xC0C0C0},
    {"navy", 0x000080},
    {"medium_violet_red", 0xC71585},
    {"indian_red", 0xCD5C5C},
    {"peru", 0xCD853F},
    {"violet_red", 0xD02090},
    {"feldspar", 0xD19275},
    {"chocolate", 0xD2691E},
    {"tan", 0xD2B48C},
    {"light_grey", 0xD3D3D3},
    {"dark_blue", 0x00008B},
    {"pale_violet_red", 0xD87093},
    {"thistle", 0xD8BFD8},
    {"orchid", 0xDA70D6},
    {"golden_rod", 0xDAA520},
    {"crimson", 0xDC143C},
    {"gainsboro", 0xDCDCDC},
    {"plum", 0xDDA0DD},
    {"burly_wood", 0xDEB887},
    {"light_cyan", 0xE0FFFF},
    {"lavender", 0xE6E6FA},
    {"dark_salmon", 0xE9967A},
    {"violet", 0xEE82EE},
    {"pale_golden_rod", 0xEEE8AA},
    {"light_coral", 0xF08080},
    {"khaki", 0xF0E68C},
    {"alice_blue", 0xF0F8FF},
    {"green_yellow", 0xF0FFF0},
    {"azure", 0xF0FFFF},
    {"sandy_brown", 0xF4A460},
    {"wheat", 0xF5DEB3},
    {"beige", 0xF5F5DC},
    {"white_smoke", 0xF5F5F5},
    {"mint_cream", 0xF5FFFA},
    {"ghost_white", 0xF8F8FF},
    {"salmon", 0xFA8072},
    {"antique_white", 0xFAEBD7},
    {"linen", 0xFAF0E6},
    {"light_golden_rod_yellow", 0xFAFAD2},
    {"midnight_blue", 0x191970},
    {"old_lace", 0xFDF5E6},
    {"red", 0xFF0000},
    {"fuchsia", 0xFF00FF},
    {"magenta", 0xFF00FF},
    {"deep_pink", 0xFF1493},
    {"orange_red", 0xFF4500},
    {"tomato", 0xFF6347},
    {"hot_pink", 0xFF69B4},
    {"coral", 0xFF7F50},
    {"dark_orange", 0xFF8C00},
    {"light_salmon", 0xFFA07A},
    {"orange", 0xFFA500},
    {"light_pink", 0xFFB6C1},
    {"pink", 0xFFC0CB},
    {"gold", 0xFFD700},
    {"peach_puff", 0xFFDAB9},
    {"navajo_white", 0xFFDEAD},
    {"moccasin", 0xFFE4B5},
    {"bisque", 0xFFE4C4},
    {"misty_rose", 0xFFE4E1},
    {"blanched_almond", 0xFFEBCD},
    {"papaya_whip", 0xFFEFD5},
    {"lavender_blush", 0xFFF0F5},
    {"sea_shell", 0xFFF5EE},
    {"cornsilk", 0xFFF8DC},
    {"lemon_chiffon", 0xFFFACD},
    {"floral_white", 0xFFFAF0},
    {"snow", 0xFFFAFA},
    {"yellow", 0xFFFF00},
    {"light_yellow", 0xFFFFE0},
    {"ivory", 0xFFFFF0},
    {"white", 0xFFFFFF},
    {"dodger_blue", 0x1E90FF},
    {"medium_blue", 0x0000CD},
    {"light_sea_green", 0x20B2AA},
    {"forest_green", 0x228B22},
    {"blue", 0x0000FF},
    {"dark_green", 0x006400},
    {"sea_green", 0x2E8B57},
    {"dark_slate_gray", 0x2F4F4F},
    {"green", 0x008000},
    {"teal", 0x008080},
    {"lime_green", 0x32CD32},
    {"dark_cyan", 0x008B8B},
    {"medium_sea_green", 0x3CB371},
    {"turquoise", 0x40E0D0},
    {"royal_blue", 0x4169E1},
    {"steel_blue", 0x4682B4},
    {"dark_slate_blue", 0x483D8B},
    {"medium_turquoise", 0x48D1CC},
    {"deep_sky_blue", 0x00BFFF},
    {"indigo", 0x4B0082},
    {"dark_turquoise", 0x00CED1},
    {"dark_olive_green", 0x556B2F},
    {"cadet_blue", 0x5F9EA0},
    {"medium_spring_green", 0x00FA9A},
    {"lime", 0x00FF00},
    {"spring_green", 0x00FF7F},
    {"aqua", 0x00FFFF},
    {"cyan", 0x00FFFF},
    {"cornflower_blue", 0x6495ED},
    {"medium_aquamarine", 0x66CDAA},
    {"dim_gray", 0x696969},
    {"slate_blue", 0x6A5ACD},
    {"olive_drab", 0x6B8E23},
    {"slate_gray", 0x708090},
    {"light_slate_gray", 0x778899},
    {"medium_slate_blue", 0x7B68EE},
    {"lawn_green", 0x7CFC00},
    {"chartreuse", 0x7FFF00},
    {"aquamarine", 0x7FFFD4},
    {"maroon", 0x800000},
    {"purple", 0x800080},
    {"olive", 0x808000},
    {"gray", 0x808080},
    {"light_slate_blue", 0x8470FF},
    {"sky_blue", 0x87CEEB},
    {"light_sky_blue", 0x87CEFA},
    {"blue_violet", 0x8A2BE2},
    {"dark_red", 0x8B0000},
    {"dark_magenta", 0x8B008B},
    {"saddle_brown", 0x8B4513},
    {"dark_sea_green", 0x8FBC8F},
    {"light_green", 0x90EE90},
    {"medium_purple", 0x9370D8},
    {"dark_violet", 0x9400D3},
    {"mahogany", 0xC04000},
};

namespace {

// Channels of 0 to 255, held as int so that the differences taken in RGBToNamedColor can go below
// zero.
struct TRgb {
  int Red, Green, Blue;
};

// Swaps red and blue and drops the top byte: dark_orange, 0xFF8C00 in the table, becomes 0x008CFF.
// The table is in red-green-blue order, so an entry must pass through here before it is compared
// with a Windows colour or returned as one.
std::uint32_t ToWindowsOrder(std::uint32_t rgb) {
  return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

// Red is the lowest byte here: 0x008CFF gives 255, 140, 0. A raw table value would come out with
// red and blue exchanged.
TRgb Channels(std::uint32_t windowsOrder) {
  return {static_cast<int>(windowsOrder & 0xFF), static_cast<int>((windowsOrder >> 8) & 0xFF),
          static_cast<int>((windowsOrder >> 16) & 0xFF)};
}

// REAPER's conversions between Windows byte order and its native colour format.
int ColorToNative(int red, int green, int blue) {
  using TProc = int (*)(int, int, int);
  // The cast must match the signature REAPER exports, because the compiler cannot check it, and
  // the pointer must be filled before a native conversion is asked for.
  return reinterpret_cast<TProc>(ReaperApi.ColorToNative)(red, green, blue);
}

void ColorFromNative(int color, int& red, int& green, int& blue) {
  using TProc = void (*)(int, int*, int*, int*);
  reinterpret_cast<TProc>(ReaperApi.ColorFromNative)(color, &red, &green, &blue);
}

} // namespace

// The ordinal is a position in NamedColors. One outside the table returns 0, which without native
// is also the value of black, so a caller that must tell the two apart has to check the ordinal
// itself.
std::uint32_t NamedColorToRGB(int ordinal, bool native) {
  if (ordinal < 0 || ordinal >= NamedColorCount) {
    return 0;
  }
  const std::uint32_t windows = ToWindowsOrder(NamedColors[ordinal].Rgb);
  if (!native) {
    return windows;
  }
  const TRgb c = Channels(windows);
  return static_cast<std::uint32_t>(ColorToNative(c.Red, c.Green, c.Blue));
}

// Returns the entry equal to the colour or else the nearest one, so there is always an answer, and
// nothing in it tells a near match from an exact one.
TColor RGBToNamedColor(std::uint32_t color, bool native) {
  // Right only for a colour in Windows order; with native set, ColorFromNative overwrites all
  // three channels.
  TRgb c = Channels(color);
  if (native) {
    ColorFromNative(static_cast<int>(color), c.Red, c.Green, c.Blue);
    // The exact comparison in the loop needs both sides in the same layout, so the colour is
    // rebuilt in Windows order: 255, 140, 0 becomes 0x008CFF.
    color = static_cast<std::uint32_t>((c.Blue << 16) + (c.Green << 8) + c.Red);
  }
  int best = 0;
  // Above the largest possible distance, 3 * 255 = 765, so the first entry examined is always
  // taken.
  int bestDistance = 2147483647;
  // Going from the end lets the later of two equal entries win: the table's 0x00FFFF is reported
  // as cyan, not aqua, and 0xFF00FF as magenta, not fuchsia. Reversing the loop would change the
  // names returned.
  for (int i = NamedColorCount - 1; i >= 0; --i) {
    const std::uint32_t entry = ToWindowsOrder(NamedColors[i].Rgb);
    if (entry == color) {
      return static_cast<TColor>(i);
    }
    const TRgb e = Channels(entry);
    // The sum of the channel differences: channels 254, 0, 0 are 1 away from red and 254 away from
    // black, so red is chosen.
    const int distance =
        std::abs(e.Red - c.Red) + std::abs(e.Green - c.Green) + std::abs(e.Blue - c.Blue);
    // Strictly less, so a tie stays with the higher ordinal, which was met first.
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return static_cast<TColor>(best);
}

// An ordinal at or past the end of the table gives an empty text instead of reading beyond it.
std::string getColorName(TColor color) {
  return color < NamedColorCount ? NamedColors[color].Key : "";
}

// Keeps the table's order, so an index into the result is the colour's ordinal.
std::vector<std::string> allColors() {
  std::vector<std::string> keys;
  for (const auto& entry : NamedColors) {
    keys.emplace_back(entry.Key);
  }
  return keys;
}

void addColornamesToStrings(std::vector<std::string>& lines) {
  for (const auto& entry : NamedColors) {
    // Appends in red-green-blue order, without the swap to Windows order, and with the top byte
    // set to FF, as an unsigned decimal: red becomes "red=4294901760", which is 0xFFFF0000. Lines
    // already in the list stay.
    lines.push_back(std::string(entry.Key) + "=" + std::to_string(0xFF000000u | entry.Rgb));
  }
}

} // namespace qev::ext
