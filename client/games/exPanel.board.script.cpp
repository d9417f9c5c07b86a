// Board panels as room programs see them: the border types, the square item and the panel
// classes, and the maker behind the containers' addBoardExPanel.
#include "client/cross_controls/CC.container.factories.h"
#include "client/games/exPanel.board.h"
#include "client/scripter/htscriptparse.args.h"
#include "client/scripter/htscriptparse.errors.h"
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.registry.h"

namespace qev::client {

namespace {

inline constexpr const char16_t* InvalidBoardDataError =
    u"Invalid aData parameter for TBoardExPanel constructor!";
inline constexpr const char16_t* BoardItemOwnerError =
    u"TBoardExItem.Create: a square item is made by its board panel";

// An empty or null argument gives nullptr without reaching VarToObject. Create below refuses that
// for the owner but lets it through for the data.
TObject* BoardObjectArg(const TScriptArgs& args, int index) {
  return args[index].IsEmptyOrNull() ? nullptr : VarToObject(args[index]);
}

} // namespace

std::unique_ptr<TContainer> MakeBoardExPanel(TContainer& owner, const std::u16string& name,
                                             TObject* data, int border, int rotation) {
  auto* board = dynamic_cast<TBoardExDataItem*>(data);
  // The cast gives null both for null data and for an object of another class, so data is tested
  // too: null data goes on and makes a panel with a null board.
  if (data && !board)
    RaiseScriptError(InvalidBoardDataError);
  // The range is tested on the int, before the cast narrows it to uint8_t: 2 gives btBackgamon,
  // while -1, 4 or 257 give btNone; cast unchecked, 257 would wrap to btChess.
  const auto type =
      border >= btNone && border <= btTable ? static_cast<TBorderType>(border) : btNone;
  return std::make_unique<TBoardExPanel>(&owner, name, board, type, rotation);
}

void RegisterBoardExPanelScript(THtScriptParser& engine) {
  // The names keep the order of TBorderType, whose values MakeBoardExPanel expects as its border
  // number.
  RegisterEnum(engine, {u"btNone", u"btChess", u"btBackgamon", u"btTable"});
  RegisterScriptClass<TBoardExItem, TCustomExItem>(u"TBoardExItem", engine)
      .RawConstructor(u"Create()", [](THtScriptParser&, const TScriptFunc&, TObject*, TSlot*, int,
                                      Variant&) { RaiseScriptError(BoardItemOwnerError); })
      .Property(
          u"focusable", u"boolean", [](TBoardExItem& i) { return i.GetFocusable(); },
          [](TBoardExItem& i, bool value) { i.SetFocusable(value); });
  RegisterScriptClass<TBoardExPanel, TCustomExPanel>(u"TBoardExPanel", engine)
      .RawConstructor(u"Create(aOwner: TObject; aName: string; aData: TBoardExDataItem)",
                      [](THtScriptParser&, const TScriptFunc&, TObject*, TSlot* slots, int count,
                         Variant& result) {
                        const TScriptArgs args(slots, count);
                        auto* owner = dynamic_cast<TContainer*>(BoardObjectArg(args, 0));
                        // One test covers an empty owner, an object that is no container and a
                        // container whose Obj() is null; it comes before anything is made.
                        if (!owner || !owner->Obj())
                          RaiseScriptError(InvalidPanelOwnerError);
                        std::unique_ptr<TContainer> made = MakeBoardExPanel(
                            *owner, args[1].ToText(), BoardObjectArg(args, 2), btNone, 0);
                        // The reference is taken while made still holds the panel, because
                        // release() empties made and the result needs the panel afterwards.
                        TContainer& panel = *made;
                        // Ownership passes only after addChild returns: if it throws, made still
                        // frees the panel.
                        owner->addChild(panel);
                        made.release(); // the owner frees its children
                        result = ObjectToVar(&panel);
                      })
      .Method(u"setSize(aWidth, aHeight: integer)",
              [](TBoardExPanel& p, int32_t w, int32_t h) { p.setSize(w, h); });
}

} // namespace qev::client
