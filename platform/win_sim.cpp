// The simulated window system. All state sits behind one lock; callbacks (window procedures,
// timer handlers, hooks) run on the thread that runs the loop, without the lock held, so that
// they may post, set timers or unhook freely.
#include "platform/win_sim.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <utility>

namespace qev::platform {

// Keeps windows, messages, timers, hooks, hot keys, message boxes and mutexes in memory, so that
// code written for a window system can run without a real one. Posts and injected keys go into one
// queue; `NextMessage` takes from it, or makes a timer tick when it is empty, and `Handle` passes
// the result through the message hooks to a timer handler or window procedure. The loop methods
// differ in how long `NextMessage` may wait. Time comes from a clock that may be manual, in which
// case waiting moves the clock. An optional native event loop gets its turns on the thread that
// registered it.
struct SimWindowSystem::Window {
  std::string name;
  WindowProc proc;
  std::string className;
  Hwnd parent = nullptr;
  // When set, this takes precedence over `name`. It is called after the lock is released, because
  // it is foreign code that may call back in.
  std::function<std::string()> nameSource;
};

struct SimWindowSystem::Timer {
  Hwnd window = nullptr;
  std::uintptr_t id = 0;
  Duration interval{};
  TimerProc proc;
  // The moment of the next tick on the system's clock; `NextMessage` moves it on when it makes a
  // tick.
  TimePoint due{};
  std::uint64_t order = 0; // ties between timers due at once go by the order they were set
};

// `kind` tells which one of the three functions is filled. Hooks are held by shared pointer, so a
// walk over a snapshot can finish with a hook that was removed meanwhile.
struct SimWindowSystem::Hook {
  enum class Kind { GetMessage, Keyboard, FocusEvent };
  Kind kind = Kind::GetMessage;
  std::uintptr_t id = 0;
  GetMessageHookProc getMessage;
  KeyboardHookProc keyboard;
  FocusEventProc focusEvent;
};

namespace {

// A handle is a counter value dressed as a pointer. It points at nothing and must not be
// dereferenced, only turned back by `ToId`.
template <typename T> T* FromId(std::uintptr_t id) {
  return reinterpret_cast<T*>(id);
}
template <typename T> std::uintptr_t ToId(T* handle) {
  return reinterpret_cast<std::uintptr_t>(handle);
}

// The low four bits of the type choose the button set. Type 0x24 gives 4 and so `IdYes`; a value
// past the table, such as 6, falls back to `IdOk`.
int FirstButtonOf(unsigned type) {
  static constexpr int firstButton[] = {IdOk, IdOk, IdAbort, IdYes, IdYes, IdRetry};
  const unsigned buttons = type & 0xF;
  return buttons < std::size(firstButton) ? firstButton[buttons] : IdOk;
}

// A failing callback must not take the whole window system down with it; it is reported the way
// a debugger would see it and the loop goes on.
template <typename F> void RunGuarded(const char* what, F&& callback) {
  try {
    callback();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qev platform: %s failed: %s\n", what, e.what());
  } catch (...) {
    std::fprintf(stderr, "qev platform: %s failed\n", what);
  }
}

} // namespace

// A clock passed in stays the caller's and must outlive this object; without one the system makes
// and owns a real clock.
SimWindowSystem::SimWindowSystem(Clock* clock) {
  if (clock == nullptr) {
    fOwnClock = std::make_unique<RealClock>();
    clock = fOwnClock.get();
  }
  fClock = clock;
}

SimWindowSystem::~SimWindowSystem() {
  NativeEventLoop* native = nullptr;
  {
    std::lock_guard lock(fLock);
    // The pointer is cleared under the lock, but the loop is told after the lock is released, so
    // it can call back and will already find itself unregistered.
    native = std::exchange(fNativeLoop, nullptr);
  }
  if (native != nullptr) {
    native->WindowSystemGone(*this);
  }
}

// Must be called on the thread that is to serve the native loop, since the calling thread is
// remembered as its home.
void SimWindowSystem::SetNativeEventLoop(NativeEventLoop* loop) {
  std::lock_guard lock(fLock);
  fNativeLoop = loop;
  fNativeThread = std::this_thread::get_id();
}

NativeEventLoop* SimWindowSystem::GetNativeEventLoop() const {
  std::lock_guard lock(fLock);
  return fNativeLoop;
}

// The caller must hold `fLock`. Other threads get null and so wait on `fWake` instead of touching
// a loop that belongs to another thread.
NativeEventLoop* SimWindowSystem::NativeLoopHere() const {
  return fNativeLoop != nullptr && fNativeThread == std::this_thread::get_id() ? fNativeLoop
                                                                               : nullptr;
}

// The caller holds `fLock`, so `MessagesWaiting` should just signal and not call back in. Callers
// also notify `fWake` after unlocking, for threads that wait without the native loop.
void SimWindowSystem::WakeLocked() {
  if (fNativeLoop != nullptr) {
    fNativeLoop->MessagesWaiting();
  }
}

// Gives the earliest due time, which may already have passed, or nothing when no timer is set.
std::optional<TimePoint> SimWindowSystem::NextTimerDue() const {
  std::lock_guard lock(fLock);
  std::optional<TimePoint> due;
  for (const Timer& timer : fTimers) {
    if (!due || timer.due < *due) {
      due = timer.due;
    }
  }
  return due;
}

Hwnd SimWindowSystem::CreateHiddenWindow(std::string_view name, WindowProc proc) {
  return CreateWindowOfClass(HiddenWindowClass, name, std::move(proc));
}

Hwnd SimWindowSystem::CreateWindowOfClass(std::string_view className, std::string_view title,
                                          WindowProc proc) {
  std::lock_guard lock(fLock);
  // Ids rise and `fWindows` is ordered by id, so walking the map visits windows in the order they
  // were made. The sibling and child searches rely on this. Hooks and mutexes draw on the same
  // counter.
  const std::uintptr_t id = fNextId++;
  fWindows[id] = std::make_unique<Window>(
      Window{std::string(title), std::move(proc), std::string(className), nullptr, {}});
  return FromId<WindowTag>(id);
}

// `CreateWindowOfClass` takes the lock itself, so the parent is filled in under a second lock. The
// parent is stored as given, without a check that it exists.
Hwnd SimWindowSystem::CreateChildWindow(Hwnd parent, std::string_view className,
                                        std::string_view title, WindowProc proc) {
  const Hwnd child = CreateWindowOfClass(className, title, std::move(proc));
  std::lock_guard lock(fLock);
  fWindows[ToId(child)]->parent = parent;
  return child;
}

// Calls the procedure directly on the sender's thread, past the queue and the hooks. An exception
// from the procedure reaches the sender, unlike in `Handle`. An unknown window gives 0.
LResult SimWindowSystem::SendWindowMessage(Hwnd window, std::uint32_t message, WParam wParam,
                                           LParam lParam) {
  WindowProc proc;
  {
    std::lock_guard lock(fLock);
    const auto found = fWindows.find(ToId(window));
    if (found == fWindows.end()) {
      return 0;
    }
    // The call runs on a copy, so a procedure may destroy its own window while it is running.
    proc = found->second->proc;
  }
  return proc ? proc(window, message, wParam, lParam) : 0;
}

// A name source set earlier stays in force and hides the name stored here.
void SimWindowSystem::SetWindowName(Hwnd window, std::string_view title) {
  std::lock_guard lock(fLock);
  const auto found = fWindows.find(ToId(window));
  if (found != fWindows.end()) {
    found->second->name = title;
  }
}

void SimWindowSystem::SetWindowNameSource(Hwnd window, std::function<std::string()> title) {
  std::lock_guard lock(fLock);
  const auto found = fWindows.find(ToId(window));
  if (found != fWindows.end()) {
    found->second->nameSource = std::move(title);
  }
}

Hwnd SimWindowSystem::FindChildWindow(Hwnd parent, std::string_view className,
                                      std::string_view title) {
  struct Candidate {
    std::uintptr_t id;
    std::string name;
    std::function<std::string()> nameSource;
  };
  // The candidates are copied first because a name source may call back into the window system;
  // the names are compared once the lock is released. The oldest matching child wins, and an empty
  // class or title matches only an empty one.
  std::vector<Candidate> candidates;
  {
    std::lock_guard lock(fLock);
    if (parent == nullptr || !fWindows.contains(ToId(parent))) {
      return nullptr;
    }
    for (const auto& [id, window] : fWindows) {
      if (window->parent == parent && window->className == className) {
        candidates.push_back({id, window->name, window->nameSource});
      }
    }
  }
  for (const Candidate& candidate : candidates) {
    if ((candidate.nameSource ? candidate.nameSource() : candidate.name) == title) {
      return FromId<WindowTag>(candidate.id);
    }
  }
  return nullptr;
}

bool SimWindowSystem::SetForegroundWindow(Hwnd window) {
  std::lock_guard lock(fLock);
  if (window == nullptr || !fWindows.contains(ToId(window))) {
    return false;
  }
  fForeground = window;
  return true;
}

Hwnd SimWindowSystem::ForegroundWindow() const {
  std::lock_guard lock(fLock);
  return fForeground;
}

void SimWindowSystem::DestroyWindow(Hwnd window) {
  {
    std::vector<Hwnd> children;
    {
      std::lock_guard lock(fLock);
      for (const auto& [id, held] : fWindows) {
        // Top-level windows have a null parent, so without the null check destroying the null
        // window would take all of them with it.
        if (held->parent == window && window != nullptr) {
          children.push_back(FromId<WindowTag>(id));
        }
      }
    }
    for (const Hwnd child : children) {
      // Children go first, each through a full call that takes the lock itself, which is why the
      // lock is released before this loop.
      DestroyWindow(child);
    }
  }
  std::lock_guard lock(fLock);
  if (fForeground == window) {
    fForeground = nullptr;
  }
  fWindows.erase(ToId(window));
  // The menu bar attached to a window is destroyed with it.
  if (const auto bar = fWindowMenus.find(ToId(window)); bar != fWindowMenus.end()) {
    DestroyMenuLocked(bar->second);
    fWindowMenus.erase(bar);
  }
  fMenuBarDraws.erase(ToId(window));
  std::erase_if(fHotKeys, [&](const HotKey& k) { return k.window == window; });
  std::erase_if(fTimers, [&](const Timer& t) { return t.window == window; });
  // Messages for the null window belong to no window and stay in the queue even when null is
  // passed in.
  std::erase_if(fQueue, [&](const Queued& q) { return q.message.hwnd == window && window; });
  // The focus is dropped silently here: the focus event hooks are not told.
  if (fFocus == window) {
    fFocus = nullptr;
  }
  std::erase(fFocusHistory, window);
  std::erase(fHidden, window);
}

Hwnd SimWindowSystem::GetFocus() {
  std::lock_guard lock(fLock);
  return fFocus;
}

// Setting the focus to an unknown window, or to the window that already has it, does nothing and
// calls no hooks.
void SimWindowSystem::SetFocus(Hwnd window) {
  {
    std::lock_guard lock(fLock);
    if (window != nullptr && !fWindows.contains(ToId(window))) {
      return;
    }
    if (fFocus == window) {
      return;
    }
    fFocus = window;
    if (window != nullptr) {
      const Hwnd top = TopLevelLocked(window);
      // The history keeps the latest focus per top-level window. Focusing A1, B1 and then A2,
      // where A1 and A2 lie in the same window A, leaves B1, A2. `FocusAfterHidingLocked` reads it
      // from the end.
      std::erase_if(fFocusHistory, [&](Hwnd earlier) { return TopLevelLocked(earlier) == top; });
      fFocusHistory.push_back(window);
    }
  }
  // The hooks run after the lock is released, so one of them may move the focus again, which leads
  // to a nested call.
  for (const auto& hook : HooksSnapshot()) {
    if (hook->kind == Hook::Kind::FocusEvent) {
      RunGuarded("focus event hook", [&] { hook->focusEvent(window); });
    }
  }
}

std::string SimWindowSystem::GetWindowName(Hwnd window) {
  std::function<std::string()> source;
  {
    std::lock_guard lock(fLock);
    const auto found = fWindows.find(ToId(window));
    if (found == fWindows.end()) {
      return {};
    }
    if (!found->second->nameSource) {
      return found->second->name;
    }
    // The source is copied out so that it can run without the lock, even if it is replaced
    // meanwhile.
    source = found->second->nameSource;
  }
  return source();
}

std::string SimWindowSystem::GetWindowClass(Hwnd window) {
  std::lock_guard lock(fLock);
  const auto found = fWindows.find(ToId(window));
  return found == fWindows.end() ? std::string() : found->second->className;
}

// A null window is accepted: such a message is seen by the message hooks, and `Handle` then drops
// it unless it is a timer message. A window that does not exist makes the post fail.
bool SimWindowSystem::PostWindowMessage(Hwnd window, std::uint32_t message, WParam wParam,
                                        LParam lParam) {
  {
    std::lock_guard lock(fLock);
    if (window != nullptr && !fWindows.contains(ToId(window))) {
      return false;
    }
    fQueue.push_back({Message{window, message, wParam, lParam}, false});
    WakeLocked();
  }
  fWake.notify_all();
  return true;
}

// Setting a timer with the same window and id replaces the old one: the period starts again from
// now, and the new order number puts it behind others due at the same instant.
bool SimWindowSystem::SetTimer(Hwnd window, std::uintptr_t timerId,
                               std::chrono::milliseconds interval, TimerProc proc) {
  {
    std::lock_guard lock(fLock);
    if (window != nullptr && !fWindows.contains(ToId(window))) {
      return false;
    }
    // A zero interval would make the timer fire without end at one instant of virtual time.
    const Duration every = std::max<Duration>(interval, std::chrono::milliseconds(1));
    Timer timer{window, timerId, every, std::move(proc), fClock->Now() + every, fNextTimerOrder++};
    const auto found = std::find_if(fTimers.begin(), fTimers.end(), [&](const Timer& t) {
      return t.window == window && t.id == timerId;
    });
    if (found != fTimers.end()) {
      *found = std::move(timer);
    } else {
      fTimers.push_back(std::move(timer));
    }
    // A loop that is already waiting must wake to work out its wait again, since this timer may be
    // due sooner than what it waits for.
    WakeLocked();
  }
  fWake.notify_all();
  return true;
}

bool SimWindowSystem::KillTimer(Hwnd window, std::uintptr_t timerId) {
  std::lock_guard lock(fLock);
  const auto removed =
      std::erase_if(fTimers, [&](const Timer& t) { return t.window == window && t.id == timerId; });
  // A tick already waiting in the queue dies with its timer.
  std::erase_if(fQueue, [&](const Queued& q) {
    return q.message.message == WmTimer && q.message.hwnd == window && q.message.wParam == timerId;
  });
  // The result speaks of the timer itself; dropping a queued tick alone does not count.
  return removed > 0;
}

HookHandle SimWindowSystem::AddHook(std::shared_ptr<Hook> hook) {
  std::lock_guard lock(fLock);
  // The id is given under the lock before the hook enters the list, so no snapshot holds a hook
  // without one.
  hook->id = fNextId++;
  fHooks.push_back(hook);
  return FromId<HookTag>(hook->id);
}

// An empty function installs nothing and gives a null handle. The module is ignored, as the
// simulation has none to keep loaded.
HookHandle SimWindowSystem::SetGetMessageHook(GetMessageHookProc proc, ModuleHandle) {
  return proc ? AddHook(std::make_shared<Hook>(
                    Hook{Hook::Kind::GetMessage, 0, std::move(proc), {}, {}}))
              : nullptr;
}

HookHandle SimWindowSystem::SetKeyboardHook(KeyboardHookProc proc, ModuleHandle) {
  return proc ? AddHook(
                    std::make_shared<Hook>(Hook{Hook::Kind::Keyboard, 0, {}, std::move(proc), {}}))
              : nullptr;
}

HookHandle SimWindowSystem::SetFocusEventHook(FocusEventProc proc) {
  return proc ? AddHook(std::make_shared<Hook>(
                    Hook{Hook::Kind::FocusEvent, 0, {}, {}, std::move(proc)}))
              : nullptr;
}

// A walk that took its snapshot before this call may still call the hook once more.
bool SimWindowSystem::Unhook(HookHandle hook) {
  std::lock_guard lock(fLock);
  return std::erase_if(fHooks, [&](const auto& h) { return h->id == ToId(hook); }) > 0;
}

std::vector<std::shared_ptr<SimWindowSystem::Hook>> SimWindowSystem::HooksSnapshot() const {
  std::lock_guard lock(fLock);
  // The hook installed last is asked first, as in a hook chain.
  return {fHooks.rbegin(), fHooks.rend()};
}

std::size_t SimWindowSystem::HookCount() const {
  std::lock_guard lock(fLock);
  return fHooks.size();
}

std::string SimWindowSystem::KeyboardLayoutText(int virtualKey, bool shift) {
  std::lock_guard lock(fLock);
  const auto found = fKeyboardLayout.find({virtualKey, shift});
  return found == fKeyboardLayout.end() ? std::string() : found->second;
}

void SimWindowSystem::SetKeyboardLayout(std::map<std::pair<int, bool>, std::string> layout) {
  std::lock_guard lock(fLock);
  fKeyboardLayout = std::move(layout);
}

// The sign bit means the key is down and the lowest bit is its toggle, so a key held after its
// first press reads 0x8001, which is -32767. The state follows the messages the loop has taken
// out, so an injected key shows only after that.
std::int16_t SimWindowSystem::GetKeyState(int virtualKey) {
  std::lock_guard lock(fLock);
  const auto found = fKeyStates.find(virtualKey);
  return static_cast<std::int16_t>(found == fKeyStates.end() ? 0 : found->second);
}

int SimWindowSystem::ShowMessageBox(Hwnd owner, std::string_view text, std::string_view caption,
                                    unsigned type) {
  std::unique_lock lock(fLock);
  // An answer queued beforehand comes first, then the native loop's, and the first button is the
  // fallback, so a call without either returns at once.
  int answer = FirstButtonOf(type);
  if (!fAnswers.empty()) {
    answer = fAnswers.front();
    fAnswers.pop_front();
  } else if (NativeEventLoop* native = NativeLoopHere()) {
    // Nobody told the simulation what to answer: the person at the display does.
    lock.unlock();
    // The lock is released while the box is up, because it may stay open for long and other
    // threads must still be able to post.
    const std::optional<int> shown = native->ShowMessageBox(owner, text, caption, type);
    lock.lock();
    // The native loop may decline to show the box by returning nothing; the fallback answer then
    // stands.
    answer = shown.value_or(answer);
  }
  fBoxes.push_back({owner, std::string(text), std::string(caption), type, answer});
  return answer;
}

bool SimWindowSystem::ShowWindow(Hwnd window, int showCommand) {
  Hwnd focusTo = nullptr;
  {
    std::lock_guard lock(fLock);
    // The call is recorded before the window is looked up, so requests for unknown windows show up
    // in `ShowCalls` as well.
    fShowCalls.push_back({window, showCommand});
    if (!fWindows.contains(ToId(window))) {
      return false;
    }
    // Removing the entry first keeps a window in the list at most once, even when it is hidden
    // twice in a row.
    std::erase(fHidden, window);
    if (showCommand != 0) {
      return true;
    }
    fHidden.push_back(window);
    // A hidden window keeps no keyboard focus: the keys go to the window behind it.
    if (fFocus == nullptr || TopLevelLocked(fFocus) != TopLevelLocked(window)) {
      return true;
    }
    focusTo = FocusAfterHidingLocked(TopLevelLocked(window));
    // With no other window to go to, the focus stays where it is.
    if (focusTo == nullptr) {
      return true;
    }
    if (fForeground == TopLevelLocked(window)) {
      fForeground = TopLevelLocked(focusTo);
    }
  }
  // `SetFocus` takes the lock itself and runs hooks, so it is called after the block above has
  // released it.
  SetFocus(focusTo);
  return true;
}

// Climbs the parents, so a button in a panel in a form gives the form. The limit of 64 steps ends
// the climb even if parents form a ring. The caller holds `fLock`.
Hwnd SimWindowSystem::TopLevelLocked(Hwnd window) const {
  for (int depth = 0; window != nullptr && depth < 64; ++depth) {
    const auto found = fWindows.find(ToId(window));
    if (found == fWindows.end() || found->second->parent == nullptr) {
      return window;
    }
    window = found->second->parent;
  }
  return window;
}

Hwnd SimWindowSystem::FocusAfterHidingLocked(Hwnd hidden) const {
  // Goes from the latest focus back and skips windows that are gone, that lie in the window being
  // hidden, or whose top-level window is hidden itself.
  for (auto earlier = fFocusHistory.rbegin(); earlier != fFocusHistory.rend(); ++earlier) {
    const Hwnd top = TopLevelLocked(*earlier);
    if (top != hidden && fWindows.contains(ToId(*earlier)) &&
        std::find(fHidden.begin(), fHidden.end(), top) == fHidden.end()) {
      return *earlier;
    }
  }
  return nullptr;
}

std::vector<SimWindowSystem::ShowCall> SimWindowSystem::ShowCalls() const {
  std::lock_guard lock(fLock);
  return fShowCalls;
}

void SimWindowSystem::QueueMessageBoxAnswer(int answer) {
  std::lock_guard lock(fLock);
  fAnswers.push_back(answer);
}

std::vector<RecordedMessageBox> SimWindowSystem::MessageBoxes() const {
  std::lock_guard lock(fLock);
  return fBoxes;
}

// Counts open handles for each name; nobody owns or waits for such a mutex. Two creations of one
// name give two handles and a count of 2, and the name exists until both are closed.
MutexHandle SimWindowSystem::CreateNamedMutex(std::string_view name) {
  std::lock_guard lock(fLock);
  const std::uintptr_t id = fNextId++;
  ++fMutexes[std::string(name)];
  fMutexHandles[id] = std::string(name);
  return FromId<MutexTag>(id);
}

void SimWindowSystem::CloseNamedMutex(MutexHandle mutex) {
  std::lock_guard lock(fLock);
  const auto handle = fMutexHandles.find(ToId(mutex));
  if (handle == fMutexHandles.end()) {
    return;
  }
  const auto named = fMutexes.find(handle->second);
  // The name goes away with its last handle. Closing an unknown handle, or the same one twice, was
  // already turned away above, so the count cannot be lowered twice for one handle.
  if (named != fMutexes.end() && --named->second <= 0) {
    fMutexes.erase(named);
  }
  fMutexHandles.erase(handle);
}

bool SimWindowSystem::MutexExists(std::string_view name) const {
  std::lock_guard lock(fLock);
  return fMutexes.contains(std::string(name));
}

std::vector<std::string> SimWindowSystem::MutexNames() const {
  std::lock_guard lock(fLock);
  std::vector<std::string> names;
  for (const auto& [name, handles] : fMutexes) {
    names.push_back(name);
  }
  return names;
}

void SimWindowSystem::InjectKey(int virtualKey, bool down, bool extended) {
  {
    std::lock_guard lock(fLock);
    // Tracks what was injected, apart from `fKeyStates`, which changes only when the loop takes
    // the message. Pressing twice and then releasing sets the previous-down flag on the second
    // press and on the release.
    bool& wasDown = fInjectedDown[virtualKey];
    LParam flags = 1; // repeat count
    if (extended) {
      flags |= KeyFlagExtended;
    }
    if (wasDown) {
      flags |= KeyFlagPreviousDown;
    }
    if (!down) {
      flags |= KeyFlagReleased;
    }
    wasDown = down;
    // The target is the window focused at the moment of injection; a focus change before delivery
    // does not redirect the key.
    const Message message{fFocus, down ? WmKeyDown : WmKeyUp, static_cast<WParam>(virtualKey),
                          flags};
    // The `true` marks real key input. Only such entries update the key states and are tried
    // against hot keys and keyboard hooks; a key message that is merely posted skips all that.
    fQueue.push_back({message, true});
    WakeLocked();
  }
  fWake.notify_all();
}

bool SimWindowSystem::RegisterHotKey(Hwnd window, int id, unsigned modifiers, unsigned virtualKey) {
  constexpr unsigned KnownModifiers = ModAlt | ModControl | ModShift | ModWin;
  std::lock_guard lock(fLock);
  // The key must lie between 1 and 0xFE, and modifier bits outside the known four are refused.
  if (!fWindows.contains(ToId(window)) || (modifiers & ~KnownModifiers) != 0 || virtualKey == 0 ||
      virtualKey > 0xFE) {
    return false;
  }
  for (const HotKey& held : fHotKeys) {
    // A combination can be held once in the whole system, and an id once per window; registering
    // either again fails and does not replace the old entry.
    if ((held.modifiers == modifiers && held.virtualKey == virtualKey) ||
        (held.window == window && held.id == id)) {
      return false;
    }
  }
  fHotKeys.push_back({window, id, modifiers, virtualKey});
  return true;
}

bool SimWindowSystem::UnregisterHotKey(Hwnd window, int id) {
  std::lock_guard lock(fLock);
  return std::erase_if(fHotKeys,
                       [&](const HotKey& k) { return k.window == window && k.id == id; }) > 0;
}

std::optional<SimWindowSystem::HotKeyHolder>
SimWindowSystem::HotKeyHolderOf(unsigned modifiers, unsigned virtualKey) const {
  std::lock_guard lock(fLock);
  for (const HotKey& held : fHotKeys) {
    if (held.modifiers == modifiers && held.virtualKey == virtualKey) {
      return HotKeyHolder{held.window, held.id};
    }
  }
  return std::nullopt;
}

// Turns a key press into a `WmHotKey` message for the window that registered it, which need not be
// the focused one. `RecordKeyState` must have run for the message before, since the held modifiers
// are read from the key states.
bool SimWindowSystem::TakenAsHotKey(Message& message) const {
  if (message.message != WmKeyDown) {
    return false;
  }
  // Either key of a modifier holds it; the generic code stands for both.
  struct ModifierKeys {
    unsigned modifier;
    // The Windows keys have no generic code, so their row repeats one of its two codes to fill the
    // third place.
    int keys[3];
  };
  static constexpr ModifierKeys Modifiers[] = {
      {ModShift, {0x10, 0xA0, 0xA1}},
      {ModControl, {0x11, 0xA2, 0xA3}},
      {ModAlt, {0x12, 0xA4, 0xA5}},
      {ModWin, {0x5B, 0x5C, 0x5B}},
  };
  std::lock_guard lock(fLock);
  unsigned held = 0;
  for (const ModifierKeys& m : Modifiers) {
    for (const int key : m.keys) {
      const auto state = fKeyStates.find(key);
      if (state != fKeyStates.end() && (state->second & 0x8000) != 0) {
        held |= m.modifier;
      }
    }
  }
  const auto virtualKey = static_cast<unsigned>(message.wParam);
  for (const HotKey& k : fHotKeys) {
    // The modifiers must match exactly: with Ctrl and Shift both held, a hot key for Ctrl alone
    // does not fire.
    if (k.modifiers == held && k.virtualKey == virtualKey) {
      // The low half of `lParam` carries the modifiers and the high half the key, so key 0x4B adds
      // 0x4B0000.
      message = Message{k.window, WmHotKey, static_cast<WParam>(k.id),
                        static_cast<LParam>(held | (virtualKey << 16))};
      return true;
    }
  }
  return false;
}

void SimWindowSystem::RecordKeyState(const Message& message) {
  std::lock_guard lock(fLock);
  std::uint16_t& state = fKeyStates[static_cast<int>(message.wParam)];
  const bool down = (message.lParam & KeyFlagReleased) == 0;
  const bool repeat = (message.lParam & KeyFlagPreviousDown) != 0;
  // Auto-repeat must not flip the toggle. Starting from 0, press, release, press, release gives
  // 0x8001, 0x0001, 0x8000, 0.
  if (down && !repeat) {
    state ^= 1;
  }
  state = static_cast<std::uint16_t>(down ? (state | 0x8000) : (state & ~0x8000));
}

bool SimWindowSystem::KeyEventSwallowed(const Message& message) {
  // The first hook that swallows the key ends the walk. A hook that throws leaves `swallowed`
  // false, so the key goes on to the next hook.
  for (const auto& hook : HooksSnapshot()) {
    if (hook->kind != Hook::Kind::Keyboard) {
      continue;
    }
    bool swallowed = false;
    RunGuarded("keyboard hook",
               [&] { swallowed = hook->keyboard(message.wParam, message.lParam); });
    if (swallowed) {
      return true;
    }
  }
  return false;
}

bool SimWindowSystem::NextMessage(Message& out, WaitMode mode, TimePoint deadline) {
  // How many messages may be handled in a row before the native loop's events get their turn,
  // so that a flood of posts cannot starve the display.
  constexpr int MessagesBetweenNativeTurns = 64;
  // Each round tries native events, the queue, a pending quit, due timers and then waiting, in
  // that order. False means that a quit is pending, that nothing is ready in `NoWait` mode, or
  // that the deadline has passed.
  std::unique_lock lock(fLock);
  bool nativeServed = false;
  for (;;) {
    NativeEventLoop* const native = NativeLoopHere();
    // The counter rises only while the queue has messages, as an empty queue gives the native loop
    // its turn anyway. `nativeServed` keeps this to one turn before the queue is looked at again.
    if (native != nullptr && !nativeServed &&
        (fQueue.empty() || ++fMessagesSinceNative >= MessagesBetweenNativeTurns)) {
      fMessagesSinceNative = 0;
      nativeServed = true;
      lock.unlock();
      native->ProcessNativeEvents();
      lock.lock();
      // Native events may have posted messages or set timers while the lock was free, so
      // everything is looked at afresh.
      continue;
    }
    if (!fQueue.empty()) {
      const Queued next = fQueue.front();
      fQueue.pop_front();
      out = next.message;
      if (next.keyInput) {
        // The three key methods below take the lock themselves, and the hooks must run without it.
        lock.unlock();
        RecordKeyState(out);
        // The order matters: the key state is recorded first because the hot key test reads it,
        // and a press taken as a hot key is not shown to the keyboard hooks.
        if (!TakenAsHotKey(out) && KeyEventSwallowed(out)) {
          // A swallowed key is still returned, so that the caller's loop goes on; `Handle` then
          // ignores it.
          out.message = WmNull;
        }
      }
      return true;
    }
    // The quit is looked at once the queue is empty, so messages posted before it are still
    // delivered. It is left in place here for `RunMessageLoop` to collect.
    if (fQuitCode) {
      return false;
    }
    const TimePoint now = fClock->Now();
    const auto earliest =
        std::min_element(fTimers.begin(), fTimers.end(), [](const Timer& a, const Timer& b) {
          return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
    const bool haveTimer = earliest != fTimers.end();
    // Timer ticks are made only when the queue is empty, so that they never crowd out posts.
    const TimePoint ticksUpTo = mode == WaitMode::Block ? now : std::min(now, deadline);
    if (haveTimer && earliest->due <= ticksUpTo) {
      out = Message{earliest->window, WmTimer, earliest->id, 0};
      const TimePoint next = earliest->due + earliest->interval;
      // Keeps the tick on its grid unless that moment has passed, and does not make up missed
      // ticks. With an interval of 100 and a tick due at 100, handling it at 130 sets the next to
      // 200, while handling it at 350 sets it to 450.
      earliest->due = next > now ? next : now + earliest->interval;
      return true;
    }
    if (mode == WaitMode::NoWait) {
      return false;
    }
    if (mode == WaitMode::UntilDeadline && now >= deadline) {
      return false;
    }
    // Left empty, this means waiting without limit until something is posted.
    std::optional<TimePoint> wakeAt;
    if (mode == WaitMode::UntilDeadline) {
      wakeAt = haveTimer && earliest->due < deadline ? earliest->due : deadline;
    } else if (haveTimer) {
      wakeAt = earliest->due;
    }
    // A manual clock jumps to the next deadline instead of waiting for it; so does a loop that
    // waits with a native loop beside it, which has just handled its events.
    const bool virtualTime = dynamic_cast<ManualClock*>(fClock) != nullptr;
    // With a manual clock and a known wake time there is nothing to wait for in real time, so the
    // clock is moved below instead.
    if (native != nullptr && !(virtualTime && wakeAt)) {
      lock.unlock();
      native->WaitForNativeEvents(wakeAt ? std::optional<Duration>(*wakeAt - now) : std::nullopt);
      lock.lock();
      nativeServed = true;
      continue;
    }
    if (wakeAt) {
      fClock->WaitUntil(lock, fWake, *wakeAt);
    } else {
      // Waking for no reason does no harm, as the loop checks everything again before it returns.
      fWake.wait(lock);
    }
    nativeServed = false;
  }
}

void SimWindowSystem::Handle(Message message, const ShortcutProc* offerShortcut) {
  for (const auto& hook : HooksSnapshot()) {
    // Tested again before each hook, so a message that became `WmNull` on the way goes no further;
    // `NextMessage` also uses that mark for a swallowed key.
    if (message.message == WmNull) {
      return;
    }
    if (hook->kind == Hook::Kind::GetMessage) {
      RunGuarded("message hook", [&] { hook->getMessage(message); });
    }
  }
  if (message.message == WmNull) {
    return;
  }
  // The simulation makes no character messages, so what the shortcut answers changes nothing
  // here.
  if (offerShortcut != nullptr && *offerShortcut) {
    RunGuarded("shortcut translation", [&] { (void)(*offerShortcut)(message); });
  }
  // Messages without a window end here, after the hooks have seen them. Timers of the null window
  // go on, since their handler is found by id.
  if (message.hwnd == nullptr && message.message != WmTimer) {
    return;
  }
  TimerProc timerProc;
  WindowProc windowProc;
  {
    std::lock_guard lock(fLock);
    if (message.message == WmTimer) {
      const auto timer = std::find_if(fTimers.begin(), fTimers.end(), [&](const Timer& t) {
        return t.window == message.hwnd && t.id == message.wParam;
      });
      if (timer != fTimers.end()) {
        // The handler is copied so that it may kill or replace its own timer while it runs. A
        // timer without a handler leaves this empty, and its tick goes to the window procedure.
        timerProc = timer->proc;
      }
    }
    const auto window = fWindows.find(ToId(message.hwnd));
    if (window != fWindows.end()) {
      windowProc = window->second->proc;
    }
  }
  if (timerProc) {
    RunGuarded("timer", [&] { timerProc(message.hwnd, message.wParam); });
    return;
  }
  if (windowProc) {
    RunGuarded("window procedure",
               [&] { windowProc(message.hwnd, message.message, message.wParam, message.lParam); });
  }
}

int SimWindowSystem::RunMessageLoop() {
  Message message;
  // In `Block` mode a quit is the one thing that makes `NextMessage` return false.
  while (NextMessage(message, WaitMode::Block, {})) {
    Handle(message);
  }
  std::lock_guard lock(fLock);
  const int code = fQuitCode.value_or(0);
  // Clearing the code lets a later loop run; otherwise it would end as soon as its queue was
  // empty.
  fQuitCode.reset();
  return code;
}

void SimWindowSystem::PumpMessages() {
  PumpMessages(ShortcutProc{});
}

// Handles what is ready and returns without waiting. A pending quit also ends it, but the code
// stays set, so the loop around this call still sees it.
void SimWindowSystem::PumpMessages(const ShortcutProc& offerShortcut) {
  Message message;
  const TimePoint began = fClock->Now();
  while (NextMessage(message, WaitMode::NoWait, began)) {
    Handle(message, &offerShortcut);
  }
}

void SimWindowSystem::RunUntilIdle() {
  PumpMessages();
}

// With a manual clock, time jumps from one due timer to the next and ends at the deadline; a tick
// due exactly at the deadline is still delivered. A quit ends the run early and stays pending.
void SimWindowSystem::RunUntil(TimePoint deadline) {
  Message message;
  while (NextMessage(message, WaitMode::UntilDeadline, deadline)) {
    Handle(message);
  }
}

void SimWindowSystem::PostQuitMessage(int exitCode) {
  {
    std::lock_guard lock(fLock);
    // The quit is kept beside the queue, not in it, so a second call before the loop ends replaces
    // the exit code.
    fQuitCode = exitCode;
    WakeLocked();
  }
  fWake.notify_all();
}

// Installs a simulation with its own clock and remembers the system that was in place. Nested
// scopes must end in reverse order, or the wrong system is put back.
ScopedSimWindowSystem::ScopedSimWindowSystem()
    : fSystem(std::make_unique<SimWindowSystem>(&fClock)),
      fPrevious(InstallWindowSystem(fSystem.get())) {}

ScopedSimWindowSystem::~ScopedSimWindowSystem() {
  // Runs before the members are destroyed, so the installed system is replaced while the
  // simulation is still alive.
  InstallWindowSystem(fPrevious);
}

// ---- the window walk of the focus hook and the accessibility properties: children keep the
// order they were made in, and the properties are recorded for tests to read.

namespace {

std::uintptr_t Id(Hwnd window) {
  return reinterpret_cast<std::uintptr_t>(window);
}

} // namespace

// Writes into the maps of the window system under that system's lock, so the values outlive this
// object. It holds a plain reference and must not outlive the system itself.
class SimAccessibleProperties final : public AccessibleProperties {
public:
  explicit SimAccessibleProperties(SimWindowSystem& system) : fSystem(system) {}

  bool SetName(Hwnd window, std::string_view name) override {
    std::lock_guard lock(fSystem.fLock);
    if (!fSystem.fWindows.contains(Id(window))) {
      return false;
    }
    fSystem.fAccessibleNames[Id(window)] = std::string(name);
    return true;
  }
  bool ClearName(Hwnd window) override {
    std::lock_guard lock(fSystem.fLock);
    // The name is removed even if the window is gone; the result tells whether the window exists,
    // not whether it had a name.
    fSystem.fAccessibleNames.erase(Id(window));
    return fSystem.fWindows.contains(Id(window));
  }
  bool SetRole(Hwnd window, std::int32_t role) override {
    std::lock_guard lock(fSystem.fLock);
    if (!fSystem.fWindows.contains(Id(window))) {
      return false;
    }
    fSystem.fAccessibleRoles[Id(window)] = role;
    return true;
  }

private:
  SimWindowSystem& fSystem;
};

Hwnd SimWindowSystem::GetParentWindow(Hwnd window) {
  std::lock_guard lock(fLock);
  const auto found = fWindows.find(Id(window));
  return found != fWindows.end() ? found->second->parent : nullptr;
}

Hwnd SimWindowSystem::GetPreviousSibling(Hwnd window) {
  std::lock_guard lock(fLock);
  const auto found = fWindows.find(Id(window));
  // Top-level windows have no siblings here, so they give null just as an unknown window does.
  if (found == fWindows.end() || found->second->parent == nullptr) {
    return nullptr;
  }
  const Hwnd parent = found->second->parent;
  // The reverse iterator starts at the entry just before the window and moves towards older ones.
  // With children 5, 8 and 9 of one parent, the one before 9 is 8, and 5 has none.
  for (auto at = std::make_reverse_iterator(found); at != fWindows.rend(); ++at) {
    if (at->second->parent == parent) {
      return reinterpret_cast<Hwnd>(at->first);
    }
  }
  return nullptr;
}

Hwnd SimWindowSystem::FirstChildWindow(Hwnd parent) {
  return FindChildOfClass(parent, nullptr, {});
}

// An empty class matches every child.
Hwnd SimWindowSystem::FindChildOfClass(Hwnd parent, Hwnd after, std::string_view className) {
  std::lock_guard lock(fLock);
  if (parent == nullptr) {
    return nullptr;
  }
  auto at = fWindows.begin();
  if (after != nullptr) {
    // Searching for the next higher id works even if `after` has been destroyed, so a walk can go
    // on after removing the child it just visited.
    at = fWindows.upper_bound(Id(after));
  }
  for (; at != fWindows.end(); ++at) {
    if (at->second->parent == parent && (className.empty() || at->second->className == className)) {
      return reinterpret_cast<Hwnd>(at->first);
    }
  }
  return nullptr;
}

std::unique_ptr<AccessibleProperties> SimWindowSystem::CreateAccessibleProperties() {
  {
    std::lock_guard lock(fLock);
    // The failure switch affects creation alone; objects made before it was turned on keep
    // working.
    if (fAccessibilityFails) {
      throw std::runtime_error("the accessibility property services could not be created");
    }
  }
  return std::make_unique<SimAccessibleProperties>(*this);
}

void SimWindowSystem::NotifyNameChange(Hwnd window) {
  std::lock_guard lock(fLock);
  // Counts calls even for a window that does not exist, as nothing is checked here.
  ++fNameChanges[Id(window)];
}

// `DestroyWindow` leaves these records alone, so a name can still be read after its window is
// gone.
std::optional<std::string> SimWindowSystem::AccessibleName(Hwnd window) const {
  std::lock_guard lock(fLock);
  const auto found = fAccessibleNames.find(Id(window));
  return found != fAccessibleNames.end() ? std::optional(found->second) : std::nullopt;
}

std::optional<std::int32_t> SimWindowSystem::AccessibleRole(Hwnd window) const {
  std::lock_guard lock(fLock);
  const auto found = fAccessibleRoles.find(Id(window));
  return found != fAccessibleRoles.end() ? std::optional(found->second) : std::nullopt;
}

int SimWindowSystem::NameChanges(Hwnd window) const {
  std::lock_guard lock(fLock);
  const auto found = fNameChanges.find(Id(window));
  return found != fNameChanges.end() ? found->second : 0;
}

void SimWindowSystem::SetAccessibilityFails(bool fails) {
  std::lock_guard lock(fLock);
  fAccessibilityFails = fails;
}

} // namespace qev::platform
