// What the virtual dialogs need of the command system above them: event names of the compiled
// algorithms, key sections and their commands, running a command, training mode and the
// multi-press timer. The command system installs its implementation at start-up; without one the
// dialogs still work, with no named events, no sections and no accelerators.
#pragma once

#include "platform/win.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qev::ext {

class TObject;
class TSection; // the command system's key section; dialogs only pass it back

// The four signatures of dialog and control events: which values a script routine receives.
enum class TEventKind : std::uint8_t {
  Notify,               // sender
  KeyPress,             // sender, var key, alt, shift, ctrl
  KeyboardPreprocessor, // sender, var key, down, alt, shift, ctrl
  FormattedValue,       // sender, var text
};

// Everything a script handler of a dialog or control event receives; the handler may change
// Key and Text, which the caller reads back.
struct TEventCall {
  TEventKind Kind = TEventKind::Notify;
  TObject* Sender = nullptr;
  std::uint16_t Key = 0;
  bool Down = false;
  bool Alt = false;
  bool Shift = false;
  bool Ctrl = false;
  std::string Text;
};
using TScriptEvent = std::function<void(TEventCall&)>;

// A command of a key section as the pop-up menus list it.
struct TSectionCommandInfo {
  std::string Name; // "QEV_..." or REAPER's command name
  std::int32_t Id = 0;
};

class TDialogHost {
public:
  virtual ~TDialogHost() = default;

  // The handler a script procedure of `algorithms` gives; empty for "" and "0". An unknown name
  // raises std::runtime_error with the message the script sees.
  virtual TScriptEvent GetEventMethod(TObject* algorithms, const std::string& name) = 0;

  virtual bool TrainingMode() { return false; }
  // The command system's multi-press timer is waiting to fire.
  virtual bool MultiPressPending() { return false; }

  virtual TSection* SectionMain() { return nullptr; }
  virtual TSection* SectionVirtualDialogs() { return nullptr; }
  virtual std::string CommandPrefix(TSection*) { return {}; }
  virtual std::vector<TSectionCommandInfo> Commands(TSection*) { return {}; }
  // The shortcut texts REAPER lists for a command of the section.
  virtual std::vector<std::string> Shortcuts(TSection*, std::int32_t) { return {}; }
  // REAPER's name of a command id in the section (kbd_getTextFromCmd).
  virtual std::string CommandText(TSection*, std::int32_t) { return {}; }
  // A reference "name", "_NAME", "id" or "section|command": the numeric id (0 when none) and the
  // section it names, when it names one.
  virtual std::int32_t ParseCommand(std::string& reference, TSection*& section) {
    (void)reference;
    (void)section;
    return 0;
  }
  // GetToggleCommandState2: -1 when the command has no state.
  virtual int ToggleState(TSection*, std::int32_t) { return -1; }
  // TSection.CommandExecute with passhook false, values -1 and gag true.
  virtual void CommandExecute(TSection*, std::int32_t) {}

  // kbd_translateAccelerator with the section's table; above 0 when REAPER took the key, having
  // dispatched it. May raise; the caller treats that as not taken.
  virtual int TranslateAccelerator(TSection*, const platform::Message&) { return 0; }
  // The extension's combo-box dialog for a REAPER combo box (Alt+Down).
  virtual void ShowComboBoxDialog(platform::Hwnd) {}
  // Windows: the parent of a window, the window under the keyboard focus, enabling.
  virtual platform::Hwnd ParentWindow(platform::Hwnd window) { return window; }
  virtual void EnableWindow(platform::Hwnd, bool) {}
  // The left-top point of the focused item's label in a list view (LVM_GETNEXTITEM from -1 with
  // LVNI_FOCUSED, then LVM_GETITEMRECT of the label); false when it has none.
  virtual bool FocusedListItemPoint(platform::Hwnd, int& x, int& y) {
    (void)x;
    (void)y;
    return false;
  }
};

// Null restores the default (no command system).
void SetDialogHost(TDialogHost* host);
TDialogHost& DialogHost();

} // namespace qev::ext
