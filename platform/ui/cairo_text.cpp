// The client's font on a cairo context: fontconfig's face here, the system's through cairo's
// Windows font backend there.
#include "platform/ui/cairo_text.h"

#include "platform/ui/fontmetrics.h"

#include <cairo.h>
#include <cmath>
#include <string>

namespace qev::platform::ui {

void UseClientFont(cairo_t* cr, int fontSize) {
  // Read once: the face is the same for every size, and a face's name is looked up at each
  // selection.
  static const std::string face = ClientFontFace();
  cairo_select_font_face(cr, face.c_str(), CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, ClientFontPixels(fontSize));
}

double ClientFontAscent(cairo_t* cr) {
  cairo_font_extents_t font;
  cairo_font_extents(cr, &font);
  return std::ceil(font.ascent);
}

} // namespace qev::platform::ui
