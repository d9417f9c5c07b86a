// The cards' part in the room's animations: a card, seen through a small object of its own,
// tells the animation manager of its window what it looks like, how big cards are, where the
// main deck lies and which sounds to play; the manager carries it between panels.
#pragma once

#include "client/cross_controls/CC.animation.h"
#include "client/games/exData.cards.h"

namespace qev::client {

class TCustomExItem;
class TPlayer;

class TCardAnimation : public TObject, public TAnimationCard, public TAnimationCardSet {
public:
  explicit TCardAnimation(TCard& aCard) : fCard(aCard) {}
  // The card is going: its animations end without it.
  ~TCardAnimation() override;
  std::u16string ClassName() const override { return u"TCardAnimation"; }

  // --- What the animations read of the card ---
  TAnimationCardSet& CardSet() override { return *this; }
  TControl* Item() const override;
  TBitMapImageRef GetImage() override { return fCard.UpdateImage(true); }
  TBitMapImageRef GetBackImage() override { return fCard.GetBackImage(); }
  bool GetDefined() const override;
  bool StoredDefined() const override { return GetDefined(); }
  int Rotation() const override { return fCard.Rotation(); }
  void SetDrawnRotation(int value) override { fCard.SetDrawnRotation(value); }
  void UpdateImage() override { fCard.UpdateImage(false); }
  void ShowExItem(bool hide) override { fCard.ShowExItem(hide); }
  void setFocus() override { fCard.setFocus(); }

  // --- What they read of the card data ---
  int AnimationDuration() const override;
  int AnimationFreq() const override;
  int CardWidth() const override { return fCard.CardData().Width; }
  int CardHeight() const override { return fCard.CardData().Height; }
  TContainer* MainDeckPanel() const override;
  int Status() const override;
  void PlaySound(TCardSound sound) override;

  // The card data animates cards now and has a back picture to fly them with.
  bool Animated() const;
  // The manager of the window that shows the card (made on demand with aCreate), when the card
  // data animates now; nil otherwise.
  TAnimationManager* Animations(bool aCreate);
  // The animation that carries the card now, if any.
  TAnimation* Flight();

private:
  TCard& fCard;
  // The window whose manager got requests about this card, by handle: it may go first.
  uint32_t fRoomHandle = 0;
};

// A player's seat as the flights see it: cards fly to and from it when the player's set is shown
// by no panel, and a card passing between two seats is moved, not thrown. The player is held by
// handle: a seat whose player has gone stands for nobody in particular.
class TSeatAnimation final : public TAnimationPlayer {
public:
  explicit TSeatAnimation(const TPlayer& aPlayer);
  bool IsMe() const override;
  int OtherIndex() const override;
  int OthersCount() const override;
  // The player, nil once gone.
  TPlayer* Player() const;
  uint32_t PlayerHandle() const { return fPlayerHandle; }

private:
  uint32_t fPlayerHandle;
};

// The seat of the set's player; nil for a set of no player.
TAnimationPlayer* SeatOf(const TCardsExDataItem* aSet);

// The flights read where an item shows its picture, which an item learns when it is drawn: one
// not drawn yet is measured for the picture it shows, or else for aPicture.
void MeasureForFlight(TCustomExItem* aItem, const TBitMapImageRef& aPicture);

// The window of a panel's control as the container its animations run in; nil without one.
TContainer* AnimationRoom(const TControl& aControl);

} // namespace qev::client
