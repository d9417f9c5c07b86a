// The push button: construction, measuring the caption, the default and cancel flags, its
// accessible name and description, and the event routing.
#include "client/cross_controls/CC.button.h"

#include "client/cross_controls/CC.widget.h"
#include "client/cross_controls/colors.h"
#include "client/cross_controls/msa.h"
#include "common/utf.h"

namespace qev::client {

namespace {

// Caption, font size, background colour and the default and cancel flags are read from and written
// to the native push button that the constructor adds to the parent's form, so this class keeps no
// second copy of them. Button() casts Obj() and dereferences it unchecked, which is why the
// constructor attaches the native control before anything else uses it. The event hooks are worked
// out at construction and again when the menu is asked for.
constexpr int ButtonExtraWidth = 8;
constexpr int ButtonExtraHeight = 8;

} // namespace

TButton::TButton(TObject* aOwner, std::u16string aName) : TControl(aOwner, aName) {
  platform::ui::Control& parent = WidgetNativeParent(aOwner, InvalidButtonOwnerError);
  auto& button = parent.OwnerForm().Add<platform::ui::PushButton>(parent);
  // From here on Button() works; SetCaption below would dereference null without it.
  SetObj(&button);
  fArrowNavigation = true;
  UpdateEventHooks();
  PlaceWidgetRelative(*this);
  TCustomControl::SetParent(&parent);
  // An empty name leaves the native caption as it was made.
  if (!aName.empty())
    SetCaption(WidgetTranslate(*this, aName));
}

bool TButton::InheritsFrom(std::u16string_view className) const {
  return SameText(className, u"TButton") || TControl::InheritsFrom(className);
}

platform::ui::PushButton& TButton::Button() const {
  return *static_cast<platform::ui::PushButton*>(Obj());
}

std::u16string TButton::Caption() const {
  return common::Utf8ToUtf16(Button().Text());
}

void TButton::SetCaption(const std::u16string& value) {
  Button().SetText(common::Utf16ToUtf8(value));
}

bool TButton::Default() const {
  return Button().Default;
}

void TButton::SetDefault(bool value) {
  Button().Default = value;
}

bool TButton::Cancel() const {
  return Button().Cancel;
}

void TButton::SetCancel(bool value) {
  Button().Cancel = value;
}

void TButton::UpdateSize() {
  if (fAutosize)
    MeasureCaption(*this, Caption(), Button().FontSize(), ButtonExtraWidth, ButtonExtraHeight);
  // The cap applies with autosize off too, using the minimum height then in force, so a layout
  // cannot stretch the button taller than that.
  SetMaxHeight(MinHeight());
}

int32_t TButton::GetfontSize() {
  return Button().FontSize();
}

void TButton::SetfontSize(int32_t value) {
  Button().SetFontSize(value);
}

int32_t TButton::GetbackgroundColor() {
  // A colour outside the palette reads back as its nearest neighbour's index.
  return NearestColorIndex(Button().Color());
}

void TButton::SetbackgroundColor(int32_t value) {
  Button().SetColor(ColorByIndex(value));
}

void TButton::SetaccessibilityCaption(const std::u16string& value) {
  SetAccName(Button(), value, true);
}

void TButton::SetDescription(const std::u16string& value) {
  SetAccDescription(Button(), value, true);
}

void TButton::setFocus() {
  WidgetSetFocus(*this);
}

TMenuItemList* TButton::Menu() {
  EnsurePopupMenu();
  // Follows EnsurePopupMenu so that NeedsEventHooks judges the button with its menu in place.
  UpdateEventHooks();
  return TControl::Menu();
}

void TButton::UpdateEventHooks() {
  HookNativeEvents(NeedsEventHooks(*this));
}

} // namespace qev::client
