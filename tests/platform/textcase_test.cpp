#include "platform/textcase.h"

#include <gtest/gtest.h>

namespace qev::platform {
namespace {

int Sign(int n) {
  return (n > 0) - (n < 0);
}

TEST(TextCase, ComparisonWithoutCaseFoldsEveryLetterTheSameOnEverySystem) {
  struct TCase {
    const char16_t *A, *B;
    int Order;
    // Letters whose folding the system's case table decides: Unicode's on Linux; Windows' table
    // (and Wine's, which lacks them) may differ.
    bool ByUnicodeTable = false;
  };
  static const TCase cases[] = {
      {u"ПРИВЕТ", u"привет", 0},
      {u"Ёлка", u"ёЛКА", 0},
      {u"ΟΔΟΣ", u"οδος", 0, true}, // final sigma and capital sigma
      {u"ΟΔΟΣ", u"οδοσ", 0},
      {u"ÄPFEL", u"äpfel", 0},
      {u"STRAẞE", u"straße", 0, true}, // capital sharp s
      {u"ß", u"ss", 1},                // a letter for a letter: no expansion
      {u"ä", u"a", 1},
      {u"Ünter", u"under", 1},
      {u"\u212A", u"k", 0, true}, // the Kelvin sign is a K
      {u"I", u"ı", 0, true},      // dotless i is an i, whatever the user's language
      {u"𐐀", u"𐐨", 0},            // Deseret, outside the basic plane
      {u"\uFF21", u"𐐨", 1},       // units order: U+FF41 after any surrogate pair
      {u"abc", u"ABCD", -1},
      {u"", u"", 0},
      {u"b", u"", 1},
  };
  for (const auto& c : cases) {
#ifdef _WIN32
    if (c.ByUnicodeTable)
      continue;
#endif
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    EXPECT_EQ(Sign(CompareTextIgnoringCase(c.A, c.B)), c.Order);
    EXPECT_EQ(Sign(CompareTextIgnoringCase(c.B, c.A)), -c.Order);
    EXPECT_EQ(SameTextIgnoringCase(c.A, c.B), c.Order == 0);
    if (c.Order == 0) {
      EXPECT_EQ(FoldTextCase(c.A), FoldTextCase(c.B));
    }
  }
}

TEST(TextCase, AsciiTextsOrderAsTheirLowerCase) {
  // So lists sorted when only A to Z were folded keep their order: "_" before "a" and after "Z".
  const std::u16string chars = u"09AZ[_`az{~";
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
  for (char16_t x : chars)
    for (char16_t y : chars) {
      const std::u16string a{u'p', x}, b{u'P', y};
      EXPECT_EQ(Sign(CompareTextIgnoringCase(a, b)), Sign(int(lower(x)) - int(lower(y))))
          << static_cast<char>(x) << static_cast<char>(y);
    }
}

TEST(TextCase, EveryAsciiUnitMapsAloneWhereverTheTextLeavesAscii) {
  // The ASCII start of a text maps several units at a time: each unit must still map as itself,
  // in every place of a group and whether a later unit ends the start or not.
  auto ascii = [](char16_t c, bool upper) {
    if (upper && c >= u'a' && c <= u'z')
      return char16_t(c - 32);
    if (!upper && c >= u'A' && c <= u'Z')
      return char16_t(c + 32);
    return c;
  };
  for (const bool upper : {true, false}) {
    std::u16string all, expected;
    for (char16_t c = 0; c < 0x80; ++c) {
      all += c;
      expected += ascii(c, upper);
    }
    EXPECT_EQ(ChangeTextCase(all, upper ? TTextCase::Upper : TTextCase::Lower), expected);
    const std::u16string units = u"@AZ[`az{";
    for (size_t length = 0; length <= 9; ++length)
      for (size_t umlaut = 0; umlaut <= length; ++umlaut) {
        std::u16string text, want;
        for (size_t i = 0; i < length; ++i) {
          const char16_t c = i == umlaut ? (i % 2 ? u'Ä' : u'ä') : units[(i * 3) % units.size()];
          text += c;
          want += c == u'ä' || c == u'Ä' ? (upper ? u'Ä' : u'ä') : ascii(c, upper);
        }
        SCOPED_TRACE(testing::Message() << "length " << length << ", umlaut at " << umlaut);
        EXPECT_EQ(upper ? UpperCaseText(text) : LowerCaseText(text), want);
      }
  }
}

TEST(TextCase, ALoneSurrogateComparesAsItIs) {
  const std::u16string lone(1, char16_t(0xD800)), other(1, char16_t(0xDC00));
  EXPECT_EQ(CompareTextIgnoringCase(lone, lone), 0);
  EXPECT_LT(CompareTextIgnoringCase(lone, other), 0);
  EXPECT_EQ(FoldTextCase(lone + u"A"), lone + u"a");
}

} // namespace
} // namespace qev::platform
