// Letter case in texts: comparisons that ignore it walk both texts in place, and must order and
// match them exactly as their upper-case forms would. Characters by position: what a text keeps
// of its characters must give what walking the text from its start gives.
#include "common/utf.h"
#include "extension/script/scripttext.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qev::ext::script {
namespace {

// Texts with ASCII, Latin, Greek and Cyrillic letters, letters the mapping leaves alone, and
// malformed bytes (which stand for themselves).
const char* const Texts[] = {"",
                             "a",
                             "A",
                             "ab",
                             "aB",
                             "abc",
                             "b",
                             "@",
                             "`",
                             "[",
                             "{",
                             "\xc3\xa9t\xc3\xa9",
                             "\xc3\x89T\xc3\x89",
                             "\xc3\x89TE",
                             "\xd1\x91\xd0\xb6",
                             "\xd0\x81\xd0\x96",
                             "\xce\xb1",
                             "\xce\x91",
                             "\xc3\x9f",
                             "SS",
                             "\xc4\x81",
                             "\xc4\x80",
                             "\xff",
                             "\xc3",
                             "\xc3\x28",
                             "a\xe2\x82\xac",
                             "A\xe2\x82\xac",
                             "\xe2\x82\xac"};

int Sign(int v) {
  return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

TEST(CaseInsensitiveText, ComparisonsAgreeWithTheUpperCaseForms) {
  for (const char* a : Texts)
    for (const char* b : Texts) {
      SCOPED_TRACE(std::string(a) + " | " + b);
      std::string ua = CaseMap(a, true), ub = CaseMap(b, true);
      EXPECT_EQ(CompareTextIgnoringCase(a, b), Sign(ua.compare(ub)));
      EXPECT_EQ(SameTextIgnoringCase(a, b), ua == ub);
    }
}

// Equality ignoring case skips texts of other byte lengths, which holds only while mapping a
// letter never changes the length of its UTF-8 form.
TEST(CaseInsensitiveText, CaseMappingKeepsEveryCharactersLength) {
  for (char32_t c = 1; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF)
      continue;
    std::string s;
    common::AppendUtf8(s, c);
    ASSERT_EQ(CaseMap(s, true).size(), s.size()) << static_cast<uint32_t>(c);
    ASSERT_EQ(CaseMap(s, false).size(), s.size()) << static_cast<uint32_t>(c);
  }
}

// Indexing as it always read a text: walking from the start, each character as long as its lead
// byte says (also a byte that starts no valid sequence), cut at the text's end.
bool WalkedCharacter(const std::string& s, int64_t index, std::string& out) {
  int64_t n = 0;
  for (size_t at = 0; at < s.size();) {
    size_t length = 1;
    const auto lead = static_cast<unsigned char>(s[at]);
    if (lead >= 0xF0)
      length = 4;
    else if (lead >= 0xE0)
      length = 3;
    else if (lead >= 0xC0)
      length = 2;
    if (at + length > s.size())
      length = s.size() - at;
    if (++n == index) {
      out = s.substr(at, length);
      return true;
    }
    at += length;
  }
  return false;
}

std::string Repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i)
    out += piece;
  return out;
}

// Short and long texts (long ones are read through the marks every few characters): ASCII,
// Cyrillic, characters outside the BMP (four bytes, two UTF-16 units), mixtures, the empty text,
// and malformed ones: lone lead and continuation bytes, sequences cut short in the middle or at
// the end, overlong forms, encoded surrogates, bytes that start no sequence.
std::vector<std::string> PositionTexts() {
  std::vector<std::string> texts(std::begin(Texts), std::end(Texts));
  const std::string cyrillic = "ÑÑÐµÑÑ Ð¶Ðµ ";
  const std::string astral = "ðµð";
  for (const std::string& t : {
           std::string("the quick brown fox"),
           Repeated("abcdefghij", 9),
           cyrillic,
           Repeated(cyrillic, 7),
           astral,
           Repeated(astral + "a", 20),
           Repeated("xÃ©" + cyrillic + astral, 6),
           Repeated("a", 40) + "â",
           Repeated("Ð¶", 40) + "Ã",
           Repeated("Ð¶", 20) + "Ã(" + Repeated("Ð¶", 20),
           Repeated("Ð¶", 20) + "Àí ø" + Repeated("Ð¶", 20),
           Repeated("¿", 30),
       })
    texts.push_back(t);
  return texts;
}

