// Text measures for laying text out, apart from any drawing: made with the font machinery the
// canvas draws with (cairo's, over the system's fonts, here; the system's own on Windows), so
// that what is measured is what is drawn.
#pragma once

#include <string>
#include <string_view>

namespace qev::platform::ui {

// The size in points that controls and canvases start with.
inline constexpr int DefaultFontSize = 9;

// The client's font: one sans-serif face. Here fontconfig's "DejaVu Sans" at the size in points
// (96 dpi). On Windows the system's message font, which the system's own controls draw their
// captions in: its face at the default size is the message font as the user set it, other sizes
// in proportion, in the pixels of 96 dpi that the layout places controls in.
std::string ClientFontFace();
// The height of the face's em square in pixels at a size in points.
double ClientFontPixels(int fontSize);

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
