// The simulated window system: one UI message loop in the process, windows that are only
// message targets, timers driven by an injectable clock, hooks, key state fed by injected key
// events, message boxes that are recorded and answered as a test or the simulated REAPER tells
// them, and named mutexes kept in a table. Used on Linux and by every test.
#pragma once

#include "platform/win.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qev::platform {

class SimWindowSystem;

// A toolkit's event loop that shares the UI thread with the simulated window system, so that one
// loop per thread serves both: the window system hands its waits to it (native events are handled
// while it waits for messages) and tells it of every post, so that the toolkit's own nested loops
// (its modal dialogs) serve the window system's messages and timers too.
class NativeEventLoop {
public:
  virtual ~NativeEventLoop() = default;
  // The loop's thread: handles the native events waiting now, without waiting.
  virtual void ProcessNativeEvents() = 0;
  // The loop's thread: waits until a native event arrives, MessagesWaiting is called, or `within`
  // passes on the real clock (none: no bound), and handles what arrived.
  virtual void WaitForNativeEvents(std::optional<Duration> within) = 0;
  // Any thread, under the window system's lock (so it must not call back): a message was posted,
  // a timer set or a quit asked for.
  virtual void MessagesWaiting() = 0;
  // The window system is being destroyed: forget it.
  virtual void WindowSystemGone(SimWindowSystem& system) = 0;
  // The loop's thread: shows a message box on the display and returns the answer; none leaves
  // the box to the window system, which records it and answers as told.
  virtual std::optional<int> ShowMessageBox(Hwnd owner, std::string_view text,
                                            std::string_view caption, unsigned type) {
    (void)owner;
    (void)text;
    (void)caption;
    (void)type;
    return std::nullopt;
  }
};

struct RecordedMessageBox {
  Hwnd owner = nullptr;
  std::string text;
  std::string caption;
  unsigned type = 0;
  int answer = 0;
};

class SimWindowSystem final : public WindowSystem {
public:
  // Uses `clock`, which must outlive this object; with none it keeps its own real clock.
  explicit SimWindowSystem(Clock* clock = nullptr);
  ~SimWindowSystem() override;

  Clock& GetClock() override { return *fClock; }
  Hwnd CreateHiddenWindow(std::string_view name, WindowProc proc) override;
  void DestroyWindow(Hwnd window) override;
  Hwnd GetFocus() override;
  void SetFocus(Hwnd window) override;
  std::string GetWindowName(Hwnd window) override;
  std::string GetWindowClass(Hwnd window) override;
  Hwnd FindChildWindow(Hwnd parent, std::string_view className, std::string_view title) override;
  bool SetForegroundWindow(Hwnd window) override;
  Hwnd GetForegroundWindow() override { return ForegroundWindow(); }
  Hwnd GetParentWindow(Hwnd window) override;
  Hwnd GetPreviousSibling(Hwnd window) override;
  Hwnd FirstChildWindow(Hwnd parent) override;
  Hwnd FindChildOfClass(Hwnd parent, Hwnd after, std::string_view className) override;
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
  int ShowMessageBox(Hwnd owner, std::string_view text, std::string_view caption,
                     unsigned type) override;
  // An id the window holds already is refused: the caller releases it first.
  bool RegisterHotKey(Hwnd window, int id, unsigned modifiers, unsigned virtualKey) override;
  bool UnregisterHotKey(Hwnd window, int id) override;
  bool ShowWindow(Hwnd window, int showCommand) override;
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

  // The toolkit loop that the thread calling this shares with the window system (null: none).
  // Only that thread's waits go through it; other threads keep waiting on their own.
  void SetNativeEventLoop(NativeEventLoop* loop);
  NativeEventLoop* GetNativeEventLoop() const;
  // The earliest timer's due time, for a native loop that serves this system's timers itself.
  std::optional<TimePoint> NextTimerDue() const;

  // --- Driving the simulation (tests and the simulated REAPER) ---

