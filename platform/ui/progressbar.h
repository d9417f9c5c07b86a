// The progress bar: a position between a minimum and a maximum, shown to a screen reader as a
// percentage ("45%"). It takes no focus and no keys.
#pragma once

#include "platform/ui/controls.h"

#include <string>

namespace qev::platform::ui {

class ProgressBar : public Control {
public:
  ProgressBar(Form& form, Control* parent);

  int Min() const { return fMin; }
  int Max() const { return fMax; }
  int Position() const { return fPosition; }
  // A range whose maximum is below its minimum is refused (false); the position is kept within.
  bool SetRange(int min, int max);
  // Kept within the range.
  void SetPosition(int value);
  int Step = 10;
  // Advances by Step; passing the maximum starts again from the minimum.
  void StepIt();
  // The completed part in whole percent (0 for an empty range).
  int Percent() const;

private:
  void Update();

  int fMin = 0;
  int fMax = 100;
  int fPosition = 0;
};

} // namespace qev::platform::ui
