// The native host window of the toolkit's panel-like widgets (TQevControl) and of containers
// (TQevLayout): a canvas and a paint event, painting through one off-screen buffer (a temporary
// one per paint, or a persistent client-sized one other code can read), transparency that shows
// the parent's picture underneath, buffered children that follow the parent's setting, and for
// containers an inner border that insets the content.
#pragma once

#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/render.h"

#include <functional>
#include <memory>

namespace qev::client {

using platform::ui::Bitmap;
using platform::ui::Canvas;

struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TRect&) const = default;
};

// The class's own message: "take BufferedChildrens from the parent".
inline constexpr unsigned BufferedChildrensChangedMessage = 47105; // 0xB801

class TQevControl : public platform::ui::Control, public platform::ui::PaintsItself {
public:
  TQevControl(platform::ui::Form& form, Control* parent);
  ~TQevControl() override;

  // Sender, canvas, client rectangle. Runs once per paint, after the background.
  std::function<void(TQevControl&, Canvas&, TRect)> OnPaint;
  // The window has just got the keyboard focus.
  std::function<void(TQevControl&)> OnFocusIn;
  // The window's width or height changed.
  std::function<void(TQevControl&)> OnResize;
  void FocusEntered() override {
    if (OnFocusIn)
      OnFocusIn(*this);
  }

  bool BufferedChildrens() const { return fBufferedChildrens; }
  void SetBufferedChildrens(bool value);
  bool ParentBufferedChildrens() const { return fParentBufferedChildrens; }
  void SetParentBufferedChildrens(bool value);
  bool CachedBuffer() const { return fCachedBuffer; }
  void SetCachedBuffer(bool value);
  // True: transparent, the parent's picture shows underneath (a new control is transparent).
  bool ParentBackground() const { return fParentBackground; }
  void SetParentBackground(bool value);
  // The persistent bitmap holding the last painted client image, or none.
  const Bitmap* CachedBitmap() const { return fCachedBitmap.get(); }

  // The window's own background and content, for a picture of the whole form (its children are
  // drawn over it by the form's renderer).
  void PaintClient(Canvas& canvas) override;
  // A display's window of the control paints through here: with CachedBuffer the area is painted
  // into the persistent bitmap first, so that it holds the last painted image there too.
  void PaintArea(Canvas& canvas, platform::ui::Rect area) override;
  bool KeepsPicture() const override { return fCachedBuffer; }

  // The message 47105, sent by the two setters above.
  void BufferedChildrensChanged();

  TRect ClientRect() const;
  bool NeedsPaint() const { return fNeedsPaint; }
  // Also tells the form's window, which then paints the control again.
  void Invalidate();
  // Paints `area` (client coordinates) of the window into `target` at the area's own place:
  // through the persistent bitmap with CachedBuffer, else a temporary one of the area's size.
  void Paint(Bitmap& target, TRect area);
  // How many off-screen buffers paints have made, the persistent one included: with buffered
  // children a whole window takes one.
  int BuffersMade() const { return fBuffersMade; }

protected:
  // The background and content of the window, and with buffered children its child hosts, drawn
  // straight into `canvas` in client coordinates.
  void PaintWindow(Canvas& canvas, TRect area);
  void PaintParentBackground(Canvas& canvas);
  void BoundsChanged(platform::ui::Rect old) override;

private:
  void PaintBackground(Canvas& canvas);
  void PaintContent(Canvas& canvas);
  void DropCachedBitmaps();

  bool fBufferedChildrens = false;
  bool fParentBufferedChildrens = true;
  bool fCachedBuffer = false;
  bool fParentBackground = true;
  bool fNeedsPaint = true;
  int fBuffersMade = 0;
  std::unique_ptr<Bitmap> fCachedBitmap;
};

class TQevLayout : public TQevControl {
public:
  TQevLayout(platform::ui::Form& form, Control* parent);

  int InnerBorder() const { return fInnerBorder; }
  void SetInnerBorder(int value);
  // The platform's padding of the window.
  TRect Padding;

  // The client rectangle shrunk by the inner border on each side.
  TRect AdjustClientRect() const;
  // Padding plus the inner border on every side.
  TRect GetContentMargins() const;
  // The client rectangle less the content margins, never inverted.
  TRect GetContentRect() const;

protected:
  virtual void AdjustContentRect(TRect&) const {}

private:
  int fInnerBorder = 0;
};

} // namespace qev::client