  // A window of another program's class (REAPER's track view, say); CreateHiddenWindow makes
  // windows of our own class, HiddenWindowClass, as the system's backend does.
  Hwnd CreateWindowOfClass(std::string_view className, std::string_view title, WindowProc proc);
  static constexpr std::string_view HiddenWindowClass = "QevHiddenWindow";
  // A child window (a button of another program's window, say); it goes with its parent.
  Hwnd CreateChildWindow(Hwnd parent, std::string_view className, std::string_view title,
                         WindowProc proc);
  void SetWindowName(Hwnd window, std::string_view title);
  // A combo box of another program (class "ComboBox") holding the items with one selected (-1:
  // none). It answers the combo-box messages and moves its selection with Up and Down key
  // messages, as a closed drop-down list does.
  Hwnd CreateComboBox(Hwnd parent, std::string_view title, std::vector<std::string> items,
                      int selected);
  // A window whose title another program computes when it is asked for (a button whose caption
  // follows a state): `title` is called outside the window system's lock.
  void SetWindowNameSource(Hwnd window, std::function<std::string()> title);
  // The window last brought to the front (SetForegroundWindow), or null.
  Hwnd ForegroundWindow() const;

  // The keyboard layout: the text of each key, plain and with Shift. Without one the simulated
  // system knows no layout.
  void SetKeyboardLayout(std::map<std::pair<int, bool>, std::string> layout);

  // Queues a key event for the focus window, as the keyboard driver would; the loop runs the
  // keyboard hooks when it takes the event.
  void InjectKey(int virtualKey, bool down, bool extended = false);
  // The window and id that hold a hot-key combination (ModAlt, ModControl, ModShift, ModWin and
  // a virtual key); none while it is free. Another program's hot key is a registration for a
  // window of another program's class.
  struct HotKeyHolder {
    Hwnd Window = nullptr;
    int Id = 0;
  };
  std::optional<HotKeyHolder> HotKeyHolderOf(unsigned modifiers, unsigned virtualKey) const;
  // Handles messages and due timers until nothing is left to do now; never advances the clock.
  void RunUntilIdle();
  // Handles messages and timers until the clock reaches `deadline`, letting a manual clock jump
  // from one timer to the next; returns early when a quit message arrives.
  void RunUntil(TimePoint deadline);
  void RunFor(Duration span) { RunUntil(fClock->Now() + span); }

  // The next message boxes answer with these, in order; after them each box gets the first
  // button of its type.
  void QueueMessageBoxAnswer(int answer);
  std::vector<RecordedMessageBox> MessageBoxes() const;

  // Every ShowWindow call, in order.
  struct ShowCall {
    Hwnd Window = nullptr;
    int Command = 0;
  };
  std::vector<ShowCall> ShowCalls() const;

  // The accessibility properties set through CreateAccessibleProperties: the name a window's
  // client object carries (none: its own), its role (none: its own), and the name-change events
  // raised for it. Creating the services fails (raises) while failing is set.
  std::optional<std::string> AccessibleName(Hwnd window) const;
  std::optional<std::int32_t> AccessibleRole(Hwnd window) const;
  int NameChanges(Hwnd window) const;
  void SetAccessibilityFails(bool fails);

  // The user chooses an item of the window's menu bar: `path` names the menus opened and then the
  // item, each by its text up to the tab (shortcuts are not typed). The item's WmCommand is
  // posted to the window; false when the path leads to no item without a sub-menu.
  bool ChooseMenuItem(Hwnd window, const std::vector<std::string>& path);
  // The user's choices in the next pop-up menus: the 1-based position of the item chosen, 0 to
  // dismiss the menu; once they are used up, each menu is dismissed. Every menu shown is recorded
  // with its items' texts and the id it answered.
  void QueuePopupMenuChoice(int position);
  struct PopupMenuShown {
    Hwnd Owner = nullptr;
    int X = 0;
    int Y = 0;
    std::vector<std::string> Texts;
    std::uint32_t Chosen = 0;
  };
  std::vector<PopupMenuShown> PopupMenus() const;
  // The texts of a menu's items in order (empty for a menu that does not exist), and how often
  // the window's menu bar was redrawn.
  std::vector<std::string> MenuTexts(MenuHandle menu) const;
  int MenuBarDraws(Hwnd window) const;
  // Menus that exist now, bars and pop-ups alike.
  std::size_t MenuCount() const;

  bool MutexExists(std::string_view name) const;
  std::vector<std::string> MutexNames() const;
  std::size_t HookCount() const;

private:
  struct Window;
  struct Timer;
  struct Hook;
  struct Menu {
    bool bar = false;
    std::vector<MenuItem> items;
  };
  enum class WaitMode { Block, NoWait, UntilDeadline };
  struct Queued {
    Message message;
    bool keyInput = false; // a key event from the keyboard, not a posted message
  };

