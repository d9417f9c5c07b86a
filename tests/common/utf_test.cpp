/*
 * Checks the conversions between UTF-8 and UTF-16 on fixed byte strings, first for whole texts,
 * then for DecodeUtf8 and AppendUtf8, which handle one character at a time. Malformed input is
 * expected to yield U+FFFD, not an error.
 */
#include "common/utf.h"

#include <gtest/gtest.h>

namespace qev::common {
namespace {

TEST(Utf, RoundTripsEveryPlane) {
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB9"; // a, e-acute, euro, a keyboard
  const std::u16string wide = Utf8ToUtf16(text);
  // The keyboard, U+1F3B9, needs a surrogate pair: 0x1F3B9 - 0x10000 = 0xF3B9, whose upper bits
  // 0x3C give 0xD83C and lower ten bits 0x3B9 give 0xDFB9.
  EXPECT_EQ(wide, (std::u16string{u'a', 0xE9, 0x20AC, 0xD83C, 0xDFB9}));
  EXPECT_EQ(Utf16ToUtf8(wide), text);
  // Code points are counted, not the 10 bytes or the 5 UTF-16 units.
  EXPECT_EQ(Utf8Length(text), 4u);
}

TEST(Utf, MalformedInputBecomesReplacementCharacters) {
  struct Case {
    std::string in;
    std::u16string out;
  };
  // One U+FFFD stands for each rejected byte, so a cut three-byte sequence gives two. The last
  // input is split because \xFFa would be read as a single escape.
  const Case cases[] = {
      {"\xC3", u"\uFFFD"},                     // truncated two-byte sequence
      {"\xE2\x82", u"\uFFFD\uFFFD"},           // truncated three-byte sequence
      {"\xC0\xAF", u"\uFFFD\uFFFD"},           // overlong slash
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"}, // encoded surrogate
      {"\xFF"
       "a",
       u"\uFFFDa"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.in), c.out) << ::testing::PrintToString(c.in);
  }
  EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD800, u'x'}), "\xEF\xBF\xBDx"); // lone high surrogate
}

// The code point is U+FFFD in both cases, so Valid has to tell them apart. Length 1 on failure
// moves a caller on by a single byte.
TEST(Utf, DecodingStepsTellMalformedBytesFromARealReplacementCharacter) {
  struct Case {
    std::string in;
    TUtf8Char first;
  };
  const Case cases[] = {
      {"a", {U'a', 1, true}},
      {"\xC3\xA9x", {0xE9, 2, true}},
      {"\xE2\x82\xAC", {0x20AC, 3, true}},
      {"\xF0\x9F\x8E\xB9", {0x1F3B9, 4, true}},
      {"\xEF\xBF\xBD", {0xFFFD, 3, true}},  // a real U+FFFD
      {"\xE2\x82", {0xFFFD, 1, false}},     // cut short
      {"\xC0\xAF", {0xFFFD, 1, false}},     // overlong
      {"\xED\xA0\x80", {0xFFFD, 1, false}}, // encoded surrogate
      {"\x80", {0xFFFD, 1, false}},         // continuation byte without a lead
      {"\xF8\x88\x80\x80\x80", {0xFFFD, 1, false}},
  };
  for (const auto& c : cases) {
    const TUtf8Char got = DecodeUtf8(c.in, 0);
    EXPECT_EQ(got.CodePoint, c.first.CodePoint) << ::testing::PrintToString(c.in);
    EXPECT_EQ(got.Length, c.first.Length) << ::testing::PrintToString(c.in);
    EXPECT_EQ(got.Valid, c.first.Valid) << ::testing::PrintToString(c.in);
  }
}

TEST(Utf, AppendingEncodesEachLengthOfSequence) {
  std::string out;
  for (char32_t cp : {U'a', char32_t{0xE9}, char32_t{0x20AC}, char32_t{0x1F3B9}})
    AppendUtf8(out, cp);
  EXPECT_EQ(out, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB9");
}

} // namespace
} // namespace qev::common
