// The paint box: a control without a window of its own whose picture is whatever its OnPaint
// handler draws on the canvas it is given while the handler runs.
#pragma once

#include "platform/ui/controls.h"

namespace qev::platform::ui {

class Canvas;

class PaintBox : public Control {
public:
  PaintBox(Form& form, Control* parent) : Control(form, parent, ControlKind::PaintBox) {
    SetTabStop(false);
  }

  // The drawing surface while OnPaint runs (its origin at the box's top-left); null otherwise.
  Canvas* PaintCanvas() const { return fCanvas; }
  // The paint message: OnPaint with `canvas` as the drawing surface.
  void PaintOn(Canvas& canvas) {
    fCanvas = &canvas;
    try {
      if (OnPaint) {
        OnPaint(*this);
      }
    } catch (...) {
      fCanvas = nullptr;
      throw;
    }
    fCanvas = nullptr;
  }

private:
  Canvas* fCanvas = nullptr;
};

} // namespace qev::platform::ui
