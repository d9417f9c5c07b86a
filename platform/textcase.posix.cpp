// Case mapping through ICU's root locale, so that no user locale (Turkish dotless i, say) changes
// what scripts get.
#include "platform/textcase.h"

#include <unicode/stringoptions.h>
#include <unicode/ustring.h>

namespace qev::platform {

std::u16string ChangeTextCase(std::u16string_view text, TTextCase to) {
  const auto map = to == TTextCase::Upper ? u_strToUpper : u_strToLower;
  if (text.empty())
    return {};
  // Full mappings can grow a text ("ß" becomes "SS"): ask again with the length ICU needs.
  std::u16string out(text.size(), u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode error = U_ZERO_ERROR;
    const int32_t length = map(out.data(), static_cast<int32_t>(out.size()), text.data(),
                               static_cast<int32_t>(text.size()), "", &error);
    if (error == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(static_cast<size_t>(length));
      continue;
    }
    if (U_FAILURE(error))
      return std::u16string(text);
    out.resize(static_cast<size_t>(length));
    return out;
  }
  return std::u16string(text);
}

bool SameTextIgnoringCase(std::u16string_view a, std::u16string_view b) {
  UErrorCode error = U_ZERO_ERROR;
  const int32_t order =
      u_strCaseCompare(a.data(), static_cast<int32_t>(a.size()), b.data(),
                       static_cast<int32_t>(b.size()), U_FOLD_CASE_DEFAULT, &error);
  return U_SUCCESS(error) && order == 0;
}

} // namespace qev::platform
