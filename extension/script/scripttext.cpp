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

} // namespace

std::vector<size_t> CharStarts(std::string_view text) {
  std::vector<size_t> starts;
  starts.reserve(text.size() + 1);
  for (size_t at = 0; at < text.size();) {
    starts.push_back(at);
    at += common::DecodeUtf8(text, at).Length;
  }
  starts.push_back(text.size());
  return starts;
}

std::string CaseMap(std::string_view text, bool toUpper) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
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
  std::string x = CaseMap(a, true), y = CaseMap(b, true);
  int c = x.compare(y);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace qev::ext::script
