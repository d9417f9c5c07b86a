// Text measures for laying text out, apart from any drawing: made with the font machinery the
// canvas draws with (cairo's, over the system's fonts, here; the system's own on Windows), so
// that what is measured is what is drawn.
#pragma once

#include <string_view>

namespace qev::platform::ui {

// The client's font: one sans-serif face (the system's user-interface face on Windows, where a
// missing face falls back to the system's sans-serif one, as fontconfig does here); sizes in
// points, at 96 dpi.
#ifdef _WIN32
inline constexpr const char* ClientFontFamily = "Segoe UI";
#else
inline constexpr const char* ClientFontFamily = "DejaVu Sans";
#endif

// Text measures in pixels for a font size in points.
class FontMetrics {
public:
  virtual ~FontMetrics() = default;
  // How far the drawn text reaches from where it is drawn: to the far edge of its ink, or of the
  // advance of blanks it ends with.
  virtual int TextWidth(std::string_view utf8, int fontSize) const = 0;
  // A line of the font: its ascent and descent.
  virtual int TextHeight(int fontSize) const = 0;
};
// The metrics of the client's font.
const FontMetrics& DefaultFontMetrics();

} // namespace qev::platform::ui
