// Windows, messages, timers, hooks, the keyboard, focus, message boxes and named mutexes: the
// small window-system interface the extension and the client program against. A backend
// implements WindowSystem (the simulated one in win_sim.h on Linux and in tests, the real one on
// Windows); code reaches the process's backend through the free functions below, the way code on
// Windows reaches the one window system of the process.
#pragma once

#include "platform/clock.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qev::platform {

struct WindowTag;
struct ModuleTag;
struct HookTag;
struct MutexTag;
struct MenuTag;
using Hwnd = WindowTag*;         // a window; null addresses the UI thread itself
using ModuleHandle = ModuleTag*; // a loaded module (the instance handle of a library)
using HookHandle = HookTag*;     // an installed hook; null means "not installed"
using MutexHandle = MutexTag*;   // a named mutex; null means "not created"
using MenuHandle = MenuTag*;     // a menu bar or a pop-up menu; null means "none"
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

// Message numbers with the values the platform gives them.
inline constexpr std::uint32_t WmNull = 0x0000;
inline constexpr std::uint32_t WmKeyDown = 0x0100;
inline constexpr std::uint32_t WmKeyUp = 0x0101;
inline constexpr std::uint32_t WmSysKeyDown = 0x0104;
inline constexpr std::uint32_t WmSysKeyUp = 0x0105;
inline constexpr std::uint32_t WmCommand = 0x0111;
inline constexpr std::uint32_t WmTimer = 0x0113;
inline constexpr std::uint32_t WmHotKey = 0x0312;
inline constexpr std::uint32_t WmLButtonDown = 0x0201;
inline constexpr std::uint32_t WmLButtonUp = 0x0202;
inline constexpr std::uint32_t WmUser = 0x0400;
// Combo-box messages (the UTF-16 forms of the texts).
inline constexpr std::uint32_t CbGetCount = 0x0146;
inline constexpr std::uint32_t CbGetCurSel = 0x0147;
inline constexpr std::uint32_t CbGetLbText = 0x0148;
inline constexpr std::uint32_t CbGetLbTextLen = 0x0149;
inline constexpr std::uint32_t CbSetCurSel = 0x014E;
inline constexpr LResult CbErr = -1;

// The modifiers of a hot key, with the values the platform gives them.
inline constexpr unsigned ModAlt = 0x1, ModControl = 0x2, ModShift = 0x4, ModWin = 0x8;

// Message box types (the button set is the low four bits) and answers.
inline constexpr unsigned MbOk = 0, MbOkCancel = 1, MbAbortRetryIgnore = 2, MbYesNoCancel = 3,
                          MbYesNo = 4, MbRetryCancel = 5;
inline constexpr int IdOk = 1, IdCancel = 2, IdAbort = 3, IdRetry = 4, IdIgnore = 5, IdYes = 6,
                     IdNo = 7;

// Keyboard message flags (the lParam of key messages and of the keyboard hook).
inline constexpr LParam KeyFlagExtended = LParam{1} << 24;
inline constexpr LParam KeyFlagPreviousDown = LParam{1} << 30;
inline constexpr LParam KeyFlagReleased = LParam{1} << 31;

struct Message {
  Hwnd hwnd = nullptr;
  std::uint32_t message = WmNull;
  WParam wParam = 0;
  LParam lParam = 0;
};

// One item of a native menu. An item with a sub-menu opens it; any other item, when chosen,
// posts WmCommand with its id in the low word of wParam to the window whose menu bar holds it.
struct MenuItem {
  std::string Text; // UTF-8; a tab separates the shortcut column
  std::uint32_t Id = 0;
  MenuHandle SubMenu = nullptr;
  // The inserter's own tag, which tells its items from everyone else's.
  std::uintptr_t Data = 0;
};

using WindowProc = std::function<LResult(Hwnd, std::uint32_t, WParam, LParam)>;
using TimerProc = std::function<void(Hwnd, std::uintptr_t timerId)>;
// Sees every message the UI loop takes from its queue, before it is dispatched; setting
// `message` to WmNull keeps the message from its window.
using GetMessageHookProc = std::function<void(Message&)>;
// Sees each key event before it becomes a key message (wParam: virtual-key code, lParam: key
// flags); returning true swallows the key.
using KeyboardHookProc = std::function<bool(WParam virtualKey, LParam flags)>;
// Told when the keyboard focus moves to another window.
using FocusEventProc = std::function<void(Hwnd focused)>;
// Offered each message a pump takes, after the get-message hooks and before the message becomes
// character messages; true when it was a shortcut, which then makes no characters. The message is
// dispatched to its window either way.
using ShortcutProc = std::function<bool(const Message&)>;

