#include "common/asciicase.h"

#include <gtest/gtest.h>

namespace qev::common {
namespace {

using namespace std::string_view_literals;

TEST(AsciiCase, OnlyTheAsciiLettersChangeInUtf8AndUtf16Alike) {
  // The neighbours of A-Z and a-z ("@[`{"), a UTF-8 sequence and its UTF-16 letter stay.
  EXPECT_EQ(LowerAscii("@AZ[`az{ \xC3\x89 Key.INI"sv), "@az[`az{ \xC3\x89 key.ini");
  EXPECT_EQ(UpperAscii("@AZ[`az{ \xC3\xA9 Key.ini"sv), "@AZ[`AZ{ \xC3\xA9 KEY.INI");
  EXPECT_EQ(LowerAscii(u"@AZ[`az{ \u00C9\u0416 Key"sv), u"@az[`az{ \u00C9\u0416 key");
  EXPECT_EQ(UpperAscii(u"@AZ[`az{ \u00E9\u0436 Key"sv), u"@AZ[`AZ{ \u00E9\u0436 KEY");
  static_assert(LowerAsciiChar(u'Q') == u'q' && UpperAsciiChar('q') == 'Q');
}

TEST(AsciiCase, SameTextIgnoresOnlyTheCaseOfAsciiLetters) {
  struct Case {
    std::string_view A, B;
    bool Same;
  };
  const Case cases[] = {
      {"Volume", "vOLUME", true},
      {"", "", true},
      {"Volume", "Volume ", false},
      {"[a]", "{a}", false},                             // differ by 32 but are no letters
      {"\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9", false}, // E-acute is no ASCII letter
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameTextAscii(c.A, c.B), c.Same) << c.A << " / " << c.B;
  }
  EXPECT_TRUE(SameTextAscii(u"Section"sv, u"SECTION"sv));
  EXPECT_FALSE(SameTextAscii(u"\u00C9"sv, u"\u00E9"sv));
}

} // namespace
} // namespace qev::common
