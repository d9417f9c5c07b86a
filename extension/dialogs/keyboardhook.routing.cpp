// The keys of the top dialog, in a fixed order: the Applications key, the script's preprocessor,
// quiet mode, the accelerators of the dialog's sections, typing, confirming and cancelling,
// navigation, value keys, and what is left for the script.
#include "extension/dialogs/keyboardhook.h"

#include "extension/dialogs/virtcontrols.dialog.h"
#include "extension/dialogs/virtcontrols.support.h"
#include "extension/host/funcs.timing.h"
#include "extension/host/speaker.h"

#include <algorithm>

namespace qev::ext {

namespace {

// The window disabled while the Applications key is down over a dialog; null once the release has
// restored it.
platform::Hwnd gAppsWindow = nullptr;

// Relies on the Windows codes being contiguous: page up, page down, End, Home, then the four
// arrows.
bool IsNavigationKey(std::uint16_t key) {
  return key >= vk::Prior && key <= vk::Down;
}

// Letters, digits and the listed punctuation keys. Keys outside the list, such as the numeric pad,
// are left to the later steps.
bool IsTypingKey(std::uint16_t key) {
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) {
    return true;
  }
  switch (key) {
  case 0xBA:
  case 0xBC:
  case 0xBE:
  case 0xBF:
  case 0xC0:
  case 0xDB:
  case 0xDC:
  case 0xDD:
  case 0xDE:
    return true;
  default:
    return false;
  }
}

// GetKeyState sets the top bit of its 16-bit result while the key is down, so a held key reads as
// negative.
bool KeyHeld(std::uint16_t key) {
  return platform::Windows().GetKeyState(key) < 0;
}

// Steps per key press: 1 without Alt, 10 with Alt alone, 25 with Ctrl added, 50 with Shift added
// and 100 with all three.
int AltMultiplier(const TModifiers& m) {
  if (!m.Alt) {
    return 1;
  }
  if (m.Shift && m.Ctrl) {
    return 100;
  }
  return m.Shift ? 50 : m.Ctrl ? 25 : 10;
}

// Step 1: the Applications key opens the dialog's menu on its release.
void AppsKey(TDialog& dialog, bool down) {
  if (down) {
    gAppsWindow = platform::Windows().GetFocus();
    DialogHost().EnableWindow(gAppsWindow, false);
    AppsKeyHeldOverDialog() = true;
    say::Stop();
    return;
  }
  // Training mode opens no menu, but the window disabled at the press must still be restored
  // below.
  if (!DialogHost().TrainingMode()) {
    if (dialog.popupMenuExists() && dialog.popupMenu().Count() > 0) {
      ShowPopupMenuDialog(dialog.popupMenu(), dialog, true);
    } else if (!dialog.IsPopupMenuDialog()) {
      say::error("_app_no_menu_assigned");
    }
  }
  // Enabling comes before focusing, because a disabled window cannot take the keyboard focus.
  if (AppsKeyHeldOverDialog()) {
    DialogHost().EnableWindow(gAppsWindow, true);
    platform::Windows().SetFocus(gAppsWindow);
    AppsKeyHeldOverDialog() = false;
    gAppsWindow = nullptr;
  }
}

// Step 2: true when the preprocessor consumed the key.
bool Preprocess(TDialog& dialog, std::uint16_t key, bool down, const TModifiers& m) {
  // Keys whose press the script took. While a key is listed its auto-repeats are swallowed without
  // another call; its release calls the handler once more and removes it from the list.
  std::vector<std::uint16_t>& eaten = EatenKeys();
  const bool wasEaten = std::find(eaten.begin(), eaten.end(), key) != eaten.end();
  if (down && wasEaten) {
    return true;
  }
  TEventCall call;
  call.Kind = TEventKind::KeyboardPreprocessor;
  call.Sender = &dialog;
  call.Key = key;
  call.Down = down;
  call.Alt = m.Alt;
  call.Shift = m.Shift;
  call.Ctrl = m.Ctrl;
  // The handler may free the dialog: keep the handler itself alive through the call.
  const TScriptEvent handler = dialog.onKeyboardPreprocessor;
  handler(call);
  if (down && call.Key == 0 && !wasEaten) {
    eaten.push_back(key);
  }
  if (!down && wasEaten) {
    eaten.erase(std::find(eaten.begin(), eaten.end(), key));
  }
  // A handler takes the key by setting Key to 0; this holds for presses and releases alike.
  return call.Key == 0;
}

// Steps 3 and 4.
void QuietModeKeys(TDialog& dialog, std::uint16_t key) {
  const TNavigationArrow arrow = NavigationArrow();
  const bool horizontal = arrow == TNavigationArrow::Horizontal;
  const bool vertical = arrow == TNavigationArrow::Vertical;
  if (UseQuietMode()) {
    // The chord uses the two arrows that do not navigate: with horizontal navigation, pressing Up
    // while Down is held toggles quiet mode.
    const bool chord =
        horizontal ? (key == vk::Down && KeyHeld(vk::Up)) || (key == vk::Up && KeyHeld(vk::Down))
        : vertical
            ? (key == vk::Right && KeyHeld(vk::Left)) || (key == vk::Left && KeyHeld(vk::Right))
            : false;
    if (chord) {
      dialog.SetQuietMode(!dialog.QuietMode());
      return;
    }
  }
  // Keys other than the two value arrows end quiet mode; those arrows keep it, so values can be
  // changed quietly.
  if (dialog.QuietMode()) {
    if ((horizontal && key != vk::Down && key != vk::Up) ||
        (vertical && key != vk::Left && key != vk::Right)) {
      dialog.SetQuietMode(false);
    }
  }
}

// Step 5: the key through the accelerators of the menu's section, then the dialogs' section.
// Returns whether it was consumed; `handled` says whether a section took it.
bool Accelerators(TDialog& dialog, std::uint16_t key, platform::LParam flags, bool down) {
  TDialogHost& host = DialogHost();
  TMenuAcceleratorState& state = MenuAccelerators();
  platform::Message message{nullptr, down ? platform::WmKeyDown : platform::WmKeyUp, key, flags};
  if (!down) {
    state.LinkedAction = false;
  }
  // Set only around the translation. The lambda catches what the translator raises, so a failure
  // there cannot skip the reset below.
  state.Translating = true;
  bool handled = false;
  TMenuItem* item = nullptr;
  auto translate = [&](TSection* section) {
    if (section == nullptr) {
      return false;
    }
    try {
      return host.TranslateAccelerator(section, message) > 0;
    } catch (...) {
      return false; // a failing translation leaves the key to the routing below
    }
  };
  TPopupMenu& menu = dialog.popupMenu();
  if (translate(menu.Section())) {
    handled = true;
    // A press that ran a linked action instead must not click a menu item as well.
    if (down && !state.LinkedAction) {
      item = PendingMenuItem(menu);
    }
  }
  if (!handled) {
    handled = translate(host.SectionVirtualDialogs());
  }
  state.Translating = false;
  // Every release ends here, so the steps after the accelerators see key-downs only.
  if (!down) {
    return true;
  }
  if (item != nullptr) {
    item->Click();
    return true;
  }
  return handled;
}

// Steps 12, 14 and 15: a move by the arrow and page keys.
void Navigate(TDialog& dialog, std::uint16_t key, const TModifiers& m, bool pageSteps) {
  const bool page = key == vk::Prior || key == vk::Next;
  // Page keys count five steps where page steps apply: Page Down with Ctrl and Alt moves 5 * 25 =
  // 125.
  const int count = (pageSteps && page ? 5 : 1) * AltMultiplier(m);
  // Ctrl+Shift without Alt only speaks the position and description of the focused control; the
  // focus stays where it is.
  if (m.Shift && m.Ctrl && !m.Alt && dialog.Focused() != nullptr) {
    say::text(dialog.PositionText() + ": " + dialog.Focused()->Desc());
    return;
  }
  const bool forward = key == vk::Next || key == vk::Right || key == vk::Down;
  dialog.FocusNext(count, m.Ctrl, m.Shift, false, forward);
  if (m.Alt || (pageSteps && page)) {
    say::text(dialog.PositionText());
  }
}

// Controls on which all navigation keys move the focus; on others some of these keys change the
// value. The casts also accept derived classes, and a null control gives false.
bool IsTextControl(const TControl* control) {
  return dynamic_cast<const TButton*>(control) != nullptr ||
         dynamic_cast<const TEdit*>(control) != nullptr ||
         dynamic_cast<const TMenu*>(control) != nullptr ||
         dynamic_cast<const TLabel*>(control) != nullptr;
}

} // namespace

