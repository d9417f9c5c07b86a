// The headless controls: the platform's control semantics kept in memory, so that tests read
// exactly what a screen reader would be told at each step.
#include "platform/ui/controls.h"

#include "platform/ui/shortcuts.h"

#include <algorithm>
#include <unordered_set>

namespace qev::platform::ui {

namespace {

// Holds a form's controls as a tree and turns keys, typed characters, mouse events and property
// changes into handler calls, window updates and accessibility events. The form owns the controls
// added through it, while parents hold plain pointers to their children. Invalidate tells the
// form's peer, when there is one, what changed; spoken changes go through RaiseAccEvent to the
// peer and the log. A key runs through HandleKey, and its characters may then follow through Type
// to the focused control. A dying control passes through Forget, where the form drops its pointers
// to it.
struct KindInfo {
  std::string_view className;
  int role;
  bool tabStop;
};

// Indexed by ControlKind.
constexpr KindInfo Kinds[] = {
    {"TQevForm", AccRole::Client, false},
    {"TQevLayout", AccRole::Grouping, false},
    {"Static", AccRole::StaticText, false},
    {"Button", AccRole::PushButton, true},
    {"Button", AccRole::CheckButton, true},
    {"TImage", AccRole::Graphic, false},
    {"TPaintBox", AccRole::Graphic, false},
    {"Edit", AccRole::Text, true},
    {"SysDateTimePick32", AccRole::DropList, true},
    {"msctls_trackbar32", AccRole::Slider, true},
    {"ComboBox", AccRole::ComboBox, true},
    {"SysListView32", AccRole::List, true},
    {"ListBox", AccRole::List, true},
    {"TScrollBox", AccRole::Pane, false},
    {"msctls_progress32", AccRole::ProgressBar, false},
    {"msctls_statusbar32", AccRole::StatusBar, false},
};

// The kind's number is the row, unchecked: PushButton is 3 and reads the fourth row. A new kind
// needs a row at the same place in the table.
const KindInfo& InfoOf(ControlKind kind) {
  return Kinds[static_cast<int>(kind)];
}

} // namespace

std::string_view ClassNameOf(ControlKind kind) {
  return InfoOf(kind).className;
}

int DefaultRoleOf(ControlKind kind) {
  return InfoOf(kind).role;
}

Control::Control(Form& form, Control* parent, ControlKind kind)
    : fForm(form), fParent(parent), fKind(kind), fTabStop(InfoOf(kind).tabStop) {
  fAccessible.role = InfoOf(kind).role;
  if (fParent != nullptr) {
    fParent->fChildren.push_back(this);
  }
  // The form's own base is built before its fPeer member, so Invalidate must not read that yet.
  // Other controls are announced here before their derived part and their place in the form's
  // lists exist.
  if (this != &fForm) {
    Invalidate(ControlChange::Added);
  }
}

Control::~Control() {
  if (fParent != nullptr) {
    std::erase(fParent->fChildren, this);
  }
  // When the form itself gets here its own members are already destroyed, so Forget must not run
  // on it.
  if (this != &fForm) {
    fForm.Forget(this);
  }
}

void Control::SetBounds(Rect bounds) {
  if (bounds == fBounds) {
    return;
  }
  const Rect old = fBounds;
  fBounds = bounds;
  BoundsChanged(old);
  Invalidate(ControlChange::Bounds);
}

void Control::SetEnabled(bool enabled) {
  fEnabled = enabled;
  Invalidate(ControlChange::Enabled);
  // fEnabled is already false, so the search for the next tab stop cannot choose this control
  // again.
  if (!enabled && Focused()) {
    fForm.FocusNext();
  }
}

void Control::SetVisible(bool visible) {
  fVisible = visible;
  Invalidate(ControlChange::Visible);
  if (!visible && Focused()) {
    fForm.FocusNext();
  }
}

void Control::SetColor(std::uint32_t rgb) {
  fColor = rgb;
  Invalidate(ControlChange::Look);
}

void Control::SetFontSize(int size) {
  fFontSize = size;
  Invalidate(ControlChange::Look);
}

void Control::SetAccRole(int role) {
  fAccessible.role = role;
  Invalidate(ControlChange::Accessible);
}

void Control::SetLiveSetting(LiveSetting live) {
  fAccessible.live = live;
  Invalidate(ControlChange::Accessible);
}

void Control::Invalidate(ControlChange change) {
  if (FormPeer* peer = fForm.Peer()) {
    peer->ControlChanged(*this, change);
  }
}

bool Control::Showing() const {
  for (const Control* c = this; c != nullptr; c = c->fParent) {
    if (!c->fVisible || !c->fEnabled) {
      return false;
    }
  }
  return true;
}

void Control::BringToFront() {
  if (fParent == nullptr) {
    return;
  }
  auto& siblings = fParent->fChildren;
  std::erase(siblings, this);
  siblings.push_back(this);
  Invalidate(ControlChange::Tree);
}

// Nulls and controls of other parents are passed over. From A, B, C, D, asking for C then A gives
// B, D, C, A, and the window hears of one Tree change.
void Control::BringChildrenToFront(const std::vector<Control*>& children) {
  std::unordered_set<Control*> movedSet;
  std::vector<Control*> moved;
  for (Control* child : children) {
    if (child != nullptr && child->fParent == this && movedSet.insert(child).second) {
      moved.push_back(child);
    }
  }
  std::erase_if(fChildren, [&](Control* c) { return movedSet.contains(c); });
  fChildren.insert(fChildren.end(), moved.begin(), moved.end());
  Invalidate(ControlChange::Tree);
}

// Leaves the old list before joining the new one, so giving the same parent again moves the
// control on top. The form still owns a control without a parent, and its place in the Tab order
// stays.
void Control::SetParent(Control* parent) {
  if (parent == this) {
    return;
  }
  if (fParent != nullptr) {
    std::erase(fParent->fChildren, this);
  }
  fParent = parent;
  if (fParent != nullptr) {
    fParent->fChildren.push_back(this);
  }
  Invalidate(ControlChange::Tree);
}

void Control::SetText(std::string text) {
  if (text == fText) {
    return;
  }
  fText = std::move(text);
  Invalidate(ControlChange::Text);
  Changed();
}

void Control::Changed() {
  Invalidate(ControlChange::State);
  if (OnChange) {
    OnChange(*this);
  }
}

bool Control::SetFocus() {
  if (!Showing()) {
    return false;
  }
  fForm.Focus(this);
  return true;
}

bool Control::Focused() const {
  return fForm.FocusedControl() == this;
}

void Control::SetAccName(std::string name, Announce announce) {
  fAccessible.name = std::move(name);
  Invalidate(ControlChange::Accessible);
  if (announce == Announce::Yes) {
    fForm.RaiseAccEvent({AccEventKind::NameChange, this, fAccessible.name});
  }
}

void Control::SetAccDescription(std::string description, Announce announce) {
  fAccessible.description = std::move(description);
  Invalidate(ControlChange::Accessible);
  if (announce == Announce::Yes) {
    fForm.RaiseAccEvent({AccEventKind::DescriptionChange, this, fAccessible.description});
  }
}

// Raises the event even when the value is unchanged, so a caller that wants no repeats compares
// first.
void Control::SetAccValue(std::string value) {
  fAccessible.value = std::move(value);
  fForm.RaiseAccEvent({AccEventKind::ValueChange, this, fAccessible.value});
}

void Control::RaiseLiveRegionChanged() {
  if (fAccessible.live == LiveSetting::Off) {
    return;
  }
  fForm.RaiseAccEvent({AccEventKind::LiveRegionChanged, this, SpokenName()});
}

void Control::NotifyAccEvent(AccEventKind kind) {
  switch (kind) {
  case AccEventKind::DescriptionChange:
    fForm.RaiseAccEvent({kind, this, fAccessible.description});
    break;
  case AccEventKind::ValueChange:
    fForm.RaiseAccEvent({kind, this, fAccessible.value});
    break;
  case AccEventKind::NameChange:
  case AccEventKind::Focus:
  case AccEventKind::LiveRegionChanged:
    fForm.RaiseAccEvent({kind, this, SpokenName()});
    break;
  // A reader reads where the caret, the selection or the state is when it hears the event.
  case AccEventKind::CaretMoved:
  case AccEventKind::SelectionChanged:
  case AccEventKind::StateChange:
    fForm.RaiseAccEvent({kind, this, {}});
    break;
  }
}

std::string Control::SpokenName() const {
  return fAccessible.name.empty() ? fText : fAccessible.name;
}

void Control::Click() {
  // Every handler runs from a copy: it may replace or drop itself (a control re-hooked by its own
  // click), which must not free the code that runs.
  if (const std::function<void(Control&)> handler = OnClick) {
    handler(*this);
  }
}

void Control::DefaultKey(int, KeyPhase) {}

void Control::Char(char32_t) {}

void Control::Mouse(const MouseEvent& event) {
  if (!Showing()) {
    return;
  }
  if (const std::function<void(Control&, const MouseEvent&)> handler = OnMouse) {
    handler(*this, event);
  }
  DefaultMouse(event);
}

void Control::DefaultMouse(const MouseEvent& event) {
  // A press and release over the control is the platform's click.
  if (event.action == MouseAction::Up &&
      (fKind == ControlKind::PushButton || fKind == ControlKind::CheckBox)) {
    SetFocus();
    Click();
  }
}

void PushButton::DefaultKey(int key, KeyPhase phase) {
  // Space clicks on its release, so holding it down through repeated key-downs gives one click.
  if (key == VkSpace && phase == KeyPhase::Up) {
    Click();
  }
}

void CheckBox::SetChecked(bool checked) {
  if (checked == fChecked) {
    return;
  }
  fChecked = checked;
  SetAccValue(fChecked ? "checked" : "not checked");
}

void CheckBox::Click() {
  SetChecked(!fChecked);
  Control::Click();
}

void CheckBox::DefaultKey(int key, KeyPhase phase) {
  if (key == VkSpace && phase == KeyPhase::Up) {
    Click();
  }
}

// Keeps the label in fLabelLinks once while it has a focus control; going from one control to
// another leaves the entry alone. Form::Forget relies on the list to clear links to a destroyed
// control.
void StaticText::SetFocusControl(Control* control) {
  Form& form = OwnerForm();
  if (fFocusControl == nullptr && control != nullptr) {
    form.fLabelLinks.push_back(this);
  } else if (fFocusControl != nullptr && control == nullptr) {
    std::erase(form.fLabelLinks, this);
  }
  fFocusControl = control;
}

Form::Form() : Control(*this, nullptr, ControlKind::Form) {
  if (UiBackend* backend = ActiveBackend()) {
    fPeer = backend->CreateFormPeer(*this);
  }
}

Form::~Form() {
  fFocused = nullptr;
  // Children first, the newest first, each leaving its parent's list as it goes.
  while (!fOwned.empty()) {
    std::unique_ptr<Control> last = std::move(fOwned.back());
    fOwned.pop_back();
    last.reset();
  }
  // The destructors above still call Forget, which tells the peer of each removal, so the peer
  // must outlive the loop.
  fPeer.reset();
}

void Form::RaiseAccEvent(AccEvent event) {
  if (event.control != nullptr) {
    event.className = event.control->ClassName();
  }
  // The peer reads the event before the log takes it by move; in the other order it could get an
  // emptied one.
  if (fPeer != nullptr) {
    fPeer->AccessibleEvent(event);
  }
  fLog.Add(std::move(event));
}

void Form::SetRightToLeft(bool rightToLeft) {
  if (rightToLeft == fRightToLeft) {
    return;
  }
  fRightToLeft = rightToLeft;
  Invalidate(ControlChange::Look);
}

// The control's own Visible flag is left alone, so Showing and the focus don't depend on the
// window being mapped.
void Form::ShowWindow() {
  if (fPeer != nullptr) {
    fPeer->SetShown(true);
  }
}

void Form::HideWindow() {
  if (fPeer != nullptr) {
    fPeer->SetShown(false);
  }
}

Control& Form::Adopt(std::unique_ptr<Control> control) {
  fCreationOrder.push_back(control.get());
  fOwned.push_back(std::move(control));
  return *fOwned.back();
}

Control& Form::AddControl(Control& parent, ControlKind kind) {
  return Adopt(std::make_unique<Control>(*this, &parent, kind));
}

void Form::Destroy(Control& control) {
  if (&control == this) {
    return;
  }
  // Each round must shorten the list: an owned child leaves it in its destructor, one the form
  // doesn't own through SetParent below.
  while (!control.Children().empty()) {
    Destroy(*control.Children().back());
  }
  const auto owned = std::find_if(fOwned.begin(), fOwned.end(),
                                  [&](const auto& c) { return c.get() == &control; });
  if (owned == fOwned.end()) {
    control.SetParent(nullptr);
    return;
  }
  // The control is destroyed only when this pointer leaves scope, so its destructor finds fOwned
  // already settled.
  std::unique_ptr<Control> gone = std::move(*owned);
  fOwned.erase(owned);
}

void Form::Forget(Control* control) {
  control->Invalidate(ControlChange::Removed);
  fLog.Forget(control);
  std::erase(fCreationOrder, control);
  // Links go from both ends: a dying label leaves the list, and a label whose target dies gets a
  // null focus control and leaves too.
  std::erase_if(fLabelLinks, [control](StaticText* label) {
    if (label == control) {
      return true;
    }
    if (label->fFocusControl == control) {
      label->fFocusControl = nullptr;
      return true;
    }
    return false;
  });
  if (fFocused == control) {
    fFocused = nullptr;
  }
}

void Form::Focus(Control* control) {
  if (fFocused == control) {
    return;
  }
  fFocused = control;
  RaiseAccEvent({AccEventKind::Focus, control, control->SpokenName()});
  control->FocusEntered();
}

void Form::FocusNext(bool backwards) {
  FocusAfter(fFocused, backwards);
}

void Form::FocusNextFrom(const Control& from, bool backwards) {
  FocusAfter(&from, backwards);
}

void Form::FocusAfter(const Control* from, bool backwards) {
  const auto& order = fCreationOrder;
  if (order.empty()) {
    return;
  }
  const auto current = std::find(order.begin(), order.end(), from);
  const std::ptrdiff_t count = static_cast<std::ptrdiff_t>(order.size());
  // With no starting point, forwards begins at -1 so that the first step gives 0, and backwards at
  // 0 so that it gives the last control.
  std::ptrdiff_t start = current == order.end() ? (backwards ? 0 : -1) : current - order.begin();
  // The last step comes back to the start, so a sole tab stop is found again and keeps the focus.
  for (std::ptrdiff_t step = 1; step <= count; ++step) {
    // The remainder keeps its sign in C++, hence the added count: of 3 controls, back from 0 gives
    // -1, then 2; on from 2 gives 3, then 0.
    const std::ptrdiff_t index = ((start + (backwards ? -step : step)) % count + count) % count;
    Control* candidate = order[static_cast<std::size_t>(index)];
    if (candidate->TabStop() && candidate->Showing()) {
      Focus(candidate);
      return;
    }
  }
  // Nothing can take the focus: a focused control that is now hidden or disabled loses it, one
  // still showing keeps it.
  if (current != order.end() && *current == fFocused && !fFocused->Showing()) {
    fFocused = nullptr;
  }
}

Action& Form::AddAction(Action action) {
  // Each action has its own allocation, so the returned reference holds while the vector grows,
  // until RemoveAction frees the action.
  fActions.push_back(std::make_unique<Action>(std::move(action)));
  return *fActions.back();
}

void Form::RemoveAction(const Action& action) {
  std::erase_if(fActions, [&](const auto& a) { return a.get() == &action; });
}

bool Form::IsDialogKey(int key) {
  // The codes from 0x23 to 0x28 are End, Home, Left, Up, Right and Down; Page Up and Page Down,
  // 0x21 and 0x22, fall outside.
  return key == VkTab || key == VkReturn || key == VkEscape || (key >= VkEnd && key <= VkDown);
}

bool Form::Key(int key, KeyPhase phase, int modifiers, KeyText text) {
  const bool taken = HandleKey(key, phase, modifiers);
  // The simulated system types a key-down's characters as its message loop translates it, after
  // the key; Alt (and AltGr, Ctrl with Alt) type nothing on its US layout.
  if (text == KeyText::Translated && phase == KeyPhase::Down && !taken &&
      (fKeyModifiers & ScAlt) == 0) {
    if (const char32_t ch = KeyCharacter(key, fKeyModifiers); ch >= 0x20) {
      Type(std::u32string_view(&ch, 1));
    }
  }
  return taken;
}

void Form::Type(std::u32string_view text) {
  for (const char32_t ch : text) {
    // Control characters come as their keys; a text input's own (an input method's line break,
    // a braille display's) would be taken twice.
    if (ch < 0x20 || ch == 0x7F || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) {
      continue;
    }
    // Each character goes to the control that has the focus when it comes: a character may move
    // the focus (a list's search, a handler).
    Control* const target = fFocused != nullptr ? fFocused : this;
    char32_t typed = ch;
    if (const std::function<void(Control&, char32_t&)> handler = target->OnTyped) {
      handler(*target, typed);
    }
    if (typed != 0) {
      target->Char(typed);
    }
  }
}

bool Form::HandleKey(int key, KeyPhase phase, int modifiers) {
  modifiers = WithKeySides(modifiers);
  fKeySides = modifiers & KsSides;
  modifiers &= ScModifiers;
  fKeyModifiers = modifiers;
  const bool shift = (modifiers & ScShift) != 0;
  if (phase == KeyPhase::Down && key > 0 && key < 256) {
    // Key and modifiers make one number that must match whole, so an action on Ctrl+S doesn't run
    // for Ctrl+Shift+S. The menu bar is asked before the actions.
    const int shortCut = key | modifiers;
    if (MenuItem* item = fMainMenu.FindShortCut(shortCut)) {
      item->Click();
      return true;
    }
    for (const auto& action : fActions) {
      if (action->Enabled && action->ShortCut == shortCut) {
        // The action may go with the menu its own command rebuilds.
        if (const auto handler = action->OnExecute) {
          handler(*action);
        }
        // Returning at once also ends the walk over fActions, which the handler may have changed.
        return true;
      }
    }
  }
  Control* const target = fFocused != nullptr ? fFocused : this;
  // With no control focused the target is the form, whose OnKey runs as the target's handler
  // below; without this test it would run twice.
  if (KeyPreview && target != this && OnKey) {
    const std::function<void(Control&, int&, KeyPhase)> preview = OnKey;
    preview(*this, key, phase);
    if (key == 0) {
      return true;
    }
  }
  if (const std::function<void(Control&, int&, KeyPhase)> handler = target->OnKey) {
    // The key goes by reference: a handler that replaces it sends the new one through the steps
    // below.
    handler(*target, key, phase);
    if (key == 0) {
      return true;
    }
  }
  // This comes before the form's own keys, so Enter on an open drop-down list closes it and
  // presses no default button. The false result leaves the key's characters to be typed.
  if (target->WantsKey(key) || (phase == KeyPhase::Down && OnDialogKey && IsDialogKey(key) &&
                                OnDialogKey(*this, *target, key))) {
    target->DefaultKey(key, phase);
    return false;
  }
  if (phase == KeyPhase::Down && key == VkTab) {
    Control* const before = fFocused;
    FocusNext(shift);
    // The only control that takes the focus keeps it: a reader hears nothing of a focus that
    // does not move, and the user, who heard only his key, is told where he still is.
    if (before != nullptr && before == fFocused) {
      RaiseAccEvent({AccEventKind::LiveRegionChanged, before, before->SpokenName()});
    }
    return true;
  }
  if (phase == KeyPhase::Down && (key == VkReturn || key == VkEscape)) {
    // The first showing match in creation order wins; with none, the key goes on to the target.
    for (Control* c : fCreationOrder) {
      auto* button = dynamic_cast<PushButton*>(c);
      if (button != nullptr && button->Showing() &&
          (key == VkReturn ? button->Default : button->Cancel)) {
        button->Click();
        return true;
      }
    }
  }
  target->DefaultKey(key, phase);
  return false;
}

} // namespace qev::platform::ui
