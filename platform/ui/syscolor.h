// The system's colours that a control's colour may name instead of a colour of its own: a value
// with a non-zero high byte is such a marker, its low byte the system's colour index (15, the
// face of windows and buttons, is what panels without a colour of their own are given).
#pragma once

#include <cstdint>

namespace qev::platform::ui {

inline constexpr bool IsSystemColorMarker(std::uint32_t color) {
  return (color >> 24) != 0;
}

// The colour as 0xRRGGBB: a marker becomes the system's colour of its index now (the system's
// own on Windows, the default colours of its current look elsewhere); any other value is itself.
std::uint32_t ResolveSystemColor(std::uint32_t color);

} // namespace qev::platform::ui
