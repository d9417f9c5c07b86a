/*
 * Gives the items of a virtual dialog their speech and their reaction to clicks and keys. Desc
 * joins the caption to the DescBody of the class, and list values go through Formatted, where a
 * handler can rewrite the text before it is spoken. A handler may close the dialog and so free the
 * very control that is running it; click and key code therefore copies what it needs first or
 * looks in the shared set of live objects afterwards. Constructors and destructors keep that set
 * current.
 */
#include "extension/dialogs/virtcontrols.controls.h"

#include "extension/dialogs/virtcontrols.dialog.h"
#include "extension/dialogs/virtcontrols.support.h"
#include "extension/host/funcs.desktop.h"
#include "extension/host/funcs.h"
#include "extension/host/funcs.timing.h"
#include "extension/host/speaker.format.h"
#include "extension/host/speaker.h"

#include <algorithm>
#include <unordered_set>

namespace qev::ext {

namespace {

// The colon stays without the type word, so caption "Mode" and value "x" still read apart, as
// "Mode : x".
std::string TypeWord(bool typeWords, std::string_view key) {
  return typeWords ? LangText(key) + ": " : std::string(": ");
}

std::string OnOff(bool on) {
  return LangText(on ? "_app_on" : "_app_off");
}

} // namespace

// ---- TControl

namespace {
std::unordered_set<const TObject*>& LiveObjects() {
  static std::unordered_set<const TObject*> live;
  return live;
}
} // namespace

// Looks the address up and never follows it, so a pointer to a freed object may be passed.
bool IsLiveDialogObject(const TObject* object) {
  return object != nullptr && LiveObjects().count(object) != 0;
}

void NoteDialogObject(const TObject* object, bool alive) {
  if (alive) {
    LiveObjects().insert(object);
  } else {
    LiveObjects().erase(object);
  }
}

TControl::TControl(TDialog& owner, std::string name) : fOwner(owner), fName(std::move(name)) {
  NoteDialogObject(this, true);
}

TControl::~TControl() {
  // The handler runs while this is still listed as live, but the derived part is already
  // destroyed: virtual calls reach TControl's versions.
  if (OnDestroy) {
    OnDestroy(this);
  }
  if (LinkedEntry != nullptr) {
    LinkedEntry->LinkedButton = nullptr;
  }
  NoteDialogObject(this, false);
}

std::string TControl::Caption() const {
  if (!fCaption.empty()) {
    return fCaption;
  }
  return fName.empty() ? std::string() : LangText("_app_" + fName, Gender);
}

int TControl::Index() const {
  for (int i = 0; i < fOwner.countControls(); ++i) {
    if (fOwner.Controls(i) == this) {
      return i;
    }
  }
  return -1;
}

// Counts the enabled, visible controls before this one. With the second of four controls hidden,
// the third gets 1, which PositionText speaks as 2 of 3.
int TControl::visibleIndex() const {
  int count = 0;
  for (int i = 0; i < fOwner.countControls(); ++i) {
    const TControl* control = fOwner.Controls(i);
    if (control == this) {
      return count;
    }
    if (control->Enabled && control->Visible) {
      ++count;
    }
  }
  return count;
}

std::string TControl::Desc() {
  std::string text;
  const std::string caption = Caption();
  if (!caption.empty()) {
    text = caption + " ";
  }
  text += DescBody(SpeakTypeControl());
  return Trim(text);
}

std::string TControl::DescBody(bool) {
  return {};
}

std::string TControl::Formatted(std::string value) {
  if (onFormattedValue) {
    onFormattedValue(this, value);
  }
  return value;
}

void TControl::Click() {
  // Copied before the handler runs, since this may be freed by then; a handler that changes the
  // flag affects only the next click.
  const bool close = CloseDialogOnClick;
  // A script's click may close the dialog itself (and free this control with it).
  const TWeakObject owner(&fOwner);
  if (OnClick) {
    OnClick(this);
  }
  if (close && owner.Get() != nullptr) {
    static_cast<TDialog*>(owner.Get())->Close();
  }
}

void TControl::KeyPress(std::uint16_t) {
  say::text(Desc());
}

std::string TControl::GetValueStr(bool) {
  return Formatted(fName);
}

TPopupMenu& TControl::popupMenu() {
  if (!fPopupMenu) {
    fPopupMenu = std::make_unique<TPopupMenu>(&fOwner, this);
  }
  return *fPopupMenu;
}

// ---- TButton, TMenu

TButton::TButton(TDialog& owner, std::string name) : TControl(owner, std::move(name)) {}

// A button with a link opens it instead of running OnClick. Close comes last because it frees the
// button.
void TButton::Click() {
  if (LinkUrl.empty()) {
    TControl::Click();
    return;
  }
  OpenUrlByDefaultBrouser(LinkUrl);
  if (CloseDialogOnClick) {
    Owner().Close();
  }
}

std::string TButton::DescBody(bool typeWords) {
  std::string text;
  if (!shortCut.empty()) {
    text = "(" + shortCut + ") ";
  }
  if (typeWords) {
    text += LangText("_app_button");
  }
  return text;
}

TMenu::TMenu(TDialog& owner, std::string name) : TControl(owner, std::move(name)) {}

void TMenu::Click() {
  ShowPopupMenuDialog(popupMenu(), Owner(), true);
}

std::string TMenu::DescBody(bool typeWords) {
  return typeWords ? LangText("_app_popup_menu") : std::string();
}

// ---- TEdit

void TEdit::Click() {
  // Anything but exactly one answer leaves the value as it was.
  const TStringArray answer =
      getUserInputs(LangText("_app_" + Name()), {LangText("_app_enter_value")}, {fValue});
  if (answer.size() == 1) {
    // A confirmed box with nothing typed answers a lone NUL: an empty value.
    SetValue(answer[0].c_str());
  }
}

void TEdit::SetValue(const std::string& value) {
  if (value == fValue) {
    return;
  }
  fValue = value;
  if (onChanged) {
    onChanged(this);
  }
}

std::string TEdit::DescBody(bool typeWords) {
  return TypeWord(typeWords, "_app_editctrl") + fValue;
}

// ---- TCheckbox

void TCheckbox::Click() {
  // Flipped before the base click so that OnClick sees the new state; the local copy is what gets
  // spoken, as the click may free the checkbox.
  Checked = !Checked;
  const bool checked = Checked;
  TControl::Click();
  say::text(OnOff(checked));
}

void TCheckbox::KeyPress(std::uint16_t key) {
  if (key >= vk::Left && key <= vk::Down) {
    Click();
  } else {
    say::text(Desc());
  }
}

std::string TCheckbox::DescBody(bool typeWords) {
  return TypeWord(typeWords, "_app_checkbox") + OnOff(Checked);
}

// ---- TListBox

std::string TListBox::ItemText(const std::string& item) {
  // "all=-1" gives "all" and looks up "_app_all"; an item with nothing before its "=" is looked up
  // whole.
  const std::string name = Trim(item.substr(0, item.find('=')));
  return Trim(LangText("_app_" + (name.empty() ? item : name)));
}

// -1 clears the selection. The event fires only on a real change, and no member is read after it,
// since the handler may free the list.
bool TListBox::SetItemIndex(int index) {
  if (index < -1 || index >= static_cast<int>(Items.size())) {
    return false;
  }
  if (index != fItemIndex) {
    fItemIndex = index;
    if (OnChanged) {
      OnChanged(this);
    }
  }
  return true;
}

std::string TListBox::GetValueStr(bool speech) {
  const int count = static_cast<int>(Items.size());
  if (fItemIndex < 0 || fItemIndex >= count) {
    return Formatted(LangText("_app_noselected"));
  }
  std::string text = ItemText(Items[static_cast<std::size_t>(fItemIndex)]) + " ";
  if (speech && sayPos) {
    text += NOfN(fItemIndex + 1, count);
  }
  return Formatted(Trim(text));
}

std::string TListBox::DescBody(bool typeWords) {
  return TypeWord(typeWords, "_app_list") + GetValueStr(true);
}

void TListBox::KeyPress(std::uint16_t key) {
  const int count = static_cast<int>(Items.size());
  if (count == 0) {
    Beep();
    return;
  }
  int target = fItemIndex;
  switch (key) {
  case vk::Prior: // forward, unlike Up: the order the lists have always had
  case vk::Right:
  case vk::Down:
    target = fItemIndex + 1;
    break;
  case vk::Next:
  case vk::Left:
  case vk::Up:
    target = fItemIndex - 1;
    break;
  case vk::End:
    target = count - 1;
    break;
  case vk::Home:
    target = 0;
    break;
  default:
    break;
  }
  // Stops at the ends instead of wrapping: of 3 items, Down on index 2 gives 3, is clamped back to
  // 2 and so beeps. With nothing selected (-1), Up gives -2 and lands on 0.
  target = std::clamp(target, 0, count - 1);
  const bool muffle = Owner().Initialized();
  if (target == fItemIndex) {
    Beep();
    if (muffle) {
      say::Muffle();
    }
    say::text(GetValueStr(true));
    return;
  }
  auto sayItem = [&] {
    if (muffle) {
      say::Muffle();
    }
    say::text(GetValueStr(false));
  };
  // Here the item is spoken before the change event. GetValueStr reads fItemIndex, so the target
  // is put there for the speech and then taken back; otherwise SetItemIndex would see no
  // difference and skip OnChanged.
  if (!speakAlterMode) {
    const int current = fItemIndex;
    fItemIndex = target;
    sayItem();
    fItemIndex = current;
    SetItemIndex(target);
  } else {
    SetItemIndex(target);
    // A change event that closed the dialog freed the list box.
    if (IsLiveDialogObject(this)) {
      sayItem();
    }
  }
}

void TListBox::Click() {
  // A click that closes the dialog frees the list box: nothing of it is read afterwards.
  const bool speak = !OnClick && !CloseDialogOnClick;
  TDialog& owner = Owner();
  TControl::Click();
  if (speak) {
    if (owner.Initialized()) {
      say::Muffle();
    }
    say::text(GetValueStr(true));
  }
}

} // namespace qev::ext
