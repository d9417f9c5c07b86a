// The scroll box: a control whose children may reach past its client area, with a horizontal
// and a vertical scroll bar. Scrolling moves the children (their bounds stay in the box's client
// coordinates, as the platform keeps them); ScrollInView scrolls until a control inside the box
// is in view. It takes no focus unless its tab stop is set.
#pragma once

#include "platform/ui/controls.h"

namespace qev::platform::ui {

struct ScrollBar {
  bool Visible = false;
  int Size = 17;    // the bar's thickness in pixels
  int Position = 0; // how far the content is scrolled
};

class ScrollBox : public Control {
public:
  ScrollBox(Form& form, Control* parent) : Control(form, parent, ControlKind::ScrollBox) {}

  ScrollBar HorzScrollBar;
  ScrollBar VertScrollBar;
  bool AutoScroll = true;

  // The area the children show in: the bounds less the visible bars.
  Rect ClientRect() const;
  // How far the content reaches, scrolled back to the origin: the farthest right and bottom
  // edges of the visible children plus the scroll positions.
  int ContentWidth() const;
  int ContentHeight() const;
  // Scrolls to a position, kept between 0 and the content's size less the client's; the
  // children move by the difference.
  void SetScrollPosition(int horizontal, int vertical);
  // Scrolls the least that shows `control` (a child or deeper), its top-left first when it is
  // larger than the client area; false when the control is not inside this box.
  bool ScrollInView(const Control& control);

private:
  // The farthest end of the visible children along one axis.
  int Extent(int Rect::*start, int Rect::*size) const;
  void ScrollChildren(int dx, int dy);
};

} // namespace qev::platform::ui
