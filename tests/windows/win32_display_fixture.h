// The Windows display backend's tests: the backend started for each test and ended after it, and
// what they read of the system's windows as any program can (a window's class and text, the
// thread's dialog).
#pragma once

#include "platform/ui/backend.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>

namespace qev::platform::ui {

class Win32BackendTest : public ::testing::Test {
protected:
  void SetUp() override {
    ChooseBackend(BackendChoice::Win32);
    ASSERT_NE(ActiveBackend(), nullptr) << BackendError();
    ASSERT_EQ(ActiveBackend()->Name(), "win32");
  }
  void TearDown() override { StopBackend(); }
};

// Every message waiting for the thread's windows, dispatched (paints included).
inline void TurnTheLoop() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    DispatchMessageW(&message);
  }
}

// A memory context with a 32-bit top-down bitmap of its own selected, whose pixels (0xXXRRGGBB)
// are read in place.
class MemoryPicture {
public:
  MemoryPicture(HWND window, int width, int height) : fWidth(width) {
    HDC screen = GetDC(window);
    fContext = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    fBitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    fPixels = static_cast<std::uint32_t*>(bits);
    fOld = SelectObject(fContext, fBitmap);
    ReleaseDC(window, screen);
  }
  ~MemoryPicture() {
    SelectObject(fContext, fOld);
    DeleteObject(fBitmap);
    DeleteDC(fContext);
  }
  MemoryPicture(const MemoryPicture&) = delete;
  MemoryPicture& operator=(const MemoryPicture&) = delete;

  HDC Context() const { return fContext; }
  // After what was drawn into the context is done.
  std::uint32_t* Pixels() const {
    GdiFlush();
    return fPixels;
  }
  std::uint32_t Rgb(int x, int y) const { return Pixels()[y * fWidth + x] & 0xFFFFFFu; }

private:
  int fWidth;
  HDC fContext;
  HBITMAP fBitmap;
  HGDIOBJ fOld;
  std::uint32_t* fPixels;
};

inline std::wstring ClassOf(HWND window) {
  wchar_t name[257] = {};
  GetClassNameW(window, name, 257);
  return name;
}

inline std::wstring TextOf(HWND window) {
  wchar_t text[512] = {};
  GetWindowTextW(window, text, 512);
  return text;
}

// For EnumThreadWindows: the thread's dialog (the system's dialog class) into the HWND that
// `found` points to. It is looked for whether shown or not: a modal loop shows its dialog only
// once the thread's queue runs empty, and a test's own asking again keeps it from ever running
// empty.
inline BOOL CALLBACK FindDialog(HWND window, LPARAM found) {
  if (ClassOf(window) == L"#32770") {
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
  }
  return TRUE;
}

} // namespace qev::platform::ui
