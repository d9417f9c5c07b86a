// The standard deck engine: turns a card data object into a deck of playing cards, with the
// pictures of the picture set the user chose, spoken names from the language texts, a room menu
// to switch picture sets, and the green card table.
#pragma once

#include "client/games/exData.cards.h"
#include "client/games/gameEngine.custom.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qev::client {

class TMenuItemList;

enum TCardsGameEngineType : uint8_t { cgeCustom };

// The picture sets of standard cards, in the order of the client setting
// games/set_of_cards_in_deck; "port" is its default.
std::span<const std::u16string_view> CardPictureSets();
// The picture of a face-up card of value aValue and suit aSuit in the picture set aSet:
// "cards/<set>/<value + 1, two digits><suit letter>.png"; jokers (13) are 01joker for suits 0
// and 2, 02joker for 1 and 3.
std::u16string CardPictureName(std::u16string_view aSet, int64_t aValue, int64_t aSuit);
std::u16string CardBackPictureName(std::u16string_view aSet);

class TCardsGameEngine : public TCustomGameEngine, public TCardLook {
public:
  // Builds the face-down deck on aSet (AddSet's errors pass through), shares the engine with
  // every other set of the data and dresses the room: green table, "card_deck" menu, card back.
  TCardsGameEngine(TCardsExDataItem& aSet, uint8_t aCount, const TVariantDynArray& aValueSuits);
  ~TCardsGameEngine() override;
  std::u16string ClassName() const override { return u"TCardsGameEngine"; }

  // The deck menu goes; safe to hear once per set that shares the engine.
  void Release() override;
  TBitMapImage* GetImage(TObject* aCard) override;
  std::u16string CardCaption(const TCard& aCard, int aGender) const override;
  // The face picture of a face-up card, the back of a face-down one; nil when it is missing.
  TBitMapImageRef CardImage(const TCard& aCard) const;

  // Switches to the picture set aName: stored in the client settings, pictures reloaded, the
  // room restarted. Nothing for the set in use; an unknown name raises
  // "TCardsGameEngine.SetOfCardInDecks: Invalid value "<name>"!" and changes nothing.
  void SetOfCardInDecks(const std::u16string& aName);

  const std::u16string& PictureSet() const { return fPictureSet; }
  // The "card_deck" submenu; nil after Release or when the room has no menu.
  TMenuItemList* DeckMenu() const;

private:
  TCardsExData& CardsData() const;
  TBitMapImageRef Picture(const std::u16string& aName) const;

  std::u16string fPictureSet;
  // By handle: the room rebuilds its menu and frees the submenu with it.
  uint32_t fDeckMenu = 0;
};

// The script side: TCardsGameEngineType and the class (scripts only hold the engine).
void RegisterCardsGameEngineScript(THtScriptParser& engine);

} // namespace qev::client
