// The client's font on a cairo context: fontconfig's face here, the system's through cairo's
// Windows font backend there.
#include "platform/ui/cairo_text.h"

#include "platform/ui/fontmetrics.h"

#include <cairo.h>
#include <cmath>

namespace qev::platform::ui {

void UseClientFont(cairo_t* cr, int fontSize) {
  cairo_select_font_face(cr, ClientFontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, fontSize * 96.0 / 72.0);
}

double ClientFontAscent(cairo_t* cr) {
  cairo_font_extents_t font;
  cairo_font_extents(cr, &font);
  return std::ceil(font.ascent);
}

} // namespace qev::platform::ui
