// The client's font on Windows: the system's message font, which the system's own controls draw
// their captions in and the layout measures them with (fontmetrics.win32.cpp).
#pragma once

#include <windows.h>

namespace qev::platform::ui::win32 {

// The message font as the user set it (face, weight, character set, quality), read once, with
// its height in the pixels of 96 dpi, where the layout places controls: the default size in
// points (DefaultFontSize) is the message font's own height, other sizes in proportion.
LOGFONTW ClientLogFont(int fontSize);

} // namespace qev::platform::ui::win32
