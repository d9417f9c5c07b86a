// The system's colours as Windows has them now: the user's theme and contrast settings.
#include "platform/ui/syscolor.h"

#include <windows.h>

namespace qev::platform::ui {

std::uint32_t ResolveSystemColor(std::uint32_t color) {
  if (!IsSystemColorMarker(color)) {
    return color;
  }
  const COLORREF system = GetSysColor(static_cast<int>(color & 0xFF));
  return (static_cast<std::uint32_t>(GetRValue(system)) << 16) |
         (static_cast<std::uint32_t>(GetGValue(system)) << 8) | GetBValue(system);
}

} // namespace qev::platform::ui
