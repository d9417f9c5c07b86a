// Texts of the cursor contexts, in the enumeration's order.
#include "extension/host/cursorcontext.h"

namespace qev::ext {
namespace {

// Gives a cursor context its text by using the value as an index into this table, so the entries
// must stay in the enumeration's order and CursorContextCount must match their number.
constexpr const char* CursorContextTexts[CursorContextCount] = {
    "unknown",      "projects",       "pixels",
    "beats",        "measures",       "grid",
    "transients",   "projectmarkers", "projectregions",
    "tempomarkers", "stretchmarkers", "takemarkers",
    "tracks",       "media_items",    "takes",
    "envelopes",    "envelopeitems",  "envelopepoints",
    "fxs",          "params",         "sends",
    "receives",
};

} // namespace

std::string CursorContextToString(TCursorContext cc) {
  // The range test guards the index. Raising the count without adding a text would leave a null
  // entry, which std::string cannot be built from.
  return cc >= 0 && cc < CursorContextCount ? CursorContextTexts[cc] : "";
}

} // namespace qev::ext