TMenuAcceleratorState& MenuAccelerators() {
  static TMenuAcceleratorState state;
  return state;
}

void ClickMenuCommand(std::int32_t command) {
  MenuAccelerators().LinkedAction = false;
  TDialog* dialog = ActiveDialog();
  if (dialog == nullptr || !dialog->popupMenuExists()) {
    return;
  }
  if (TMenuItem* item = dialog->popupMenu().FindCommand(command)) {
    // Cleared before the click, so code run by the click finds no pending command. Without a
    // matching item the pending command stays as it was.
    MenuAccelerators().PendingCommand = 0;
    item->Click();
  }
}

// Receives releases as well as presses. With a dialog open, the only path that can answer false is
// the one returning TypedBackspace's result; everything else is kept from REAPER.
bool DialogKeyDown(std::uint16_t key, platform::LParam flags, bool down) {
  if (DialogStack().empty()) {
    return false;
  }
  TDialog& dialog = *DialogStack().back();
  const TModifiers m = ReadModifiers();
  TDialogHost& host = DialogHost();

  if (key == vk::Apps) { // 1
    AppsKey(dialog, down);
    return true;
  }
  // Modifiers, Caps Lock, the left Windows key and Escape bypass the script, so a preprocessor
  // that zeroes every key still cannot swallow Escape.
  if (dialog.onKeyboardPreprocessor && key != vk::Shift && key != vk::Control && key != vk::Menu &&
      key != vk::Capital && key != vk::Escape && key != vk::LWin) { // 2
    if (Preprocess(dialog, key, down, m)) {
      return true;
    }
    // Only the address is compared, since the dialog may already be freed; it must not be used
    // before this check.
    if (DialogStack().empty() || DialogStack().back() != &dialog) {
      return true; // the preprocessor closed the dialog
    }
  }
  // Runs before the accelerators, so a key that a section takes can still end quiet mode.
  if (down) { // 3, 4
    QuietModeKeys(dialog, key);
  }
  if (Accelerators(dialog, key, flags, down)) { // 5
    return true;
  }
  if (host.TrainingMode() || host.MultiPressPending()) { // 6
    return true;
  }
  const bool noModifiers = !m.Shift && !m.Ctrl && !m.Alt;
  // Must return before steps 9 and 10: otherwise the Return that commits the filter would also
  // click the focused control or close the dialog.
  if (dialog.Filter() && dialog.TypingMode == 3 && key == vk::Return &&
      dialog.TypingInProgress()) { // 7
    dialog.CommitTypedFilter();
    return true;
  }
  // Backspace and Space belong to the text only once typing has begun; before that, Space goes on
  // to click the focused control.
  const bool typing = IsTypingKey(key) || ((key == vk::Back || key == vk::Space) &&
                                           dialog.TypingInProgress() && noModifiers);
  if (typing) { // 8
    // If all visible controls are counted as not filtered, say 4 - 4 = 0, there is nothing to type
    // for and the key beeps.
    if (dialog.countVisibleControls() - dialog.countNoFilteredControls() > 0) {
      if (key == vk::Back) {
        return dialog.TypedBackspace();
      }
      std::string text = " ";
      if (key != vk::Space) {
        const bool digit = key >= '0' && key <= '9';
        // Shift is ignored for a digit that starts the typing, so Shift+5 enters the key's
        // unshifted text; later in the text it gives the shifted one. TypedCharacter is told the
        // real Shift state either way.
        text = KeyText(key, m.Shift && !(digit && !dialog.TypingInProgress()));
      }
      if (!text.empty()) {
        dialog.TypedCharacter(text, m.Shift, m.Alt, m.Ctrl);
      }
    } else {
      Beep();
      if (dialog.Filter()) {
        say::text(LangNum("_app_stop_entering_filter", 0));
      }
    }
    return true;
  }
  // A key that is not typing ends the entry before it does its own work: a filter in mode 3 is
  // committed, other typing is ended.
  if (dialog.Filter() && dialog.TypingMode == 3 && dialog.TypingInProgress()) { // 9
    dialog.CommitTypedFilter();
  } else {
    dialog.EndTyping();
  }
  // Return closes the dialog unless the focused control asks to be clicked by it. With a modifier
  // held it goes on to the script's OnKeyPress.
  if (key == vk::Return && noModifiers) { // 10
    TControl* focused = dialog.Focused();
    if (focused != nullptr && focused->ClickOnPressReturn) {
      focused->Click();
    } else {
      dialog.Close();
    }
    return true;
  }
  if (key == vk::Escape && noModifiers) { // 11
    dialog.Cancel();
    return true;
  }
  if (IsNavigationKey(key) && IsTextControl(dialog.Focused())) { // 12
    if (key == vk::Home || key == vk::End) {
      dialog.FocusFirst(key == vk::Home);
    } else {
      Navigate(dialog, key, m, true);
    }
    return true;
  }
  // Other controls need Alt for this jump, because plain Home and End are passed to the control
  // itself in step 16.
  if ((key == vk::Home || key == vk::End) && m.Alt && !m.Ctrl && !m.Shift) { // 13
    dialog.FocusFirst(key == vk::Home);
    return true;
  }
  const TNavigationArrow arrow = NavigationArrow();
  // Only the arrows along the navigation direction move here; the other pair and the page keys go
  // on to the focused control.
  if (((key == vk::Left || key == vk::Right) && arrow == TNavigationArrow::Horizontal) ||
      ((key == vk::Up || key == vk::Down) && arrow == TNavigationArrow::Vertical)) { // 14, 15
    Navigate(dialog, key, m, false);
    return true;
  }
  if (IsNavigationKey(key)) { // 16
    if (TControl* focused = dialog.Focused()) {
      if (focused->readOnly) {
        say::errorNum("_app_read_only", g_male, 0);
      } else {
        focused->KeyPress(key);
      }
    }
    return true;
  }
  if (key == vk::Space && noModifiers) { // 17
    if (TControl* focused = dialog.Focused()) {
      focused->Click();
    }
    return true;
  }
  if (key == vk::Tab) { // 18
    // Shift reverses the direction through the last argument, so it is not passed as a modifier of
    // the move.
    dialog.FocusNext(1, m.Ctrl, false, true, !m.Shift);
    return true;
  }
  if (dialog.OnKeyPress) { // 19
    TEventCall call;
    call.Kind = TEventKind::KeyPress;
    call.Sender = &dialog;
    call.Key = key;
    call.Alt = m.Alt;
    call.Shift = m.Shift;
    call.Ctrl = m.Ctrl;
    // Copied so that the handler outlives a dialog it frees. Key is not read back: the press is
    // consumed whatever the script leaves there.
    const TScriptEvent handler = dialog.OnKeyPress;
    handler(call);
  }
  return true;
}

} // namespace qev::ext
