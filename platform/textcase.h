// Upper and lower case of Unicode text, by the system's own mapping (ICU on Linux, the invariant
// locale of the Windows API): every letter Unicode maps, the same in every user locale.
#pragma once

#include <string>
#include <string_view>

namespace qev::platform {

enum class TTextCase { Upper, Lower };

std::u16string ChangeTextCase(std::u16string_view text, TTextCase to);
inline std::u16string UpperCaseText(std::u16string_view text) {
  return ChangeTextCase(text, TTextCase::Upper);
}
inline std::u16string LowerCaseText(std::u16string_view text) {
  return ChangeTextCase(text, TTextCase::Lower);
}
// The rest of CompareTextIgnoringCase from `from`, the first unit where the texts differ and
// one of them lies beyond ASCII.
int CompareTextIgnoringCaseFrom(std::u16string_view a, std::u16string_view b, size_t from);

// The order of two texts without regard to case: negative, 0 or positive. Each letter counts as
// the lower case of its upper case, a letter for a letter (so final and plain sigma, or dotted
// and dotless i, are one letter), and the folded texts compare by UTF-16 units; A to Z therefore
// order as their lower case, like the ASCII-only comparison, on every system. Units that are
// equal, and ASCII, cost no call (lists compare mostly such texts).
inline int CompareTextIgnoringCase(std::u16string_view a, std::u16string_view b) {
  const size_t common = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < common; ++i) {
    char16_t x = a[i], y = b[i];
    if (x == y)
      continue;
    if ((x | y) >= 0x80)
      return CompareTextIgnoringCaseFrom(a, b, i);
    x = x >= u'A' && x <= u'Z' ? static_cast<char16_t>(x + (u'a' - u'A')) : x;
    y = y >= u'A' && y <= u'Z' ? static_cast<char16_t>(y + (u'a' - u'A')) : y;
    if (x != y)
      return x < y ? -1 : 1;
  }
  return static_cast<int>(a.size() > common) - static_cast<int>(b.size() > common);
}
// Whether two texts are equal once their case is folded as above. Folding keeps a text's length
// (no letter's case lies outside its own plane), so texts of two lengths differ at once.
inline bool SameTextIgnoringCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && CompareTextIgnoringCase(a, b) == 0;
}
// The text with every letter folded as above (for matching patterns without regard to case).
std::u16string FoldTextCase(std::u16string_view text);

} // namespace qev::platform
