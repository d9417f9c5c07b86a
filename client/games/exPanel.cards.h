// The card panel: one set of cards shown as a closed pile with a counter, a player's seat with
// the player's parameters, a spread list of cards, or a seat that also spreads the player's
// cards. Its items say each card aloud with its place, hand clicks to the room program on the UI
// queue and draw the card's picture, turned by the card's rotation.
#pragma once

#include "client/cross_controls/CC.container.factories.h"
#include "client/cross_controls/flexbox.h"
#include "client/games/exData.cards.h"
#include "client/games/exPanel.cards.animation.h"
#include "client/games/exPanel.custom.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qev::client {

class TCardsExPanel;
class TPlayer;

enum TCardsExPanelViewMode : uint8_t { vmNone, vmDeck, vmPlayer, vmList, vmCombinet };

// The extra size of a pile's counter item around its card, in both directions.
inline constexpr int CardsCounterMargin = 30;

// --- The spread of a list of cards ---------------------------------------------------------------

// One card of a spread, in position order.
struct TCardSpreadCard {
  bool HasItem = true;
  bool FaceDown = false;
  int32_t Rotation = 0;
};

struct TCardSpreadInput {
  std::vector<TCardSpreadCard> Cards;
  double CardWidth = 0, CardHeight = 0;
  double PanelWidth = 0, PanelHeight = 0;
  TFlexDirection Direction = TFlexDirection::Row;
  // A seat that spreads its player's cards lays them along its width whatever its direction.
  bool AlwaysHorizontal = false;
  // The set stretches its pictures (dimStretch, dimStretchAdaptive): a turned card cannot fit.
  bool Stretched = false;
};

struct TCardBounds {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const TCardBounds&) const = default;
};

enum class TCardSpreadError : uint8_t { None, CardLongerThanPanel, StretchedPictures };

struct TCardSpread {
  // Distances after a face-up and after a face-down card, and where the first card starts.
  double StepUp = 0, StepDown = 0, Start = 0;
  // One entry per card that has an item, in position order; with an error, the cards placed
  // before the one that could not be turned.
  std::vector<TCardBounds> Bounds;
  // The position (in Cards) of each entry of Bounds.
  std::vector<int> Positions;
  TCardSpreadError Error = TCardSpreadError::None;
};

// Lays a list of cards out along the panel's main axis: side by side and centred when they fit,
// otherwise overlapping, face-down cards squeezed before face-up ones. Bounds are truncated
// toward zero.
TCardSpread SpreadCards(const TCardSpreadInput& aInput);
// The script error of a spread that stopped: "Unable to rotate card #1!" or "#2!".
std::u16string CardSpreadErrorText(TCardSpreadError aError);

// --- Items ---------------------------------------------------------------------------------------

class TCardsExItem : public TCustomExItem, public TCardView {
public:
  // A card item (aCard set), the counter of a pile, a parameter item or a plain item.
  TCardsExItem(TCardsExPanel& aPanel, TCard* aCard, std::u16string aName);
  ~TCardsExItem() override;
  std::u16string ClassName() const override { return u"TCardsExItem"; }
  bool InheritsFrom(std::u16string_view className) const override;

  // --- What it overrides ---
  void setFocus() override;
  void contextPopup() override;
  void update() override;
  std::u16string getPositionText() override;
  void Paint(platform::ui::Canvas& canvas) override;
  std::u16string getDefaultCaption() override;
  void ToggleSelected() override;
  bool isMoving() const override;

  // --- What the card asks of its item ---
  void SetFocus() override { setFocus(); }
  bool Focused() const override;
  void RebuildCaption() override { update(); }
  void Repaint() override;
  bool IsDeckCounter() const override { return fIsCounter; }
  TObject* ScriptObject() override { return this; }

  TCardsExPanel& CardsPanel() const;
  // The card shown; nil for a counter, parameter or plain item, and once the card is freed.
  TCard* Card() const;
  void SetCard(TCard* aCard);
  bool IsCounter() const { return fIsCounter; }
  bool IsParamItem() const { return fIsParam; }
  // The room parameter a seat's item shows; nil for other items.
  TConfigParam* ShownParam() const;
  // The counter's number of cards.
  int DataValue() const { return fDataValue; }
  void SetDataValue(int aValue) { fDataValue = aValue; }
  int CardWidth() const { return fCardWidth; }
  int CardHeight() const { return fCardHeight; }
  // The picture the card last handed over; the item shows its own copy.
  const TBitMapImage* PictureSourceOf() const { return fSourceOf; }
  void SetPictureSource(const TBitMapImage* aSource) { fSourceOf = aSource; }
  bool HasPicture() const { return Picture() != nullptr; }
  // The turn the item's picture was drawn with.
  int32_t PictureRotation() const { return fPictureRotation; }
  void SetPictureRotation(int32_t aValue) { fPictureRotation = aValue; }
  // The end of a long press on the item.
  void StopLongClick();

private:
  friend class TCardsExPanel;
  void MakeParamItem(TConfigParam& aParam, bool aFocusable);
  std::u16string CounterCaption();
  std::u16string ParamCaption(const std::u16string& aPrefix);
  std::u16string PlayerCaption(TPlayer& aPlayer);
  void Clicked();
  void LongClickStarted();
  // The set's event with the card, from the UI thread's queue, while it is still assigned.
  void QueueSetEvent(TScriptEvent TCustomExDataItem::*aEvent);

