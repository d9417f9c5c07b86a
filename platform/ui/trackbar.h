// The track bar: a position between a minimum and a maximum that the arrows move by the line size,
// Page Up and Page Down by the page size and Home and End to the ends. A change made by the user
// is told through OnChange; every change of the position updates the accessible value (the
// position as a number), which is what a screen reader speaks.
#pragma once

#include "platform/ui/controls.h"

namespace qev::platform::ui {

class TrackBar : public Control {
public:
  TrackBar(Form& form, Control* parent);

  int Min() const { return fMin; }
  int Max() const { return fMax; }
  int Position() const { return fPosition; }
  // A bound that would pass the other one is refused (false). The position is kept within the
  // new bounds.
  bool SetMin(int value);
  bool SetMax(int value);
  // Kept within the bounds; no OnChange (a change from code).
  void SetPosition(int value);
  int LineSize = 1;
  int PageSize = 20;

  void DefaultKey(int key, KeyPhase phase) override;

protected:
  // A click on the channel pages towards the click.
  void DefaultMouse(const MouseEvent& event) override;

private:
  bool Move(int position); // true when it changed
  void UserMove(int position);

  int fMin = 0;
  int fMax = 100;
  int fPosition = 0;
};

} // namespace qev::platform::ui
