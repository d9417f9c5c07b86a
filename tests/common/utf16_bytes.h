// A text's bytes as editors save it in UTF-16, for tests of the readers of files that people
// edit by hand.
#pragma once

#include "common/utf.h"

#include <string>
#include <string_view>

namespace qev::common::testing {

enum class TByteOrder { Little, Big };
enum class TByteOrderMark { Without, With };

inline std::string Utf16Bytes(std::string_view utf8, TByteOrder order,
                              TByteOrderMark mark = TByteOrderMark::Without) {
  std::string bytes;
  if (mark == TByteOrderMark::With)
    bytes = order == TByteOrder::Big ? "\xFE\xFF" : "\xFF\xFE";
  for (const char16_t unit : Utf8ToUtf16(utf8)) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    bytes += order == TByteOrder::Big ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

} // namespace qev::common::testing
