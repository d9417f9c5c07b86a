// Chessmen of the tests' own, drawn by the painter.
#pragma once

#include "client/cross_controls/colors.h"
#include "client/cross_controls/image_manager.h"

#include <memory>

namespace qev::client::testing {

// A square piece of the test's own: white for white, maroon for black.
inline TBitMapImageRef FixturePiece(bool white) {
  auto picture = std::make_shared<TBitMapImage>(DefaultMediaClock(), 12, 12);
  TPainter painter;
  picture->Modify(
      painter,
      [&](TPainter& p) {
        p.SetStyle(psFillAndStroke);
        p.SetColor(white ? clrWhite : clrMaroon);
        p.drawRectangle(3, 3, 6, 6);
      },
      true, nullptr);
  return picture;
}

} // namespace qev::client::testing
