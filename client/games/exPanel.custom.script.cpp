// Game data panels as room programs see them: the navigation and picture modes, the item and
// panel classes with their members, and the maker behind the containers' addCustomExPanel.
#include "client/cross_controls/CC.container.factories.h"
#include "client/cross_controls/cc.menus.h"
#include "client/games/exPanel.custom.h"
#include "client/scripter/htscriptparse.args.h"
#include "client/scripter/htscriptparse.errors.h"
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.registry.h"

namespace qev::client {

namespace {

// Binds the custom panel and item classes to the script engine, together with the enum names
// scripts use for their modes. Each script constructor casts its owner argument, raises a script
// error when the cast yields nothing, builds the object in a unique_ptr and passes it to Appended,
// which leaves ownership with the container; the script receives only an object reference in its
// result. MakeCustomExPanel checks the data object and returns the panel unattached, so adding it
// to the owner is left to the caller.
inline constexpr const char16_t* InvalidItemOwnerError =
    u"Invalid aOwner parameter for TCustomExItem constructor!";
inline constexpr const char16_t* InvalidPanelDataError =
    u"Invalid aData parameter for TCustomExPanel constructor!";

// Maps an empty or null argument to nullptr before VarToObject is reached, so the caller's
// dynamic_cast also yields nullptr and the caller alone decides whether a missing object is an
// error.
TObject* ObjectArg(const TScriptArgs& args, int index) {
  return args[index].IsEmptyOrNull() ? nullptr : VarToObject(args[index]);
}

// What a script makes goes into its owner's children, as the containers' factories put theirs:
// the owner frees it, so the control never outlives the container it draws in.
template <typename T> T& Appended(TContainer& owner, std::unique_ptr<T> made) {
  T& result = *made;
  // While addChild runs, made still owns the object, so an exception there frees it; release()
  // must therefore stay after this call.
  owner.addChild(result);
  made.release(); // the container owns its children
  return result;
}

} // namespace

std::unique_ptr<TContainer> MakeCustomExPanel(TContainer& owner, const std::u16string& name,
                                              TObject* data) {
  auto* item = dynamic_cast<TCustomExDataItem*>(data);
  // Null data is accepted and gives a panel without a data item. Since item is null both then and
  // for an object of another class, data itself has to be tested to tell the two apart.
  if (data && !item)
    RaiseScriptError(InvalidPanelDataError);
  return std::make_unique<TCustomExPanel>(&owner, name, item, true);
}

void RegisterExPanelScript(THtScriptParser& engine) {
  RegisterEnum(engine, {u"knm1D", u"knm2D"});
  RegisterEnum(engine, {u"dimStart", u"dimLeft", u"dimTop", u"dimRight", u"dimBottom", u"dimCenter",
                        u"dimCenterFloat", u"dimStretch", u"dimStretchAdaptive"});
  RegisterScriptClass<TCustomExItem, TPanel>(u"TCustomExItem", engine)
      .RawConstructor(u"Create(aOwner: TObject; aName: string)",
                      [](THtScriptParser&, const TScriptFunc&, TObject*, TSlot* slots, int count,
                         Variant& result) {
                        const TScriptArgs args(slots, count);
                        // Only a custom panel can own an item; a missing owner and a container of
                        // another kind both end as null here and raise the same error.
                        auto* panel = dynamic_cast<TCustomExPanel*>(ObjectArg(args, 0));
                        if (!panel)
                          RaiseScriptError(InvalidItemOwnerError);
                        auto& item = Appended(
                            *panel, std::make_unique<TCustomExItem>(*panel, args[1].ToText()));
                        result = ObjectToVar(&item);
                      })
      .Method(u"update()", [](TCustomExItem& i) { i.update(); })
      .Method(u"setFocus()", [](TCustomExItem& i) { i.setFocus(); })
      .Property(
          u"Caption", u"string", [](TCustomExItem& i) { return i.Caption(); },
          [](TCustomExItem& i, std::u16string v) { i.SetCaption(v); })
      .Event(u"onGetCaption", &TCustomExItem::onGetCaption);
  RegisterScriptClass<TCustomExPanel, TPanel>(u"TCustomExPanel", engine)
      .RawConstructor(
          u"Create(aOwner: TObject; aName: string; aData: TCustomExDataItem)",
          [](THtScriptParser&, const TScriptFunc&, TObject*, TSlot* slots, int count,
             Variant& result) {
            const TScriptArgs args(slots, count);
            auto* owner = dynamic_cast<TContainer*>(ObjectArg(args, 0));
            // A container whose Obj() is null is refused like no container at all, and the test
            // comes before owner is dereferenced below.
            if (!owner || !owner->Obj())
              RaiseScriptError(InvalidPanelOwnerError);
            // The panel is made before Appended is entered, so an invalid aData raises its error
            // while the owner's children are still unchanged.
            result = ObjectToVar(
                &Appended(*owner, MakeCustomExPanel(*owner, args[1].ToText(), ObjectArg(args, 2))));
          })
      .Method(u"Update(aStartAnimation: boolean=true)",
              [](TCustomExPanel& p, bool start) { p.Update(start); })
      .Method(u"Menu(): TMenuItemList", [](TCustomExPanel& p) -> TObject* { return p.Menu(); })
      .Method(u"setFocus()", [](TCustomExPanel& p) { p.setFocus(); })
      .Property(
          u"keyboardNavigationMode", u"integer",
          [](TCustomExPanel& p) { return int32_t{p.fKeyboardNavigationMode}; },
          [](TCustomExPanel& p, int32_t mode) {
            // Scripts can pass any integer, so the value is checked before the cast; anything but
            // the two modes is ignored without an error and the old mode stays.
            if (mode == knm1D || mode == knm2D)
              p.fKeyboardNavigationMode = static_cast<TKeyboardNavigationMode>(mode);
          })
      .Property(
          u"Caption", u"string", [](TCustomExPanel& p) { return p.Caption(); },
          [](TCustomExPanel& p, std::u16string v) { p.SetCaption(v); })
      .Property(
          u"Description", u"string", [](TCustomExPanel& p) { return p.Description(); },
          [](TCustomExPanel& p, std::u16string v) { p.SetDescription(v); })
      .Event(u"OnGetItemCaptionAccessibility", &TCustomExPanel::OnGetItemCaptionAccessibility);
}

} // namespace qev::client
