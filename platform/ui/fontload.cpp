// The client's font loaded before its first use (fontload.h).
#include "platform/ui/fontload.h"

#include "platform/ui/fontmetrics.h"

#include <string>

namespace qev::platform::ui {

namespace {

// The size controls and canvases start with (controls.h, canvas.h), and the small print of the
// sign-in screen, the first screen a start shows (its terms and consent).
constexpr int LoadedFontSizes[] = {9, 8};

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
  const std::string glyphs = LoadedGlyphs();
  for (const int size : LoadedFontSizes) {
    metrics.TextHeight(size);
    metrics.TextWidth(glyphs, size);
  }
}

} // namespace qev::platform::ui
