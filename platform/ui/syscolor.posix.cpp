// The system's colours where no system has them: Windows' default look, so that a window shows as
// it would there.
#include "platform/ui/syscolor.h"

#include <iterator>

namespace qev::platform::ui {

namespace {

// By the system's colour index; the face colour for the indexes not listed.
constexpr std::uint32_t DefaultColors[] = {
    0xC8C8C8, // 0 scroll bar
    0x000000, // 1 desktop
    0x99B4D1, // 2 active caption
    0xBFCDDB, // 3 inactive caption
    0xF0F0F0, // 4 menu
    0xFFFFFF, // 5 window
    0x646464, // 6 window frame
    0x000000, // 7 menu text
    0x000000, // 8 window text
    0x000000, // 9 caption text
    0xB4B4B4, // 10 active border
    0xF4F7FC, // 11 inactive border
    0xABABAB, // 12 application workspace
    0x0078D7, // 13 highlight
    0xFFFFFF, // 14 highlight text
    0xF0F0F0, // 15 face
    0xA0A0A0, // 16 shadow
    0x6D6D6D, // 17 grey text
    0x000000, // 18 button text
    0x000000, // 19 inactive caption text
    0xFFFFFF, // 20 highlight of 3-D edges
};

} // namespace

std::uint32_t ResolveSystemColor(std::uint32_t color) {
  if (!IsSystemColorMarker(color)) {
    return color;
  }
  const std::uint32_t index = color & 0xFF;
  return index < std::size(DefaultColors) ? DefaultColors[index] : DefaultColors[15];
}

} // namespace qev::platform::ui
