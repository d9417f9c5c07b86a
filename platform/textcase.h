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
// Whether two texts are equal once their case is folded.
bool SameTextIgnoringCase(std::u16string_view a, std::u16string_view b);

} // namespace qev::platform
