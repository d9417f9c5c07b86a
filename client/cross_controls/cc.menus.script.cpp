// The script side of menus: TCustomMenuItem, TMenuItem with its member handler (checked) and
// TMenuItemList with its entries as the default property, and the menus' Items.
#include "client/cross_controls/cc.menus.h"

#include "client/scripter/htscriptparse.args.h"
#include "client/scripter/htscriptparse.errors.h"

namespace qev::client {

namespace {

// Entries belong to a menu and a list: scripts get them from addList and addItem.
[[noreturn]] void NoScriptEntries() {
  RaiseScriptError(u"Menu entries are made by addList and addItem of a menu's item list");
}

// Serves one member under two names: "checked" reads, and "checked__set" writes with the new value
// as the last argument. Names are compared in lower case. A false result means the member was not
// handled here, as for an object that is not a TMenuItem.
bool MenuItemScriptHandler(THtScriptParser&, TObject* instance, const std::u16string& member,
                           TSlot* args, int count, Variant& result) {
  auto* item = dynamic_cast<TMenuItem*>(instance);
  const std::u16string name = LowerName(member);
  if (!item)
    return false;
  if (name == u"checked") {
    result = Variant(item->Checked());
    return true;
  }
  if (name == u"checked__set") {
    item->SetChecked(TScriptArgs(args, count).Last().AsBoolean());
    return true;
  }
  return false;
}

} // namespace

void RegisterMenuScript(THtScriptParser& engine) {
  // The constructor is registered only to raise an error that points to addList and addItem. The
  // lambda needs no return because NoScriptEntries never comes back. Reading Caption goes through
  // the virtual GetCaption, and assigning an empty string to it changes nothing.
  RegisterScriptClass<TCustomMenuItem>(u"TCustomMenuItem", engine)
      .Constructor(u"Create()", []() -> std::unique_ptr<TCustomMenuItem> { NoScriptEntries(); })
      .Method(u"Delete(): boolean", [](TCustomMenuItem& i) { return i.Delete(); })
      .Property(u"Owner", u"TObject", [](TCustomMenuItem& i) -> TObject* { return i.Owner(); })
      .Property(
          u"Parent", u"TObject", [](TCustomMenuItem& i) -> TObject* { return i.Parent(); },
          [](TCustomMenuItem& i, TObject* list) {
            // The cast gives null for nil and for objects that are not lists, which leaves the
            // entry without a parent. Only the parent pointer changes: ownership stays with the
            // list that holds the entry.
            i.SetParentList(dynamic_cast<TMenuItemList*>(list));
          })
      .Property(u"Name", u"string", [](TCustomMenuItem& i) { return i.Name(); })
      .Property(u"Index", u"integer", [](TCustomMenuItem& i) { return int32_t{i.Index()}; })
      .Property(
          u"Caption", u"string", [](TCustomMenuItem& i) { return i.GetCaption(); },
          [](TCustomMenuItem& i, std::u16string v) { i.SetCaption(v); })
      .Property(
          u"Visible", u"boolean", [](TCustomMenuItem& i) { return i.Visible(); },
          [](TCustomMenuItem& i, bool v) { i.SetVisible(v); })
      .Property(
          u"Enabled", u"boolean", [](TCustomMenuItem& i) { return i.Enabled(); },
          [](TCustomMenuItem& i, bool v) { i.SetEnabled(v); })
      .Property(
          u"Data", u"variant", [](TCustomMenuItem& i) { return i.fData; },
          [](TCustomMenuItem& i, Variant v) { i.fData = std::move(v); });

  // A script's click() does nothing while the command is disabled; otherwise onClick runs later
  // from the queue, not inside the call. The atom is narrowed to 16 bits, so 65541 is treated as
  // 5.
  RegisterScriptClass<TMenuItem, TCustomMenuItem>(u"TMenuItem", engine)
      .Constructor(u"Create()", []() -> std::unique_ptr<TMenuItem> { NoScriptEntries(); })
      .Handler(MenuItemScriptHandler)
      .Method(u"click()", [](TMenuItem& i) { i.click(); })
      .Method(u"ApplyHotKey(aAtom: integer): boolean",
              [](TMenuItem& i, int32_t atom) { return i.ApplyHotKey(static_cast<uint16_t>(atom)); })
      .Event(u"onClick", &TMenuItem::onClick);

  // Arguments left out take the defaults written in the signatures, so a bare addItem() makes a
  // command with no name, shortcut, action or hot key. The indexed property has no setter, so
  // entries can be read but not replaced, and an index outside 0 to Count - 1 raises the list
  // error. Clear frees the entries.
  RegisterScriptClass<TMenuItemList, TCustomMenuItem>(u"TMenuItemList", engine)
      .Constructor(u"Create()", []() -> std::unique_ptr<TMenuItemList> { NoScriptEntries(); })
      .Method(u"addList(aName: String = ''): TMenuItemList",
              [](TMenuItemList& l, std::u16string name) { return l.addList(name); })
      .Method(u"addItem(aName: String = ''; aShortCut: String = ''; addAct: Boolean = false; "
              u"aGlobalKey: boolean=false): TMenuItem",
              [](TMenuItemList& l, std::u16string name, std::u16string shortCut, bool addAct,
                 bool globalKey) { return l.addItem(name, shortCut, addAct, globalKey); })
      .Method(u"Clear()", [](TMenuItemList& l) { l.Clear(); })
      .Method(u"Show(): boolean", [](TMenuItemList& l) { return l.Show(); })
      .Method(u"ApplyHotKey(aAtom: integer): boolean",
              [](TMenuItemList& l, int32_t atom) { return l.ApplyHotKey(static_cast<uint16_t>(atom)); })
      .Property(u"Count", u"integer", [](TMenuItemList& l) { return int32_t{l.Count()}; })
      .IndexedProperty(
          u"items", u"TCustomMenuItem", u"integer",
          [](TMenuItemList& l, int32_t index) { return l.items(index); }, nullptr,
          TDefaultProperty::Yes);

  // No constructor is registered for menus. Items hands out the root list that the menu owns, so
  // the list lasts no longer than its menu.
  RegisterScriptClass<TCustomMenu>(u"TCustomMenu", engine)
      .Method(u"Update()", [](TCustomMenu& m) { m.Update(); })
      .Method(u"ApplyHotKey(aAtom: integer): boolean",
              [](TCustomMenu& m, int32_t atom) { return m.ApplyHotKey(static_cast<uint16_t>(atom)); })
      .Property(u"Items", u"TMenuItemList", [](TCustomMenu& m) { return &m.Items(); });
  // The popup menu and the menu bar add no members of their own and name TCustomMenu as their base
  // for Update, ApplyHotKey and Items.
  RegisterScriptClass<TPopupMenu, TCustomMenu>(u"TPopupMenu", engine);
  RegisterScriptClass<TMainMenu, TCustomMenu>(u"TMainMenu", engine);
}

} // namespace qev::client
