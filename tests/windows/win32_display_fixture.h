// The Windows display backend's tests: the backend started for each test and ended after it, and
// what they read of the system's windows as any program can (a window's class and text, the
// thread's dialog).
#pragma once

#include "platform/ui/backend.h"

#include <gtest/gtest.h>

#include <windows.h>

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
