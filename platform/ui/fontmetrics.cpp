// The fixed default font metrics.
#include "platform/ui/fontmetrics.h"

#include <cmath>

namespace qev::platform::ui {

namespace {

class FixedFontMetrics final : public FontMetrics {
public:
  int TextWidth(std::string_view utf8, int fontSize) const override {
    int codePoints = 0;
    for (const char c : utf8) {
      // A UTF-8 continuation byte has the form 10xxxxxx, so counting the other bytes counts code
      // points: a two-byte Cyrillic letter adds 1.
      codePoints += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }
    // At 9 points the em is 12 pixels, so ten code points measure 72.
    return static_cast<int>(std::lround(codePoints * Em(fontSize) * 0.6));
  }
  int TextHeight(int fontSize) const override {
    return static_cast<int>(std::lround(Em(fontSize) * 1.5));
  }

private:
  static double Em(int fontSize) { return fontSize * 96.0 / 72.0; }
};

} // namespace

const FontMetrics& DefaultFontMetrics() {
  static const FixedFontMetrics metrics;
  return metrics;
}

} // namespace qev::platform::ui
