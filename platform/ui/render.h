// A whole form drawn as the headless backend shows it: each visible control in z-order, clipped
// to its parent, with the look of its kind (faces, frames, check marks, the track bar's thumb,
// the progress bar's fill, list rows with the selection) and the pictures of controls that draw
// themselves. What tests and people look at to see a window without a screen.
#pragma once

#include "platform/ui/canvas.h"

#include <map>
#include <memory>
#include <string>

namespace qev::platform::ui {

// A control that draws its own client area (a host window of the toolkit, say); the renderer
// then draws its children over it.
class PaintsItself {
public:
  virtual ~PaintsItself() = default;
  // Draws the client area with the canvas's origin at the control's top-left.
  virtual void PaintClient(Canvas& canvas) = 0;
  // Draws `area` of the client area (client coordinates; the canvas is clipped to it) for a
  // display that shows the control in a window of its own, through the picture the control keeps
  // between paints where it keeps one.
  virtual void PaintArea(Canvas& canvas, Rect) { PaintClient(canvas); }
  // The control keeps its last picture between paints (other code reads it).
  virtual bool KeepsPicture() const { return false; }
};

// Colours of the drawn look, for tests that read pixels.
namespace Look {
inline constexpr std::uint32_t Face = 0xE1E1E1;
inline constexpr std::uint32_t Frame = 0x7A7A7A;
inline constexpr std::uint32_t Field = 0xFFFFFF;
inline constexpr std::uint32_t Text = 0x000000;
inline constexpr std::uint32_t DisabledText = 0x6D6D6D;
inline constexpr std::uint32_t Highlight = 0x0078D7;
inline constexpr std::uint32_t HighlightText = 0xFFFFFF;
inline constexpr std::uint32_t Mark = 0x000000;
inline constexpr std::uint32_t ProgressFill = 0x06B025;
inline constexpr std::uint32_t Channel = 0xE7EAEA;
inline constexpr std::uint32_t Thumb = 0x0078D7;
inline constexpr std::uint32_t ScrollTrack = 0xF0F0F0;
inline constexpr std::uint32_t FocusFrame = 0x000000;
} // namespace Look

// Where each control drawn was drawn: its area of the picture, cut to what its parents leave.
using PaintedAreas = std::map<const Control*, Rect>;

// `area` of the control's client area as the form's picture shows it there: its parents' pictures
// under it (what shows through where it paints nothing), its own, its children's and those of the
// controls above it, with the canvas's origin at the control's top-left. Controls outside the
// area are not painted, and those that keep their picture between paints paint through it
// (PaintsItself::PaintArea). For a display that shows each control in a window of its own, each
// window painting its part of the form's picture whatever the system's order of windows.
void PaintFormArea(Canvas& canvas, Control& control, Rect area);

// The form's picture at its own size (its bounds' width and height); with `painted`, what each
// control drew into.
std::unique_ptr<Bitmap> RenderForm(Form& form, PaintedAreas* painted = nullptr);

} // namespace qev::platform::ui
