// The window system of Windows itself, for the Windows build: each call is a thin call of the
// system's API. Windows are real (hidden) windows; hooks, timers and the message loop are the
// system's own. Internal to the platform layer's Windows backend; no system header here.
#pragma once

#include "platform/win.h"

#include <cstdint>
#include <exception>

namespace qev::platform {

class NativeWindowSystem final : public WindowSystem {
public:
  // The thread that makes the window system is the UI thread: the one whose queue takes posts
  // to the null window and the quit message.
  NativeWindowSystem();
  ~NativeWindowSystem() override;

  Clock& GetClock() override { return fClock; }
  Hwnd CreateHiddenWindow(std::string_view name, WindowProc proc) override;
  void DestroyWindow(Hwnd window) override;
  Hwnd GetFocus() override;
  void SetFocus(Hwnd window) override;
  std::string GetWindowName(Hwnd window) override;
  std::string GetWindowClass(Hwnd window) override;
  Hwnd FindChildWindow(Hwnd parent, std::string_view className, std::string_view title) override;
  bool SetForegroundWindow(Hwnd window) override;
  Hwnd GetForegroundWindow() override;
  Hwnd GetParentWindow(Hwnd window) override;
  Hwnd GetPreviousSibling(Hwnd window) override;
  Hwnd FirstChildWindow(Hwnd parent) override;
  Hwnd FindChildOfClass(Hwnd parent, Hwnd after, std::string_view className) override;
  Hwnd GetThreadFocus(Hwnd window) override;
  std::unique_ptr<AccessibleProperties> CreateAccessibleProperties() override;
  void NotifyNameChange(Hwnd window) override;
  bool PostWindowMessage(Hwnd window, std::uint32_t message, WParam wParam, LParam lParam) override;
  LResult SendWindowMessage(Hwnd window, std::uint32_t message, WParam wParam,
                            LParam lParam) override;
  bool SetTimer(Hwnd window, std::uintptr_t timerId, std::chrono::milliseconds interval,
                TimerProc proc) override;
  bool KillTimer(Hwnd window, std::uintptr_t timerId) override;
  HookHandle SetGetMessageHook(GetMessageHookProc proc, ModuleHandle module) override;
  HookHandle SetKeyboardHook(KeyboardHookProc proc, ModuleHandle module) override;
  HookHandle SetFocusEventHook(FocusEventProc proc) override;
  bool Unhook(HookHandle hook) override;
  std::int16_t GetKeyState(int virtualKey) override;
  std::string KeyboardLayoutText(int virtualKey, bool shift) override;
  bool ShowWindow(Hwnd window, int showCommand) override;
  bool RegisterHotKey(Hwnd window, int id, unsigned modifiers, unsigned virtualKey) override;
  bool UnregisterHotKey(Hwnd window, int id) override;
  int ShowMessageBox(Hwnd owner, std::string_view text, std::string_view caption,
                     unsigned type) override;
  MenuHandle GetMenu(Hwnd window) override;
  bool SetMenu(Hwnd window, MenuHandle menu) override;
  MenuHandle CreateMenuBar() override;
  MenuHandle CreatePopupMenu() override;
  bool DestroyMenu(MenuHandle menu) override;
  int GetMenuItemCount(MenuHandle menu) override;
  std::optional<MenuItem> GetMenuItem(MenuHandle menu, int position) override;
  bool InsertMenuItemAt(MenuHandle menu, int position, const MenuItem& item) override;
  bool DeleteMenuItem(MenuHandle menu, int position) override;
  bool DrawMenuBar(Hwnd window) override;
  std::uint32_t TrackPopupMenu(MenuHandle menu, int x, int y, Hwnd owner) override;
  MutexHandle CreateNamedMutex(std::string_view name) override;
  void CloseNamedMutex(MutexHandle mutex) override;
  int RunMessageLoop() override;
  void PumpMessages() override;
  void PumpMessages(const ShortcutProc& offerShortcut) override;
  void PostQuitMessage(int exitCode) override;

private:
  RealClock fClock;
  std::uint32_t fUiThread;
};

namespace native {

// The instance handle of the module this code is linked into (the DLL or the program): the
// module that owns our window class and our hook procedures.
ModuleHandle OwnModule();
// Drops what the timer table holds for a window that is going away.
void ForgetTimersOf(Hwnd window);
// Runs a callback of ours so that nothing it throws reaches the system's code.
void ReportFailure(const char* what, const char* reason);
template <typename F> void RunGuarded(const char* what, F&& callback) noexcept {
  try {
    callback();
  } catch (const std::exception& e) {
    ReportFailure(what, e.what());
  } catch (...) {
    ReportFailure(what, nullptr);
  }
}

} // namespace native

} // namespace qev::platform
