// System-wide hot keys: key combinations a window registers with the display, which reach it
// whichever window has the keyboard focus, of this program or another, or none. Each display
// serves them with its own means (a passive grab on the X server's root window under Qt, the
// system's hot keys of the form's window on Windows); without a display backend the window
// system's serve them (the simulated one's in tests and headless runs).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string_view>

namespace qev::platform::ui {

class Form;

enum class HotKeyStatus {
  Registered,
  Taken,       // another registration holds the combination, of this program or another
  NotAKey,     // the shortcut names no key the display has
  Unavailable, // the display has no system-wide hot keys
};
std::string_view HotKeyStatusText(HotKeyStatus status);
// The modifiers of a shortcut code (shortcuts.h) as the systems' hot keys take them: Alt 1,
// Ctrl 2, Shift 4.
unsigned HotKeyModifiersOf(int shortCut);

// Called on the UI thread with the id of a combination pressed, as a message of its own after
// whatever the display was handling.
using HotKeyPressed = std::function<void(int id)>;

// A display's means for the hot keys of one window. Grab is only asked for combinations and ids
// the window does not hold; nothing is reported after the grabber is freed.
class HotKeyGrabber {
public:
  virtual ~HotKeyGrabber() = default;
  // `shortCut`: a shortcut code (shortcuts.h) with a key in its low byte.
  virtual HotKeyStatus Grab(int id, int shortCut) = 0;
  virtual void Release(int id, int shortCut) = 0;
};

// The hot keys one window holds, by id. Freeing it releases every one.
class WindowHotKeys {
public:
  // `pressed` hears of the ids this object holds at the time the report arrives.
  WindowHotKeys(Form& window, HotKeyPressed pressed);
  ~WindowHotKeys();
  WindowHotKeys(const WindowHotKeys&) = delete;
  WindowHotKeys& operator=(const WindowHotKeys&) = delete;

  // An id held already lets its old combination go first.
  HotKeyStatus Register(int id, int shortCut);
  // Nothing for an id that is not held.
  void Unregister(int id);
  bool Holds(int id) const { return fHeld.contains(id); }

private:
  void Report(int id) const;

  HotKeyPressed fPressed;
  std::map<int, int> fHeld; // id -> shortcut code
  // Last, so that it goes first: nothing it reports can find the rest gone.
  std::unique_ptr<HotKeyGrabber> fGrabber;
};

// The grabber of the window system (platform/win.h) for a hidden window of its own: what serves
// a form that has no window on a display.
std::unique_ptr<HotKeyGrabber> MakeWindowSystemHotKeys(HotKeyPressed pressed);

} // namespace qev::platform::ui
