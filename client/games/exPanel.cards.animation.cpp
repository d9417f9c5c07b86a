// Cards in the room's animations: the object through which the manager sees a card and its
// data, and the way to the manager of the window that shows the card.
#include "client/games/exPanel.cards.animation.h"

#include "client/games/exPanel.cards.h"
#include "client/rooms/Room.game.h"

#include <algorithm>
#include <vector>

namespace qev::client {

namespace {

// The panel's control of a set, when the set is shown.
TControl* PanelControlOf(const TCardsExDataItem* aSet) {
  return aSet != nullptr ? dynamic_cast<TControl*>(aSet->Panel()) : nullptr;
}

// Forgets the sender in a chain: its moves end without touching it.
void Forget(TAnimation& a, const TObject* aSender) {
  if (a.fSender == aSender) {
    a.fSender = nullptr;
    a.fFinished = true;
    // The seats belong to the card data, which may go with the card.
    a.fSourcePlayer = a.fDestinationPlayer = nullptr;
  }
  if (a.fNext)
    Forget(*a.fNext, aSender);
}

// The players of the room other than the user's own, in seat order.
std::vector<const TPlayer*> OthersOf(const TPlayer& aPlayer) {
  std::vector<const TPlayer*> others;
  if (aPlayer.Room() == nullptr)
    return others;
  for (const auto& player : aPlayer.Room()->Players())
    if (!player->isMe())
      others.push_back(player.get());
  return others;
}

} // namespace

TSeatAnimation::TSeatAnimation(const TPlayer& aPlayer) : fPlayerHandle(HandleOfObject(&aPlayer)) {}

TPlayer* TSeatAnimation::Player() const {
  return dynamic_cast<TPlayer*>(ObjectOfHandle(fPlayerHandle));
}

bool TSeatAnimation::IsMe() const {
  const TPlayer* player = Player();
  return player != nullptr && player->isMe();
}

int TSeatAnimation::OtherIndex() const {
  const TPlayer* player = Player();
  if (player == nullptr)
    return 0;
  const std::vector<const TPlayer*> others = OthersOf(*player);
  const auto at = std::find(others.begin(), others.end(), player);
  return at != others.end() ? static_cast<int>(at - others.begin()) : 0;
}

int TSeatAnimation::OthersCount() const {
  const TPlayer* player = Player();
  return player != nullptr ? static_cast<int>(OthersOf(*player).size()) : 0;
}

TAnimationPlayer* SeatOf(const TCardsExDataItem* aSet) {
  const auto* player = aSet != nullptr ? dynamic_cast<const TPlayer*>(aSet->GetPlayer()) : nullptr;
  return player != nullptr ? &aSet->CardsData().Seat(*player) : nullptr;
}

void MeasureForFlight(TCustomExItem* aItem, const TBitMapImageRef& aPicture) {
  if (aItem == nullptr || aItem->PictureRect().left != NoPictureRect)
    return;
  if (const TBitMapImageRef shown = aItem->Picture() ? aItem->Picture() : aPicture)
    aItem->MeasurePictureRect(*shown);
}

TContainer* AnimationRoom(const TControl& aControl) {
  return dynamic_cast<TContainer*>(aControl.Interf());
}

TCardAnimation::~TCardAnimation() {
  auto* room = fRoomHandle != 0 ? dynamic_cast<TContainer*>(ObjectOfHandle(fRoomHandle)) : nullptr;
  auto* manager =
      room != nullptr ? dynamic_cast<TAnimationManager*>(room->AnimationManager()) : nullptr;
  if (manager == nullptr)
    return;
  for (const auto& a : manager->Items())
    Forget(*a, this);
}

TControl* TCardAnimation::Item() const {
  return dynamic_cast<TCardsExItem*>(fCard.control());
}

bool TCardAnimation::GetDefined() const {
  bool defined = false;
  fCard.ReadCode(defined);
  return defined;
}

int TCardAnimation::AnimationDuration() const {
  return static_cast<int>(fCard.CardData().animationDuration);
}

int TCardAnimation::AnimationFreq() const {
  return static_cast<int>(fCard.CardData().animationFreq);
}

TContainer* TCardAnimation::MainDeckPanel() const {
  return dynamic_cast<TContainer*>(PanelControlOf(fCard.CardData().Deck()));
}

int TCardAnimation::Status() const {
  return static_cast<int>(fCard.CardData().Status() & 0x7FFFFFFF);
}

void TCardAnimation::PlaySound(TCardSound sound) {
  TCardsExData& data = fCard.CardData();
  switch (sound) {
  case TCardSound::Pick:
    data.SoundCardPickPlay();
    break;
  case TCardSound::Turn:
    data.SoundCardTurnPlay();
    break;
  case TCardSound::Move:
    data.SoundCardMovePlay();
    break;
  case TCardSound::Threw:
    data.SoundCardThrewPlay();
    break;
  }
}

bool TCardAnimation::Animated() const {
  // The flights start from and land on pictures the size of a card's back: without a back
  // picture cards arrive at once.
  return fCard.CardData().animationEnabled() && fCard.GetBackImage() != nullptr;
}

TAnimationManager* TCardAnimation::Animations(bool aCreate) {
  if (!Animated())
    return nullptr;
  TContainer* room = nullptr;
  for (const TControl* shown :
       {Item(), PanelControlOf(fCard.owner()), PanelControlOf(fCard.prevowner())})
    if (shown != nullptr && (room = AnimationRoom(*shown)) != nullptr)
      break;
  // A card between sets that no panel shows flies in the window of its data.
  if (room == nullptr)
    room = dynamic_cast<TContainer*>(fCard.CardData().Owner());
  if (room == nullptr && fRoomHandle != 0)
    room = dynamic_cast<TContainer*>(ObjectOfHandle(fRoomHandle));
  if (room == nullptr || room->Interf() == nullptr)
    return nullptr;
  if (!aCreate && room->AnimationManager() == nullptr)
    return nullptr;
  fRoomHandle = HandleOfObject(room);
  return &TAnimationManager::GetAnimationManager(*room, room->Interf()->Ui());
}

TAnimation* TCardAnimation::Flight() {
  TAnimationManager* manager = Animations(false);
  return manager != nullptr ? manager->FindAnimation(this) : nullptr;
}

} // namespace qev::client
