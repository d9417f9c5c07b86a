// The keyboard of the whole display for tests of system-wide hot keys: a window of another
// program takes the keyboard focus and combinations are pressed on it, as the person at the
// display and other programs would, on the display the control layer runs on (the simulated
// window system's keyboard without a display backend, a second X client's XTest presses under
// Qt, the system's input under Windows).
#pragma once

#include <functional>
#include <memory>

namespace qev::platform::ui::testing {

class SystemKeyboard {
public:
  // The keyboard of the running display; without a display backend the installed window system
  // must be a simulated one.
  static std::unique_ptr<SystemKeyboard> ForDisplay();
  virtual ~SystemKeyboard() = default;

  // A window of another program takes the keyboard focus.
  virtual void FocusAnotherProgram() = 0;
  // The combination (a shortcut code) pressed and let go: its modifiers first, then the key.
  virtual void Press(int shortCut) = 0;
  // CapsLock and NumLock pressed once each: on when they were off, and back.
  virtual void ToggleLocks() = 0;
  // Another program holds the combination as a hot key of its own while the keyboard lives;
  // false when it could not take it.
  virtual bool HoldElsewhere(int shortCut) = 0;
  // Serves the window system and the display until `done` holds; false when it did not within a
  // bound far beyond any display's answer.
  virtual bool Deliver(const std::function<bool()>& done) = 0;
};

} // namespace qev::platform::ui::testing
