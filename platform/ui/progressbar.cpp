// The progress bar's range, position and spoken percentage.
#include "platform/ui/progressbar.h"

#include <algorithm>

namespace qev::platform::ui {

// Keeps a position within a range and its percentage as the accessible value; a change of either
// ends in Update, which passes the text on only when it differs.
ProgressBar::ProgressBar(Form& form, Control* parent)
    : Control(form, parent, ControlKind::ProgressBar) {
  Accessible().value = std::to_string(Percent()) + "%";
}

bool ProgressBar::SetRange(int min, int max) {
  Invalidate();
  if (max < min) {
    return false;
  }
  fMin = min;
  fMax = max;
  SetPosition(fPosition);
  // Needed even when SetPosition returned early: position 50 drops from 50% to 25% when 0..100
  // becomes 0..200.
  Update();
  return true;
}

void ProgressBar::SetPosition(int value) {
  value = std::clamp(value, fMin, fMax);
  if (value == fPosition) {
    return;
  }
  fPosition = value;
  Update();
}

void ProgressBar::StepIt() {
  const long long span = static_cast<long long>(fMax) - fMin;
  const long long next = static_cast<long long>(fPosition) + Step;
  // Landing exactly on the maximum stays there; an overshoot carries on from the minimum, so 95
  // plus 10 in 0..100 gives 5.
  if (next > fMax) {
    SetPosition(span <= 0 ? fMin : static_cast<int>(fMin + (next - fMin) % span));
    return;
  }
  SetPosition(static_cast<int>(next));
}

int ProgressBar::Percent() const {
  const long long span = static_cast<long long>(fMax) - fMin;
  if (span <= 0) {
    return 0;
  }
  // Rounds down, so 100 is reached only at the maximum.
  return static_cast<int>((static_cast<long long>(fPosition) - fMin) * 100 / span);
}

void ProgressBar::Update() {
  const std::string text = std::to_string(Percent()) + "%";
  if (text != Accessible().value) {
    SetAccValue(text);
  }
}

} // namespace qev::platform::ui
