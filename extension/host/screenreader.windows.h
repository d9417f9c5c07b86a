// The two ways the screen-reader output reaches the desktop itself: the JAWS main window, spoken
// to with window messages, and the accessible name of a window, which screen readers read out when
// it changes. A seam like the desktop shell: the system's own calls on Windows, none here, a
// recording one in tests.
#pragma once

#include "platform/win.h"

#include <memory>
#include <string>
#include <string_view>

namespace qev::ext {

class TScreenReaderWindows {
public:
  virtual ~TScreenReaderWindows() = default;
  // The top-level window of class "JFW", or null.
  virtual platform::Hwnd FindJAWSWindow() = 0;
  // WM_COPYDATA with dwData 0 and `data` (its NUL included) as the record's bytes.
  virtual void SendCopyData(platform::Hwnd window, platform::WParam wParam,
                            const std::string& data) = 0;
  virtual void SendWindowMessage(platform::Hwnd window, std::uint32_t message,
                                 platform::WParam wParam, platform::LParam lParam) = 0;
  // The UTF-8 text in the system's ANSI code page.
  virtual std::string ToAnsi(std::string_view utf8) = 0;
  // Sets the window's accessible name (client object, the window itself) and raises the name
  // change event for it.
  virtual void SetAccessibleName(platform::Hwnd window, const std::string& name) = 0;
};

TScreenReaderWindows& ScreenReaderWindows();
// Installs another (tests); null puts the system's one back. Returns the one it replaces.
TScreenReaderWindows* SetScreenReaderWindows(TScreenReaderWindows* windows);
// The backend of the build.
std::unique_ptr<TScreenReaderWindows> CreateSystemScreenReaderWindows();

} // namespace qev::ext
