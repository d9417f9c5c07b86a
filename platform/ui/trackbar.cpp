// The track bar's position, bounds and keys.
#include "platform/ui/trackbar.h"

#include <algorithm>
#include <string>

namespace qev::platform::ui {

// Each position change goes through Move, which clamps it, stores it and refreshes the accessible
// value; keys and clicks arrive through UserMove, which also calls Changed when the position
// really moved. The bound setters refuse to cross, so std::clamp always gets a minimum no greater
// than the maximum. The constructor writes the first value itself, because Move returns early for
// an unchanged position.
TrackBar::TrackBar(Form& form, Control* parent) : Control(form, parent, ControlKind::TrackBar) {
  Accessible().value = std::to_string(fPosition);
}

bool TrackBar::Move(int position) {
  position = std::clamp(position, fMin, fMax);
  if (position == fPosition) {
    return false;
  }
  fPosition = position;
  SetAccValue(std::to_string(fPosition));
  return true;
}

bool TrackBar::SetMin(int value) {
  Invalidate();
  if (value > fMax) {
    return false;
  }
  fMin = value;
  // Pulls the position into the new range: at 10, a minimum of 30 moves it to 30, without Changed.
  Move(fPosition);
  return true;
}

bool TrackBar::SetMax(int value) {
  Invalidate();
  if (value < fMin) {
    return false;
  }
  fMax = value;
  Move(fPosition);
  return true;
}

void TrackBar::SetPosition(int value) {
  Move(value);
}

void TrackBar::UserMove(int position) {
  if (Move(position)) {
    Changed();
  }
}

void TrackBar::DefaultKey(int key, KeyPhase phase) {
  if (phase != KeyPhase::Down) {
    return;
  }
  switch (key) {
  case VkRight:
  case VkDown:
    UserMove(fPosition + LineSize);
    break;
  case VkLeft:
  case VkUp:
    UserMove(fPosition - LineSize);
    break;
  case VkNext:
    // May overshoot, since Move clamps: 95 + 20 ends at 100.
    UserMove(fPosition + PageSize);
    break;
  case VkPrior:
    UserMove(fPosition - PageSize);
    break;
  case VkHome:
    UserMove(fMin);
    break;
  case VkEnd:
    UserMove(fMax);
    break;
  default:
    break;
  }
}

void TrackBar::DefaultMouse(const MouseEvent& event) {
  if (event.action != MouseAction::Down) {
    return;
  }
  SetFocus();
  const Rect b = Bounds();
  const int span = fMax - fMin;
  // Equal bounds would divide by zero below.
  if (b.width <= 0 || span <= 0) {
    return;
  }
  // Widened so the product cannot overflow int; position 25 of 0 to 100, width 200 and left 10
  // give 60.
  const int thumb =
      b.left + static_cast<int>(static_cast<long long>(fPosition - fMin) * b.width / span);
  if (event.x < thumb) {
    UserMove(fPosition - PageSize);
  } else if (event.x > thumb) {
    UserMove(fPosition + PageSize);
  }
}

} // namespace qev::platform::ui