// The accessibility properties of windows' client objects (the window itself, not a child
// element), as screen readers read them: a name that replaces the window's own, and a role.
class AccessibleProperties {
public:
  virtual ~AccessibleProperties() = default;
  virtual bool SetName(Hwnd window, std::string_view name) = 0;
  // The window's own name again.
  virtual bool ClearName(Hwnd window) = 0;
  virtual bool SetRole(Hwnd window, std::int32_t role) = 0;
};

// Accessible roles with the values the platform gives them.
inline constexpr std::int32_t RoleClient = 10, RolePane = 16, RoleGrouping = 20;

class WindowSystem {
public:
  virtual ~WindowSystem() = default;

  virtual Clock& GetClock() = 0;

  // Windows. A window receives the messages posted to it on the UI thread.
  virtual Hwnd CreateHiddenWindow(std::string_view name, WindowProc proc) = 0;
  virtual void DestroyWindow(Hwnd window) = 0;
  virtual Hwnd GetFocus() = 0;
  virtual void SetFocus(Hwnd window) = 0;
  virtual std::string GetWindowName(Hwnd window) = 0;
  // The name of the window's class, which is not its title; empty for a window that is gone.
  virtual std::string GetWindowClass(Hwnd window) = 0;

  // The first child of `parent` with that class and title, as FindWindowEx finds it; null when
  // there is none. Reaches windows of other programs (REAPER's editors); a backend without
  // child windows finds none.
  virtual Hwnd FindChildWindow(Hwnd parent, std::string_view className, std::string_view title);
  // Brings a top-level window to the front with the keyboard; false when it cannot.
  virtual bool SetForegroundWindow(Hwnd window);
  // The top-level window in front, or null.
  virtual Hwnd GetForegroundWindow();

  // The window walk of the focus hook: a window's parent (null for a top-level window), the
  // sibling before it, its first child, and the child of a class that follows `after` (null: the
  // first). Null where there is none; a backend without child windows has none.
  virtual Hwnd GetParentWindow(Hwnd window);
  virtual Hwnd GetPreviousSibling(Hwnd window);
  virtual Hwnd FirstChildWindow(Hwnd parent);
  virtual Hwnd FindChildOfClass(Hwnd parent, Hwnd after, std::string_view className);
  // The window with the keyboard focus on the thread that owns `window` (the GUI thread
  // information of that thread); null when that thread has none.
  virtual Hwnd GetThreadFocus(Hwnd window);

  // The system's accessibility property services; raises when they cannot be had.
  virtual std::unique_ptr<AccessibleProperties> CreateAccessibleProperties();
  // Tells screen readers that the window's accessible name changed.
  virtual void NotifyNameChange(Hwnd window);

  // Sends a message to a window and waits for its answer (UI thread); 0 for a window that is gone.
  virtual LResult SendWindowMessage(Hwnd window, std::uint32_t message, WParam wParam,
                                    LParam lParam) {
    (void)window;
    (void)message;
    (void)wParam;
    (void)lParam;
    return 0;
  }

  // May be called from any thread. False when the window does not exist.
  virtual bool PostWindowMessage(Hwnd window, std::uint32_t message, WParam wParam,
                                 LParam lParam) = 0;

  // A timer fires first one interval after it is set, then every interval, as a WmTimer message
  // that the loop hands to `proc` (or to the window when proc is empty). Setting an existing
  // (window, id) pair again restarts it with the new interval and handler.
  virtual bool SetTimer(Hwnd window, std::uintptr_t timerId, std::chrono::milliseconds interval,
                        TimerProc proc) = 0;
  virtual bool KillTimer(Hwnd window, std::uintptr_t timerId) = 0;

  // Hooks for the UI thread. `module` is the instance handle of the library that installs them.
  virtual HookHandle SetGetMessageHook(GetMessageHookProc proc, ModuleHandle module) = 0;
  virtual HookHandle SetKeyboardHook(KeyboardHookProc proc, ModuleHandle module) = 0;
  virtual HookHandle SetFocusEventHook(FocusEventProc proc) = 0;
  virtual bool Unhook(HookHandle hook) = 0;

