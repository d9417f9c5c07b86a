// System-wide hot keys on Windows: the system's own hot keys of the form's window, whose
// WM_HOTKEY the form's window procedure hands to the backend, and on to the form's grabber.
#include "platform/ui/win32_backend.h"

#include <utility>

namespace qev::platform::ui::win32 {

namespace {

static_assert(MOD_ALT == 1 && MOD_CONTROL == 2 && MOD_SHIFT == 4,
              "the system's hot-key modifiers are the values HotKeyModifiersOf gives");

class Win32HotKeyGrabber final : public HotKeyGrabber {
public:
  Win32HotKeyGrabber(Win32Backend& backend, HWND window, HotKeyPressed pressed)
      : fBackend(backend), fWindow(window) {
    fBackend.HotKeysOf(fWindow, std::move(pressed));
  }
  ~Win32HotKeyGrabber() override { fBackend.ForgetHotKeysOf(fWindow); }
  Win32HotKeyGrabber(const Win32HotKeyGrabber&) = delete;
  Win32HotKeyGrabber& operator=(const Win32HotKeyGrabber&) = delete;

  HotKeyStatus Grab(int id, int shortCut) override {
    if (RegisterHotKey(fWindow, id, HotKeyModifiersOf(shortCut),
                       static_cast<UINT>(shortCut & 0xFF))) {
      return HotKeyStatus::Registered;
    }
    return GetLastError() == ERROR_HOTKEY_ALREADY_REGISTERED ? HotKeyStatus::Taken
                                                             : HotKeyStatus::Unavailable;
  }
  void Release(int id, int) override { UnregisterHotKey(fWindow, id); }

private:
  Win32Backend& fBackend;
  HWND fWindow;
};

} // namespace

std::unique_ptr<HotKeyGrabber> Win32Backend::CreateHotKeyGrabber(Form& window,
                                                                 HotKeyPressed pressed) {
  const HWND handle =
      window.Peer() != nullptr ? reinterpret_cast<HWND>(window.Peer()->NativeHandle()) : nullptr;
  // A form whose window could not be made is served by the window system's hidden window.
  if (handle == nullptr || fHotKeyReports.contains(handle)) {
    return nullptr;
  }
  return std::make_unique<Win32HotKeyGrabber>(*this, handle, std::move(pressed));
}

void Win32Backend::HotKeysOf(HWND window, HotKeyPressed pressed) {
  fHotKeyReports[window] = std::move(pressed);
}

void Win32Backend::ForgetHotKeysOf(HWND window) {
  fHotKeyReports.erase(window);
}

void Win32Backend::ReportHotKey(HWND window, int id) {
  const auto found = fHotKeyReports.find(window);
  if (found == fHotKeyReports.end()) {
    return;
  }
  // The grabber may go while it hears of its key.
  const HotKeyPressed pressed = found->second;
  pressed(id);
}

} // namespace qev::platform::ui::win32
