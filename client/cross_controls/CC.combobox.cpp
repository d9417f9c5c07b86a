// The drop-down choice: construction, items, ItemIndex with onChanged, measuring the longest
// item; and its script side with the container's addcombobox.
#include "client/cross_controls/CC.combobox.h"

#include "client/cross_controls/CC.widget.h"
#include "client/cross_controls/cc.menus.h"
#include "client/cross_controls/colors.h"
#include "client/cross_controls/funcs.h"
#include "client/scripter/htscriptparse.args.h"
#include "client/scripter/htscriptparse.errors.h"
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.library.classes.h"
#include "client/scripter/htscriptparse.registry.h"
#include "common/utf.h"
#include "platform/ui/combobox.h"

namespace qev::client {

namespace {

// The room of the drop-down button, measured as six digits of the items' font.
constexpr const char16_t* ComboButtonSample = u"123456";
// UpdateSize hands both extras to MeasureCaption along with the text and the button sample.
constexpr int ComboExtraWidth = 10;
constexpr int ComboExtraHeight = 8;

} // namespace

// Creates the native box on the form of the owner's native parent and keeps it through SetObj.
// Combo() casts Obj() without a test, so no member that uses it may run before SetObj.
TComboBox::TComboBox(TObject* aOwner, std::u16string aName) : TControl(aOwner, std::move(aName)) {
  fNoClickTimer = true;
  platform::ui::Control& parent = WidgetNativeParent(aOwner, InvalidComboBoxOwnerError);
  auto& combo = parent.OwnerForm().Add<platform::ui::ComboBox>(parent);
  SetObj(&combo);
  combo.SetText("");
  // The lambda keeps a bare this, which ties the native handler to the lifetime of this object;
  // the destructor has to disconnect it.
  combo.OnChange = [this](platform::ui::Control&) { onChanged.AsNotifyEvent(*this); };
  PlaceWidgetRelative(*this);
  TCustomControl::SetParent(&parent);
}

// Takes back the handler that the constructor connected. A native change reported later would
// otherwise call into a destroyed object.
TComboBox::~TComboBox() {
  if (Obj())
    Obj()->OnChange = nullptr;
}

bool TComboBox::InheritsFrom(std::u16string_view className) const {
  return SameText(className, u"TComboBox") || TControl::InheritsFrom(className);
}

// The static cast holds because the constructor stores nothing but a ComboBox in Obj().
platform::ui::ComboBox& TComboBox::Combo() const {
  return *static_cast<platform::ui::ComboBox*>(Obj());
}

// Valid positions run from 0 to Count() - 1. With three items 2 passes, while 3 and -1 raise the
// script error before the caller touches the native list; an empty list refuses every index.
void TComboBox::CheckItem(int32_t index) const {
  if (index < 0 || index >= Count())
    RaiseScriptError(u"List index out of bounds (" + common::Utf8ToUtf16(std::to_string(index)) +
                     u")");
}

// The native list works with UTF-8 and the interface with UTF-16, so texts are converted here and
// in Setitems, and back again in items.
int32_t TComboBox::add(const std::u16string& s) {
  return Combo().Add(common::Utf16ToUtf8(s));
}

// An empty vector returns before the update begins, so beginUpdate and endUpdate stay paired.
// Translation happens here because add stores its text as given.
void TComboBox::addItems(const std::vector<std::u16string>& texts) {
  if (texts.empty())
    return;
  beginUpdate();
  for (const std::u16string& text : texts)
    add(WidgetTranslate(*this, text));
  endUpdate();
}

void TComboBox::deleteItem(int32_t index) {
  CheckItem(index);
  Combo().Delete(index);
}

void TComboBox::Clear() {
  Combo().Clear();
}

void TComboBox::beginUpdate() {
  Combo().BeginUpdate();
}

void TComboBox::endUpdate() {
  Combo().EndUpdate();
}

// Does not go through CheckItem, unlike Setitems and deleteItem, so reading outside the list
// raises no script error here.
std::u16string TComboBox::items(int32_t index) const {
  return common::Utf8ToUtf16(Combo().Item(index));
}

void TComboBox::Setitems(int32_t index, const std::u16string& text) {
  CheckItem(index);
  Combo().SetItem(index, common::Utf16ToUtf8(text));
}

int32_t TComboBox::Count() const {
  return Combo().Count();
}

int32_t TComboBox::ItemIndex() const {
  return Combo().ItemIndex();
}

// -1 skips the check because it stands for no selection. Any other value must name an existing
// item: with two items, 2 raises the error, and neither the selection nor onChanged follows.
void TComboBox::SetItemIndex(int value) {
  if (value != -1)
    CheckItem(value);
  Combo().SetItemIndex(value);
  onChanged.AsNotifyEvent(*this);
}

// The longest text is the one with the most UTF-16 units, so only one string has to be measured.
// Of equally long texts the first stays, since only a longer one replaces it. Without items the
// button sample alone sets the size.
void TComboBox::UpdateSize() {
  if (!fAutosize)
    return;
  std::u16string longest;
  for (int32_t i = 0; i < Count(); ++i)
    if (const std::u16string text = items(i); text.size() > longest.size())
      longest = text;
  MeasureCaption(*this, longest + ComboButtonSample, Combo().FontSize(), ComboExtraWidth,
                 ComboExtraHeight);
}

int32_t TComboBox::GetfontSize() {
  return Combo().FontSize();
}

void TComboBox::SetfontSize(int32_t value) {
  Combo().SetFontSize(value);
}

int32_t TComboBox::GetbackgroundColor() {
  return NearestColorIndex(Combo().Color());
}

void TComboBox::SetbackgroundColor(int32_t value) {
  Combo().SetColor(ColorByIndex(value));
}

void TComboBox::setFocus() {
  WidgetSetFocus(*this);
}

// The popup menu is created first, because the condition for hooking the events asks for it.
TMenuItemList* TComboBox::Menu() {
  EnsurePopupMenu();
  // Keys only reach the detector: the list's own click is not connected.
  HookNativeEvents(onStartLongClick.Assigned() || onDoubleClick.Assigned() || PopupMenu());
  // These two must be cleared after HookNativeEvents; in the opposite order, whatever it connects
  // would stay connected.
  Combo().OnMouse = nullptr;
  Combo().OnClick = nullptr;
  return TControl::Menu();
}

namespace {

// Handles only additems with at least one argument, which also guarantees that Last() has
// something to return. The last argument supplies the texts, either as an array or as a string
// list.
bool ComboBoxScriptHandler(THtScriptParser& sender, TObject* instance, const std::u16string& member,
                           TSlot* args, int count, Variant& result) {
  auto* combo = dynamic_cast<TComboBox*>(instance);
  const TScriptArgs a(args, count);
  if (combo && LowerName(TrimStr(member)) == u"additems" && a.Count() > 0) {
    const Variant& last = a.Last();
    std::vector<std::u16string> texts;
    if (last.IsArray()) {
      for (const Variant& v : last.RawArray().Items)
        texts.push_back(v.ToText());
    } else if (auto* list = dynamic_cast<TStrings*>(last.AsObject())) {
      for (int32_t i = 0; i < list->Count(); ++i)
        texts.push_back(list->Get(i));
    } else {
      // Any other kind of argument is turned down at once, without a try at the shared handler.
      return false;
    }
    combo->addItems(texts);
    // The box itself is the result, so a script can go on using it in the same expression.
    result = ObjectToVar(combo);
    return true;
  }
  return CustomControlScriptHandler(sender, instance, member, args, count, result);
}

} // namespace

// The script name delete maps to deleteItem because delete is a reserved word in C++. Count has a
// getter only, so scripts change it through add, delete and Clear rather than by assignment.
void RegisterComboBoxScript(THtScriptParser& engine) {
  RegisterScriptClass<TComboBox, TControl>(u"TComboBox", engine)
      .Constructor(u"Create(aOwner: TObject; aName: string)",
                   [](TObject* owner, std::u16string name) {
                     return std::make_unique<TComboBox>(owner, std::move(name));
                   })
      .Handler(ComboBoxScriptHandler)
      .Method(u"setFocus()", [](TComboBox& c) { c.setFocus(); })
      .Method(u"add(s: string): Integer", [](TComboBox& c, std::u16string s) { return c.add(s); })
      .Method(u"delete(aIndex: Integer)", [](TComboBox& c, int32_t i) { c.deleteItem(i); })
      .Method(u"Clear()", [](TComboBox& c) { c.Clear(); })
      .Method(u"beginUpdate()", [](TComboBox& c) { c.beginUpdate(); })
      .Method(u"endUpdate()", [](TComboBox& c) { c.endUpdate(); })
      .IndexedProperty(
          u"items", u"string", u"integer", [](TComboBox& c, int32_t i) { return c.items(i); },
          [](TComboBox& c, int32_t i, std::u16string v) { c.Setitems(i, v); },
          TDefaultProperty::Yes)
      .Property(
          u"backgroundColor", u"TColor", [](TComboBox& c) { return c.GetbackgroundColor(); },
          [](TComboBox& c, int32_t v) { c.SetbackgroundColor(v); })
      .Property(
          u"fontSize", u"integer", [](TComboBox& c) { return c.GetfontSize(); },
          [](TComboBox& c, int32_t v) { c.SetfontSize(v); })
      .Property(
          u"ItemIndex", u"integer", [](TComboBox& c) { return c.ItemIndex(); },
          [](TComboBox& c, int32_t v) { c.SetItemIndex(v); })
      .Property(u"Count", u"integer", [](TComboBox& c) { return c.Count(); })
      .Event(u"onChanged", &TComboBox::onChanged);
}

// The lambda reads args[0] to args[2] without testing their number, so it relies on three
// arguments being there.
THandlerFactory ComboBoxFactory() {
  return {3, [](TContainer& owner, const TScriptArgs& args) {
            // The container receives the ownership; the returned reference is used to fill the box
            // afterwards.
            TComboBox& combo =
                AppendWidget(owner, std::make_unique<TComboBox>(&owner, args[0].ToText()));
            // An omitted index must become -1, since 0 would choose the first item.
            const int32_t itemIndex = args[2].IsEmptyOrNull() ? -1 : args[2].AsInteger();
            const Variant& items = args[1];
            // Only an array supplies items here. Any other value, even a string list that additems
            // would accept, leaves the box without items.
            FillItems(
                combo, items.IsArray() ? items.RawArray().Items : std::vector<Variant>{}, itemIndex,
                [&combo](const std::u16string& text) { return WidgetTranslate(combo, text); },
                TIndexAt::BeforeEndUpdate);
            return ObjectToVar(&combo);
          }};
}

} // namespace qev::client
