// Case folding of the ASCII letters only, for names, keys and file names that must compare the
// same whatever the user's language (a Turkish dotless i never enters). The extension uses it on
// UTF-8 text, the client on UTF-16 text: bytes and units outside A-Z and a-z pass unchanged, so
// UTF-8 sequences stay whole.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace qev::common {

template <class TChar> constexpr TChar LowerAsciiChar(TChar c) {
  return c >= TChar('A') && c <= TChar('Z') ? static_cast<TChar>(c + ('a' - 'A')) : c;
}

template <class TChar> constexpr TChar UpperAsciiChar(TChar c) {
  return c >= TChar('a') && c <= TChar('z') ? static_cast<TChar>(c - ('a' - 'A')) : c;
}

template <class TChar> std::basic_string<TChar> LowerAscii(std::basic_string_view<TChar> text) {
  std::basic_string<TChar> result(text);
  std::transform(result.begin(), result.end(), result.begin(), LowerAsciiChar<TChar>);
  return result;
}

template <class TChar> std::basic_string<TChar> UpperAscii(std::basic_string_view<TChar> text) {
  std::basic_string<TChar> result(text);
  std::transform(result.begin(), result.end(), result.begin(), UpperAsciiChar<TChar>);
  return result;
}

// Equal but for the case of ASCII letters.
template <class TChar>
bool SameTextAscii(std::basic_string_view<TChar> a, std::basic_string_view<TChar> b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](TChar x, TChar y) {
           return LowerAsciiChar(x) == LowerAsciiChar(y);
         });
}

// Order but for the case of ASCII letters: negative, 0 or positive, without copying either text.
template <class TChar>
int CompareTextAscii(std::basic_string_view<TChar> a, std::basic_string_view<TChar> b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const TChar x = LowerAsciiChar(a[i]), y = LowerAsciiChar(b[i]);
    if (x != y)
      return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace qev::common
