// The list box for scripts: its member handler (additems), methods, properties, and the
// container's addlistbox.
#include "client/cross_controls/CC.listbox.h"
#include "client/cross_controls/CC.widget.h"
#include "client/cross_controls/cc.menus.h"
#include "client/cross_controls/funcs.h"
#include "client/scripter/htscriptparse.args.h"
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.library.classes.h"
#include "client/scripter/htscriptparse.registry.h"

namespace qev::client {

namespace {

// Makes the list box usable from scripts and from a container. RegisterListBoxScript declares the
// ordinary members, while additems goes through ListBoxScriptHandler, which accepts either an
// array or a TStrings and passes other members on to CustomControlScriptHandler. ListBoxFactory
// builds a box from positional arguments, gives it to the container and only then fills it.
// TextsOf turns an array into texts and gives an empty vector for a value that is not an array.
std::vector<std::u16string> TextsOf(const Variant& value) {
  std::vector<std::u16string> texts;
  if (value.IsArray())
    for (const Variant& v : value.RawArray().Items)
      texts.push_back(v.ToText());
  return texts;
}

// The member name is trimmed and lowered before the comparison, so " AddItems " matches too. Only
// the last argument is read, and the count test keeps Last() from being called without arguments.
// If that argument is neither an array nor a TStrings, the result is false and the common handler
// is not tried.
bool ListBoxScriptHandler(THtScriptParser& sender, TObject* instance, const std::u16string& member,
                          TSlot* args, int count, Variant& result) {
  auto* box = dynamic_cast<TListBox*>(instance);
  const TScriptArgs a(args, count);
  if (box && LowerName(TrimStr(member)) == u"additems" && a.Count() > 0) {
    const Variant& last = a.Last();
    if (last.IsArray()) {
      box->addItems(TextsOf(last));
    } else if (auto* list = dynamic_cast<TStrings*>(last.AsObject())) {
      // The texts are gathered first so that addItems can append them in one update and translate
      // them.
      std::vector<std::u16string> texts;
      for (int32_t i = 0; i < list->Count(); ++i)
        texts.push_back(list->Get(i));
      box->addItems(texts);
    } else {
      return false;
    }
    // The box is its own result, so a script can go on with another call on it.
    result = ObjectToVar(box);
    return true;
  }
  return CustomControlScriptHandler(sender, instance, member, args, count, result);
}

} // namespace

// The script's delete maps to deleteItem, as delete is a reserved word in C++. Count has a getter
// only. items is the default property, so a script can index the box directly. onStopLongClick
// needs no setter that refreshes the mouse hooks, because UpdateEventHooks does not look at it.
void RegisterListBoxScript(THtScriptParser& engine) {
  RegisterScriptClass<TListBox, TControl>(u"TListBox", engine)
      .Constructor(u"Create(aOwner: TObject; aName: string)",
                   [](TObject* owner, std::u16string name) {
                     return std::make_unique<TListBox>(owner, std::move(name));
                   })
      .Handler(ListBoxScriptHandler)
      .Method(u"setFocus()", [](TListBox& l) { l.setFocus(); })
      .Method(u"Menu(): TMenuItemList", [](TListBox& l) { return l.Menu(); })
      .Method(u"add(s: string; o: TObject=nil): Integer",
              [](TListBox& l, std::u16string s, TObject* o) { return l.add(s, o); })
      .Method(u"delete(aIndex: Integer)", [](TListBox& l, int32_t i) { l.deleteItem(i); })
      .Method(u"Clear()", [](TListBox& l) { l.Clear(); })
      .Method(u"SelectAll()", [](TListBox& l) { l.SelectAll(); })
      .Method(u"ClearSelection()", [](TListBox& l) { l.ClearSelection(); })
      .Method(u"DeleteSelection()", [](TListBox& l) { l.DeleteSelection(); })
      .Method(u"beginUpdate()", [](TListBox& l) { l.beginUpdate(); })
      .Method(u"endUpdate()", [](TListBox& l) { l.endUpdate(); })
      .IndexedProperty(
          u"items", u"string", u"integer", [](TListBox& l, int32_t i) { return l.items(i); },
          [](TListBox& l, int32_t i, std::u16string v) { l.Setitems(i, v); }, TDefaultProperty::Yes)
      .IndexedProperty(
          u"objects", u"tobject", u"integer", [](TListBox& l, int32_t i) { return l.objects(i); },
          [](TListBox& l, int32_t i, TObject* v) { l.Setobjects(i, v); })
      .IndexedProperty(
          u"selected", u"boolean", u"integer", [](TListBox& l, int32_t i) { return l.selected(i); },
          [](TListBox& l, int32_t i, bool v) { l.Setselected(i, v); })
      .Property(
          u"backgroundColor", u"TColor", [](TListBox& l) { return l.GetbackgroundColor(); },
          [](TListBox& l, int32_t v) { l.SetbackgroundColor(v); })
      .Property(
          u"ItemIndex", u"integer", [](TListBox& l) { return l.ItemIndex(); },
          [](TListBox& l, int32_t v) { l.SetItemIndex(v); })
      .Property(u"Count", u"integer", [](TListBox& l) { return l.Count(); })
      .Property(
          u"selectMode", u"TListItemSelectMode",
          [](TListBox& l) { return static_cast<int32_t>(l.selectMode()); },
          [](TListBox& l, int32_t v) { l.SetselectMode(v); })
      .Property(
          u"Columns", u"integer", [](TListBox& l) { return l.Columns(); },
          [](TListBox& l, int32_t v) { l.SetColumns(v); })
      .Event(u"OnSelectItem", &TListBox::OnSelectItem)
      .Property(
          u"onDoubleClick", u"variant",
          [](TListBox& l) -> TObject* { return l.onDoubleClick.Func(); },
          [](TListBox& l, Variant v) { l.SetonDoubleClick(WidgetEventOf(v)); })
      .Property(
          u"onStartLongClick", u"variant",
          [](TListBox& l) -> TObject* { return l.onStartLongClick.Func(); },
          [](TListBox& l, Variant v) { l.SetonStartLongClick(WidgetEventOf(v)); })
      .Event(u"onStopLongClick", &TListBox::onStopLongClick);
}

// The arguments by position are 0 name, 1 items, 2 item index, 3 minimum width and 4 minimum
// height. Apart from the name, an empty or null one falls back to a default.
THandlerFactory ListBoxFactory() {
  return {5, [](TContainer& owner, const TScriptArgs& args) {
            auto made = std::make_unique<TListBox>(&owner, args[0].ToText());
            TListBox& box = *made;
            // Only a height above 0 is applied, so a missing value, 0 and -5 all leave the minimum
            // untouched. The width below follows the same rule.
            if (const int32_t minHeight = args[4].IsEmptyOrNull() ? 0 : args[4].AsInteger();
                minHeight > 0)
              box.SetMinHeight(minHeight);
            if (const int32_t minWidth = args[3].IsEmptyOrNull() ? 0 : args[3].AsInteger();
                minWidth > 0)
              box.SetMinWidth(minWidth);
            // Until addChild returns, the unique_ptr still owns the box and would delete it if the
            // call threw. The reference stays valid after release, as the object itself does not
            // move.
            owner.addChild(box);
            made.release(); // the container owns its children
            // A missing index becomes -1, the value SetItemIndex accepts as no current item.
            const int32_t itemIndex = args[2].IsEmptyOrNull() ? -1 : args[2].AsInteger();
            const Variant& items = args[1];
            // The items have to be in the list before the index is set, because SetItemIndex
            // refuses a position that Count() does not cover yet. A value that is not an array
            // fills nothing.
            FillItems(
                box, items.IsArray() ? items.RawArray().Items : std::vector<Variant>{}, itemIndex,
                [&box](const std::u16string& text) { return WidgetTranslate(box, text); },
                TIndexAt::AfterEndUpdate);
            return ObjectToVar(&box);
          }};
}

} // namespace qev::client
