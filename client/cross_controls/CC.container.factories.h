// The factories through which scripts make a container's children. The panel makers of the rooms
// and games (chat panel, game-data, card, board and dice panels) are handed in at start-up, since
// the toolkit cannot name their classes; the widgets add their own factories to the same class.
#pragma once

#include "client/cross_controls/CC.labelet.h"
#include "client/cross_controls/CC.panel.h"

#include <functional>
#include <memory>

namespace qev::client {

// A card panel: makes the visual item of a card (nil: the panel's first item).
class TCardsPanel {
public:
  virtual ~TCardsPanel() = default;
  virtual void AddCard(TObject* aCard, bool aAnimate) = 0;
};

// The card panel's view modes that get their first item at once.
inline constexpr int ViewModeDeck = 1;
inline constexpr int ViewModePlayer = 2;

// Each maker creates its panel with the container as its owner (the container appends it).
struct TPanelMakers {
  std::function<std::unique_ptr<TContainer>(TContainer& owner, const std::u16string& name)>
      ChatPanel;
  std::function<std::unique_ptr<TContainer>(TContainer& owner, const std::u16string& name,
                                            TObject* data)>
      CustomExPanel;
  std::function<std::unique_ptr<TContainer>(TContainer& owner, const std::u16string& name,
                                            TObject* data, int viewMode)>
      CardsExPanel;
  std::function<std::unique_ptr<TContainer>(TContainer& owner, const std::u16string& name,
                                            TObject* data, int border, int rotation)>
      BoardExPanel;
  std::function<std::unique_ptr<TContainer>(TContainer& owner, const std::u16string& name,
                                            TObject* data)>
      DiceExPanel;
};

// The factories themselves, as scripts call them.
TPanel& AddPanel(TContainer& owner, const std::u16string& aName, bool aTransparent, bool aVisible,
                 int32_t aLeft, int32_t aTop, int32_t aWidth, int32_t aHeight);
TLabel& AddLabel(TContainer& owner, const std::u16string& aName, bool aWordWrap);
TContainer& AddChatPanel(TContainer& owner, const TPanelMakers& makers,
                         const std::u16string& aName);
TContainer& AddCardsExPanel(TContainer& owner, const TPanelMakers& makers, TObject* aData,
                            const std::u16string& aName, int aViewMode);

// Registers addLabel, addPanel and the panel factories of the rooms and games on TContainer.
void RegisterContainerFactories(THtScriptParser& engine, TPanelMakers makers);

} // namespace qev::client
