// The seam between the native-control layer and what shows it. A form keeps its controls'
// semantics in memory whatever shows it; a display backend gives each form a peer (its window on
// a real display), which the form tells of every change of its controls and accessibility events,
// and through which the user's keys, clicks and a screen reader's questions reach the form. The
// headless backend gives no peers: the model is all there is, and tests read it directly.
//
// The backend is chosen once per process at its first use: QEV_UI_BACKEND=headless asks for the
// headless one (what tests ask for), "qt" for the Qt one, "win32" for the Windows one, and without
// the variable the system's own is taken where the build has one (Windows: the Windows backend,
// built into the library), else the Qt one where a display exists (DISPLAY is set) and can be
// loaded. The Qt backend is a module of its own (libqev_ui_qt.so), loaded on first use, so that
// programs and libraries that never show a window never load Qt.
#pragma once

#include "platform/ui/accessibility.h"
#include "platform/ui/hotkeys.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qev::platform {
class WindowSystem;
}

namespace qev::platform::ui {

class Control;
class Form;
class PopupMenu;
struct Rect;
class WebEngines;

// What changed of a control, as its peer is told.
enum class ControlChange {
  Added,   // the control was made (its kind and parent are known)
  Removed, // it is about to be freed: nothing of it may be read after this
  Bounds,
  Visible,
  Enabled,
  Text,
  Look,    // colour, font, alignment or anything else only drawn
  Tree,    // parent or z-order
  State,   // the kind's own state (rows, checks, positions, selection)
  Accessible, // a property a screen reader reads (name, description, role, live setting)
};

// A form's window on a display. Told on the UI thread; never calls back into the form from inside
// a notification (it schedules its own work instead).
class FormPeer {
public:
  virtual ~FormPeer() = default;
  virtual void ControlChanged(Control& control, ControlChange change) = 0;
  virtual void AccessibleEvent(const AccEvent& event) = 0;
  // Maps or unmaps the window; a shown window is activated, since no window manager may be there
  // to do it.
  virtual void SetShown(bool shown) = 0;
  virtual bool Shown() const = 0;
  // The window's handle as the system knows it (the X window id here), 0 before it exists.
  virtual std::uintptr_t NativeHandle() const = 0;

  // For tests that drive a form as a user does: a key (the platform's code and the ScShift,
  // ScCtrl, ScAlt flags, with the KsLeft/KsRight sides where given; a key-down types what the US
  // layout gives it) and a mouse action (client coordinates of the form) given to the window as
  // the display would give them; and the accessible tree as the display's screen-reader
  // interface answers it, in the text form of TestDriver::DumpTree.
  virtual void InjectKey(int key, bool down, int modifiers) = 0;
  // A key pressed and released that types `text`, as another keyboard layout (or the number pad)
  // gives it; and text alone, as the system's Unicode input sends it (an on-screen keyboard, a
  // braille display, an input method's commit).
  virtual void InjectTypedKey(int key, int modifiers, std::u32string_view text) = 0;
  virtual void InjectText(std::u32string_view text) = 0;
  virtual void InjectMouse(int x, int y, bool down) = 0;
  virtual std::string DumpAccessibleTree() = 0;
};

// A display backend: the process has one.
class UiBackend {
public:
  virtual ~UiBackend() = default;
  virtual std::string_view Name() const = 0;
  virtual std::unique_ptr<FormPeer> CreateFormPeer(Form& form) = 0;
  // Serves the window system's loop from now on (one loop per thread: the display's events are
  // handled while the window system waits, and the display's own modal loops serve its messages).
  virtual void ServeWindowSystem(WindowSystem& windows) = 0;
  // The folder the user chooses, starting at `start`; none when the user cancels.
  virtual std::optional<std::string> BrowseForFolder(Form* owner, std::string_view title,
                                                     std::string_view start) = 0;
  // The web engines of the display, or null when it has none.
  virtual WebEngines* Engines() = 0;
  // The desktop's work area: the screen less what panels and task bars take, in screen
  // coordinates (where windows are placed).
  virtual Rect WorkArea() = 0;
  // The desktop's own alert sound.
  virtual void Beep() = 0;
  // Shows `menu` as the display's own pop-up menu at a screen point, read by screen readers as a
  // menu, until the person chooses an item (whose click then runs) or dismisses it.
  virtual void ShowPopupMenu(PopupMenu& menu, int x, int y) = 0;
  // The display's own means for the system-wide hot keys of a form that has a window on it
  // (hotkeys.h); null where the window system's serve them.
  virtual std::unique_ptr<HotKeyGrabber> CreateHotKeyGrabber(Form& window, HotKeyPressed pressed) {
    (void)window;
    (void)pressed;
    return nullptr;
  }
};

enum class BackendChoice { Automatic, Headless, Qt, Win32 };

// The process's display backend, chosen and started at the first call; null for headless.
UiBackend* ActiveBackend();
// The desktop's alert sound through the display backend; without one (headless) the beep is only
// counted, so that what would have been heard can be checked.
void SystemBeep();
std::size_t HeadlessBeeps();
// Why the chosen backend could not start ("" when it did or headless was chosen).
std::string BackendError();
// Chooses before the first use (a test program, a host with a command-line switch); false when a
// backend is already running.
bool ChooseBackend(BackendChoice choice);
// Ends the display backend: every form must be gone. The backend's objects (the application
// object it made, its timers, filters and accessibility factories) are freed, so that the library
// that started it may be unloaded; a later ActiveBackend starts it again.
void StopBackend();

// The entry point a backend module exports under this name (C linkage): starts the backend or
// returns the running one; null with the reason in `error` when it cannot start.
using BackendEntry = UiBackend* (*)(std::string* error);
using BackendExit = void (*)();
inline constexpr const char* BackendEntryName = "qev_ui_backend_start";
inline constexpr const char* BackendExitName = "qev_ui_backend_stop";

} // namespace qev::platform::ui
