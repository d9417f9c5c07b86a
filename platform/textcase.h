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
// The order of two texts without regard to case: negative, 0 or positive. Each letter counts as
// the lower case of its upper case, a letter for a letter (so final and plain sigma, or dotted
// and dotless i, are one letter), and the folded texts compare by UTF-16 units; A to Z therefore
// order as their lower case, like the ASCII-only comparison, on every system.
int CompareTextIgnoringCase(std::u16string_view a, std::u16string_view b);
// Whether two texts are equal once their case is folded as above. Folding keeps a text's length
// (no letter's case lies outside its own plane), so texts of two lengths differ at once.
inline bool SameTextIgnoringCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && CompareTextIgnoringCase(a, b) == 0;
}
// The text with every letter folded as above (for matching patterns without regard to case).
std::u16string FoldTextCase(std::u16string_view text);

} // namespace qev::platform
