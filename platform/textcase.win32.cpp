// Case mapping through the system's invariant locale, so that no user locale (Turkish dotless i,
// say) changes what scripts get.
#include "platform/textcase.h"

#include <windows.h>

namespace qev::platform {

std::u16string ChangeTextCase(std::u16string_view text, TTextCase to) {
  const DWORD flags = to == TTextCase::Upper ? LCMAP_UPPERCASE : LCMAP_LOWERCASE;
  if (text.empty())
    return {};
  const auto* source = reinterpret_cast<const wchar_t*>(text.data());
  const int size = static_cast<int>(text.size());
  const int length =
      LCMapStringEx(LOCALE_NAME_INVARIANT, flags, source, size, nullptr, 0, nullptr, nullptr, 0);
  if (length <= 0)
    return std::u16string(text);
  std::u16string out(static_cast<size_t>(length), u'\0');
  LCMapStringEx(LOCALE_NAME_INVARIANT, flags, source, size, reinterpret_cast<wchar_t*>(out.data()),
                length, nullptr, nullptr, 0);
  return out;
}

bool SameTextIgnoringCase(std::u16string_view a, std::u16string_view b) {
  return CompareStringOrdinal(reinterpret_cast<const wchar_t*>(a.data()),
                              static_cast<int>(a.size()),
                              reinterpret_cast<const wchar_t*>(b.data()),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

} // namespace qev::platform