  // Takes the next message to handle; false when there is none within `mode`, or on quit. A
  // timer ticks only when it was due by `deadline` (for NoWait: the moment the pump began), so
  // that a timer whose interval is shorter than its own handling cannot keep a pump or a bounded
  // run going for ever.
  bool NextMessage(Message& out, WaitMode mode, TimePoint deadline);
  // Under the lock: tells the native loop that something waits, then wakes waiting threads.
  void WakeLocked();
  // The native loop of this thread, or null when the calling thread has none.
  NativeEventLoop* NativeLoopHere() const;
  void Handle(Message message, const ShortcutProc* offerShortcut = nullptr);
  bool KeyEventSwallowed(const Message& message);
  // A key-down of a registered combination becomes the holder's WmHotKey, as the system takes
  // hot keys before any window or keyboard hook sees the key; false for any other key event.
  bool TakenAsHotKey(Message& message) const;
  void RecordKeyState(const Message& message);
  HookHandle AddHook(std::shared_ptr<Hook> hook);
  // Under the lock: destroys the menu and the pop-ups its items open.
  void DestroyMenuLocked(std::uintptr_t menu);
  // Under the lock: the top-level window a window belongs to (itself when it has no parent).
  Hwnd TopLevelLocked(Hwnd window) const;
  // Under the lock: where the keyboard focus goes when `hidden` (a top-level window) is hidden
  // while it holds it: the window last focused in another top-level window that is not hidden,
  // as a real window system activates the window behind; null when there is none.
  Hwnd FocusAfterHidingLocked(Hwnd hidden) const;
  std::vector<std::shared_ptr<Hook>> HooksSnapshot() const;

  mutable std::mutex fLock;
  std::condition_variable fWake;
  std::unique_ptr<Clock> fOwnClock;
  Clock* fClock;
  std::deque<Queued> fQueue;
  std::map<std::uintptr_t, std::unique_ptr<Window>> fWindows;
  std::vector<Timer> fTimers;
  std::vector<std::shared_ptr<Hook>> fHooks;
  std::map<std::uintptr_t, Menu> fMenus;
  std::map<std::uintptr_t, std::uintptr_t> fWindowMenus; // window -> its menu bar
  std::map<std::uintptr_t, int> fMenuBarDraws;
  std::map<std::string, int> fMutexes; // name -> open handles
  std::map<std::uintptr_t, std::string> fMutexHandles;
  std::map<int, std::uint16_t> fKeyStates;
  std::map<std::pair<int, bool>, std::string> fKeyboardLayout;
  std::map<int, bool> fInjectedDown; // the keyboard's view, ahead of the loop's key state
  struct HotKey {
    Hwnd window;
    int id;
    unsigned modifiers;
    unsigned virtualKey;
  };
  std::vector<HotKey> fHotKeys;
  std::deque<int> fAnswers;
  std::deque<int> fPopupChoices;
  std::vector<PopupMenuShown> fPopupMenus;
  std::vector<RecordedMessageBox> fBoxes;
  std::vector<ShowCall> fShowCalls;
  std::uintptr_t fNextId = 1;
  std::uint64_t fNextTimerOrder = 0;
  Hwnd fFocus = nullptr;
  Hwnd fForeground = nullptr;
  // The window last focused in each top-level window, the latest last.
  std::vector<Hwnd> fFocusHistory;
  std::vector<Hwnd> fHidden; // windows hidden by ShowWindow and not shown since
  std::optional<int> fQuitCode;
  NativeEventLoop* fNativeLoop = nullptr;
  std::thread::id fNativeThread;
  int fMessagesSinceNative = 0;
  std::map<std::uintptr_t, std::string> fAccessibleNames;
  std::map<std::uintptr_t, std::int32_t> fAccessibleRoles;
  std::map<std::uintptr_t, int> fNameChanges;
  bool fAccessibilityFails = false;
  friend class SimAccessibleProperties;
};

// Installs a simulated window system for the lifetime of this object, then puts back the one
// that was there: each test gets a fresh window system on its own manual clock.
class ScopedSimWindowSystem {
public:
  ScopedSimWindowSystem();
  ~ScopedSimWindowSystem();
  ScopedSimWindowSystem(const ScopedSimWindowSystem&) = delete;
  ScopedSimWindowSystem& operator=(const ScopedSimWindowSystem&) = delete;

  ManualClock& Clock() { return fClock; }
  SimWindowSystem& System() { return *fSystem; }

private:
  ManualClock fClock;
  std::unique_ptr<SimWindowSystem> fSystem;
  WindowSystem* fPrevious;
};

} // namespace qev::platform
