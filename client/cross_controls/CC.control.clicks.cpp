// The one click detector of every widget: native mouse presses, key presses of Enter and Space
// and native clicks become Click, DoubleClick and LongClick, timed by a 300 ms timer that exists
// only while a double-click or long-click handler or a menu does.
#include "client/cross_controls/CC.control.h"
#include "client/cross_controls/CC.control.timer.h"
#include "client/cross_controls/cc.menus.h"

namespace qev::client {

namespace {

constexpr int VkShift = 16, VkControl = 17, VkMenu = 18;
constexpr int VkEnter = 13, VkSpaceKey = 32, VkUpKey = 38, VkDownKey = 40;

// Modifier keys leave a press in progress alone: KeyDown and KeyUp change no state for them.
bool IsModifier(int key) {
  return key == VkShift || key == VkControl || key == VkMenu;
}

bool IsPress(int key) {
  return key == VkEnter || key == VkSpaceKey;
}

} // namespace

bool TControl::ObjEnabled() const {
  return Obj() && Obj()->Enabled();
}

bool TControl::IsCheckBoxObj() const {
  return Obj() && Obj()->Kind() == platform::ui::ControlKind::CheckBox;
}

bool TControl::IsButtonObj() const {
  return Obj() && Obj()->Kind() == platform::ui::ControlKind::PushButton;
}

bool TControl::NeedsClickTimer() const {
  return onStartLongClick.Assigned() || fMenu != nullptr || onDoubleClick.Assigned();
}

bool TControl::ClickTimerRunning() const {
  return fClickTimer && fClickTimer->Enabled();
}

void TControl::StartClickTimer() {
  if (fClickTimer)
    fClickTimer->Start();
}

void TControl::StopClickTimer() {
  if (fClickTimer)
    fClickTimer->Stop();
}

void TControl::RestartClickTimer() {
  if (fClickTimer)
    fClickTimer->Restart();
}

// Runs after each change of a handler, so it does nothing when the timer already fits the need: it
// makes one only if there is none and frees it with the last need. Without fInterf no timer is
// made, and the start, stop and restart helpers then do nothing.
void TControl::updateClickTimer(bool need) {
  if (need && !fClickTimer && fInterf) {
    fClickTimer = std::make_unique<TControlTimer>(fInterf->Ui(), ClickTimerInterval,
                                                  [this] { ClickTimerFired(); });
  } else if (!need && fClickTimer) {
    fClickTimer.reset();
  }
}

void TControl::SetonStartLongClick(const TScriptEvent& event) {
  onStartLongClick = event;
  if (!fNoClickTimer)
    updateClickTimer(NeedsClickTimer());
  UpdateEventHooks();
}

void TControl::SetonDoubleClick(const TScriptEvent& event) {
  onDoubleClick = event;
  if (!fNoClickTimer)
    updateClickTimer(NeedsClickTimer());
  UpdateEventHooks();
}

void TControl::Click() {
  if (ObjEnabled() && ClickAllowed() && onClick.Assigned())
    onClick.AsNotifyEvent(*this);
}

void TControl::DoubleClick() {
  if (ObjEnabled())
    onDoubleClick.AsNotifyEvent(*this);
}

// A menu with items takes the place of the long-click handlers. Otherwise the start handler runs
// and fPressCount becomes LongClickInProgress, by which the release knows to raise the stop
// handler.
void TControl::LongClick() {
  if (!ObjEnabled())
    return;
  if (fMenu && fMenu->Items().Count() > 0) {
    StopClickTimer();
    if (fNativeMenu)
      fNativeMenu->Popup(static_cast<int>(Left()), static_cast<int>(Top()));
    fPressCount = 0;
    fSkipClick = false;
    return;
  }
  if (onStartLongClick.Assigned()) {
    onStartLongClick.AsNotifyEvent(*this);
    fPressCount = LongClickInProgress;
  }
}

void TControl::RaiseStopLongClick() {
  if (onStartLongClick.Assigned() && onStopLongClick.Assigned())
    onStopLongClick.AsNotifyEvent(*this);
}

void TControl::objMouseDown(bool leftButton) {
  fOtherKey = false;
  fKeyboardPress = false;
  if (!leftButton)
    return;
  // Cleared for each press so that objMouseUp can tell whether a native click has come since.
  fNativeClickSincePress = false;
  if (fPressCount < 10)
    ++fPressCount;
  RestartClickTimer();
}

void TControl::objMouseUp(bool leftButton) {
  fOtherKey = false;
  if (!leftButton)
    return;
  // Count 1 with the timer running means the first press ended within 300 ms. Without a
  // double-click handler that is a click at once. With one, the count becomes 2 and the timer
  // starts again: a second press makes it 3, and if none comes ClickTimerFired reports a single
  // click.
  if (fPressCount == 1 && ClickTimerRunning()) {
    StopClickTimer();
    if (!onDoubleClick.Assigned()) {
      Click();
      fPressCount = 0;
      fSkipClick = false;
    } else {
      RestartClickTimer();
      if (fPressCount < 10)
        ++fPressCount;
    }
  } else if (fPressCount == LongClickInProgress && fClickTimer) {
    RaiseStopLongClick();
    fPressCount = 0;
    fSkipClick = fKeyboardPress;
    StopClickTimer();
  } else if (!fKeyboardPress && fPressCount == 0 && IsCheckBoxObj() && !onDoubleClick.Assigned() &&
             fClickTimer && !fNativeClickSincePress) {
    // A check box whose native click already reported this press is not clicked again.
    StopClickTimer();
    Click();
    fPressCount = 0;
    fSkipClick = false;
  }
}

void TControl::objClick() {
  fNativeClickSincePress = true;
  // The flag is set where a press has already been dealt with, so one native click is swallowed
  // and the next counts again.
  if (fSkipClick) {
    fSkipClick = false;
    return;
  }
  // Undecided presses are left to ClickTimerFired: with a double-click handler, a first mouse
  // press (count 0 or 1) may still become a double click. A second press has count 3 and a running
  // timer, so it passes this test and raises the double click below.
  if (fClickTimer &&
      (fPressCount > 3 || (fPressCount <= 1 && onDoubleClick.Assigned() && !fKeyboardPress) ||
       !fClickTimer->Enabled())) {
    StartClickTimer();
    return;
  }
  StopClickTimer();
  if (ClickAllowed() && onDoubleClick.Assigned()) {
    fSkipClick = true;
    DoubleClick();
  } else {
    const bool checkBox = IsCheckBoxObj();
    const bool focused = Obj() && Obj()->Focused();
    if ((!checkBox && (fKeyboardPress || !onDoubleClick.Assigned())) ||
        (checkBox && focused && !fKeyboardPress))
      Click();
    fSkipClick = false;
  }
  // Reset before objMouseUp follows, so that its branch for count 1 does not report the same click
  // again.
  fPressCount = 0;
  StopClickTimer();
}

void TControl::KeyDown(int& key, int) {
  if (fArrowNavigation && (key == VkDownKey || key == VkUpKey)) {
    // The direction is read before key is cleared, since the choice below still needs it.
    const bool down = key == VkDownKey;
    key = 0;
    fOtherKey = true;
    fKeyboardPress = false;
    if (down)
      focusNext();
    else
      focusPrev();
    return;
  }
  if (IsPress(key)) {
    if (onDoubleClick.Assigned() || onStartLongClick.Assigned())
      key = 0;
    fOtherKey = false;
    fKeyboardPress = true;
    fSkipClick = false;
    // While the timer runs, a repeated key-down leaves the count alone, so a held key is not taken
    // for several presses.
    if (fPressCount < 10 && !ClickTimerRunning())
      ++fPressCount;
    if (fPressCount < 10 && fClickTimer && !fClickTimer->Enabled()) {
      fPressCount = 1;
      StartClickTimer();
      key = 0;
    }
    RestartClickTimer();
    return;
  }
  if (!IsModifier(key)) {
    fOtherKey = true;
    fKeyboardPress = false;
  }
}

void TControl::KeyUp(int& key, int) {
  if (!IsPress(key)) {
    if (!IsModifier(key))
      fOtherKey = true;
    return;
  }
  fOtherKey = false;
  // With a double-click handler the second key release comes with count 2, where the mouse has 3:
  // the first key-down gives 1, its release 2, and a second key-down within 300 ms adds nothing.
  const uint8_t n = fPressCount;
  if (n == 1 && !onDoubleClick.Assigned()) {
    StopClickTimer();
    fPressCount = 0;
    fSkipClick = fClickTimer != nullptr;
    // A push button without a timer is left to its native click, with key intact; a Click here
    // could report the press twice. With a timer, Click is raised here and fSkipClick swallows the
    // native click.
    if (!(IsButtonObj() && !fSkipClick)) {
      Click();
      key = 0;
    }
    fKeyboardPress = false;
  } else if (n >= 1 && n <= 3 && fClickTimer) {
    if ((n == 2 || n == 3) && onDoubleClick.Assigned() && fClickTimer->Enabled()) {
      StopClickTimer();
      DoubleClick();
      fPressCount = 0;
      key = 0;
      fSkipClick = false;
    } else {
      StartClickTimer();
      if (fPressCount < 10)
        ++fPressCount;
      fKeyboardPress = false;
    }
  } else if (n > 3) {
    // A long press by key ends in this branch, which relies on LongClickInProgress being above 3.
    RaiseStopLongClick();
    fPressCount = 0;
    StopClickTimer();
    fSkipClick = onClick.Assigned();
    fKeyboardPress = false;
  } else {
    fKeyboardPress = false;
  }
}

void TControl::ClickTimerFired() {
  StopClickTimer();
  // A release turns count 1 into 0 or 2, so a count still at 1 means that the press is being held.
  if (fPressCount == 1) {
    LongClick();
    // Set after LongClick, which clears the flag when it opens a menu; the native click of the
    // coming release is then swallowed.
    fSkipClick = true;
  } else if (fPressCount == 3) {
    fPressCount = 0;
    fSkipClick = true;
    if (ClickAllowed() && onDoubleClick.Assigned())
      DoubleClick();
  } else {
    Click();
    fPressCount = 0;
  }
}

// The handlers keep a plain this, so they have to be unhooked before this control goes if the
// native one lives on.
void TControl::HookNativeEvents(bool hook) {
  platform::ui::Control* obj = Obj();
  if (!obj)
    return;
  if (!hook) {
    obj->OnMouse = nullptr;
    obj->OnKey = nullptr;
    obj->OnClick = nullptr;
    return;
  }
  // The platform reports a native click before the release that made it; buttons and check
  // boxes raise theirs after their mouse handler, so their release waits for the click.
  auto releasePending = std::make_shared<bool>(false);
  obj->OnMouse = [this, releasePending](platform::ui::Control& c,
                                        const platform::ui::MouseEvent& e) {
    if (e.action == platform::ui::MouseAction::Down) {
      objMouseDown(true);
    } else if (e.action == platform::ui::MouseAction::Up) {
      const auto kind = c.Kind();
      if (kind == platform::ui::ControlKind::PushButton ||
          kind == platform::ui::ControlKind::CheckBox) {
        *releasePending = true;
        return;
      }
      // Other kinds of control raise the click first and the mouse-up second, the same order that
      // buttons and check boxes get through OnClick.
      objClick();
      objMouseUp(true);
    }
  };
  obj->OnClick = [this, releasePending](platform::ui::Control&) {
    objClick();
    if (*releasePending) {
      *releasePending = false;
      objMouseUp(true);
    }
  };
  // key is handed on by reference, so a 0 set in KeyDown or KeyUp gets back to the platform.
  obj->OnKey = [this](platform::ui::Control&, int& key, platform::ui::KeyPhase phase) {
    if (phase == platform::ui::KeyPhase::Down)
      KeyDown(key, 0);
    else
      KeyUp(key, 0);
  };
}

} // namespace qev::client
