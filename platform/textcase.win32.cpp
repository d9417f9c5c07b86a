// Case mapping through the system's invariant locale, so that no user locale (Turkish dotless i,
// say) changes what scripts get.
#include "platform/textcase.h"

#include <algorithm>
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

int CompareTextIgnoringCase(std::u16string_view a, std::u16string_view b) {
  // ASCII without a call; from the first other character on, the folded rests.
  const size_t common = std::min(a.size(), b.size());
  size_t i = 0;
  for (; i < common; ++i) {
    char16_t x = a[i], y = b[i];
    if (x == y)
      continue;
    if (x >= 0x80 || y >= 0x80)
      break;
    x = x >= u'A' && x <= u'Z' ? static_cast<char16_t>(x + (u'a' - u'A')) : x;
    y = y >= u'A' && y <= u'Z' ? static_cast<char16_t>(y + (u'a' - u'A')) : y;
    if (x != y)
      return x < y ? -1 : 1;
  }
  if (i == common)
    return static_cast<int>(a.size() > common) - static_cast<int>(b.size() > common);
  const int order = FoldTextCase(a.substr(i)).compare(FoldTextCase(b.substr(i)));
  return (order > 0) - (order < 0);
}

} // namespace qev::platform
