// The list view for scripts: its member handler (variables, subitems, additems, add, insert),
// methods, indexed and published properties, and the container's addlistview.
#include "client/cross_controls/CC.listview.h"
#include "client/cross_controls/CC.widget.h"
#include "client/cross_controls/cc.menus.h"
#include "client/cross_controls/funcs.h"
#include "client/scripter/htscriptparse.args.h"
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.library.classes.h"
#include "client/scripter/htscriptparse.registry.h"

namespace qev::client {

namespace {

// Links TListView to the script engine along two paths. Calls whose meaning depends on the number
// or type of arguments arrive at ListViewScriptHandler, which normalises the member name and lets
// ListViewMember claim the call; what it does not claim goes on to the handler shared by the
// custom controls. Members with a fixed signature are registered as methods, properties and events
// that forward straight to the view. ListViewFactory serves the container: it builds a list, hands
// it to its owner and only then fills in columns and rows.
std::vector<Variant> ElementsOf(const Variant& value) {
  if (value.IsArray())
    return value.RawArray().Items;
  // A value that is not an array counts as no elements, not as one: a plain text given as the rows
  // of addlistview adds no row.
  return {};
}

Variant ArrayOf(const std::vector<std::u16string>& texts) {
  VarArray array;
  for (const std::u16string& text : texts)
    array.Items.emplace_back(text);
  return Variant::OfArray(std::move(array));
}

// The object is optional for scripts. An index past the arguments gives null, so add('x') and
// add('x', obj) can share one call.
TObject* ObjectArg(const TScriptArgs& a, int index) {
  return index < a.Count() ? a[index].AsObject() : nullptr;
}

// Returns true only when the call was handled. On false the result is untouched and the caller may
// offer the call elsewhere. The name is compared exactly, so it must come in lower case and
// without its setter suffix.
bool ListViewMember(TListView& view, const std::u16string& name, bool assign, const TScriptArgs& a,
                    Variant& result) {
  if (name == u"variables") {
    // An assignment carries its new value as the last argument: writing row 3 arrives as (3,
    // value), reading it as (3). A count that does not fit the direction is left unclaimed.
    if (assign && a.Count() == 2) {
      view.Setvariables(a[0].AsInteger(), a[1]);
      return true;
    }
    if (!assign && a.Count() == 1) {
      result = view.variables(a[0].AsInteger());
      return true;
    }
    return false;
  }
  // None of the members below has an assignment form, so a setter call for another name leaves
  // here before it could be taken for a read.
  if (assign)
    return false;
  if (name == u"subitems") {
    if (a.Count() == 1) {
      // A row outside the list gives an empty array rather than a script error, as for the other
      // row reads.
      result = ArrayOf(view.subitems(a[0].AsInteger()));
      return true;
    }
    if (a.Count() == 2) {
      const int32_t row = a[0].AsInteger();
      // With two arguments the type of the second one decides between writing and reading. An
      // array replaces sub-items from 0 on, a string replaces sub-item 0 alone, and anything else
      // is an index to read. So subitems(2, '1') writes the text 1 into sub-item 0 of row 2, while
      // subitems(2, 1) returns its sub-item 1.
      if (a[1].IsArray()) {
        std::vector<std::u16string> texts;
        for (const Variant& v : a[1].RawArray().Items)
          texts.push_back(v.ToText());
        view.SetSubItems(row, texts);
        result = Variant();
      } else if (a[1].IsString()) {
        view.SetSubItems(row, {a[1].ToText()});
        result = Variant();
      } else {
        result = Variant(view.subitem(row, a[1].AsInteger()));
      }
      return true;
    }
    if (a.Count() == 3) {
      // Row, sub-item and text. ToText lets a script pass a number as the new text; the sub-item
      // must already exist in the row.
      view.SetSubItem(a[0].AsInteger(), a[1].AsInteger(), a[2].ToText());
      result = Variant();
      return true;
    }
    return false;
  }
  if (name == u"additems") {
    // Last() needs at least one argument, so the count is tested first. Only the last argument is
    // used; earlier ones are ignored.
    if (a.Count() == 0)
      return false;
    const Variant& last = a.Last();
    if (last.IsArray()) {
      view.addItems(last.RawArray().Items);
    } else if (auto* list = dynamic_cast<TStrings*>(last.AsObject())) {
      std::vector<std::u16string> lines;
      for (int32_t i = 0; i < list->Count(); ++i)
        lines.push_back(list->Get(i));
      view.addLines(lines);
    } else {
      return false;
    }
    // The list itself is the result, so a script can go on with another call on it.
    result = ObjectToVar(&view);
    return true;
  }
  if (name == u"add" && (a.Count() == 1 || a.Count() == 2)) {
    // An array is passed on whole here, unlike in insert below, which takes it apart into the
    // row's values.
    result = Variant(view.addItem(a[0], ObjectArg(a, 1)));
    return true;
  }
  if (name == u"insert" && (a.Count() == 2 || a.Count() == 3)) {
    const Variant& value = a[1];
    // A single value becomes a row of one: insert(0, 'a') does the same as insert(0, ['a']). Both
    // branches yield a vector of their own, so the row is built from a copy of the script's array.
    const std::vector<Variant> values =
        value.IsArray() ? value.RawArray().Items : std::vector<Variant>{value};
    result = Variant(view.insertRow(a[0].AsInteger(), values, ObjectArg(a, 2)));
    return true;
  }
  return false;
}

bool ListViewScriptHandler(THtScriptParser& sender, TObject* instance, const std::u16string& member,
                           TSlot* args, int count, Variant& result) {
  if (auto* view = dynamic_cast<TListView*>(instance)) {
    // The lookup works on a trimmed, lower-case copy that loses its setter suffix. The fallback
    // below gets member as it came, because it has to recognise an assignment for itself.
    std::u16string name = LowerName(TrimStr(member));
    const bool assign = StripSetterSuffix(name);
    if (ListViewMember(*view, name, assign, TScriptArgs(args, count), result))
      return true;
  }
  return CustomControlScriptHandler(sender, instance, member, args, count, result);
}

} // namespace

void RegisterListViewScript(THtScriptParser& engine) {
  // columnFontSize reads as 0 and countMainColumns as 1 whatever was assigned: their setters
  // accept a value and drop it, so scripts that set them keep running. onDoubleClick and
  // onStartLongClick are variant properties instead of plain events so that an assignment goes
  // through the view's setter; onStopLongClick is bound directly to its field.
  RegisterScriptClass<TListView, TControl>(u"TListView", engine)
      .Constructor(u"Create(aOwner: TObject; aName: string)",
                   [](TObject* owner, std::u16string name) {
                     return std::make_unique<TListView>(owner, std::move(name));
                   })
      .Handler(ListViewScriptHandler)
      .Method(u"setFocus()", [](TListView& l) { l.setFocus(); })
      .Method(u"Menu(): TMenuItemList", [](TListView& l) { return l.Menu(); })
      .Method(u"delete(aIndex: Integer)", [](TListView& l, int32_t i) { l.deleteRow(i); })
      .Method(u"Exchange(aIndex1, aIndex2: Integer)",
              [](TListView& l, int32_t a, int32_t b) { l.Exchange(a, b); })
      .Method(u"Clear()", [](TListView& l) { l.Clear(); })
      .Method(u"SelectAll()", [](TListView& l) { l.SelectAll(); })
      .Method(u"ClearSelection()", [](TListView& l) { l.ClearSelection(); })
      .Method(u"DeleteSelection()", [](TListView& l) { l.DeleteSelection(); })
      .Method(u"beginUpdate()", [](TListView& l) { l.beginUpdate(); })
      .Method(u"endUpdate()", [](TListView& l) { l.endUpdate(); })
      .Method(u"focusUpdate()", [](TListView& l) { l.focusUpdate(); })
      .Method(u"UidToIndex(uid: int64): Integer",
              [](TListView& l, int64_t uid) { return l.UidToIndex(uid); })
      .IndexedProperty(
          u"items", u"string", u"integer", [](TListView& l, int32_t i) { return l.items(i); },
          [](TListView& l, int32_t i, std::u16string v) { l.Setitems(i, v); },
          TDefaultProperty::Yes)
      .IndexedProperty(u"uids", u"int64", u"integer",
                       [](TListView& l, int32_t i) { return l.uids(i); })
      .IndexedProperty(
          u"selected", u"boolean", u"integer",
          [](TListView& l, int32_t i) { return l.selected(i); },
          [](TListView& l, int32_t i, bool v) { l.Setselected(i, v); })
      .IndexedProperty(
          u"objects", u"tobject", u"integer", [](TListView& l, int32_t i) { return l.objects(i); },
          [](TListView& l, int32_t i, TObject* v) { l.Setobjects(i, v); })
      .IndexedProperty(
          u"columnFontSize", u"integer", u"integer", [](TListView&, int32_t) { return 0; },
          [](TListView&, int32_t, int32_t) {})
      .IndexedProperty(
          u"columnFlexGrow", u"extended", u"integer",
          [](TListView& l, int32_t i) { return l.columnFlexGrow(i); },
          [](TListView& l, int32_t i, double v) { l.SetcolumnFlexGrow(i, v); })
      .IndexedProperty(
          u"columnMinWidth", u"integer", u"integer",
          [](TListView& l, int32_t i) { return l.columnMinWidth(i); },
          [](TListView& l, int32_t i, int32_t v) { l.SetcolumnMinWidth(i, v); })
      .IndexedProperty(
          u"columnMaxWidth", u"integer", u"integer",
          [](TListView& l, int32_t i) { return l.columnMaxWidth(i); },
          [](TListView& l, int32_t i, int32_t v) { l.SetcolumnMaxWidth(i, v); })
      .Property(
          u"backgroundColor", u"TColor", [](TListView& l) { return l.GetbackgroundColor(); },
          [](TListView& l, int32_t v) { l.SetbackgroundColor(v); })
      .Property(
          u"fontSize", u"integer", [](TListView& l) { return l.GetfontSize(); },
          [](TListView& l, int32_t v) { l.SetfontSize(v); })
      .Property(
          u"ItemIndex", u"integer", [](TListView& l) { return l.ItemIndex(); },
          [](TListView& l, int32_t v) { l.SetItemIndex(v); })
      .Property(u"Count", u"integer", [](TListView& l) { return l.Count(); })
      .Property(u"countColumns", u"integer", [](TListView& l) { return l.countColumns(); })
      .Property(
          u"countMainColumns", u"integer", [](TListView&) { return int32_t{1}; },
          [](TListView&, int32_t) {})
      .Property(
          u"selectMode", u"TListItemSelectMode",
          [](TListView& l) { return static_cast<int32_t>(l.selectMode()); },
          [](TListView& l, int32_t v) { l.SetselectMode(v); })
      .Property(
          u"Caption", u"string", [](TListView& l) { return l.Caption(); },
          [](TListView& l, std::u16string v) { l.SetCaption(v); })
      .Event(u"OnFocusItem", &TListView::OnFocusItem)
      .Event(u"OnSelectItem", &TListView::OnSelectItem)
      .Event(u"OnDeleteItem", &TListView::OnDeleteItem)
      .Property(
          u"onDoubleClick", u"variant",
          [](TListView& l) -> TObject* { return l.onDoubleClick.Func(); },
          [](TListView& l, Variant v) { l.SetonDoubleClick(WidgetEventOf(v)); })
      .Property(
          u"onStartLongClick", u"variant",
          [](TListView& l) -> TObject* { return l.onStartLongClick.Func(); },
          [](TListView& l, Variant v) { l.SetonStartLongClick(WidgetEventOf(v)); })
      .Event(u"onStopLongClick", &TListView::onStopLongClick);
}

THandlerFactory ListViewFactory() {
  // The arguments are read by position: name, columns, rows, item index, minimum width, minimum
  // height. The body does not check their count, so a change to the highest index used must go
  // with the number given here.
  return {6, [](TContainer& owner, const TScriptArgs& args) {
            auto made = std::make_unique<TListView>(&owner, args[0].ToText());
            TListView& view = *made;
            // Empty, null, zero and negative sizes all mean that no minimum is set, which keeps
            // the control's own default.
            if (const int32_t minHeight = args[5].IsEmptyOrNull() ? 0 : args[5].AsInteger();
                minHeight > 0)
              view.SetMinHeight(minHeight);
            if (const int32_t minWidth = args[4].IsEmptyOrNull() ? 0 : args[4].AsInteger();
                minWidth > 0)
              view.SetMinWidth(minWidth);
            // The unique_ptr still owns the view during addChild, so an exception there destroys
            // it. Releasing first would leak it in that case; not releasing at all would delete a
            // child the container still holds.
            owner.addChild(view);
            made.release(); // the container owns its children
            std::vector<std::u16string> columns;
            for (const Variant& v : ElementsOf(args[1]))
              columns.push_back(v.ToText());
            // Columns come before the rows, so that the rows find their columns in place when they
            // are filled in.
            view.addColumns(columns);
            // A missing index has to become -1, which selects nothing; 0 would select the first
            // row.
            const int32_t itemIndex = args[3].IsEmptyOrNull() ? -1 : args[3].AsInteger();
            FillItems(view, ElementsOf(args[2]), itemIndex, nullptr, TIndexAt::AfterEndUpdate);
            return ObjectToVar(&view);
          }};
}

} // namespace qev::client
