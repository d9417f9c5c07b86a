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

std::u16string FoldTextCase(std::u16string_view text) {
  return ChangeTextCase(ChangeTextCase(text, TTextCase::Upper), TTextCase::Lower);
}

int CompareTextIgnoringCaseFrom(std::u16string_view a, std::u16string_view b, size_t from) {
  // The texts are equal before `from`, so a pair split there starts one unit earlier in both.
  if (from > 0 && IS_LOW_SURROGATE(a[from]) && IS_HIGH_SURROGATE(a[from - 1]))
    --from;
  const int order = FoldTextCase(a.substr(from)).compare(FoldTextCase(b.substr(from)));
  return (order > 0) - (order < 0);
}

} // namespace qev::platform
