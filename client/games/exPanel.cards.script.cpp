// Card panels as room programs see them: the view modes, the item and panel classes, and the
// maker behind the containers' addCardsExPanel.
#include "client/cross_controls/CC.container.factories.h"
#include "client/games/exPanel.cards.h"
#include "client/scripter/htscriptparse.args.h"
#include "client/scripter/htscriptparse.errors.h"
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.registry.h"

namespace qev::client {

namespace {

inline constexpr const char16_t* InvalidCardsDataError =
    u"Invalid aData parameter for TCardsExPanel constructor!";
inline constexpr const char16_t* CardItemOwnerError =
    u"TCardsExItem.Create: a card item is made inside a card panel";

// An argument left empty or null becomes nullptr without going through VarToObject. The
// dynamic_casts of the callers pass that nullptr on, so one null test covers both an absent object
// and one of the wrong class.
TObject* CardsObjectArg(const TScriptArgs& args, int index) {
  return args[index].IsEmptyOrNull() ? nullptr : VarToObject(args[index]);
}

// A script can pass any integer here. One outside vmNone to vmCombinet falls back to vmNone, so
// the cast never yields a value beyond the enum's range.
TCardsExPanelViewMode ViewModeOf(int aValue) {
  return aValue >= vmNone && aValue <= vmCombinet ? static_cast<TCardsExPanelViewMode>(aValue)
                                                  : vmNone;
}

} // namespace

// The panel comes back still owned by the caller and not yet among the owner's children: the
// caller adds it and then lets go of the pointer.
std::unique_ptr<TContainer> MakeCardsExPanel(TContainer& owner, const std::u16string& name,
                                             TObject* data, int viewMode) {
  auto* set = dynamic_cast<TCardsExDataItem*>(data);
  // The cast gives null for missing data as well as for an object of another class. Only the
  // second is an error; a panel may be made without a set.
  if (data != nullptr && set == nullptr)
    RaiseScriptError(InvalidCardsDataError);
  return std::make_unique<TCardsExPanel>(&owner, name, set, ViewModeOf(viewMode));
}

void RegisterCardsExPanelScript(THtScriptParser& engine) {
  // The panel's constructor reads the mode as an integer and ViewModeOf casts it, so these names
  // must keep the order of TCardsExPanelViewMode.
  RegisterEnum(engine, {u"vmNone", u"vmDeck", u"vmPlayer", u"vmList", u"vmCombinet"});
  RegisterScriptClass<TCardsExItem, TCustomExItem>(u"TCardsExItem", engine)
      .RawConstructor(u"Create(aOwner: TObject; aCard: TCard; aName: string)",
                      [](THtScriptParser&, const TScriptFunc&, TObject*, TSlot* slots, int count,
                         Variant& result) {
                        const TScriptArgs args(slots, count);
                        auto* panel = dynamic_cast<TCardsExPanel*>(CardsObjectArg(args, 0));
                        if (panel == nullptr || panel->Obj() == nullptr)
                          RaiseScriptError(CardItemOwnerError);
                        // Unlike the panel, the card is optional: null or an object of another
                        // class gives an item with no card.
                        auto* card = dynamic_cast<TCard*>(CardsObjectArg(args, 1));
                        auto made = std::make_unique<TCardsExItem>(*panel, card, args[2].ToText());
                        TCardsExItem& item = *made;
                        // The unique_ptr still holds the item during this call, so an exception
                        // from addChild frees it.
                        panel->addChild(item);
                        made.release(); // the panel owns its items
                        // The card learns of its item only once the panel has taken it, so a
                        // failed addChild leaves no card pointing at a freed item.
                        if (card != nullptr)
                          card->SetControl(&item);
                        result = ObjectToVar(&item);
                      })
      .Method(u"Update()", [](TCardsExItem& i) { i.update(); });
  RegisterScriptClass<TCardsExPanel, TCustomExPanel>(u"TCardsExPanel", engine)
      .RawConstructor(u"Create(aOwner: TObject; aName: string; aData: TCardsExDataItem; "
                      u"aViewMode: TCardsExPanelViewMode)",
                      [](THtScriptParser&, const TScriptFunc&, TObject*, TSlot* slots, int count,
                         Variant& result) {
                        const TScriptArgs args(slots, count);
                        auto* owner = dynamic_cast<TContainer*>(CardsObjectArg(args, 0));
                        if (owner == nullptr || owner->Obj() == nullptr)
                          RaiseScriptError(InvalidPanelOwnerError);
                        std::unique_ptr<TContainer> made =
                            MakeCardsExPanel(*owner, args[1].ToText(), CardsObjectArg(args, 2),
                                             static_cast<int>(args[3].AsInteger()));
                        // The reference is taken before release() empties the pointer, because the
                        // result still needs the panel afterwards.
                        TContainer& panel = *made;
                        owner->addChild(panel);
                        made.release(); // the owner frees its children
                        result = ObjectToVar(&panel);
                      })
      .Method(u"Update(aStartAnimation: boolean=true)",
              [](TCardsExPanel& p, bool aStartAnimation) { p.Update(aStartAnimation); });
}

} // namespace qev::client
