// Case mapping through ICU's root locale, so that no user locale (Turkish dotless i, say) changes
// what scripts get.
#include "platform/textcase.h"

#include <unicode/stringoptions.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/ustring.h>

namespace qev::platform {

std::u16string ChangeTextCase(std::u16string_view text, TTextCase to) {
  // A letter for a letter, as the Windows mapping does: ICU's full mappings would turn "ß" into
  // "SS" and so make the two systems' scripts print different texts.
  const auto map = to == TTextCase::Upper ? u_toupper : u_tolower;
  std::u16string out;
  out.reserve(text.size());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U16_NEXT(text.data(), i, length, c);
    const UChar32 mapped = U_IS_SURROGATE(c) ? c : map(c);
    if (U_IS_BMP(mapped)) {
      out += static_cast<char16_t>(mapped);
    } else {
      out += static_cast<char16_t>(U16_LEAD(mapped));
      out += static_cast<char16_t>(U16_TRAIL(mapped));
    }
  }
  return out;
}

bool SameTextIgnoringCase(std::u16string_view a, std::u16string_view b) {
  UErrorCode error = U_ZERO_ERROR;
  const int32_t order =
      u_strCaseCompare(a.data(), static_cast<int32_t>(a.size()), b.data(),
                       static_cast<int32_t>(b.size()), U_FOLD_CASE_DEFAULT, &error);
  return U_SUCCESS(error) && order == 0;
}

} // namespace qev::platform
