// UTF-8 character positions and letter case for the script library.
#include "extension/script/scripttext.h"

#include "common/utf.h"

#include <cstdint>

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
  UpperBytes x(a), y(b);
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
