// UTF-8 character positions and letter case for the script library.
#include "extension/script/scripttext.h"

#include "common/utf.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace qev::ext::script {

namespace {

char32_t Upper(char32_t c) {
  if (c >= 'a' && c <= 'z')
    return c - 32;
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) ||
      (c >= 0x430 && c <= 0x44F))
    return c - 32;
  if (c >= 0x450 && c <= 0x45F)
    return c - 80;
  if (c >= 0x100 && c <= 0x17F && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
    bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (oddUpper ? (c % 2 == 0) : (c % 2 == 1))
      return c - 1;
  }
  return c;
}

char32_t Lower(char32_t c) {
  if (c >= 'A' && c <= 'Z')
    return c + 32;
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) ||
      (c >= 0x410 && c <= 0x42F))
    return c + 32;
  if (c >= 0x400 && c <= 0x40F)
    return c + 80;
  if (c >= 0x100 && c <= 0x17E && c != 0x130 && c != 0x138 && c != 0x149 && c != 0x178) {
    bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (oddUpper ? (c % 2 == 1) : (c % 2 == 0))
      return c + 1;
  }
  return c;
}

// The byte after the character that starts at `at`; ASCII needs no decoding.
size_t NextChar(std::string_view text, size_t at) {
  if (static_cast<unsigned char>(text[at]) < 0x80)
    return at + 1;
  return at + common::DecodeUtf8(text, at).Length;
}

// The upper-case form of a text, read one byte at a time without building it: comparisons walk
// two of these side by side. ASCII maps in place; other characters are decoded, mapped and their
// UTF-8 bytes handed out from a small buffer. Malformed bytes stand for themselves.
class UpperBytes {
public:
  explicit UpperBytes(std::string_view text) : fText(text) {}
  // The next byte, or -1 at the end.
  int Next() {
    if (fHeld < fHeldCount)
      return static_cast<unsigned char>(fBuffer[fHeld++]);
    if (fAt >= fText.size())
      return -1;
    unsigned char b = static_cast<unsigned char>(fText[fAt]);
    if (b < 0x80) {
      ++fAt;
      return b >= 'a' && b <= 'z' ? b - 32 : b;
    }
    const common::TUtf8Char c = common::DecodeUtf8(fText, fAt);
    fAt += c.Length;
    if (!c.Valid)
      return b;
    fBuffer.clear();
    common::AppendUtf8(fBuffer, Upper(c.CodePoint));
    fHeld = 1;
    fHeldCount = fBuffer.size();
    return static_cast<unsigned char>(fBuffer[0]);
  }

private:
  std::string_view fText;
  size_t fAt = 0;
  std::string fBuffer; // short enough to stay inside the string object
  size_t fHeld = 0;
  size_t fHeldCount = 0;
};

} // namespace

std::vector<size_t> CharStarts(std::string_view text) {
  std::vector<size_t> starts;
  starts.reserve(text.size() + 1);
  for (size_t at = 0; at < text.size(); at = NextChar(text, at))
    starts.push_back(at);
  starts.push_back(text.size());
  return starts;
}

size_t CharCount(std::string_view text) {
  size_t count = 0;
  for (size_t at = 0; at < text.size(); at = NextChar(text, at))
    ++count;
  return count;
}

size_t SkipChars(std::string_view text, size_t at, int64_t count) {
  for (; count > 0 && at < text.size(); --count)
    at = NextChar(text, at);
  return at < text.size() ? at : text.size();
}

namespace {

// The length of the character a lead byte announces, as indexing a text counts it: also for
// bytes that start no valid sequence.
size_t LeadLength(unsigned char lead) {
  return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

size_t FirstNonAscii(std::string_view text) {
  size_t i = 0;
  // Eight bytes a step: texts are mostly ASCII, and this runs once per text.
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word = 0;
    std::memcpy(&word, text.data() + i, sizeof word);
    if (word & 0x8080808080808080ull)
      break;
  }
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80)
    ++i;
  return i;
}

// Indexing counts a character as long as its lead byte says (cut at the text's end); the
// library's functions check each sequence and count a malformed byte as one character. In a
// valid UTF-8 text both ways agree, so its count and marks serve both; in a malformed one they
// are indexing's alone, and the library's functions walk the text.
void Learn(const StringBox& box) {
  if (box.Shape != TextShape::Unknown)
    return;
  const std::string_view text = box.Text();
  // Positions are kept in 32 bits (a 64-bit build may hold longer texts).
  if (text.size() != static_cast<uint32_t>(text.size())) {
    box.Shape = TextShape::Long;
    return;
  }
  size_t at = FirstNonAscii(text);
  if (at == text.size()) {
    box.Chars = static_cast<uint32_t>(text.size());
    box.Shape = TextShape::Ascii;
    return;
  }
  size_t chars = at;
  box.Shape = TextShape::Utf8;
  for (; at < text.size(); ++chars) {
    const size_t length = LeadLength(static_cast<unsigned char>(text[at]));
    if (box.Shape == TextShape::Utf8 && length > 1 && !common::DecodeUtf8(text, at).Valid)
      box.Shape = TextShape::Malformed;
    at += length;
  }
  box.Chars = static_cast<uint32_t>(chars);
}

