// The painting of the windows of our own classes that draw a picture (the toolkit's hosts, paint
// boxes, scroll boxes): each window paints its part of the form's picture as the headless
// renderer draws it (render.h), with the pictures of its parents under it, so that what a control
// leaves unpainted shows its parent, and those of controls above it over it, so that overlapping
// siblings stand in the form's order whatever the system's order of windows (which is the
// reading and Tab order). Each paint goes through one off-screen buffer for the area and is
// copied out, so nothing flickers: a memory context of our own where the desktop is not composed
// or where the control keeps its last picture between paints (which the paint then updates),
// else the system's buffered painting.
#include "platform/ui/win32_backend.h"

#include "platform/ui/canvas.h"
#include "platform/ui/render.h"
#include "platform/ui/syscolor.h"

#include <uxtheme.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qev::platform::ui::win32 {

namespace {

void FillWithColour(HDC dc, const RECT& area, const Control& control) {
  const std::uint32_t rgb = ResolveSystemColor(control.Color());
  HBRUSH brush = CreateSolidBrush(RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
  FillRect(dc, &area, brush);
  DeleteObject(brush);
}

// Whether the desktop is composed: the composition library is asked where the system has it
// (loaded when first asked, so that the DLL imports nothing beyond the system's own set).
bool DesktopComposed() {
  using Query = HRESULT(WINAPI*)(BOOL*);
  static const Query query = []() -> Query {
    HMODULE library = LoadLibraryW(L"dwmapi.dll");
    return library == nullptr ? nullptr
                              : reinterpret_cast<Query>(reinterpret_cast<void*>(
                                    GetProcAddress(library, "DwmIsCompositionEnabled")));
  }();
  BOOL composed = FALSE;
  return query != nullptr && SUCCEEDED(query(&composed)) && composed != FALSE;
}

// A buffer's pixels: top-down rows of 32-bit BGRA words, `row` words apart.
struct Pixels {
  std::uint32_t* bits;
  int row;
};

// Paints `area` of the control's window (client coordinates) into the buffer whose pixels are
// `pixels`.
void PaintInto(Control& control, const RECT& area, Pixels pixels) {
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  Bitmap picture(width, height);
  {
    Canvas canvas(picture);
    canvas.MoveOrigin(-area.left, -area.top);
    // A paint handler that fails leaves what was drawn so far: the window is painted all the same.
    try {
      PaintFormArea(canvas, control, {area.left, area.top, width, height});
    } catch (...) {
    }
  }
  const std::vector<std::uint32_t> argb = picture.ToArgb();
  for (int y = 0; y < height; ++y) {
    std::copy_n(argb.begin() + static_cast<std::ptrdiff_t>(y) * width, width,
                pixels.bits + static_cast<std::ptrdiff_t>(y) * pixels.row);
  }
}

// Through a memory context and a bitmap of the area's size of our own.
void PaintThroughMemory(Control& control, HDC target, const RECT& area) {
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  HDC memory = CreateCompatibleDC(target);
  if (memory == nullptr) {
    return;
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height; // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(target, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr || bits == nullptr) {
    DeleteDC(memory);
    return;
  }
  const HGDIOBJ old = SelectObject(memory, bitmap);
  PaintInto(control, area, {static_cast<std::uint32_t*>(bits), width});
  BitBlt(target, area.left, area.top, width, height, memory, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
}

// Through the system's buffered painting; nothing is painted when it cannot open a buffer.
void PaintThroughSystemBuffer(Control& control, HDC target, const RECT& area) {
  BP_PAINTPARAMS params{};
  params.cbSize = sizeof(params);
  HDC buffer = nullptr;
  const HPAINTBUFFER paint = BeginBufferedPaint(target, &area, BPBF_TOPDOWNDIB, &params, &buffer);
  if (paint == nullptr) {
    return;
  }
  RGBQUAD* bits = nullptr;
  int row = 0;
  if (SUCCEEDED(GetBufferedPaintBits(paint, &bits, &row)) && bits != nullptr) {
    PaintInto(control, area, {reinterpret_cast<std::uint32_t*>(bits), row});
  }
  EndBufferedPaint(paint, TRUE);
}

void PaintArea(HWND window, Control& control, HDC target, const RECT& area) {
  const auto* self = dynamic_cast<const PaintsItself*>(&control);
  PaintWindowArea(window, control, target, area,
                  (self != nullptr && self->KeepsPicture()) || !DesktopComposed()
                      ? PaintBuffer::Memory
                      : PaintBuffer::System);
}

// A window that paints a picture: one whose control draws itself, a paint box (its paint
// handler) and a scroll box (its face and bars). The other kinds of ours (the platform's bare
// host, the image) have only their colour, which their erase gives them.
bool PaintsPicture(const Control& control) {
  return dynamic_cast<const PaintsItself*>(&control) != nullptr ||
         control.Kind() == ControlKind::PaintBox || control.Kind() == ControlKind::ScrollBox;
}

} // namespace

void PaintWindowArea(HWND window, Control& control, HDC target, RECT area, PaintBuffer buffer) {
  RECT client;
  GetClientRect(window, &client);
  if (!IntersectRect(&area, &area, &client)) {
    return;
  }
  if (buffer == PaintBuffer::Memory) {
    PaintThroughMemory(control, target, area);
  } else {
    PaintThroughSystemBuffer(control, target, area);
  }
}

bool PaintOwnWindow(HWND window, Control& control, UINT message, WPARAM wParam, LPARAM lParam,
                    LRESULT& result) {
  const bool painted = control.Kind() != ControlKind::Form && PaintsPicture(control);
  switch (message) {
  case WM_ERASEBKGND:
    // A window that paints a picture has its background painted with it, in one buffer.
    if (!painted) {
      RECT client;
      GetClientRect(window, &client);
      FillWithColour(reinterpret_cast<HDC>(wParam), client, control);
    }
    result = 1;
    return true;
  case WM_PAINT: {
    if (!painted) {
      return false;
    }
    if (wParam != 0) {
      RECT client;
      GetClientRect(window, &client);
      PaintArea(window, control, reinterpret_cast<HDC>(wParam), client);
      result = 0;
      return true;
    }
    PAINTSTRUCT paint;
    HDC target = BeginPaint(window, &paint);
    if (target != nullptr) {
      PaintArea(window, control, target, paint.rcPaint);
    }
    EndPaint(window, &paint);
    result = 0;
    return true;
  }
  case WM_PRINTCLIENT:
    if (!painted || (lParam & PRF_CLIENT) == 0) {
      return false;
    }
    {
      RECT client;
      GetClientRect(window, &client);
      PaintArea(window, control, reinterpret_cast<HDC>(wParam), client);
    }
    result = 0;
    return true;
  default:
    return false;
  }
}

} // namespace qev::platform::ui::win32
