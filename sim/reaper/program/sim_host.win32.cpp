// qev-sim's window system on Windows: the system's own, passed through call for call, except
// that message boxes are recorded and answered the way the simulated window system answers them.
// The extension reaches REAPER's message box through REAPER's function, which lands here.
#include "sim/reaper/program/sim_host.h"

#include <algorithm>
#include <windows.h>

namespace qev::sim {

namespace {

using namespace platform;

// Takes the place of the process's window system while it lives and hands the calls on to the
// default one, except ShowMessageBox, which goes to a simulated system that is never installed and
// serves only to answer and record boxes. One object has two sides: code that needs windows calls
// it as the WindowSystem, while whoever runs the simulation drives the loop and reads the recorded
// boxes through SimHost. RunFor alternates between pumping messages and sleeping, until the
// deadline passes or a quit turns up.
class UnattendedHost final : public SimHost, public WindowSystem {
public:
  // Members are initialized before the body runs, so fSystem and fBoxes are ready by the time the
  // process can reach this object through InstallWindowSystem.
  UnattendedHost() : fSystem(DefaultWindowSystem()) { InstallWindowSystem(this); }
  // The default goes back in while the members still exist, since they are destroyed only after
  // this body.
  ~UnattendedHost() override { InstallWindowSystem(nullptr); }