// The marks, made when the text is first read by position (counting it needs none); a short
// text is walked from its start instead.
void Mark(const StringBox& box) {
  const std::string_view text = box.Text();
  if (box.Marks || box.Chars <= 2 * CharMarkStep)
    return;
  box.Marks = new uint32_t[(box.Chars - 1) / CharMarkStep + 1];
  size_t k = 0;
  for (size_t at = 0, chars = 0; at < text.size(); ++chars) {
    if (chars % CharMarkStep == 0)
      box.Marks[k++] = static_cast<uint32_t>(at);
    at += LeadLength(static_cast<unsigned char>(text[at]));
  }
}

// Where character `index` (from 0, below Chars) starts by indexing's count.
size_t MarkedOffset(const StringBox& box, size_t index) {
  Mark(box);
  size_t at = 0;
  size_t left = index;
  if (box.Marks) {
    at = box.Marks[index / CharMarkStep];
    left = index % CharMarkStep;
  }
  for (; left > 0; --left)
    at += LeadLength(static_cast<unsigned char>(box.Data()[at]));
  return at;
}

bool Counted(const StringBox& box) {
  return box.Shape == TextShape::Ascii || box.Shape == TextShape::Utf8;
}

} // namespace

void LearnText(const StringBox& text) {
  Learn(text);
}

size_t CharCountOf(const StringBox& text) {
  Learn(text);
  return Counted(text) ? text.Chars : CharCount(text.Text());
}

size_t CharOffsetOfLearned(const StringBox& text, size_t index) {
  Learn(text);
  if (!Counted(text))
    return SkipChars(text.Text(), 0, static_cast<int64_t>(std::min<uint64_t>(index, INT64_MAX)));
  if (index >= text.Chars)
    return text.Size;
  return text.Shape == TextShape::Ascii ? index : MarkedOffset(text, index);
}

size_t CharIndexOf(const StringBox& text, size_t offset) {
  Learn(text);
  if (text.Shape == TextShape::Ascii)
    return offset < text.Size ? offset : text.Size;
  return CharCount(text.Text().substr(0, offset));
}

bool CharAtPosition(const StringBox& text, int64_t index, std::string_view& out) {
  Learn(text);
  const std::string_view s = text.Text();
  if (text.Shape != TextShape::Long) {
    if (index < 1 || static_cast<uint64_t>(index) > text.Chars)
      return false;
    const size_t at = text.Shape == TextShape::Ascii
                          ? static_cast<size_t>(index - 1)
                          : MarkedOffset(text, static_cast<size_t>(index - 1));
    out = std::string_view(s).substr(at, LeadLength(static_cast<unsigned char>(s[at])));
    return true;
  }
  int64_t n = 0;
  for (size_t at = 0; at < s.size();) {
    size_t length = LeadLength(static_cast<unsigned char>(s[at]));
    if (at + length > s.size())
      length = s.size() - at;
    if (++n == index) {
      out = std::string_view(s).substr(at, length);
      return true;
    }
    at += length;
  }
  return false;
}

std::string CaseMap(std::string_view text, bool toUpper) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    unsigned char b = static_cast<unsigned char>(text[at]);
    if (b < 0x80) {
      if (toUpper ? (b >= 'a' && b <= 'z') : (b >= 'A' && b <= 'Z'))
        b ^= 0x20;
      out += static_cast<char>(b);
      ++at;
      continue;
    }
    // Malformed bytes stand for themselves, one byte each.
    const common::TUtf8Char c = common::DecodeUtf8(text, at);
    if (c.Valid)
      common::AppendUtf8(out, toUpper ? Upper(c.CodePoint) : Lower(c.CodePoint));
    else
      out += text[at];
    at += c.Length;
  }
  return out;
}

int CompareTextIgnoringCase(std::string_view a, std::string_view b) {
  // ASCII letters map in place, so the bytes are compared as they are read until a text ends
  // or other characters begin.
  const size_t common = a.size() < b.size() ? a.size() : b.size();
  size_t i = 0;
  for (; i < common; ++i) {
    unsigned char p = static_cast<unsigned char>(a[i]), q = static_cast<unsigned char>(b[i]);
    if ((p | q) >= 0x80)
      break;
    p = p >= 'a' && p <= 'z' ? static_cast<unsigned char>(p - 32) : p;
    q = q >= 'a' && q <= 'z' ? static_cast<unsigned char>(q - 32) : q;
    if (p != q)
      return p < q ? -1 : 1;
  }
  if (i == common)
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
  UpperBytes x(a.substr(i)), y(b.substr(i));
  for (;;) {
    int p = x.Next(), q = y.Next();
    if (p != q)
      return p < q ? -1 : 1;
    if (p < 0)
      return 0;
  }
}

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
  // Case mapping keeps every character's length in bytes, so texts of other lengths differ.
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char p = static_cast<unsigned char>(a[i]), q = static_cast<unsigned char>(b[i]);
    if (p == q && p < 0x80)
      continue;
    if (p >= 0x80 || q >= 0x80)
      return CompareTextIgnoringCase(a.substr(i), b.substr(i)) == 0;
    if ((p | 0x20) != (q | 0x20) || (p | 0x20) < 'a' || (p | 0x20) > 'z')
      return false;
  }
  return true;
}

} // namespace qev::ext::script
