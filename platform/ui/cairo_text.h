// The client's font on a cairo context, shared by the canvas that draws text and the metrics
// that measure it here (on Windows the system's text machinery measures, fontmetrics.win32.cpp).
#pragma once

typedef struct _cairo cairo_t;

namespace qev::platform::ui {

// Selects the client's face at the size in points (96 dpi) on the context.
void UseClientFont(cairo_t* cr, int fontSize);
// Where the baseline of a line of text lies below its top.
double ClientFontAscent(cairo_t* cr);

} // namespace qev::platform::ui
