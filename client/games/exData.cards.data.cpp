// The card data: every card of the room, the sets, the master array of faces where the room is
// served, how a card enters and leaves a set (with its sounds), and the reconciliation that
// brings the cards in line with the sets' arrays after the room's parameters changed.
#include "client/cross_controls/audio_manager.h"
#include "client/cross_controls/funcs.system.h"
#include "client/games/exData.cards.h"
#include "client/games/exPanel.cards.animation.h"
#include "client/games/exPanel.cards.h"
#include "client/games/exPanel.custom.h"
#include "client/rooms/Interf.customroom.h"
#include "client/rooms/Room.game.h"
#include "client/services/config_manager.h"
#include "client/shell/Interf.custom.globals.h"
#include "client/shell/Interf.gui.h"
#include "client/shell/glob.h"
#include "common/utf.h"

#include <string>

namespace qev::client {

namespace {

// The room's game is running or over, or the room is no game room: the sets' queued events run
// only then.
bool CardEventsAllowed(const TCardsExData& data) {
  TCustomRoomInterf* room = data.RoomOwner();
  const TCustomRoomConfig* config = room != nullptr ? room->Room() : nullptr;
  if (config == nullptr || !config->IsGameRoomStore())
    return true;
  const auto* game = dynamic_cast<const TGameRoomConfig*>(config);
  return config->isStart() || (game != nullptr && game->isOver());
}

platform::ui::UiRuntime* UiOf(const TCardsExData& data) {
  if (TCustomInterf* owner = data.Owner())
    return &owner->Ui();
  return ClientUi();
}

// The set's event about the card, run from the UI thread's queue after the current operation.
// What held when it was queued is asked again when it runs: the card may be gone, in another
// set, or the event cleared by then.
void QueueCardEvent(TCardsExData& data, TCard& card, TScriptEvent TCardsExDataItem::*event) {
  platform::ui::UiRuntime* ui = UiOf(data);
  if (ui == nullptr)
    return;
  const uint32_t cardHandle = HandleOfObject(&card);
  ui->Queue(
      [cardHandle, event] {
        auto* live = dynamic_cast<TCard*>(ObjectOfHandle(cardHandle));
        if (live == nullptr)
          return;
        TCardsExDataItem* owner = live->owner();
        if (owner == nullptr || !(owner->*event).Assigned() || !CardEventsAllowed(live->CardData()))
          return;
        (owner->*event).AsNotifyEvent(*live);
      },
      &data);
}

// The player of a set, when the set belongs to one.
TPlayer* PlayerOf(const TCardsExDataItem& set) {
  return dynamic_cast<TPlayer*>(set.GetPlayer());
}

// The room's sound output and the data's sound effects are on and the main window (whose sounds
// these are) exists: only then is a sound chosen, so that no random number is drawn for one
// that cannot play.
TMainInterf* CardSoundsAudible(const TCardsExData& data) {
  const auto* gui = dynamic_cast<const TGuiInterf*>(data.Owner());
  if (gui == nullptr || !gui->Audio().fActive || !data.soundEffects)
    return nullptr;
  return RoomsMainWindow();
}

// Plays "cards/<folder>/<n>.ogg" with n drawn from 1 .. choices.
void PlayCardSound(const TCardsExData& data, std::u16string_view folder, uint32_t choices,
                   bool offset) {
  TMainInterf* main = CardSoundsAudible(data);
  if (main == nullptr)
    return;
  const std::u16string name =
      u"cards/" + std::u16string(folder) + u"/" +
      common::Utf8ToUtf16(std::to_string(ProcessRandom().Below(choices) + 1)) + u".ogg";
  if (TSoundRef sound = main->Audio().Sounds(name))
    sound->Play(offset, -1, -2, 0);
}

// The set's public array still names the card. Asked in place, before the set copies its arrays
// to remove the card: after a received deal the old sets' arrays have mostly let it go already.
bool NamesCard(const TCardsExDataItem& set, int globalIndex) {
  const TConfigParam* param = set.Param();
  if (param == nullptr)
    return false;
  const Variant value = param->GetValue();
  if (!value.IsArray())
    return false;
  for (const Variant& entry : value.RawArray().Items)
    if (const int64_t code = CardCodeOf(entry);
        code >= 0 && set.CardsData().IndexOf(code) == globalIndex)
      return true;
  return false;
}

} // namespace

// --- The data ----------------------------------------------------------------------------------

TCardsExData::TCardsExData(TCustomInterf* aOwner, std::u16string_view aName,
                           uint8_t aNumBitsOfIndex, uint8_t aNumBitsOfValue, uint8_t aNumBitsOfSuit)
    : TCustomExData(aOwner, aName), fNumBitsOfIndex(aNumBitsOfIndex),
      fNumBitsOfValue(aNumBitsOfValue), fNumBitsOfSuit(aNumBitsOfSuit) {
  UpdateMasks();
  animationDuration /= 2;
  SetprivateDataExists(true);
}

TCardsExData::~TCardsExData() {
  // The queued events of the cards ask for them by handle; taking them back spares the queue.
  if (platform::ui::UiRuntime* ui = UiOf(*this))
    ui->RemoveQueued(this);
  FreeCards();
}

void TCardsExData::FreeCards() {
  // Out of the list before they go: with no cards the data does not count as initialised, so a
  // card leaving its set on the way calls no room program.
  std::vector<std::unique_ptr<TCard>> cards;
  cards.swap(fCards);
  cards.clear();
}

TCustomExDataItem* TCardsExData::Add(TConfigParam& aParam, bool aPrivateDataExists) {
  auto* item = static_cast<TCardsExDataItem*>(
      AppendItem(std::make_unique<TCardsExDataItem>(*this, aPrivateDataExists, &aParam)));
  if (StatusParam() != nullptr)
    SetStatus(Variant::OfInt(varUInt64, exdata_status_deck_creation));
  if (fMainDeck == nullptr)
    fMainDeck = item;
  return item;
}

void TCardsExData::Clear() {
  if (!TCustomExData::GetInitialized())
    return;
  FreeCards();
  TCustomExData::Clear();
}

bool TCardsExData::animationEnabled() const {
  return !cardBackName.empty() && TCustomExData::animationEnabled();
}

bool TCardsExData::GetInitialized() const {
  return TCustomExData::GetInitialized() && !fCards.empty();
}

TCard* TCardsExData::pGetCard(int aIndex) const {
  if (aIndex < 0 || aIndex >= CardCount())
    return nullptr;
  return fCards[static_cast<size_t>(aIndex)].get();
}

TCardsExDataItem* TCardsExData::pGetItem(int aIndex) const {
  if (aIndex < 0 || aIndex >= Count())
    return nullptr;
  return dynamic_cast<TCardsExDataItem*>(&Item(aIndex));
}

// --- Cards
// ----------------------------------------------------------------------------------------

TCard* TCardsExData::AddCard(TCardsExDataItem* aOwner, bool aAppendFace, int64_t aValue,
                             int64_t aSuit, int64_t aData, int64_t& aCode) {
  if (!ParamsRegistered())
    throw EExDataError("TCardsExData.addCard: Object not is done!");
  auto card = std::make_unique<TCard>(*this, aOwner);
  card->fGlobalIndex = CardCount();
  aCode = EncodeCard(card->fGlobalIndex, true, aValue, aSuit, aData);
  fCards.push_back(std::move(card));
  if (aAppendFace && HasMaster()) {
    TVariantDynArray master = MasterArray();
    master.push_back(Variant(FaceOf(aCode)));
    WriteMaster(master);
  }
  return fCards.back().get();
}

void TCardsExData::AddCards(int aCount) {
  int64_t code = 0;
  for (int i = 0; i < aCount; ++i)
    AddCard(nullptr, false, 0, 0, 0, code);
}

void TCardsExData::SwapCards(int aGlobalIndex1, int aGlobalIndex2, TVariantDynArray& aMaster) {
  if (!ParamsRegistered())
    throw EExDataError("TCardsExData.Shuffle: Object not is done!");
  if (aGlobalIndex1 == aGlobalIndex2 || pGetCard(aGlobalIndex1) == nullptr ||
      pGetCard(aGlobalIndex2) == nullptr)
    return;
  auto& a = fCards[static_cast<size_t>(aGlobalIndex1)];
  auto& b = fCards[static_cast<size_t>(aGlobalIndex2)];
  std::swap(a, b);
  std::swap(a->fGlobalIndex, b->fGlobalIndex);
  std::swap(a->fIndex, b->fIndex);
  std::swap(a->fOwner, b->fOwner);
  std::swap(a->fAttached, b->fAttached);
  const auto size = static_cast<int>(aMaster.size());
  if (aGlobalIndex1 < size && aGlobalIndex2 < size)
    aMaster[static_cast<size_t>(aGlobalIndex1)].SwapWith(
        aMaster[static_cast<size_t>(aGlobalIndex2)]);
}

void TCardsExData::AttachCard(TCardsExDataItem& aSet, TCard& aCard, int aPosition) {
  if (aCard.fOwner == &aSet && aCard.fIndex == aPosition && aCard.fAttached)
    return;
  if (aCard.fOwner != nullptr && aCard.fOwner != &aSet)
    DetachCard(*aCard.fOwner, aCard, false);
  aCard.fIndex = aPosition;
  aCard.SetOwner(&aSet);
  aCard.fAttached = true;
  if (TCardsPanelView* panel = aSet.CardsPanel(); panel != nullptr) {
    if (aCard.fItem == nullptr)
      aCard.fItem = panel->AddCard(aCard);
  } else {
    FlyToSeat(aSet, aCard);
  }
  // With animations the sounds are the flights'.
  if (!GetInitialized() || CardSoundsAudible(*this) == nullptr || animationEnabled())
    return;
  if (aSet.name() == u"cards") {
    SoundCardPickPlay();
    return;
  }
  if (aSet.name() == u"center") {
    SoundCardThrewPlay();
    return;
  }
  if (aCard.fPrevOwner != nullptr && aCard.fPrevOwner->name() == u"cards")
    SoundCardThrewPlay();
  else
    SoundCardMovePlay();
}

void TCardsExData::DetachCard(TCardsExDataItem& aSet, TCard& aCard, bool aRemove) {
  if (aCard.fOwner != &aSet || !aCard.fAttached)
    return;
  if (GetInitialized() && aSet.onGet.Assigned()) {
    aSet.onGet.AsNotifyEvent(aCard);
    // The room program may have moved the card itself meanwhile: that move stands.
    if (aCard.fOwner != &aSet || !aCard.fAttached)
      return;
  }
  if (aRemove && aCard.fIndex >= 0 && NamesCard(aSet, aCard.fGlobalIndex)) {
    // The old set's arrays are rewritten without the card. A room that refuses the rewrite (a
    // client may not change a set the serving side keeps) leaves them as they are; the card
    // leaves the set here all the same, as the received arrays say.
    try {
      aSet.Delete(&aCard, false);
    } catch (const std::exception& error) {
      WriteLogUtf8("card data " + common::Utf16ToUtf8(Name()) + ": set " +
                   common::Utf16ToUtf8(aSet.name()) + " keeps card " +
                   std::to_string(aCard.fGlobalIndex) + ": " + error.what());
    }
  }
  aCard.fAttached = false;
  TCardsPanelView* panel = aSet.CardsPanel();
  if (panel != nullptr && aCard.fItem != nullptr) {
    panel->RemoveCard(aCard);
    aCard.fItem = nullptr;
  } else if (panel == nullptr && aSet.Active()) {
    FlyFromSeat(aSet, aCard);
  }
  aCard.fIndex = -1;
  aCard.SetOwner(nullptr);
}

TSeatAnimation& TCardsExData::Seat(const TPlayer& aPlayer) {
  const uint32_t handle = HandleOfObject(&aPlayer);
  for (const auto& seat : fSeats)
    if (seat->PlayerHandle() == handle)
      return *seat;
  fSeats.push_back(std::make_unique<TSeatAnimation>(aPlayer));
  return *fSeats.back();
}

namespace {

// The room's animations for a card passing a player's set that no panel shows: the seat, when
// the set's cards fly there (hands named "cards" of a game that shows every player's cards do
// not) and animations run; nil otherwise.
TAnimationPlayer* SeatFlight(TCardsExData& aData, TCardsExDataItem& aSet, TCard& aCard,
                             TAnimationManager*& aAnimations) {
  TAnimationPlayer* seat = SeatOf(&aSet);
  if (seat == nullptr || (aData.playerCardsVisible && aSet.name() == u"cards") ||
      !aData.animationEnabled())
    return nullptr;
  aAnimations = aCard.Animation().Animations(true);
  return aAnimations != nullptr ? seat : nullptr;
}

} // namespace

void TCardsExData::FlyToSeat(TCardsExDataItem& aSet, TCard& aCard) {
  TAnimationManager* animations = nullptr;
  TAnimationPlayer* seat = SeatFlight(*this, aSet, aCard, animations);
  if (seat == nullptr || aCard.control() != nullptr)
    return;
  // It sets off from where it was, as toward a hand.
  animations = TCardsExPanel::FlightHere(aCard);
  TCardAnimation& sender = aCard.Animation();
  if (animations == nullptr || animations->senderExists(&sender, 2))
    return;
  animations->setDestination(&sender, nullptr)->SetDestinationPlayer(seat);
}

void TCardsExData::FlyFromSeat(TCardsExDataItem& aSet, TCard& aCard) {
  TAnimationManager* animations = nullptr;
  if (TAnimationPlayer* seat = SeatFlight(*this, aSet, aCard, animations)) {
    const TBitMapImageRef back = aCard.GetBackImage();
    animations->setSource(&aCard.Animation(), nullptr, back.get())->SetSourcePlayer(seat);
  }
}

// --- The master array ----------------------------------------------------------------------------

TVariantDynArray TCardsExData::MasterArray() const {
  TConfigParam* master = PrivateParam();
  if (master == nullptr)
    return {};
  const Variant value = master->GetValue();
  return value.IsArray() ? value.RawArray().Items : TVariantDynArray{};
}

void TCardsExData::WriteMaster(const TVariantDynArray& aMaster) {
  if (TConfigParam* master = PrivateParam())
    master->SetValue(ArrayValue(aMaster));
}

// --- Sounds --------------------------------------------------------------------------------------

void TCardsExData::SoundCardPickPlay() {
  PlayCardSound(*this, u"pick", 4, true);
}

void TCardsExData::SoundCardTurnPlay() {
  PlayCardSound(*this, u"turn", 1, true);
}

void TCardsExData::SoundCardThrewPlay() {
  PlayCardSound(*this, u"threw", 8, true);
}

void TCardsExData::SoundCardMovePlay() {
  PlayCardSound(*this, u"move", 2, false);
}

// --- Reconciliation ------------------------------------------------------------------------------

void TCardsExData::UpdateData() {
  if (!ParamsRegistered() || !Changed() || !GetInitialized())
    return;
  for (const auto& card : fCards)
    card->fVisitMark = 0;
  for (int i = 0; i < Count(); ++i)
    Item(i).UpdateData();
  // A card no array names any more has left every set. The list is walked by index: a room
  // program's onGet may not add cards (the deck is built), but it may read them.
  for (size_t i = 0; i < fCards.size(); ++i) {
    TCard& card = *fCards[i];
    if (card.fVisitMark == 0 && card.fOwner != nullptr)
      DetachCard(*card.fOwner, card, false);
  }
  SetChanged(false);
}

void TCardsExDataItem::UpdateData() {
  if (!Active())
    return;
  TCardsExData& data = CardsData();
  const TVariantDynArray codes = PublicArray();
  int known = data.CardCount();
  const TPlayer* player = PlayerOf(*this);
  const bool force = IsPrivateHere() && (!data.IsServer() || player == nullptr || player->isMe());
  for (size_t i = 0; i < codes.size(); ++i) {
    const int position = static_cast<int>(i);
    const int64_t code = CardCodeOf(codes[i]);
    const int64_t global = code < 0 ? -1 : static_cast<int64_t>(data.IndexOf(code));
    bool refresh = force;
    TCard* card = nullptr;
    if (global >= 0 && global < known) {
      card = data.pGetCard(static_cast<int>(global));
      if (card->owner() != this || !card->Attached()) {
        refresh = true;
        if (card->owner() != this) {
          if (card->owner() != nullptr && card->VisitMark() != 2)
            data.DetachCard(*card->owner(), *card, true);
          data.AttachCard(*this, *card, position);
          card->fVisitMark = 2;
        } else {
          card->fIndex = position;
          card->fVisitMark = 1;
        }
      } else {
        // The position follows the array with or without a visual item: the card's fields are
        // read from its owner's arrays at its position.
        if (card->Index() != position) {
          card->fIndex = position;
          refresh = true;
        }
        if (card->control() != nullptr) {
          card->fVisitMark = 1;
        } else {
          if (TCardsPanelView* panel = CardsPanel()) {
            card->fItem = panel->AddCard(*card);
            refresh = true;
          }
          card->fVisitMark = 2;
        }
      }
    } else {
      // A card this client has not seen yet: made on the spot, up to a bound, so that a bad
      // or hostile code cannot make the client create cards without end.
      if (global < 0 || global >= MaxCardsOfData) {
        WriteLogUtf8("card data " + common::Utf16ToUtf8(data.Name()) + ": set " +
                     common::Utf16ToUtf8(name()) + " names card " + std::to_string(global) +
                     " beyond " + std::to_string(MaxCardsOfData) + " cards; entry skipped");
        continue;
      }
      data.AddCards(static_cast<int>(global) - known + 1);
      card = data.pGetCard(static_cast<int>(global));
      data.AttachCard(*this, *card, position);
      card->fVisitMark = 2;
      known = data.CardCount();
      refresh = true;
    }
    if (!data.GetInitialized() || !Active())
      continue;
    if (refresh || card->HasChanged(code))
      card->Refresh();
  }
  TCustomExDataItem::UpdateData();
}

bool TCard::HasChanged(int64_t aCode) const {
  const bool defined = fData.DefinedOf(aCode);
  return fOwner != fLastOwnerSeen || (defined && fData.FaceOf(aCode) != fCachedFace) ||
         defined != fLastDefined;
}

void TCard::Refresh() {
  bool defined = false;
  const int64_t face = ReadCode(defined);
  if (face == -1)
    return;
  fCachedFace = face;
  bool changed = false;
  if (fOwner != nullptr && fOwner != fLastOwnerSeen) {
    if (fOwner->onPut.Assigned())
      QueueCardEvent(fData, *this, &TCardsExDataItem::onPut);
    fLastOwnerSeen = fOwner;
    changed = true;
    if (fEngine == nullptr)
      fEngine = fOwner->Engine();
  }
  if ((defined != fLastDefined || fRotation != fDrawnRotation) && fAttached && fOwner != nullptr) {
    // A card shown in a spread turns over on the table (or at the end of its way there).
    if (defined != fLastDefined && fItem != nullptr && !fItem->IsDeckCounter())
      if (TAnimationManager* animations = Animation().Animations(true)) {
        MeasureForFlight(dynamic_cast<TCustomExItem*>(fItem->ScriptObject()), GetBackImage());
        animations->setDefined(&Animation(), fLastDefined);
        if (fItem->Focused())
          animations->setFocus(&Animation());
      }
    fLastDefined = defined;
    fDrawnRotation = fRotation;
    if (fOwner->onDefined.Assigned())
      QueueCardEvent(fData, *this, &TCardsExDataItem::onDefined);
    changed = true;
  }
  if (changed && fOwner != nullptr && fOwner->onChanged.Assigned())
    QueueCardEvent(fData, *this, &TCardsExDataItem::onChanged);
  // The picture follows at once; a card carried by an animation gets it when the flight ends.
  if (fItem != nullptr && !fHidden && Animation().Flight() == nullptr)
    fItem->Repaint();
}

} // namespace qev::client
