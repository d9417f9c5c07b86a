// The client's font loaded before its first use (fontload.h).
#include "platform/ui/fontload.h"

#include "platform/ui/fontmetrics.h"

#include <string>

namespace qev::platform::ui {

namespace {

// The size controls and canvases start with (controls.h, canvas.h).
constexpr int LoadedFontSize = 9;

// The glyphs of the client's captions (printable ASCII and the Russian alphabet), which the font
// machinery reads one by one at their first use.
std::string LoadedGlyphs() {
  std::string text;
  for (char c = ' '; c <= '~'; ++c) {
    text += c;
  }
  const auto addTwoBytes = [&text](unsigned code) {
    text += static_cast<char>(0xC0 | (code >> 6));
    text += static_cast<char>(0x80 | (code & 0x3F));
  };
  for (unsigned code = 0x410; code <= 0x44F; ++code) { // А .. я
    addTwoBytes(code);
  }
  addTwoBytes(0x401); // Ё
  addTwoBytes(0x451); // ё
  return text;
}

} // namespace

void LoadFont() {
  const FontMetrics& metrics = DefaultFontMetrics();
  metrics.TextHeight(LoadedFontSize);
  metrics.TextWidth(LoadedGlyphs(), LoadedFontSize);
}

} // namespace qev::platform::ui
