// The check box: construction, the native change undone before the click detector decides,
// silent writes of the state, measuring the caption.
#include "client/cross_controls/CC.checkbox.h"

#include "client/cross_controls/CC.widget.h"
#include "client/cross_controls/colors.h"
#include "common/utf.h"

namespace qev::client {

namespace {

// The space of the box and its gap, measured as two characters of the caption's font.
constexpr const char16_t* BoxSample = u"**";
constexpr int CheckBoxExtraWidth = 4;
constexpr int CheckBoxExtraHeight = 8;

} // namespace

TCheckBox::TCheckBox(TObject* aOwner, std::u16string aName, bool aChecked)
    : TControl(aOwner, aName) {
  platform::ui::Control& parent = WidgetNativeParent(aOwner, InvalidCheckBoxOwnerError);
  auto& box = parent.OwnerForm().Add<platform::ui::CheckBox>(parent);
  SetObj(&box);
  // Before any handler exists: no event follows.
  box.SetChecked(aChecked);
  UpdateEventHooks();
  fAutosize = true;
  PlaceWidgetRelative(*this);
  TCustomControl::SetParent(&parent);
  if (!aName.empty())
    SetCaption(WidgetTranslate(*this, aName));
}

bool TCheckBox::InheritsFrom(std::u16string_view className) const {
  return SameText(className, u"TCheckBox") || TControl::InheritsFrom(className);
}

platform::ui::CheckBox& TCheckBox::Box() const {
  return *static_cast<platform::ui::CheckBox*>(Obj());
}

bool TCheckBox::HasHandlers() {
  return NeedsEventHooks(*this);
}

bool TCheckBox::Checked() const {
  return Box().Checked();
}

void TCheckBox::SetChecked(bool value) {
  if (value == Checked())
    return;
  // The native write reports nothing, so there is no notification to swallow.
  fToggleGuard = true;
  Box().SetChecked(value);
  fToggleGuard = false;
}

void TCheckBox::Click() {
  if (fToggleGuard)
    return;
  fToggleGuard = true;
  Box().SetChecked(!Box().Checked());
  fToggleGuard = false;
  TControl::Click();
}

void TCheckBox::objClick() {
  if (fToggleGuard || !HasHandlers())
    return;
  // The detector decides what the click was; until then the state is as before it.
  fToggleGuard = true;
  Box().SetChecked(!Box().Checked());
  fToggleGuard = false;
  TControl::objClick();
}

std::u16string TCheckBox::Caption() const {
  return common::Utf8ToUtf16(Box().Text());
}

void TCheckBox::SetCaption(const std::u16string& value) {
  Box().SetText(common::Utf16ToUtf8(value));
}

void TCheckBox::UpdateSize() {
  if (fAutosize)
    MeasureCaption(*this, Caption() + BoxSample, Box().FontSize(), CheckBoxExtraWidth,
                   CheckBoxExtraHeight);
  SetMaxHeight(MinHeight());
}

int32_t TCheckBox::GetfontSize() {
  return Box().FontSize();
}

void TCheckBox::SetfontSize(int32_t value) {
  Box().SetFontSize(value);
}

int32_t TCheckBox::GetbackgroundColor() {
  return NearestColorIndex(Box().Color());
}

void TCheckBox::SetbackgroundColor(int32_t value) {
  Box().SetColor(ColorByIndex(value));
}

void TCheckBox::setFocus() {
  WidgetSetFocus(*this);
}

TMenuItemList* TCheckBox::Menu() {
  EnsurePopupMenu();
  UpdateEventHooks();
  return TControl::Menu();
}

void TCheckBox::UpdateEventHooks() {
  // Unhooked, the native box keeps its own change and reports nothing to the detector.
  HookNativeEvents(HasHandlers());
}

} // namespace qev::client
