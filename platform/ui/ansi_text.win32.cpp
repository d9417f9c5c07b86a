// The system's own conversion to the ANSI code page.
#include "platform/ui/ansi_text.h"

#include "platform/wide_text.h"

#include <windows.h>

namespace qev::platform::ui {

// Converts in two steps, UTF-8 to UTF-16 and then to the ANSI code page, calling
// WideCharToMultiByte once for the byte count and again to fill a string of just that size.
std::string AnsiFromUtf8(std::string_view utf8) {
  const std::wstring wide = platform::WideFromUtf8(utf8);
  if (wide.empty())
    return {};
  const int size = static_cast<int>(wide.size());
  const int length =
      WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string ansi(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), size, ansi.data(), length, nullptr, nullptr);
  return ansi;
}

} // namespace qev::platform::ui
