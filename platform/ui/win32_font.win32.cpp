// The client's font on Windows: the system's message font, read once, at the sizes the model
// gives, for the layout's measures (fontmetrics.win32.cpp) and for the system's controls of a
// form, which draw their captions in it.
#include "platform/ui/win32_font.h"

#include "platform/ui/fontmetrics.h"
#include "platform/ui/win32_backend.h"

#include <algorithm>

namespace qev::platform::ui::win32 {

namespace {

// The pixels per inch the layout's pixels stand for.
constexpr int LayoutDpi = 96;

// The message font at 96 dpi: as the system gives it for that DPI where it can (Windows 10 from
// 1607), else as it gives it to this process, scaled from the screen's DPI (a process that is
// not DPI aware is given 96 dpi already).
LOGFONTW ReadMessageFont() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  using ForDpi = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
  const HMODULE user = GetModuleHandleW(L"user32.dll");
  const auto forDpi = user != nullptr ? reinterpret_cast<ForDpi>(reinterpret_cast<void*>(
                                            GetProcAddress(user, "SystemParametersInfoForDpi")))
                                      : nullptr;
  if (forDpi != nullptr &&
      forDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, LayoutDpi) != FALSE) {
    return metrics.lfMessageFont;
  }
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0) != FALSE) {
    int dpi = LayoutDpi;
    if (HDC screen = GetDC(nullptr)) {
      dpi = GetDeviceCaps(screen, LOGPIXELSY);
      ReleaseDC(nullptr, screen);
    }
    if (dpi > 0 && dpi != LayoutDpi) {
      metrics.lfMessageFont.lfHeight = MulDiv(metrics.lfMessageFont.lfHeight, LayoutDpi, dpi);
    }
    return metrics.lfMessageFont;
  }
  // No answer: the message font of the systems the client runs on.
  LOGFONTW font{};
  font.lfHeight = -MulDiv(DefaultFontSize, LayoutDpi, 72);
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(font.lfFaceName, L"Segoe UI", LF_FACESIZE);
  return font;
}

} // namespace

LOGFONTW ClientLogFont(int fontSize) {
  // One reading for the process: the layout and every window measure and draw the same font,
  // even if the user changes the setting meanwhile.
  static const LOGFONTW message = ReadMessageFont();
  LOGFONTW font = message;
  if (font.lfHeight == 0) {
    font.lfHeight = -MulDiv(DefaultFontSize, LayoutDpi, 72);
  }
  font.lfHeight = MulDiv(font.lfHeight, std::max(fontSize, 1), DefaultFontSize);
  if (font.lfHeight == 0) {
    font.lfHeight = -1;
  }
  font.lfWidth = 0;
  return font;
}

HFONT Win32FormPeer::FontOf(int fontSize) {
  HFONT& font = fFonts[fontSize];
  if (font == nullptr) {
    const LOGFONTW wanted = ClientLogFont(fontSize);
    font = CreateFontIndirectW(&wanted);
  }
  return font;
}

void Win32FormPeer::SyncFont(HWND window, const Control& control, bool redraw) {
  // Our own classes paint the form's picture, whose text the canvas draws; a control that the
  // system draws has the stock font (bold, and wider than what the layout measured) until told.
  if (&control == &fForm || OwnClassOf(control.Kind()) != nullptr) {
    return;
  }
  const HFONT font = FontOf(control.FontSize());
  if (font == nullptr || reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)) == font) {
    return;
  }
  SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw ? TRUE : FALSE);
}

} // namespace qev::platform::ui::win32