  // The key state as of the key message last taken from the queue: bit 15 set while the key is
  // down, bit 0 toggled at every press.
  virtual std::int16_t GetKeyState(int virtualKey) = 0;
  // The text a key types on the UI thread's keyboard layout with no modifier down but Shift as
  // given (ToUnicode); empty when the layout types nothing with it, or when the backend knows no
  // layout.
  virtual std::string KeyboardLayoutText(int virtualKey, bool shift) {
    (void)virtualKey;
    (void)shift;
    return {};
  }

  // System-wide hot keys: once registered for `window`, the combination (ModAlt, ModControl,
  // ModShift, ModWin and a virtual key) pressed while any window has the keyboard focus, of this
  // program or another, or none, posts WmHotKey to `window` (wParam: the id; lParam: the
  // modifiers in the low word and the key in the high word) and reaches no window as a key.
  // False when another registration (of any window or program) holds the combination, the
  // window does not exist, or the backend has no hot keys. A window's hot keys go with it.
  virtual bool RegisterHotKey(Hwnd window, int id, unsigned modifiers, unsigned virtualKey);
  // False when the window holds no hot key under `id`.
  virtual bool UnregisterHotKey(Hwnd window, int id);

  // A modal message box owned by `owner`; returns the answer (IdOk, IdYes, ...).
  virtual int ShowMessageBox(Hwnd owner, std::string_view text, std::string_view caption,
                             unsigned type) = 0;

  // Shows or hides a window as the system's show commands say (5: show); false when the window
  // does not exist. The simulation records each call.
  virtual bool ShowWindow(Hwnd window, int showCommand) {
    (void)window;
    (void)showCommand;
    return false;
  }

  // Native menus: a window's menu bar, pop-up menus and their items by position (0 = first).
  // Deleting an item destroys the pop-up menu it opens; a window's menu bar goes with the window.
  // A backend without menus has none: every call fails.
  virtual MenuHandle GetMenu(Hwnd window);
  virtual bool SetMenu(Hwnd window, MenuHandle menu);
  virtual MenuHandle CreateMenuBar();
  virtual MenuHandle CreatePopupMenu();
  virtual bool DestroyMenu(MenuHandle menu);
  // -1 for a menu that does not exist.
  virtual int GetMenuItemCount(MenuHandle menu);
  virtual std::optional<MenuItem> GetMenuItem(MenuHandle menu, int position);
  // Inserts before the item at `position`; a position past the end, or a negative one, appends.
  virtual bool InsertMenuItemAt(MenuHandle menu, int position, const MenuItem& item);
  virtual bool DeleteMenuItem(MenuHandle menu, int position);
  virtual bool DrawMenuBar(Hwnd window);
  // Shows a pop-up menu at a screen position, owned by `owner`, and waits for the user: the id of
  // the item chosen, 0 when the menu was dismissed or cannot be shown (what the system answers
  // with TPM_RETURNCMD).
  virtual std::uint32_t TrackPopupMenu(MenuHandle menu, int x, int y, Hwnd owner);

  // A named, process-spanning mutex; null on failure. Creating an existing name opens it.
  virtual MutexHandle CreateNamedMutex(std::string_view name) = 0;
  virtual void CloseNamedMutex(MutexHandle mutex) = 0;

  // The UI message loop. RunMessageLoop takes and dispatches messages until PostQuitMessage and
  // returns its code; PumpMessages handles what is waiting now, timers due now included, and
  // returns without waiting.
  virtual int RunMessageLoop() = 0;
  virtual void PumpMessages() = 0;
  // The same, offering each message to `offerShortcut` first.
  virtual void PumpMessages(const ShortcutProc& offerShortcut) = 0;
  virtual void PostQuitMessage(int exitCode) = 0;
};

// The process's window system. On Linux it is a simulated one with a real clock until a program
// or a test installs another.
WindowSystem& Windows();
// The backend of the build: the system's own window system on Windows, a simulated one on a real
// clock on Linux. What Windows() answers until another is installed.
WindowSystem& DefaultWindowSystem();
// Makes `system` the process's window system and returns the previous one (null when the default
// was in use). The caller keeps ownership and must restore the previous one before destroying it.
WindowSystem* InstallWindowSystem(WindowSystem* system);

// Short forms for the calls code makes most.
inline TimePoint Now() {
  return Windows().GetClock().Now();
}
inline bool PostWindowMessage(Hwnd window, std::uint32_t message, WParam wParam, LParam lParam) {
  return Windows().PostWindowMessage(window, message, wParam, lParam);
}

} // namespace qev::platform
