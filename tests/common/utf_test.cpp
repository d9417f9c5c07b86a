#include "common/utf.h"

#include <gtest/gtest.h>

namespace qev::common {
namespace {

TEST(Utf, RoundTripsEveryPlane) {
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB9"; // a, e-acute, euro, a keyboard
  const std::u16string wide = Utf8ToUtf16(text);
  EXPECT_EQ(wide, (std::u16string{u'a', 0xE9, 0x20AC, 0xD83C, 0xDFB9}));
  EXPECT_EQ(Utf16ToUtf8(wide), text);
  EXPECT_EQ(Utf8Length(text), 4u);
}

TEST(Utf, MalformedInputBecomesReplacementCharacters) {
  struct Case {
    std::string in;
    std::u16string out;
  };
  const Case cases[] = {
      {"\xC3", u"\uFFFD"},                 // truncated two-byte sequence
      {"\xE2\x82", u"\uFFFD\uFFFD"},       // truncated three-byte sequence
      {"\xC0\xAF", u"\uFFFD\uFFFD"},       // overlong slash
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"}, // encoded surrogate
      {"\xFF" "a", u"\uFFFDa"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.in), c.out) << testing::PrintToString(c.in);
  }
  EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD800, u'x'}), "\xEF\xBF\xBDx"); // lone high surrogate
}

} // namespace
} // namespace qev::common
