// Case mapping through ICU's root locale, so that no user locale (Turkish dotless i, say) changes
// what scripts get.
#include "platform/textcase.h"

#include <unicode/stringoptions.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

namespace qev::platform {

std::u16string ChangeTextCase(std::u16string_view text, TTextCase to) {
  // A letter for a letter, as the Windows mapping does: ICU's full mappings would turn "ß" into
  // "SS" and so make the two systems' scripts print different texts.
  const auto map = to == TTextCase::Upper ? u_toupper : u_tolower;
  // The ASCII start of the text, most often all of it, maps without asking ICU.
  const auto length = static_cast<int32_t>(text.size());
  std::u16string out(text);
  const char16_t from = to == TTextCase::Upper ? u'a' : u'A';
  int32_t i = 0;
  for (; i < length && text[i] < 0x80; ++i)
    if (text[i] >= from && text[i] <= from + 25)
      out[i] = static_cast<char16_t>(text[i] ^ 0x20);
  if (i == length)
    return out;
  out.resize(static_cast<size_t>(i));
  while (i < length) {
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
