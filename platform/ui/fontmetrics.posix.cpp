// The client's font through cairo: the same face, size and font options the canvas draws with,
// on a context of its own that only measures.
#include "platform/ui/fontmetrics.h"

#include "platform/ui/cairo_text.h"

#include <cairo.h>
#include <cmath>
#include <mutex>
#include <string>

namespace qev::platform::ui {

std::string ClientFontFace() {
  return "DejaVu Sans";
}

double ClientFontPixels(int fontSize) {
  return fontSize * 96.0 / 72.0;
}

namespace {

class CairoFontMetrics final : public FontMetrics {
public:
  CairoFontMetrics()
      : fSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1)),
        fContext(cairo_create(fSurface)) {}
  ~CairoFontMetrics() override {
    cairo_destroy(fContext);
    cairo_surface_destroy(fSurface);
  }
  CairoFontMetrics(const CairoFontMetrics&) = delete;
  CairoFontMetrics& operator=(const CairoFontMetrics&) = delete;

  int TextWidth(std::string_view utf8, int fontSize) const override {
    if (utf8.empty()) {
      return 0;
    }
    std::lock_guard lock(fLock);
    UseClientFont(fContext, fontSize);
    const std::string text(utf8);
    cairo_text_extents_t whole;
    cairo_text_extents(fContext, text.c_str(), &whole);
    const std::size_t inked = text.find_last_not_of(' ');
    if (inked == std::string::npos) {
      return static_cast<int>(std::lround(whole.x_advance));
    }
    cairo_text_extents_t ink = whole;
    if (inked + 1 < text.size()) {
      cairo_text_extents(fContext, text.substr(0, inked + 1).c_str(), &ink);
    }
    // The far edge of the ink (a glyph may reach past its advance); the blanks at the end
    // reach as far as they advance.
    double reach = ink.width > 0 ? ink.x_bearing + ink.width : ink.x_advance;
    if (inked + 1 < text.size()) {
      reach = std::max(reach, whole.x_advance);
    }
    return static_cast<int>(std::ceil(reach - 1e-6));
  }

  int TextHeight(int fontSize) const override {
    std::lock_guard lock(fLock);
    UseClientFont(fContext, fontSize);
    cairo_font_extents_t font;
    cairo_font_extents(fContext, &font);
    return static_cast<int>(std::ceil(font.ascent) + std::ceil(font.descent));
  }

private:
  mutable std::mutex fLock; // one context, measured from any thread
  cairo_surface_t* fSurface;
  cairo_t* fContext;
};

} // namespace

const FontMetrics& DefaultFontMetrics() {
  static const CairoFontMetrics metrics;
  return metrics;
}

} // namespace qev::platform::ui