TEST(TextPositions, IndexingReadsTheCharactersWalkingTheTextReads) {
  for (const std::string& text : PositionTexts()) {
    SCOPED_TRACE(text);
    const Value value(text);
    const int64_t count = static_cast<int64_t>(text.size());
    // Twice: the first reading learns the text, the second uses what it learned.
    for (int pass = 0; pass < 2; ++pass)
      for (int64_t i = -1; i <= count + 2; ++i) {
        std::string walked;
        std::string_view read;
        const bool has = WalkedCharacter(text, i, walked);
        ASSERT_EQ(CharAtPosition(value.RawBox(), i, read), has) << i;
        if (has) {
          ASSERT_EQ(std::string(read), walked) << i;
        }
      }
  }
}

TEST(TextPositions, CountsAndOffsetsAgreeWithWalkingTheText) {
  for (const std::string& text : PositionTexts()) {
    SCOPED_TRACE(text);
    const Value value(text);
    const StringBox& box = value.RawBox();
    EXPECT_EQ(CharCountOf(box), CharCount(text));
    for (size_t k = 0; k <= text.size() + 1; ++k) {
      ASSERT_EQ(CharOffsetOf(box, k), SkipChars(text, 0, static_cast<int64_t>(k))) << k;
      ASSERT_EQ(CharIndexOf(box, k), CharCount(std::string_view(text).substr(0, k))) << k;
    }
  }
}

// What a text reads by position after it was made from or changed with other texts: the bytes
// are those the same change of a std::string gives, and a text known to be ASCII before the
// change stays known as one only when it still is, whatever mix of texts the change took (with
// the text's own bytes as the piece, a text shared with another value, a text that grows past its
// block).
void ExpectReadsAsWalked(const Value& value, const std::string& bytes) {
  ASSERT_EQ(value.RawString(), bytes);
  const StringBox& box = value.RawBox();
  ASSERT_EQ(CharCountOf(box), CharCount(bytes));
  for (int64_t i = 0; i <= static_cast<int64_t>(bytes.size()) + 1; ++i) {
    std::string walked;
    std::string_view read;
    const bool has = WalkedCharacter(bytes, i, walked);
    ASSERT_EQ(CharAtPosition(box, i, read), has) << i;
    if (has) {
      ASSERT_EQ(std::string(read), walked) << i;
    }
  }
}

// A text value whose shape is known, as every text is after its first reading by position.
Value Learned(const std::string& text) {
  Value v(text);
  LearnText(v.RawBox());
  return v;
}

TEST(TextPositions, TextsMadeAndChangedFromOthersReadAsTheirBytes) {
  const std::vector<std::string> texts = {"",
                                          "a",
                                          "abc",
                                          "12345",
                                          "\xd0\xb6",
                                          "\xc3\xa9t\xc3\xa9",
                                          "\xf0\x9f\x8e\xb5",
                                          "\xc3\x28",
                                          Repeated("abcdefghij", 5),
                                          Repeated("x\xd0\xb6", 20)};
  for (const std::string& a : texts)
    for (const std::string& b : texts) {
      SCOPED_TRACE(a + " | " + b);
      const Value piece = Learned(b);
      ExpectReadsAsWalked(Value::Joined(a, b, Learned(a).IsAsciiText() && piece.IsAsciiText()),
                          a + b);
      Value grown = Learned(a);
      for (int k = 0; k < 3; ++k)
        grown.AppendText(b, piece.IsAsciiText());
      ExpectReadsAsWalked(grown, a + b + b + b);
      Value self = Learned(a);
      self.AppendText(self.RawString(), self.IsAsciiText());
      ExpectReadsAsWalked(self, a + a);
      for (size_t at = 0; at <= a.size(); at += 2)
        for (size_t count = 0; at + count <= a.size(); count += 3) {
          Value changed = Learned(a);
          const Value sharer = changed;
          changed.ReplaceText(at, count, b, piece.IsAsciiText());
          std::string expected = a;
          expected.replace(at, count, b);
          ExpectReadsAsWalked(changed, expected);
          ExpectReadsAsWalked(sharer, a);
          changed.ReplaceText(0, at, changed.RawString(), changed.IsAsciiText());
          expected.replace(0, at, std::string(expected));
          ExpectReadsAsWalked(changed, expected);
        }
    }
}

} // namespace
} // namespace qev::ext::script
