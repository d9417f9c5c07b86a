// The native host windows, headless: one off-screen paint path (the platform's other paths give
// the same picture), so the picture a test reads is the one a window would show.
#include "client/cross_controls/qevcontrols.h"

#include <algorithm>

namespace qev::client {

using platform::ui::Control;
using platform::ui::Rect;

namespace {

// Paints host controls and their child hosts through off-screen bitmaps, and passes the
// buffered-children setting down the control tree. Paint and PaintArea are the ways in with a
// buffer; both go through PaintWindow, which draws background, then content, then buffered
// children. A transparent control gets its background by running its parent's background and
// content code on its own canvas. Changes of size or look drop the persistent bitmap or mark the
// control for painting, and the next paint builds what is missing. The layout class adds the
// arithmetic of border and padding.
Rect ToRect(TRect r) {
  return {r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top};
}

// Gives null for a null pointer as well as for a control of another kind, so callers test the
// result once.
TQevControl* AsHost(Control* control) {
  return dynamic_cast<TQevControl*>(control);
}

} // namespace

TQevControl::TQevControl(platform::ui::Form& form, Control* parent)
    : Control(form, parent, platform::ui::ControlKind::HostLayout) {
  SetTabStop(false);
}

TQevControl::~TQevControl() {
  DropCachedBitmaps();
}

void TQevControl::SetBufferedChildrens(bool value) {
  if (value == fBufferedChildrens) {
    return;
  }
  fBufferedChildrens = value;
  // An explicit value ends following the parent. BufferedChildrensChanged uses this setter too and
  // therefore sets the flag again afterwards.
  fParentBufferedChildrens = false;
  for (Control* child : Children()) {
    if (TQevControl* host = AsHost(child)) {
      host->BufferedChildrensChanged();
    }
  }
}

void TQevControl::SetParentBufferedChildrens(bool value) {
  if (value == fParentBufferedChildrens) {
    return;
  }
  fParentBufferedChildrens = value;
  // Switching on takes the parent's value at once; switching off keeps the current value, because
  // BufferedChildrensChanged then returns early.
  if (Parent() != nullptr) {
    BufferedChildrensChanged();
  }
}

void TQevControl::BufferedChildrensChanged() {
  if (!fParentBufferedChildrens) {
    return;
  }
  if (Parent() != nullptr) {
    const TQevControl* parent = AsHost(Parent());
    // A parent that is no host counts as unbuffered.
    SetBufferedChildrens(parent != nullptr && parent->fBufferedChildrens);
  }
  fParentBufferedChildrens = true;
}

void TQevControl::SetCachedBuffer(bool value) {
  if (value == fCachedBuffer) {
    return;
  }
  fCachedBuffer = value;
  // Dropped in both directions: off frees the memory, on makes the next paint start with a new
  // bitmap.
  DropCachedBitmaps();
}

void TQevControl::SetParentBackground(bool value) {
  if (value == fParentBackground) {
    return;
  }
  fParentBackground = value;
  Invalidate();
}

void TQevControl::DropCachedBitmaps() {
  fCachedBitmap.reset();
}

void TQevControl::BoundsChanged(Rect old) {
  if (old.width != Bounds().width || old.height != Bounds().height) {
    // The bitmap has the client's size, so one made for the old size no longer fits. The handler
    // runs last and sees the new bounds.
    DropCachedBitmaps(); // the size message
    Invalidate();
    if (OnResize)
      OnResize(*this);
    return;
  }
  // A moved transparent window shows another part of its parent.
  if (fParentBackground) {
    DropCachedBitmaps();
    Invalidate();
  }
}

void TQevControl::Invalidate() {
  fNeedsPaint = true;
  Control::Invalidate(platform::ui::ControlChange::Look);
}

TRect TQevControl::ClientRect() const {
  return {0, 0, Bounds().width, Bounds().height};
}

void TQevControl::Paint(Bitmap& target, TRect area) {
  const Rect a = ToRect(area);
  if (a.width <= 0 || a.height <= 0) {
    return;
  }
  if (fCachedBuffer) {
    if (!fCachedBitmap) {
      fCachedBitmap = std::make_unique<Bitmap>(Bounds().width, Bounds().height);
      ++fBuffersMade;
    }
    {
      Canvas canvas(*fCachedBitmap);
      canvas.ClipTo(a);
      PaintWindow(canvas, area);
    }
    target.CopyFrom(*fCachedBitmap, a, a.left, a.top);
  } else {
    Bitmap buffer(a.width, a.height);
    ++fBuffersMade;
    {
      Canvas canvas(buffer);
      // Shifts client coordinates into the small buffer. For the area 10,20 to 50,60 the buffer is
      // 40 by 40 and client point 10,20 lands on its pixel 0,0; the copy below puts it back at
      // 10,20.
      canvas.MoveOrigin(-a.left, -a.top);
      PaintWindow(canvas, area);
    }
    target.CopyFrom(buffer, {0, 0, a.width, a.height}, a.left, a.top);
  }
  fNeedsPaint = false;
  // Buffered children are already in the picture, drawn by PaintWindow.
  if (fBufferedChildrens) {
    return;
  }
  // Children paint themselves, each through its own buffer, over the parent's picture.
  for (Control* child : Children()) {
    TQevControl* host = AsHost(child);
    if (host == nullptr || !host->Visible()) {
      continue;
    }
    const Rect b = host->Bounds();
    Bitmap picture(b.width, b.height);
    // The child paints from its own 0,0 and handles its own children in the same call; its bounds
    // then place the picture in the parent.
    host->Paint(picture, host->ClientRect());
    target.CopyFrom(picture, {0, 0, b.width, b.height}, b.left, b.top);
  }
}

void TQevControl::PaintWindow(Canvas& canvas, TRect area) {
  canvas.Save();
  canvas.ClipTo(ToRect(area));
  PaintBackground(canvas);
  PaintContent(canvas);
  if (fBufferedChildrens) {
    for (Control* child : Children()) {
      TQevControl* host = AsHost(child);
      if (host == nullptr || !host->Visible()) {
        continue;
      }
      const Rect b = host->Bounds();
      canvas.Save();
      // Origins add up over nested levels, so each host draws from its own 0,0. Restore takes the
      // shift and the child's clip back before the next sibling.
      canvas.MoveOrigin(b.left, b.top);
      host->PaintWindow(canvas, host->ClientRect());
      // The child's own Paint does not run on this path, so its flag is cleared here.
      host->fNeedsPaint = false;
      canvas.Restore();
    }
  }
  canvas.Restore();
}

void TQevControl::PaintClient(Canvas& canvas) {
  PaintBackground(canvas);
  PaintContent(canvas);
}

void TQevControl::PaintArea(Canvas& canvas, Rect area) {
  if (!fCachedBuffer) {
    PaintClient(canvas);
    fNeedsPaint = false;
    return;
  }
  const Rect client = ToRect(ClientRect());
  if (!fCachedBitmap) {
    fCachedBitmap = std::make_unique<Bitmap>(client.width, client.height);
    ++fBuffersMade;
  }
  {
    Canvas cached(*fCachedBitmap);
    cached.ClipTo(area);
    // Turns a size into edges: left 5 and width 10 give right 15.
    PaintWindow(cached, {area.left, area.top, area.left + area.width, area.top + area.height});
  }
  canvas.StretchDraw(*fCachedBitmap, client);
  fNeedsPaint = false;
}

void TQevControl::PaintBackground(Canvas& canvas) {
  // An opaque control fills its whole client area; a transparent one without a host parent draws
  // no background.
  if (!fParentBackground) {
    canvas.FillRect(ToRect(ClientRect()), Color());
    return;
  }
  PaintParentBackground(canvas);
}

void TQevControl::PaintParentBackground(Canvas& canvas) {
  TQevControl* parent = AsHost(Parent());
  if (parent == nullptr) {
    return;
  }
  canvas.Save();
  // Lines the parent's picture up with this control: for a child at 30,40 the parent's point 30,40
  // falls on the child's 0,0.
  canvas.MoveOrigin(-Bounds().left, -Bounds().top);
  canvas.ClipTo(ToRect(parent->ClientRect()));
  // The parent's erase and print-client: its own background and content, not its children.
  parent->PaintBackground(canvas);
  // This runs the parent's OnPaint once more for each transparent child, so that handler must cope
  // with repeated calls. A transparent parent has already fetched its own parent's picture in the
  // same way.
  parent->PaintContent(canvas);
  canvas.Restore();
}

void TQevControl::PaintContent(Canvas& canvas) {
  if (!OnPaint) {
    return;
  }
  canvas.Save();
  try {
    OnPaint(*this, canvas, ClientRect());
  } catch (...) {
    canvas.Restore(); // the canvas is given back even when the event fails
    throw;
  }
  canvas.Restore();
}

// The setter also clears the follow flag, so a layout keeps buffered children whatever its parent
// uses.
TQevLayout::TQevLayout(platform::ui::Form& form, Control* parent) : TQevControl(form, parent) {
  SetBufferedChildrens(true);
}

void TQevLayout::SetInnerBorder(int value) {
  if (value == fInnerBorder) {
    return;
  }
  fInnerBorder = value;
  Invalidate();
}

TRect TQevLayout::AdjustClientRect() const {
  TRect r = ClientRect();
  if (fInnerBorder != 0) {
    r.Left += fInnerBorder;
    r.Top += fInnerBorder;
    r.Right -= fInnerBorder;
    r.Bottom -= fInnerBorder;
  }
  return r;
}

TRect TQevLayout::GetContentMargins() const {
  return {Padding.Left + fInnerBorder, Padding.Top + fInnerBorder, Padding.Right + fInnerBorder,
          Padding.Bottom + fInnerBorder};
}

TRect TQevLayout::GetContentRect() const {
  const TRect client = ClientRect();
  const TRect m = GetContentMargins();
  TRect r{client.Left + m.Left, client.Top + m.Top, client.Right - m.Right,
          client.Bottom - m.Bottom};
  // The hook runs before the clamping, so an override cannot return an inverted rectangle. With a
  // client width of 10 and margins of 8, left is 8 and right 2; right is then raised to 8 and the
  // width is zero.
  AdjustContentRect(r);
  r.Right = std::max(r.Right, r.Left);
  r.Bottom = std::max(r.Bottom, r.Top);
  return r;
}

} // namespace qev::client
