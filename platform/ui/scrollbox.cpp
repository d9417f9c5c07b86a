// The scroll box's positions and ScrollInView.
#include "platform/ui/scrollbox.h"

#include <algorithm>

namespace qev::platform::ui {

// The bars hold the scroll positions, while the children's bounds are kept already shifted by
// them, so the content's size is measured from the children and the position added back.
// SetScrollPosition limits a request by that size and the client area, stores it and moves the
// children by the difference. ScrollInView only works out a target and leaves the move to it.
Rect ScrollBox::ClientRect() const {
  const Rect b = Bounds();
  return {0, 0, std::max(b.width - (VertScrollBar.Visible ? VertScrollBar.Size : 0), 0),
          std::max(b.height - (HorzScrollBar.Visible ? HorzScrollBar.Size : 0), 0)};
}

int ScrollBox::ContentWidth() const {
  return Extent(&Rect::left, &Rect::width) + HorzScrollBar.Position;
}

int ScrollBox::ContentHeight() const {
  return Extent(&Rect::top, &Rect::height) + VertScrollBar.Position;
}

int ScrollBox::Extent(int Rect::*start, int Rect::*size) const {
  int end = 0;
  for (const Control* child : Children()) {
    if (child->Visible()) {
      const Rect b = child->Bounds();
      end = std::max(end, b.*start + b.*size);
    }
  }
  return end;
}

void ScrollBox::SetScrollPosition(int horizontal, int vertical) {
  Invalidate();
  const Rect client = ClientRect();
  // The inner max keeps the upper limit from falling below 0, which clamp does not allow, when the
  // content is smaller than the client area. Content 300 wide in a client of 200 scrolls from 0 to
  // 100.
  horizontal = std::clamp(horizontal, 0, std::max(ContentWidth() - client.width, 0));
  vertical = std::clamp(vertical, 0, std::max(ContentHeight() - client.height, 0));
  // Taken before the stored positions are overwritten.
  const int dx = horizontal - HorzScrollBar.Position;
  const int dy = vertical - VertScrollBar.Position;
  HorzScrollBar.Position = horizontal;
  VertScrollBar.Position = vertical;
  ScrollChildren(-dx, -dy);
}

void ScrollBox::ScrollChildren(int dx, int dy) {
  if (dx == 0 && dy == 0) {
    return;
  }
  // Hidden children move too, so they sit in the right place when shown later.
  for (Control* child : Children()) {
    Rect b = child->Bounds();
    b.left += dx;
    b.top += dy;
    child->SetBounds(b);
  }
}

bool ScrollBox::ScrollInView(const Control& control) {
  Invalidate();
  // The control's rectangle in this box's client coordinates.
  Rect r = control.Bounds();
  const Control* parent = control.Parent();
  // Stops below this box, whose own bounds are in its parent's coordinates. The box itself passed
  // as the control gives false.
  for (; parent != nullptr && parent != this; parent = parent->Parent()) {
    r.left += parent->Bounds().left;
    r.top += parent->Bounds().top;
  }
  if (parent != this) {
    return false;
  }
  const Rect client = ClientRect();
  // With room 100, a start of -15 gives -15, and start 90 with size 30 ends at 120 and gives 20.
  // Size 150 at start 20 counts as 100, giving 20, which brings its start to 0.
  const auto shift = [](int start, int size, int room) {
    if (start < 0) {
      return start;
    }
    const int end = start + std::min(size, room);
    return end > room ? end - room : 0;
  };
  SetScrollPosition(HorzScrollBar.Position + shift(r.left, r.width, client.width),
                    VertScrollBar.Position + shift(r.top, r.height, client.height));
  return true;
}

} // namespace qev::platform::ui
