// Conversions through the system's own code-page functions.
#include "platform/wide_text.h"

#include <windows.h>

namespace qev::platform {

std::wstring WideFromUtf8(std::string_view text) {
  // The system's conversion rejects a length of 0, so an empty text is answered before it is
  // asked.
  if (text.empty()) {
    return {};
  }
  const int size = static_cast<int>(text.size());
  // With no buffer the call only measures. The explicit size means the view needs no terminator
  // and none is counted: "é", two bytes, gives length 1.
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string Utf8FromWide(std::wstring_view text) {
  if (text.empty()) {
    return {};
  }
  const int size = static_cast<int>(text.size());
  // Measured, then filled: a surrogate pair, size 2, gives length 4.
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

} // namespace qev::platform
