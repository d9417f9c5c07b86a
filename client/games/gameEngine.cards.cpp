// The standard deck engine: the deck it builds, the picture and spoken name of each card, the
// room's "card_deck" menu of picture sets, and the switch to another set, which is stored in the
// client settings and rebuilds the room with the new pictures.
#include "client/games/gameEngine.cards.h"

#include "client/cross_controls/cc.menus.h"
#include "client/cross_controls/colors.h"
#include "client/cross_controls/funcs.system.h"
#include "client/cross_controls/image_manager.h"
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.registry.h"
#include "client/services/config_manager.h"
#include "client/services/lang.h"
#include "client/shell/Interf.custom.h"
#include "client/shell/Interf.gui.h"
#include "client/shell/glob.h"
#include "common/utf.h"

#include <algorithm>
#include <array>

namespace qev::client {

namespace {

constexpr std::array<std::u16string_view, 7> StandardPictureSets = {
    u"bonded", u"fortune", u"french", u"luck", u"nox", u"port", u"standard"};
constexpr std::u16string_view DefaultPictureSet = u"port";

constexpr std::array<std::u16string_view, 14> ValueKeys = {
    u"card_value_ace",  u"card_value_two",  u"card_value_three", u"card_value_four",
    u"card_value_five", u"card_value_six",  u"card_value_seven", u"card_value_eight",
    u"card_value_nine", u"card_value_ten",  u"card_value_jack",  u"card_value_queen",
    u"card_value_king", u"card_value_joker"};
constexpr std::array<std::u16string_view, 4> SuitKeys = {u"card_suit_spade", u"card_suit_club",
                                                         u"card_suit_diamond", u"card_suit_heart"};
constexpr std::array<char16_t, 4> SuitLetters = {u's', u'c', u'd', u'h'};

TConfigParam* PictureSetSetting() {
  return FindAppParam(u"games", u"set_of_cards_in_deck");
}

// The picture sets the setting offers; the standard list when the settings are not there.
std::vector<std::u16string> OfferedPictureSets() {
  if (TConfigParam* setting = PictureSetSetting())
    if (const std::vector<std::u16string>* names = setting->Enums(); names && !names->empty())
      return *names;
  return {StandardPictureSets.begin(), StandardPictureSets.end()};
}

std::u16string ChosenPictureSet() {
  TConfigParam* setting = PictureSetSetting();
  const std::vector<std::u16string>* names = setting != nullptr ? setting->Enums() : nullptr;
  if (names == nullptr)
    return std::u16string(DefaultPictureSet);
  try {
    const int64_t index = setting->GetValue().AsInt64();
    if (index >= 0 && index < static_cast<int64_t>(names->size()))
      return (*names)[static_cast<size_t>(index)];
  } catch (const std::exception&) {
    // A value that reads as no index: the default set.
  }
  return std::u16string(DefaultPictureSet);
}

std::u16string TwoDigits(int64_t number) {
  return (number < 10 ? u"0" : u"") + common::Utf8ToUtf16(std::to_string(number));
}

} // namespace

std::span<const std::u16string_view> CardPictureSets() {
  return StandardPictureSets;
}

std::u16string CardPictureName(std::u16string_view aSet, int64_t aValue, int64_t aSuit) {
  const std::u16string folder = u"cards/" + std::u16string(aSet) + u"/";
  if (aValue == cvJoker)
    return folder + u"0" + (aSuit % 2 == 0 ? u"1" : u"2") + u"joker.png";
  std::u16string name = folder + TwoDigits(aValue + 1);
  if (aSuit >= 0 && aSuit < static_cast<int64_t>(SuitLetters.size()))
    name += SuitLetters[static_cast<size_t>(aSuit)];
  return name + u".png";
}

std::u16string CardBackPictureName(std::u16string_view aSet) {
  return u"cards/" + std::u16string(aSet) + u"/back1.png";
}

// --- The engine ----------------------------------------------------------------------------------

TCardsGameEngine::TCardsGameEngine(TCardsExDataItem& aSet, uint8_t aCount,
                                   const TVariantDynArray& aValueSuits)
    : TCustomGameEngine(&aSet) {
  aSet.AddSet(aValueSuits, aCount);
  TCardsExData& data = CardsData();
  data.copyEngine(this, &aSet);
  TCustomInterf* room = data.Owner();
  if (room != nullptr)
    room->SetbackgroundColor(clrGreen);
  fPictureSet = ChosenPictureSet();
  if (TMenuItemList* menu = room != nullptr ? room->Menu() : nullptr) {
    TMenuItemList* deck = menu->addList(u"card_deck");
    fDeckMenu = HandleOfObject(deck);
    for (const std::u16string& name : OfferedPictureSets()) {
      TMenuItem* item = deck->addItem(name);
      item->SetCaption(name);
      item->SetChecked(name == fPictureSet);
      // The engine may be gone when the click comes: the item asks for it by handle.
      item->onClick.SetNative([engine = HandleOfObject(this), name] {
        if (auto* live = dynamic_cast<TCardsGameEngine*>(ObjectOfHandle(engine)))
          live->SetOfCardInDecks(name);
      });
    }
  }
  data.cardBackName = CardBackPictureName(fPictureSet);
  if (TBitMapImageRef back = Picture(data.cardBackName)) {
    data.Width = back->Width();
    data.Height = back->Height();
  }
}

TCardsGameEngine::~TCardsGameEngine() {
  Release();
}

TCardsExData& TCardsGameEngine::CardsData() const {
  return static_cast<TCardsExDataItem*>(Item())->CardsData();
}

TMenuItemList* TCardsGameEngine::DeckMenu() const {
  return fDeckMenu != 0 ? dynamic_cast<TMenuItemList*>(ObjectOfHandle(fDeckMenu)) : nullptr;
}

void TCardsGameEngine::Release() {
  // Every set that shares the engine passes the game's end on: only the first call finds the
  // menu, and a menu the room freed with its own is not touched.
  TMenuItemList* menu = DeckMenu();
  fDeckMenu = 0;
  if (menu != nullptr)
    static_cast<TCustomMenuItem*>(menu)->Delete(); // the entry itself, not one of its items
  TCustomGameEngine::Release();
}

TBitMapImageRef TCardsGameEngine::Picture(const std::u16string& aName) const {
  try {
    return CardsData().Images().items(aName);
  } catch (const std::exception&) {
    return nullptr; // a missing picture file: the card shows none
  }
}

TBitMapImageRef TCardsGameEngine::CardImage(const TCard& aCard) const {
  if (!aCard.GetDefined())
    return Picture(CardsData().cardBackName);
  return Picture(CardPictureName(fPictureSet, aCard.Value(), aCard.Suit()));
}

TBitMapImage* TCardsGameEngine::GetImage(TObject* aCard) {
  const auto* card = dynamic_cast<const TCard*>(aCard);
  return card != nullptr ? CardImage(*card).get() : nullptr;
}

std::u16string TCardsGameEngine::CardCaption(const TCard& aCard, int aGender) const {
  const int64_t value = aCard.Value();
  if (value < 0 || value >= static_cast<int64_t>(ValueKeys.size()))
    return {};
  TCustomInterf* owner = CardsData().Owner();
  TLang* lang = owner != nullptr ? owner->Lang() : nullptr;
  auto text = [&](std::u16string_view key) {
    return lang != nullptr ? lang->Get(key, aGender, false) : std::u16string(key);
  };
  std::u16string name = text(ValueKeys[static_cast<size_t>(value)]);
  if (value == cvJoker)
    return name;
  const int64_t suit = aCard.Suit();
  if (suit < 0 || suit >= static_cast<int64_t>(SuitKeys.size()))
    return name;
  if (!name.empty())
    name += u" ";
  return name + text(SuitKeys[static_cast<size_t>(suit)]);
}

void TCardsGameEngine::SetOfCardInDecks(const std::u16string& aName) {
  if (aName == fPictureSet)
    return;
  const std::vector<std::u16string> offered = OfferedPictureSets();
  const auto found = std::find(offered.begin(), offered.end(), aName);
  if (found == offered.end())
    throw EExDataError("TCardsGameEngine.SetOfCardInDecks: Invalid value \"" +
                       common::Utf16ToUtf8(aName) + "\"!");
  fPictureSet = aName;
  if (TMenuItemList* menu = DeckMenu())
    for (int i = 0; i < menu->Count(); ++i)
      if (auto* item = dynamic_cast<TMenuItem*>(menu->items(i)))
        item->SetChecked(item->Name() == aName);
  if (TConfigParam* setting = PictureSetSetting()) {
    setting->SetValue(Variant(static_cast<int32_t>(found - offered.begin())));
    // The settings layer writes a temporary file and renames it into place: a failed save
    // leaves the old file whole, and the room goes on with the new set.
    try {
      if (Globals().App)
        Globals().App->Save();
    } catch (const std::exception& error) {
      WriteLogUtf8(std::string("card pictures: settings not saved: ") + error.what());
    }
  }
  TCardsExData& data = CardsData();
  data.cardBackName = CardBackPictureName(fPictureSet);
  TCustomInterf* room = data.Owner();
  if (room == nullptr)
    return;
  data.Images().Clear();
  room->Restart();
}

// A set makes the engine: its own engine goes first (one it only shares stays with its owner),
// then the new one builds the deck on it and is shared with the other sets.
TObject* TCardsExDataItem::cardsGameEngine(const TVariantDynArray& aValueSuits, uint8_t aCount,
                                           uint8_t /*aCGE: one kind of engine only*/) {
  SetEngine(nullptr);
  auto engine = std::make_unique<TCardsGameEngine>(*this, aCount, aValueSuits);
  TCardsGameEngine* made = engine.get();
  SetEngine(std::move(engine));
  return made;
}

// --- The script side ---------------------------------------------------------------------------

void RegisterCardsGameEngineScript(THtScriptParser& engine) {
  // Once per engine, as the game data's classes.
  if (HostClassOf(engine, typeid(TCardsGameEngine)) != nullptr)
    return;
  RegisterEnum(engine, {u"cgeCustom"});
  RegisterScriptClass<TCardsGameEngine>(u"TCardsGameEngine", engine)
      .RawConstructor(u"Create()",
                      [](THtScriptParser& p, const TScriptFunc&, TObject*, TSlot*, int, Variant&) {
                        p.RuntimeError(u"TCardsGameEngine: a deck engine is made by a card "
                                       u"set's cardsGameEngine");
                      })
      .Handler([](THtScriptParser&, TObject*, const std::u16string&, TSlot*, int, Variant&) {
        return false;
      });
}

} // namespace qev::client
