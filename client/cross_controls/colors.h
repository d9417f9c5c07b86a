// Named colours: scripts and widgets never see raw colour values, only an index into a fixed
// table of 144 named colours (the order is part of the script interface) or clrDefault.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qev::client {

class THtScriptParser;

enum TColor : uint8_t {
  clrBlack = 0,
  clrPaleGreen = 1,
  clrDarkOrchid = 2,
  clrYellowGreen = 3,
  clrSienna = 4,
  clrBrown = 5,
  clrDarkGray = 6,
  clrLightBlue = 7,
  clrHoneyDew = 8,
  clrPaleTurquoise = 9,
  clrLightSteelBlue = 10,
  clrPowderBlue = 11,
  clrFireBrick = 12,
  clrDarkGoldenRod = 13,
  clrMediumOrchid = 14,
  clrRosyBrown = 15,
  clrDarkKhaki = 16,
  clrSilver = 17,
  clrNavy = 18,
  clrMediumVioletRed = 19,
  clrIndianRed = 20,
  clrPeru = 21,
  clrVioletRed = 22,
  clrFeldspar = 23,
  clrChocolate = 24,
  clrTan = 25,
  clrLightGrey = 26,
  clrDarkBlue = 27,
  clrPaleVioletRed = 28,
  clrThistle = 29,
  clrOrchid = 30,
  clrGoldenRod = 31,
  clrCrimson = 32,
  clrGainsboro = 33,
  clrPlum = 34,
  clrBurlyWood = 35,
  clrLightCyan = 36,
  clrLavender = 37,
  clrDarkSalmon = 38,
  clrViolet = 39,
  clrPaleGoldenRod = 40,
  clrLightCoral = 41,
  clrKhaki = 42,
  clrAliceBlue = 43,
  clrGreenYellow = 44,
  clrAzure = 45,
  clrSandyBrown = 46,
  clrWheat = 47,
  clrBeige = 48,
  clrWhiteSmoke = 49,
  clrMintCream = 50,
  clrGhostWhite = 51,
  clrSalmon = 52,
  clrAntiqueWhite = 53,
  clrLinen = 54,
  clrLightGoldenRodYellow = 55,
  clrMidnightBlue = 56,
  clrOldLace = 57,
  clrRed = 58,
  clrFuchsia = 59,
  clrMagenta = 60,
  clrDeepPink = 61,
  clrOrangeRed = 62,
  clrTomato = 63,
  clrHotPink = 64,
  clrCoral = 65,
  clrDarkOrange = 66,
  clrLightSalmon = 67,
  clrOrange = 68,
  clrLightPink = 69,
  clrPink = 70,
  clrGold = 71,
  clrPeachPuff = 72,
  clrNavajoWhite = 73,
  clrMoccasin = 74,
  clrBisque = 75,
  clrMistyRose = 76,
  clrBlanchedAlmond = 77,
  clrPapayaWhip = 78,
  clrLavenderBlush = 79,
  clrSeaShell = 80,
  clrCornsilk = 81,
  clrLemonChiffon = 82,
  clrFloralWhite = 83,
  clrSnow = 84,
  clrYellow = 85,
  clrLightYellow = 86,
  clrIvory = 87,
  clrWhite = 88,
  clrDodgerBlue = 89,
  clrMediumBlue = 90,
  clrLightSeaGreen = 91,
  clrForestGreen = 92,
  clrBlue = 93,
  clrDarkGreen = 94,
  clrSeaGreen = 95,
  clrDarkSlateGray = 96,
  clrGreen = 97,
  clrTeal = 98,
  clrLimeGreen = 99,
  clrDarkCyan = 100,
  clrMediumSeaGreen = 101,
  clrTurquoise = 102,
  clrRoyalBlue = 103,
  clrSteelBlue = 104,
  clrDarkSlateBlue = 105,
  clrMediumTurquoise = 106,
  clrDeepSkyBlue = 107,
  clrIndigo = 108,
  clrDarkTurquoise = 109,
  clrDarkOliveGreen = 110,
  clrCadetBlue = 111,
  clrMediumSpringGreen = 112,
  clrLime = 113,
  clrSpringGreen = 114,
  clrAqua = 115,
  clrCyan = 116,
  clrCornflowerBlue = 117,
  clrMediumAquaMarine = 118,
  clrDimGray = 119,
  clrSlateBlue = 120,
  clrOliveDrab = 121,
  clrSlateGray = 122,
  clrLightSlateGray = 123,
  clrMediumSlateBlue = 124,
  clrLawnGreen = 125,
  clrChartreuse = 126,
  clrAquamarine = 127,
  clrMaroon = 128,
  clrPurple = 129,
  clrOlive = 130,
  clrGray = 131,
  clrLightSlateBlue = 132,
  clrSkyBlue = 133,
  clrLightSkyBlue = 134,
  clrBlueViolet = 135,
  clrDarkRed = 136,
  clrDarkMagenta = 137,
  clrSaddleBrown = 138,
  clrDarkSeaGreen = 139,
  clrLightGreen = 140,
  clrMediumPurple = 141,
  clrDarkViolet = 142,
  clrMahogany = 143,
  clrDefault = 144,
};

constexpr int ColorCount = 144;

// A platform colour value: red in the lowest byte, then green, then blue; a non-zero high byte
// marks a system colour.
using TPlatformColor = uint32_t;
// The platform's face colour of windows, a system colour: it names no colour of the table, so a
// control that was given none reads its owner's.
inline constexpr TPlatformColor SystemFaceColor = 0xFF00000F;
inline constexpr bool IsSystemColor(TPlatformColor color) {
  return (color >> 24) != 0;
}

// Defined for 0..143; anything else gives black.
TPlatformColor ColorByIndex(int index);
TColor NearestColorIndex(TPlatformColor color);
TPlatformColor InvertRGB(TPlatformColor color);

// The script functions look at the lowest byte of the number they are given; a byte above 144
// names no colour and is treated as clrDefault.
TColor invertColor(int64_t color);
std::u16string ColorToString(int64_t color);
TColor StringToColor(std::u16string_view text);

// Registers every colour constant and the three colour functions with a script engine.
void RegisterColorScript(THtScriptParser& engine);

} // namespace qev::client
