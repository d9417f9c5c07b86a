// Text measures for laying out text, apart from any drawing: the default is fixed, so that no
// layout depends on installed fonts.
#pragma once

#include <string_view>

namespace qev::platform::ui {

// Text measures in pixels for a font size in points.
class FontMetrics {
public:
  virtual ~FontMetrics() = default;
  virtual int TextWidth(std::string_view utf8, int fontSize) const = 0;
  virtual int TextHeight(int fontSize) const = 0;
};
// The default: every character (code point) is 0.6 em wide and a line 1.5 em high, at 96 dpi.
const FontMetrics& DefaultFontMetrics();

} // namespace qev::platform::ui