  // The card by its handle: the card data may free its cards before the panel goes.
  uint32_t fCardHandle;
  int fCardWidth = 0;
  int fCardHeight = 0;
  int fDataValue = 0;
  bool fIsCounter = false;
  bool fIsParam = false;
  const TBitMapImage* fSourceOf = nullptr;
  int32_t fPictureRotation = 0;
  bool fRefreshing = false;
};

// --- The panel -----------------------------------------------------------------------------------

class TCardsExPanel : public TCustomExPanel,
                      public TCardsPanelView,
                      public TCardsPanel,
                      public TAnimationCardPanel {
public:
  TCardsExPanel(TObject* aOwner, std::u16string aName, TCardsExDataItem* aData,
                TCardsExPanelViewMode aViewMode);
  ~TCardsExPanel() override;
  std::u16string ClassName() const override { return u"TCardsExPanel"; }
  bool InheritsFrom(std::u16string_view className) const override;

  // --- Operations ---
  // Shows another set in this panel (a player's cards in the player's seat).
  void SetDeckItem(TCardsExDataItem* aSet);
  // Creates or finds the item of a card (nil: the panel's first item) by view mode; the result
  // becomes current with aMakeCurrent when the panel has none.
  TCardsExItem* AddCard(TCard* aCard, bool aMakeCurrent);
  void RemoveCardItem(TCard& aCard);
  // Lays the cards of a list out (nothing in other modes); raises the rotation errors.
  void LayoutCards();

  // --- What it overrides ---
  void Update(bool aStartAnimation) override;
  bool GetFocusable() override;
  void setFocus() override;
  void ClearAccessibleName() override;
  std::u16string EntryContext() override;
  void DataItemGone() override;

  // --- What the set asks of its panel ---
  TCardView* AddCard(TCard& aCard) override;
  void RemoveCard(TCard& aCard) override { RemoveCardItem(aCard); }
  std::u16string Caption() const override { return TCustomExPanel::Caption(); }
  TCard* FocusedCard() const override;
  void SetFocus() override { setFocus(); }
  // The set sees the panel as a card panel: what it asks of any game data panel is the base's.
  void SetDrawImageMode(TDrawImageMode aMode) override { TCustomExPanel::SetDrawImageMode(aMode); }
  void SetBackgroundColor(int32_t aColor) override { TCustomExPanel::SetBackgroundColor(aColor); }
  TFocusableMode FocusableMode() const override { return TCustomExPanel::FocusableMode(); }
  void SetFocusableMode(TFocusableMode aMode) override { TCustomExPanel::SetFocusableMode(aMode); }
  // --- What the room's animations ask: cards dealt from a deck start one after another ---
  bool IsDeck() const override { return fViewMode == vmDeck; }
  // --- What addCardsExPanel asks ---
  void AddCard(TObject* aCard, bool aAnimate) override;

  TCardsExPanelViewMode ViewMode() const { return fViewMode; }
  TCardsExDataItem* CardsItem() const { return dynamic_cast<TCardsExDataItem*>(DataItem()); }
  TCardsExItem* CounterItem() const { return fCounter; }
  TPlayer* Player() const { return fPlayer; }
  int ParamOffset() const { return fParamOffset; }
  // The card items of a list, by the card's position in its set.
  TCardsExItem* ItemOfCard(const TCard& aCard) const;
  // Sets off the flight of a card without an item that arrives in a list or at a player's seat
  // from a pile, a set without a panel or the main deck; the room's manager when the card is (or
  // was already) on its way.
  static TAnimationManager* FlightHere(TCard& aCard);
  bool IsList() const { return fViewMode == vmList || fViewMode == vmCombinet; }
  bool IsPile() const { return fViewMode == vmNone || fViewMode == vmDeck; }
  // The set and its cards can be shown: the data is initialised and the set active.
  bool Live() const;

private:
  friend class TCardsExItem;
  TCardsExItem* AddSeatItems();
  TCardsExItem* AddListItem(TCard& aCard);
  TCardsExItem* AddCounter(TCard* aCard);
  // Lays one card at its bounds: at once, or through the room's animations.
  void PlaceCard(TCard& aCard, TCardsExItem& aItem, const TCardBounds& aBounds);
  // The items of the cards stand in the panel in the order of the cards' positions.
  void OrderItems();
  // The item that becomes current when the card of the current item leaves.
  TCardsExItem* NextCurrentAfter(const TCard& aCard) const;

  TCardsExPanelViewMode fViewMode;
  TCardsExItem* fCounter = nullptr;
  TPlayer* fPlayer = nullptr;
  int fParamOffset = 0;
  bool fPanelUpdating = false;
  // The panel takes the focus back from its own element (a card laid, a click handled): the
  // group is not named again.
  bool fRefocusing = false;
};

// The maker of the containers' addCardsExPanel: the panel over a card set in one of the view
// modes; other objects as data are refused with a script error.
std::unique_ptr<TContainer> MakeCardsExPanel(TContainer& owner, const std::u16string& name,
                                             TObject* data, int viewMode);
// Registers TCardsExPanelViewMode and the card panel's classes with the engine.
void RegisterCardsExPanelScript(THtScriptParser& engine);

} // namespace qev::client
