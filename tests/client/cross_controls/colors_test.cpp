/*
 * Checks colour conversions and platform facts, first by calling the C++ functions directly, then
 * through script expressions. A colour appears here as a table index, an RGB value or a lower-case
 * name, and the tests pin how each turns into the others and what unknown input gives. The script
 * test needs both registrations done before it evaluates anything.
 */
#include "client/cross_controls/colors.h"
#include "client/cross_controls/uplatform.h"
#include "client/scripter/htscriptparse.h"

#include <gtest/gtest.h>

namespace qev::client {
namespace {

TEST(Colors, InversionPicksTheNearestTableColour) {
  // Inverting twice need not lead back: gray gives black, but black gives white. clrDefault maps
  // to itself.
  const std::pair<TColor, TColor> cases[] = {
      {clrBlack, clrWhite},
      {clrWhite, clrBlack},
      {clrRed, clrCyan},
      {clrBlue, clrYellow},
      {clrGray, clrBlack},
      {clrSilver, clrMidnightBlue},
      {clrYellowGreen, clrMediumBlue},
      {clrDefault, clrDefault},
  };
  for (const auto& [from, to] : cases)
    EXPECT_EQ(invertColor(from), to) << int(from);
}

TEST(Colors, EveryEntryReadsBackExceptTheSharedValues) {
  for (int i = 0; i < ColorCount; ++i) {
    // A shared RGB value can give back only one index, so aqua (115) reads back as cyan (116).
    int expected = i == clrFuchsia ? clrMagenta : (i == clrAqua ? clrCyan : i);
    EXPECT_EQ(NearestColorIndex(ColorByIndex(i)), expected);
  }
  EXPECT_EQ(ColorByIndex(clrRed), 0x0000FFu); // red in the lowest byte
  // The bit above the three colour bytes must not affect the match.
  EXPECT_EQ(NearestColorIndex(0x01000000u | ColorByIndex(clrNavy)), clrNavy);
}

TEST(Colors, NamesBothWays) {
  EXPECT_EQ(ColorToString(clrPaleGreen), u"pale_green");
  EXPECT_EQ(ColorToString(clrDefault), u"default");
  EXPECT_EQ(ColorToString(0x100 + clrRed), u"red"); // only the lowest byte counts
  EXPECT_EQ(ColorToString(200), u"default");
  EXPECT_EQ(StringToColor(u"pale_green"), 1);
  EXPECT_EQ(StringToColor(u"aqua"), 115);
  EXPECT_EQ(StringToColor(u"default"), 144);
  // Names match exactly, so a capital or a blank makes one unknown, and that gives 144,
  // clrDefault.
  EXPECT_EQ(StringToColor(u"Pale_Green"), 144);
  EXPECT_EQ(StringToColor(u"pale green"), 144);
}

TEST(Platform, AnswersAsTheWindowsDesktopLibrary) {
  TPlatform platform;
  EXPECT_EQ(platform.Member(u"IsDesktop"), true);
  // Member names are found regardless of case.
  EXPECT_EQ(platform.Member(u"iswindows"), true);
  EXPECT_EQ(platform.Member(u"isMobile"), false);
  EXPECT_EQ(platform.Member(u"market"), std::nullopt);
  EXPECT_NE(platform.market(), MARKET_GOOGLE_PLAY);
  EXPECT_NE(platform.market(), MARKET_RUSTORE);
}

TEST(ColorsAndPlatform, ScriptsSeeConstantsFunctionsAndFacts) {
  THtScriptGlobal& global = GetScriptGlobal();
  RegisterColorScript(global);
  RegisterPlatformScript(global);
  TPlatform platform;
  global.SetObj(u"platformTest", &platform);
  THtScriptParser p(u"");
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"clrPaleGreen", u"1"},
      {u"clrLightGoldenRodYellow", u"55"},
      {u"clrMediumAquaMarine", u"118"},
      {u"clrDefault", u"144"},
      {u"invertColor(clrRed)", u"116"},
      {u"ColorToString(clrAqua)", u"aqua"},
      {u"StringToColor('mahogany')", u"143"},
      {u"platformTest.IsDesktop", u"True"},
      {u"platformTest.isMobile", u"False"},
      {u"platformTest.market = MARKET_RUSTORE", u"False"},
  };
  for (const auto& [expression, expected] : cases)
    EXPECT_EQ(p.Evaluate(expression).ToText(), expected);
  // Unbinds the local object before it is destroyed, since the globals were given its address.
  global.SetObj(u"platformTest", nullptr);
}

} // namespace
} // namespace qev::client