  // --- SimHost ---
  void RunFor(std::chrono::milliseconds span) override {
    // The run ends at its deadline, not at a quit: a quit belongs to the innermost loop of the
    // thread, and a loop that a handler runs meanwhile (the community client's window) would take
    // it and end early, as it must when REAPER itself quits. Everything posted before the call is
    // handled first.
    Clock& clock = fSystem.GetClock();
    // Taken before the first pump, so time spent in handlers counts towards the span. A span of 0
    // still pumps once and then returns.
    const TimePoint deadline = clock.Now() + span;
    for (;;) {
      fSystem.PumpMessages();
      MSG quit;
      // A quit that is still queued after the pump is taken out of the queue and ends the run
      // before its deadline.
      if (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        return;
      }
      const TimePoint now = clock.Now();
      // Checked only between pumps, so a handler that runs long can carry the run past the
      // deadline.
      if (now >= deadline) {
        return;
      }
      // Rounded up: with 0.4 ms left the wait is 1 ms, where rounding down would give a timeout of
      // 0 and keep the loop spinning until the deadline.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
      // Sleeps until input arrives or the time left is over; there are no handles to wait on.
      // MWMO_INPUTAVAILABLE makes it return also for input that an earlier peek has seen but left
      // in the queue, which would otherwise sit there until the timeout.
      MsgWaitForMultipleObjectsEx(0, nullptr,
                                  static_cast<DWORD>(std::max<long long>(left.count(), 1)),
                                  QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
  }
  // A single pump, without RunFor's sleep and its own check for a quit.
  void RunUntilIdle() override { fSystem.PumpMessages(); }
  const char* TimeKind() const override { return "real"; }
  std::vector<RecordedMessageBox> MessageBoxes() const override { return fBoxes.MessageBoxes(); }
  // Nothing rather than an empty list, which would claim that no named mutex exists.
  std::optional<std::vector<std::string>> MutexNames() const override { return std::nullopt; }
  // False tells the caller that the choice was not queued: TrackPopupMenu below goes to the
  // system, which knows nothing of queued choices.
  bool QueuePopupMenuChoice(int) override { return false; }
  std::vector<SimWindowSystem::PopupMenuShown> PopupMenus() const override { return {}; }

  // --- WindowSystem ---
  Clock& GetClock() override { return fSystem.GetClock(); }
  // The callback comes by value and is moved on, as in the timer and hook methods below, so proc
  // must not be used after the call.
  Hwnd CreateHiddenWindow(std::string_view name, WindowProc proc) override {
    return fSystem.CreateHiddenWindow(name, std::move(proc));
  }
  void DestroyWindow(Hwnd window) override { fSystem.DestroyWindow(window); }
  Hwnd GetFocus() override { return fSystem.GetFocus(); }
  void SetFocus(Hwnd window) override { fSystem.SetFocus(window); }
  std::string GetWindowName(Hwnd window) override { return fSystem.GetWindowName(window); }
  std::string GetWindowClass(Hwnd window) override { return fSystem.GetWindowClass(window); }
  Hwnd FindChildWindow(Hwnd parent, std::string_view className, std::string_view title) override {
    return fSystem.FindChildWindow(parent, className, title);
  }
  bool SetForegroundWindow(Hwnd window) override { return fSystem.SetForegroundWindow(window); }
  Hwnd GetForegroundWindow() override { return fSystem.GetForegroundWindow(); }
  Hwnd GetParentWindow(Hwnd window) override { return fSystem.GetParentWindow(window); }
  Hwnd GetPreviousSibling(Hwnd window) override { return fSystem.GetPreviousSibling(window); }
  Hwnd FirstChildWindow(Hwnd parent) override { return fSystem.FirstChildWindow(parent); }
  Hwnd FindChildOfClass(Hwnd parent, Hwnd after, std::string_view className) override {
    return fSystem.FindChildOfClass(parent, after, className);
  }
  Hwnd GetThreadFocus(Hwnd window) override { return fSystem.GetThreadFocus(window); }
  std::unique_ptr<AccessibleProperties> CreateAccessibleProperties() override {
    return fSystem.CreateAccessibleProperties();
  }
  void NotifyNameChange(Hwnd window) override { fSystem.NotifyNameChange(window); }
  bool PostWindowMessage(Hwnd window, std::uint32_t message, WParam wParam,
                         LParam lParam) override {
    return fSystem.PostWindowMessage(window, message, wParam, lParam);
  }
  LResult SendWindowMessage(Hwnd window, std::uint32_t message, WParam wParam,
                            LParam lParam) override {
    return fSystem.SendWindowMessage(window, message, wParam, lParam);
  }
  bool SetTimer(Hwnd window, std::uintptr_t timerId, std::chrono::milliseconds interval,
                TimerProc proc) override {
    return fSystem.SetTimer(window, timerId, interval, std::move(proc));
  }
  bool KillTimer(Hwnd window, std::uintptr_t timerId) override {
    return fSystem.KillTimer(window, timerId);
  }
  HookHandle SetGetMessageHook(GetMessageHookProc proc, ModuleHandle module) override {
    return fSystem.SetGetMessageHook(std::move(proc), module);
  }
  HookHandle SetKeyboardHook(KeyboardHookProc proc, ModuleHandle module) override {
    return fSystem.SetKeyboardHook(std::move(proc), module);
  }
  HookHandle SetFocusEventHook(FocusEventProc proc) override {
    return fSystem.SetFocusEventHook(std::move(proc));
  }
  bool Unhook(HookHandle hook) override { return fSystem.Unhook(hook); }
  std::int16_t GetKeyState(int virtualKey) override { return fSystem.GetKeyState(virtualKey); }
  std::string KeyboardLayoutText(int virtualKey, bool shift) override {
    return fSystem.KeyboardLayoutText(virtualKey, shift);
  }
  bool ShowWindow(Hwnd window, int showCommand) override {
    return fSystem.ShowWindow(window, showCommand);
  }
  int ShowMessageBox(Hwnd owner, std::string_view text, std::string_view caption,
                     unsigned type) override {
    // The one call that does not go to fSystem. It uses the same object that MessageBoxes reads,
    // so each box answered here can be looked up afterwards.
    return fBoxes.ShowMessageBox(owner, text, caption, type);
  }
  MenuHandle GetMenu(Hwnd window) override { return fSystem.GetMenu(window); }
  bool SetMenu(Hwnd window, MenuHandle menu) override { return fSystem.SetMenu(window, menu); }
  MenuHandle CreateMenuBar() override { return fSystem.CreateMenuBar(); }
  MenuHandle CreatePopupMenu() override { return fSystem.CreatePopupMenu(); }
  bool DestroyMenu(MenuHandle menu) override { return fSystem.DestroyMenu(menu); }
  int GetMenuItemCount(MenuHandle menu) override { return fSystem.GetMenuItemCount(menu); }
  std::optional<MenuItem> GetMenuItem(MenuHandle menu, int position) override {
    return fSystem.GetMenuItem(menu, position);
  }
  bool InsertMenuItemAt(MenuHandle menu, int position, const MenuItem& item) override {
    return fSystem.InsertMenuItemAt(menu, position, item);
  }
  bool DeleteMenuItem(MenuHandle menu, int position) override {
    return fSystem.DeleteMenuItem(menu, position);
  }
  bool DrawMenuBar(Hwnd window) override { return fSystem.DrawMenuBar(window); }
  std::uint32_t TrackPopupMenu(MenuHandle menu, int x, int y, Hwnd owner) override {
    return fSystem.TrackPopupMenu(menu, x, y, owner);
  }
  MutexHandle CreateNamedMutex(std::string_view name) override {
    return fSystem.CreateNamedMutex(name);
  }
  void CloseNamedMutex(MutexHandle mutex) override { fSystem.CloseNamedMutex(mutex); }
  int RunMessageLoop() override { return fSystem.RunMessageLoop(); }
  void PumpMessages() override { fSystem.PumpMessages(); }
  void PumpMessages(const ShortcutProc& offerShortcut) override {
    fSystem.PumpMessages(offerShortcut);
  }
  void PostQuitMessage(int exitCode) override { fSystem.PostQuitMessage(exitCode); }

private:
  WindowSystem& fSystem;
  SimWindowSystem fBoxes; // only its message boxes are used
};

} // namespace

// Both values of the parameter give the same host. The caller has to keep the result for as long
// as the host is needed, because destroying it puts the default window system back.
std::unique_ptr<SimHost> SimHost::Install(bool) {
  // The system's window system always runs in real time.
  return std::make_unique<UnattendedHost>();
}

} // namespace qev::sim
