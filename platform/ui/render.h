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

// The form's picture at its own size (its bounds' width and height); with `painted`, what each
// control drew into.
std::unique_ptr<Bitmap> RenderForm(Form& form, PaintedAreas* painted = nullptr);

} // namespace qev::platform::ui
