// The painting of the Windows backend's own window classes through each of its off-screen
// buffers: a paint box's window gives its area of the form's headless picture, with the form's
// colour where the box paints nothing and a box above it over it.
#include "platform/ui/backend.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/paintbox.h"
#include "platform/ui/render.h"
#include "platform/ui/win32_backend.h"
#include "tests/windows/win32_display_fixture.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace qev::platform::ui {
namespace {

using Win32Paint = Win32BackendTest;

TEST_F(Win32Paint, EachBufferGivesTheWindowsAreaOfTheFormsPicture) {
  Form form;
  form.SetBounds({0, 0, 200, 120});
  form.SetColor(0x336699);
  auto& under = form.Add<PaintBox>(form);
  under.SetBounds({20, 20, 100, 60});
  under.OnPaint = [](Control& control) {
    Canvas& canvas = *static_cast<PaintBox&>(control).PaintCanvas();
    canvas.FillRect({0, 0, 50, 60}, 0xCC2200); // the right half is left to the form
    canvas.BrushColor = 0xFFEE00;
    canvas.Ellipse(10, 10, 40, 50);
  };
  auto& above = form.Add<PaintBox>(form);
  above.SetBounds({80, 40, 60, 40});
  above.OnPaint = [](Control& control) {
    static_cast<PaintBox&>(control).PaintCanvas()->FillRect({0, 0, 60, 40}, 0x00AA44);
  };
  form.ShowWindow();
  TurnTheLoop();
  const HWND window = static_cast<win32::Win32FormPeer*>(form.Peer())->WindowOf(under);
  ASSERT_NE(window, nullptr);
  const std::unique_ptr<Bitmap> headless = RenderForm(form);

  constexpr int Width = 100, Height = 60;
  constexpr std::uint32_t Untouched = 0x123456;
  for (const win32::PaintBuffer buffer : {win32::PaintBuffer::Memory, win32::PaintBuffer::System}) {
    SCOPED_TRACE(buffer == win32::PaintBuffer::Memory ? "memory" : "system");
    const MemoryPicture target(window, Width, Height);
    std::fill(target.Pixels(), target.Pixels() + Width * Height, Untouched);
    win32::PaintWindowArea(window, under, target.Context(), {0, 0, Width, Height}, buffer);
    int differing = 0;
    for (int y = 0; y < Height; ++y)
      for (int x = 0; x < Width; ++x)
        differing += target.Rgb(x, y) !=
                     (headless->Pixel(under.Bounds().left + x, under.Bounds().top + y) & 0xFFFFFFu);
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(target.Rgb(55, 10), 0x336699u) << "the form shows through";
    EXPECT_EQ(target.Rgb(70, 40), 0x00AA44u) << "the box above is over it";
  }
}

} // namespace
} // namespace qev::platform::ui
