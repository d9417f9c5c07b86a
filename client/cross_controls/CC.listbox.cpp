// The list box: construction, items and their objects, the selection modes, and the user's
// changes as clicks and OnSelectItem.
#include "client/cross_controls/CC.listbox.h"

#include "client/cross_controls/CC.widget.h"
#include "client/cross_controls/colors.h"
#include "client/scripter/htscriptparse.errors.h"
#include "common/utf.h"
#include "platform/ui/listbox.h"

#include <string>

namespace qev::client {

// Wraps a native list box as a script widget; texts, objects, selection and columns stay in the
// native control, and the accessors convert between UTF-16 and its UTF-8. The user's changes come
// in through two callbacks set by the constructor and meet in UserChanged, as a click plus
// OnSelectItem or as OnSelectItem alone. Writes by position pass CheckItem first, while reads hand
// the index straight to the native list. Presses and releases are relayed only once
// UpdateEventHooks finds a handler or a popup menu, so it has to run again when those change.
TListBox::TListBox(TObject* aOwner, std::u16string aName) : TControl(aOwner, std::move(aName)) {
  fClickAfterKeys = false;
  platform::ui::Control& parent = WidgetNativeParent(aOwner, InvalidListBoxOwnerError);
  auto& list = parent.OwnerForm().Add<platform::ui::ListBox>(parent);
  // SetObj must come before UpdateEventHooks and SetselectMode, because both reach the native list
  // through Obj().
  SetObj(&list);
  // The list's own notification of a change by the user is its click.
  list.OnChange = [this](platform::ui::Control&) { UserChanged(true); };
  list.OnCaretMove = [this](platform::ui::ListBox&) { UserChanged(false); };
  UpdateEventHooks();
  SetselectMode(siSingle);
  PlaceWidgetRelative(*this);
  TCustomControl::SetParent(&parent);
}

// The two callbacks capture this. They are detached while the native list still exists, or its
// next change would call into a destroyed widget.
TListBox::~TListBox() {
  if (Obj()) {
    List().OnChange = nullptr;
    List().OnCaretMove = nullptr;
  }
}

bool TListBox::InheritsFrom(std::u16string_view className) const {
  return SameText(className, u"TListBox") || TControl::InheritsFrom(className);
}

platform::ui::ListBox& TListBox::List() const {
  return *static_cast<platform::ui::ListBox*>(Obj());
}

// The destroyed test stands after objClick, so an interface torn down during the click gets no
// OnSelectItem. A list without an interface still raises it.
void TListBox::UserChanged(bool click) {
  if (click)
    objClick();
  if (!(fInterf && fInterf->Destroyed()))
    OnSelectItem.AsNotifyEvent(*this);
}

// With three items, 0 to 2 pass while -1 and 3 raise; an empty list refuses every index.
void TListBox::CheckItem(int32_t index) const {
  if (index < 0 || index >= Count())
    RaiseScriptError(u"List index out of bounds (" + common::Utf8ToUtf16(std::to_string(index)) +
                     u")");
}

// The position is read after the append: a list of four then counts five, and the result is 4.
int32_t TListBox::add(const std::u16string& s, TObject* o) {
  List().Add(common::Utf16ToUtf8(s), o);
  return Count() - 1;
}

void TListBox::addItems(const std::vector<std::u16string>& texts) {
  if (texts.empty())
    return;
  beginUpdate();
  for (const std::u16string& text : texts)
    add(WidgetTranslate(*this, text), nullptr);
  endUpdate();
}

void TListBox::deleteItem(int32_t index) {
  CheckItem(index);
  List().Delete(index);
}

void TListBox::Clear() {
  List().Clear();
}

void TListBox::SelectAll() {
  List().SelectAll();
}

void TListBox::ClearSelection() {
  List().ClearSelection();
}

void TListBox::DeleteSelection() {
  List().DeleteSelected();
}

void TListBox::beginUpdate() {
  List().BeginUpdate();
}

void TListBox::endUpdate() {
  List().EndUpdate();
}

std::u16string TListBox::items(int32_t index) const {
  return common::Utf8ToUtf16(List().Text(index));
}

void TListBox::Setitems(int32_t index, const std::u16string& text) {
  CheckItem(index);
  List().SetText(index, common::Utf16ToUtf8(text));
}

// The cast back is right because add and Setobjects store TObject pointers. Nothing in this class
// deletes the object.
TObject* TListBox::objects(int32_t index) const {
  return static_cast<TObject*>(List().Data(index));
}

void TListBox::Setobjects(int32_t index, TObject* object) {
  CheckItem(index);
  List().SetData(index, object);
}

bool TListBox::selected(int32_t index) const {
  return List().Selected(index);
}

void TListBox::Setselected(int32_t index, bool value) {
  CheckItem(index);
  List().SetSelected(index, value);
}

int32_t TListBox::ItemIndex() const {
  return List().ItemIndex();
}

void TListBox::SetItemIndex(int value) {
  // -1 has to bypass CheckItem, which refuses negative positions; -2 still raises.
  if (value != -1)
    CheckItem(value);
  List().SetItemIndex(value);
}

int32_t TListBox::Count() const {
  return List().Count();
}

TListItemSelectMode TListBox::selectMode() const {
  switch (List().Selection()) {
  case platform::ui::ListSelection::Extended:
    return siExtended;
  case platform::ui::ListSelection::Multiple:
    return siMulti;
  default:
    return siSingle;
  }
}

// A value other than siExtended and siMulti falls through to single selection.
void TListBox::SetselectMode(int32_t value) {
  List().SetSelection(value == siExtended ? platform::ui::ListSelection::Extended
                      : value == siMulti  ? platform::ui::ListSelection::Multiple
                                          : platform::ui::ListSelection::Single);
}

int32_t TListBox::Columns() const {
  return List().Columns;
}

void TListBox::SetColumns(int32_t value) {
  List().Columns = value < 0 ? 0 : value;
}

// The index itself is not kept: the setter stores only its colour, and this read works an index
// out from that colour again.
int32_t TListBox::GetbackgroundColor() {
  return NearestColorIndex(List().Color());
}

void TListBox::SetbackgroundColor(int32_t value) {
  List().SetColor(ColorByIndex(value));
}

void TListBox::setFocus() {
  WidgetSetFocus(*this);
}

// The popup menu must exist before UpdateEventHooks runs, since it is one of the conditions there.
// In the other order a list with no click handlers would stay without its mouse relay.
TMenuItemList* TListBox::Menu() {
  EnsurePopupMenu();
  UpdateEventHooks();
  return TControl::Menu();
}

void TListBox::UpdateEventHooks() {
  const bool hook =
      onClick.Assigned() || onStartLongClick.Assigned() || onDoubleClick.Assigned() || PopupMenu();
  HookNativeEvents(hook);
  if (!hook)
    return;
  // The list clicks at the press (its change notification): the release only ends it.
  List().OnMouse = [this](platform::ui::Control&, const platform::ui::MouseEvent& e) {
    if (e.action == platform::ui::MouseAction::Down)
      objMouseDown(true);
    else if (e.action == platform::ui::MouseAction::Up)
      objMouseUp(true);
  };
}

} // namespace qev::client
