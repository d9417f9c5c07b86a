/*
 * Pins down the text helpers with tables of inputs and expected results, mostly edge cases such as
 * empty text, repeated separators and letters outside ASCII. The tests need no fixture and share
 * no state, so a new case is usually one more row.
 */
#include "extension/host/funcs.h"

#include <gtest/gtest.h>

namespace qev::ext {
namespace {

TEST(Funcs, ExplodeKeepsInnerEmptyPiecesAndHonoursTheLimit) {
  struct Case {
    std::string separator, source;
    int limit;
    TStringList expected;
  };
  // Limit 0 means no limit. A positive limit caps the number of pieces and the last one keeps the
  // rest unsplit, so "a,b,c" with 2 gives "a" and "b,c"; a negative limit gives nothing. An empty
  // piece after the last separator is dropped, which is why "," gives one empty piece and not two.
  // Separators are found from the left, so "a:::b" leaves ":b".
  const Case cases[] = {
      {",", "a,,b", 0, {"a", "", "b"}},
      {",", ",a", 0, {"", "a"}},
      {",", "a,", 0, {"a"}},
      {",", "a,b,c", 2, {"a", "b,c"}},
      {",", "a,b,c", 1, {"a,b,c"}},
      {",", "a,b,c", 3, {"a", "b", "c"}},
      {",", "a,b,c", 9, {"a", "b", "c"}},
      {",", "", 0, {}},
      {"", "a,b", 0, {"a,b"}},
      {",", "a,b", -1, {}},
      {"::", "a::b::", 0, {"a", "b"}},
      {"::", "a:::b", 0, {"a", ":b"}},
      {",", ",", 0, {""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Explode(c.separator, c.source, c.limit), c.expected)
        << "'" << c.source << "' at '" << c.separator << "' limit " << c.limit;
  }
}

TEST(Funcs, ImplodePutsGlueOnlyBetweenPieces) {
  EXPECT_EQ(implode(", ", {}), "");
  EXPECT_EQ(implode(", ", {"one"}), "one");
  // An empty piece still gets its glue, so Explode with the same separator gives the three pieces
  // back.
  EXPECT_EQ(implode("+", {"a", "", "b"}), "a++b");
}

TEST(Funcs, NameToIdentKeepsLowerCaseLettersDigitsAndJoinsWords) {
  // Runs of spaces are shortened but not always to one: two spaces give one underscore, three give
  // two. Characters outside the kept set vanish without a replacement, including both bytes of the
  // accented letter.
  const std::pair<std::string, std::string> cases[] = {
      {"  Track Volume 2!  ", "track_volume_2"},
      {"Go   to", "go__to"},
      {"Go  to", "go_to"},
      {"?!.,", ""},
      {"Caf\xC3\xA9 bar", "caf_bar"},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(NameToIdent(in), out) << in;
  }
}

TEST(Funcs, SmallTextHelpers) {
  // The text is cut at its first colon, so the later one survives.
  EXPECT_EQ(StripActionPrefix("  Track: Mute : all "), "Mute : all");
  EXPECT_EQ(StripActionPrefix("  plain  "), "plain");
  // Empty text counts as digits, so a caller that converts the text to a number has to test for
  // emptiness itself.
  EXPECT_TRUE(IsDigits(""));
  EXPECT_TRUE(IsDigits("0123"));
  EXPECT_FALSE(IsDigits("12a"));
  EXPECT_TRUE(IsValidScriptFileName("My_Script-2+&"));
  EXPECT_TRUE(IsValidScriptFileName(""));
  EXPECT_FALSE(IsValidScriptFileName("script.qev"));
  EXPECT_FALSE(IsValidScriptFileName("my script"));
  EXPECT_TRUE(InStringArray("b", {"a", "b"}));
  EXPECT_FALSE(InStringArray("B", {"a", "b"}));
}

// The first match from `from` on, letters compared without regard to case, others exactly.
TEST(Funcs, FindTextAsciiFindsTheFirstMatchFromTheStartGiven) {
  struct TCase {
    std::string_view haystack, needle;
    size_t from, expected;
  };
  constexpr size_t none = std::string_view::npos;
  // A match before the start position is skipped: from 3 the comment at 2 is passed over and the
  // one at 18 is found. An empty needle matches at the start position itself, unless that lies
  // past the end. The bracket and the brace in the last row differ by the same bit as upper and
  // lower case letters, so folding that bit on all characters would wrongly match them.
  const TCase cases[] = {
      {"x /* Interface */ /* interface */", "/* INTERFACE */", 0, 2},
      {"x /* Interface */ /* interface */", "/* interface */", 3, 18},
      {"aXbxAB", "xab", 0, 3},
      {"aXbxAB", "Xb", 0, 1},
      {"ab/", "/", 0, 2},
      {"ab/", "/", 3, none},
      {"abc", "abcd", 0, none},
      {"abcab", "AB", 4, none},
      {"abc", "", 1, 1},
      {"abc", "", 4, none},
      {"a[b", "[B", 0, 1},
      {"a{b", "[b", 0, none},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(FindTextAscii(c.haystack, c.needle, c.from), c.expected)
        << c.haystack << " / " << c.needle << " from " << c.from;
  }
}

TEST(Funcs, RemoveTrailingZerosOnlyTouchesDecimals) {
  // Both point and comma count as the decimal sign, and the sign goes too when no decimals are
  // left. Without one the zeros belong to the number, so "100" stays.
  const std::pair<std::string, std::string> cases[] = {
      {"1.000", "1"}, {"1.2500", "1.25"}, {"3,10", "3,1"}, {"100", "100"}, {" 2.0 ", "2"},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(RemoveTrailingZeros(in), out) << in;
  }
}

TEST(Funcs, NormalizeFolderPathUsesThePlatformSeparatorWithoutATrailingOne) {
#ifdef _WIN32
  EXPECT_EQ(NormalizeFolderPath("  C:/music/qev// "), "C:\\music\\qev");
#else
  EXPECT_EQ(NormalizeFolderPath("  /music\\qev// "), "/music/qev");
  // The root folder keeps its separator, since removing it would leave an empty path.
  EXPECT_EQ(NormalizeFolderPath("/"), "/");
#endif
  EXPECT_EQ(NormalizeFolderPath("   "), "");
}

TEST(Funcs, MD5HexIsUpperCase) {
  EXPECT_EQ(MD5Hex(""), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(MD5Hex("abc"), "900150983CD24FB0D6963F7D28E17F72");
}

TEST(Funcs, LowerCaseUtf8FoldsLatinGreekAndCyrillic) {
  // A fixed distance between cases is not enough here: most of the Cyrillic capitals lie 32 below
  // their small letters, but Ё lies 80 below, and Œ directly precedes its small form.
  EXPECT_EQ(LowerCaseUtf8("ÀÉÎ Ωμ ПРИВЕТ Ёж Œ"), "àéî ωμ привет ёж œ");
  EXPECT_EQ(LowerCaseUtf8("MiXeD"), "mixed");
}

} // namespace
} // namespace qev::ext
