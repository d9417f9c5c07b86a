/*
 * Pins the exact text and byte formats of the codec functions, then feeds the output to the
 * matching decoder. Literal expected values matter because a round trip alone would still pass if
 * an encoder and its decoder changed together. Where input is normalised or type is lost, the
 * expected value read back differs from the one put in. Malformed input is covered too, and the
 * functions differ in how they report it: an exception, an untouched output or an empty optional.
 */
#include "client/cross_controls/funcs.codec.h"

#include <gtest/gtest.h>

namespace qev::client {
namespace {

// Compares by text alone, so a decoded value matches whatever type it has: a boolean that went in
// as True only has to read "True".
std::vector<std::u16string> Texts(const std::vector<Variant>& values) {
  std::vector<std::u16string> texts;
  for (const auto& v : values)
    texts.push_back(v.ToText());
  return texts;
}

TEST(FuncsCodec, TypedListEscapesSixCharactersButNotTheAmpersand) {
  struct Case {
    std::vector<Variant> values;
    std::u16string text;
    // Kept apart from values because the trip is not always exact: the text "&#124;" comes back as
    // "|".
    std::vector<std::u16string> readBack;
  };
  const Case cases[] = {
      {{u"a|b", u"x=\"y\"", u"{z}"},
       u"a&#124;b|x&#61;&#34;y&#34;|&#123;z&#125;",
       {u"a|b", u"x=\"y\"", u"{z}"}},
      {{u"", u"b"}, u"|b", {u"", u"b"}},
      {{u"b", u""}, u"b|", {u"b", u""}},
      {{u"1,2"}, u"1&#44;2", {u"1,2"}},
      {{Variant(true), Variant(int32_t{-5})}, u"True|-5", {u"True", u"-5"}},
      // "&" is not escaped, so a text that already holds an escape reads back as its character.
      {{u"&#124;"}, u"&#124;", {u"|"}},
      // Escapes next to partial ones and to ampersands read back one by one.
      {{u"&#1&#124;&&#61;&#"}, u"&#1&#124;&&#61;&#", {u"&#1|&=&#"}},
      {{u"|,|"}, u"&#124;&#44;&#124;", {u"|,|"}},
      {{}, u"", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeTypedList(c.values), c.text);
    EXPECT_EQ(Texts(DecodeTypedList(c.text)), c.readBack);
  }
  // Each separator opens another field, so two trailing ones give two empty values, while the
  // empty text above gives none.
  EXPECT_EQ(Texts(DecodeTypedList(u"a||")), (std::vector<std::u16string>{u"a", u"", u""}));
}

TEST(FuncsCodec, Base64LinesAreSeventySixCharactersJoinedByPercent) {
  // 57 bytes are 19 groups of three, and 19 * 4 = 76 characters fill one line exactly; byte 58
  // starts a second line holding one padded group of 4.
  const std::u16string bytes57(57, u'x');
  const std::u16string bytes58(58, u'x');
  EXPECT_EQ(EncodeBase64Utf8(bytes57).size(), 78u);
  // Even a single full line ends in a break here, whereas the one-line form puts "%" only between
  // lines.
  EXPECT_EQ(EncodeBase64Utf8(bytes57).substr(76), u"\r\n");
  EXPECT_EQ(EncodeBase64Line(bytes57).size(), 76u);
  EXPECT_EQ(EncodeBase64Line(bytes57).find(u'%'), std::u16string::npos);
  const std::u16string line58 = EncodeBase64Line(bytes58);
  ASSERT_EQ(line58.size(), 76u + 1 + 4);
  EXPECT_EQ(line58[76], u'%');
  const std::u16string texts[] = {u"", u"a", bytes58, u"line one\r\nline two\nthree\r",
                                  std::u16string(200, u'\u0416') + u"\U0001F3B9"};
  for (const auto& text : texts)
    EXPECT_EQ(DecodeBase64Line(EncodeBase64Line(text)), text);
}

TEST(FuncsCodec, PackedTextAndStreams) {
  // Lone CR, lone LF and CR LF all come back as CR LF, and an unfinished last line gains a break.
  EXPECT_EQ(DecompressBase64Text(CompressToBase64(u"a\rb")), u"a\r\nb\r\n");
  EXPECT_EQ(DecompressBase64Text(CompressToBase64(u"a\nb\r\n")), u"a\r\nb\r\n");
  EXPECT_EQ(DecompressBase64Text(u""), u"");
  EXPECT_THROW(DecompressBase64Text(u"*"), ECodecError);
  EXPECT_THROW(DecompressBase64Text(u"bm90IHpsaWI="), ECodecError);

  std::string bytes;
  // The cast keeps the low eight bits; as 31 is odd, every 256 steps visit each byte value once,
  // zero, CR and LF included.
  for (int i = 0; i < 5000; ++i)
    bytes += static_cast<char>(i * 31);
  const std::u16string packed = CompressStreamToBase64(bytes);
  EXPECT_EQ(packed.find(u'\r'), std::u16string::npos);
  EXPECT_EQ(packed.find(u'\n'), std::u16string::npos);
  EXPECT_NE(packed.find(u'%'), std::u16string::npos);
  EXPECT_NE(packed.back(), u'%');
  ByteStream out;
  DecompressBase64ToStream(packed, out);
  EXPECT_EQ(out.fData, bytes);
  // Unlike the text variant, which throws on "*", the stream variant returns normally and writes
  // nothing.
  ByteStream untouched;
  DecompressBase64ToStream(u"*", untouched);
  DecompressBase64ToStream(u"", untouched);
  EXPECT_TRUE(untouched.fData.empty());
}

TEST(FuncsCodec, NormalizeLineBreaks) {
  // Breaks become a lone CR; those at either end are dropped, and a run of three shrinks to two.
  EXPECT_EQ(NormalizeLineBreaks(u"a\r\nb"), u"a\rb");
  EXPECT_EQ(NormalizeLineBreaks(u"a\r\r\rb"), u"a\r\rb");
  EXPECT_EQ(NormalizeLineBreaks(u"\r\na\n"), u"a");
}

TEST(FuncsCodec, StreamStringBytes) {
  struct Case {
    std::u16string text;
    std::string bytes;
  };
  // A little-endian byte count, a flag byte of 1, then UTF-16LE: "ab" counts 4. An empty text is
  // the count alone, with no flag.
  const Case cases[] = {
      {u"ab", std::string("\x04\x00\x00\x00\x01\x61\x00\x62\x00", 9)},
      {u"", std::string("\x00\x00\x00\x00", 4)},
      {u"\u0416", std::string("\x02\x00\x00\x00\x01\x16\x04", 7)},
  };
  for (const auto& c : cases) {
    ByteStream stream;
    WriteStreamString(stream, c.text);
    EXPECT_EQ(stream.fData, c.bytes);
    // Reading starts at fPosition, so the stream is rewound first.
    stream.fPosition = 0;
    EXPECT_EQ(ReadStreamString(stream), c.text);
    EXPECT_EQ(stream.Remaining(), 0u);
  }
}

TEST(FuncsCodec, StreamStringReaderDistrustsCounts) {
  struct Case {
    std::string bytes;
    std::optional<std::u16string> text;
  };
  // Lengths are explicit because the bytes contain NULs, and the literals are split because a hex
  // escape would swallow a following "a" or "b" as another digit.
  const Case cases[] = {
      {std::string("\x03\x00\x00\x00\x00"
                   "abc",
                   8),
       u"abc"}, // UTF-8 flag
      {std::string("\x03\x00\x00\x00\x01"
                   "a\x00"
                   "b",
                   8),
       u"a"}, // odd last byte
      {std::string("\xFF\xFF\xFF\x7F\x01"
                   "ab",
                   7),
       std::nullopt}, // runs past the end
      {std::string("\xFE\xFF\xFF\xFF\x01"
                   "ab",
                   7),
       std::nullopt},                             // negative
      {std::string("\x02\x00", 2), std::nullopt}, // cut count
  };
  for (const auto& c : cases) {
    ByteStream stream{c.bytes, 0};
    EXPECT_EQ(ReadStreamString(stream), c.text);
  }
}

} // namespace
} // namespace qev::client
