// The container factories of panels: each makes its panel with the container as owner, appends
// it and returns it.
#include "client/cross_controls/CC.container.factories.h"

#include "client/cross_controls/CC.panel.h"
#include "client/scripter/htscriptparse.errors.h"

namespace qev::client {

namespace {

// The container takes over what a maker made.
template <typename T> T& Append(TContainer& owner, std::unique_ptr<T> made) {
  // A maker may return null, so this is tested before the dereference below, while the container
  // is still unchanged.
  if (!made)
    RaiseScriptError(u"The panel could not be made");
  T& result = *made;
  // The child is added while made still owns it: if addChild throws, the unique_ptr frees the
  // panel, whereas releasing first would leak it.
  owner.addChild(result);
  made.release(); // the container owns its children from here on
  return result;
}

// Turns an empty std::function into a script error that names the factory; calling it would throw
// std::bad_function_call. The result refers to the caller's own maker, which the factories call in
// the same expression.
template <typename F> const F& Maker(const F& maker, const char16_t* factory) {
  if (!maker)
    RaiseScriptError(std::u16string(factory) + u" is not available in this client");
  return maker;
}

} // namespace

TPanel& AddPanel(TContainer& owner, const std::u16string& aName, bool aTransparent, bool aVisible,
                 int32_t aLeft, int32_t aTop, int32_t aWidth, int32_t aHeight) {
  return Append(owner, std::make_unique<TPanel>(&owner, aName, aTransparent, aVisible, aLeft, aTop,
                                                aWidth, aHeight));
}

TLabel& AddLabel(TContainer& owner, const std::u16string& aName, bool aWordWrap) {
  return Append(owner, std::make_unique<TLabel>(&owner, aName, aWordWrap));
}

// The maker is checked before it runs, so a client without one raises an error with nothing
// appended. An owner that is also a TChatPanelOwner learns of the panel only after it has been
// appended; for other owners the cast gives null and the step is skipped.
TContainer& AddChatPanel(TContainer& owner, const TPanelMakers& makers,
                         const std::u16string& aName) {
  TContainer& panel = Append(owner, Maker(makers.ChatPanel, u"addChatPanel")(owner, aName));
  if (auto* room = dynamic_cast<TChatPanelOwner*>(&owner))
    room->SetChatPanel(panel);
  return panel;
}

TContainer& AddCardsExPanel(TContainer& owner, const TPanelMakers& makers, TObject* aData,
                            const std::u16string& aName, int aViewMode) {
  // The maker takes the name before the data, the reverse of this function's parameters and of the
  // script declaration.
  TContainer& panel =
      Append(owner, Maker(makers.CardsExPanel, u"addCardsExPanel")(owner, aName, aData, aViewMode));
  // Modes 1 and 2 get their first item once the panel is in the container; the script default of 0
  // gets none. TCardsPanel is unrelated to TContainer, so dynamic_cast looks for it in the object
  // actually made, and a panel without it is returned as it is.
  if (aViewMode == ViewModeDeck || aViewMode == ViewModePlayer)
    if (auto* cards = dynamic_cast<TCardsPanel*>(&panel))
      cards->AddCard(nullptr, true);
  return panel;
}

void RegisterContainerFactories(THtScriptParser& engine, TPanelMakers makers) {
  // The five lambdas that need makers share this one const table, which lives as long as any of
  // them. A reference to the parameter would dangle once this function returns.
  auto shared = std::make_shared<const TPanelMakers>(std::move(makers));
  // Default values exist only in the declaration strings, since the C++ side takes every argument
  // explicitly. The parameter order in a string has to match that of its lambda.
  RegisterScriptClass<TContainer, TControl>(u"TContainer", engine)
      .Method(u"addLabel(aName: String=''; aWordWrap: boolean=false): TLabel",
              [](TContainer& c, std::u16string name, bool wordWrap) -> TLabel* {
                return &AddLabel(c, name, wordWrap);
              })
      .Method(u"addPanel(const aName: string=''; const aTransparent: boolean=false; const "
              u"aVisible: boolean=true; const aLeft: integer = -1; const aTop: integer = -1; "
              u"const aWidth: integer = -1; const aHeight: integer = -1): TContainer",
              [](TContainer& c, std::u16string name, bool transparent, bool visible, int32_t left,
                 int32_t top, int32_t width, int32_t height) -> TContainer* {
                return &AddPanel(c, name, transparent, visible, left, top, width, height);
              })
      .Method(u"addChatPanel(aName: string=''): TContainer",
              [shared](TContainer& c, std::u16string name) -> TContainer* {
                return &AddChatPanel(c, *shared, name);
              })
      .Method(u"addCustomExPanel(aData: TObject; aName: string=''): TContainer",
              [shared](TContainer& c, TObject* data, std::u16string name) -> TContainer* {
                return &Append(c, Maker(shared->CustomExPanel, u"addCustomExPanel")(c, name, data));
              })
      .Method(
          u"addCardsExPanel(aData: TObject; aName: string=''; aViewMode: Byte=0): TContainer",
          [shared](TContainer& c, TObject* data, std::u16string name, int32_t mode) -> TContainer* {
            return &AddCardsExPanel(c, *shared, data, name, mode);
          })
      .Method(u"addBoardExPanel(aData: TObject; aName: string=''; aBorder: integer=0; "
              u"aRotation: integer = 0): TContainer",
              [shared](TContainer& c, TObject* data, std::u16string name, int32_t border,
                       int32_t rotation) -> TContainer* {
                return &Append(c, Maker(shared->BoardExPanel,
                                        u"addBoardExPanel")(c, name, data, border, rotation));
              })
      .Method(u"addDiceExPanel(aData: TObject; aName: string=''): TContainer",
              [shared](TContainer& c, TObject* data, std::u16string name) -> TContainer* {
                return &Append(c, Maker(shared->DiceExPanel, u"addDiceExPanel")(c, name, data));
              });
}

} // namespace qev::client
