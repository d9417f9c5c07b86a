// Card animation requests: cards tell the container's manager where they come from, where they
// go, whether they turn over and how they are rotated; Prepare resolves the described moves,
// staggering cards dealt from a deck, and the card side of Begin and Done plays them out.
// Requests check that the sender is a card: any other object gets no animation.
#include "client/cross_controls/CC.animation.h"

#include <algorithm>
#include <cmath>

namespace qev::client {

namespace {

// The cast crosses from the control class to an interface that only some controls implement, so
// the result is null for a null control and for one that is no game item. The const is dropped
// because IsDeckControl asks about const controls.
TAnimationItem* ItemOf(const TControl* control) {
  return dynamic_cast<TAnimationItem*>(const_cast<TControl*>(control));
}

TAnimationCard* CardOf(TObject* sender) {
  return dynamic_cast<TAnimationCard*>(sender);
}

// Rounds toward zero: 12.9 gives 12 and -0.5 gives 0.
int CardTruncated(double value) {
  return static_cast<int>(std::trunc(value));
}

TBitMapImageRef CopyOf(const TBitMapImageRef& picture) {
  return picture ? picture->Copy() : nullptr;
}

} // namespace

// Resolved anew at each call. Null covers a control animation as well as a sender that is no card,
// and callers test for it before they use the card set.
TAnimationCard* TAnimation::Card() const {
  return fKind == 1 ? CardOf(fSender) : nullptr;
}

TAnimation& TAnimation::SetSourcePlayer(TAnimationPlayer* player) {
  fSourcePlayer = player;
  return *this;
}

TAnimation& TAnimation::SetDestinationPlayer(TAnimationPlayer* player) {
  fDestinationPlayer = player;
  return *this;
}

TAnimation& TAnimation::SetDefined(bool value) {
  fDefined = value;
  return *this;
}

TAnimation& TAnimation::SetRotation(int value) {
  fRotation = value;
  return *this;
}

// Clears fToDeck as well, because CardBegin plays the pick sound only for a move that leaves a
// deck and does not enter one.
TAnimation& TAnimation::SetFromDeck() {
  fFromDeck = true;
  fToDeck = false;
  return *this;
}

TAnimation& TAnimation::SetFocusAfter() {
  fFocusAfter = true;
  return *this;
}

// Gives only a left and top; the size stays 0. The user's own seat is the bottom centre: a
// container of 800 by 600 with cards of 71 by 96 gives left 400 - 35 = 365 and top 504. Without a
// player, container or native object the result is the top left corner.
platform::ui::Rect TAnimation::PlayerPosition(const TAnimationPlayer* player) const {
  const TContainer* container = fManager.Owner();
  if (!player || !container || !container->Obj())
    return {};
  const platform::ui::Rect box = container->Obj()->Bounds();
  if (player->IsMe()) {
    const TAnimationCard* card = Card();
    const int cardWidth = card ? const_cast<TAnimationCard*>(card)->CardSet().CardWidth() : 0;
    const int cardHeight = card ? const_cast<TAnimationCard*>(card)->CardSet().CardHeight() : 0;
    return {CardTruncated(box.width / 2.0) - cardWidth / 2, box.height - cardHeight, 0, 0};
  }
  if (player->OthersCount() <= 0)
    return {};
  // The other players share the top edge in equal columns. The division is done in double so that
  // the remainder is not lost before multiplying: width 800, three others and index 2 give 533,
  // where whole numbers would give 532.
  return {CardTruncated(player->OtherIndex() *
                        (static_cast<double>(box.width) / player->OthersCount())),
          0, 0, 0};
}

// Describes a change of the card item's own bounds as a move; a negative argument means "leave as
// it is". It does nothing unless the card has an item with a native object. The fFinal values are
// the bounds that CardDone gives the item, while the fTo values only steer the movement.
void TAnimation::SetupCorrect(double aLeft, double aTop, double aWidth, double aHeight) {
  TAnimationCard* card = Card();
  TControl* item = card ? card->Item() : nullptr;
  TAnimationItem* pictureItem = ItemOf(item);
  if (!item || !item->Obj() || !pictureItem)
    return;
  // Both ends count as set from here on, so a later setSource or setDestination does not refill
  // this animation but goes through ChainNext, which replaces a correcting move.
  fSourceSet = fDestinationSet = fCorrecting = true;
  if (aLeft >= 0)
    fFinalLeft = CardTruncated(aLeft);
  if (aTop >= 0)
    fFinalTop = CardTruncated(aTop);
  if (aWidth >= 0)
    fFinalWidth = CardTruncated(aWidth);
  if (aHeight >= 0)
    fFinalHeight = CardTruncated(aHeight);
  const platform::ui::Rect pic = pictureItem->PictureRect();
  fSourceOffsetLeft = pic.left;
  fSourceOffsetTop = pic.top;
  // A direct move shifts the item itself, so its bounds are taken as they stand, relative to its
  // owner. Otherwise the picture travels on a ghost in the container and the start is the
  // picture's place in container coordinates.
  if (fDirect) {
    const platform::ui::Rect b = item->Obj()->Bounds();
    fFromWidth = b.width;
    fFromHeight = b.height;
    fFromLeft = b.left;
    fFromTop = b.top;
    // Has to come before the item becomes the mover, since it clears fMover along with both
    // pictures.
    ReleaseMover();
    fMover = item;
  } else {
    const platform::ui::Rect at = fManager.PositionOf(*item);
    fFromWidth = pic.width;
    fFromHeight = pic.height;
    fFromLeft = at.left + pic.left;
    fFromTop = at.top + pic.top;
    if (!fImage)
      fImage = CopyOf(pictureItem->Picture());
  }
  fDestOffsetLeft = fSourceOffsetLeft;
  fDestOffsetTop = fSourceOffsetTop;
  fToLeft = fFromLeft;
  fToTop = fFromTop;
  fToWidth = fFromWidth;
  fToHeight = fFromHeight;
  // Size and position change only as complete pairs. A width given without a height is kept in
  // fFinalWidth but leaves the size of the move unchanged.
  if (aWidth >= 0 && aHeight >= 0) {
    fToWidth = CardTruncated(aWidth);
    fToHeight = CardTruncated(aHeight);
  }
  if (aLeft >= 0 && aTop >= 0) {
    fToLeft = CardTruncated(aLeft);
    fToTop = CardTruncated(aTop);
  }
  if (!fDirect) {
    const TControl* owner = dynamic_cast<const TControl*>(item->Owner());
    const platform::ui::Rect at = owner ? fManager.PositionOf(*owner) : platform::ui::Rect{};
    fToLeft += at.left + fDestOffsetLeft;
    fToTop += at.top + fDestOffsetTop;
  }
}

void TAnimation::CardBegin() {
  TAnimationCard* card = Card();
  if (!card)
    return;
  // The card refreshes its picture first, because the images fetched below are copied from it.
  card->UpdateImage();
  // A drawn face that differs from the one recorded in the request means that the card turns over
  // on the way. A next image set earlier, while the destination was resolved, is kept.
  if (!fNextImage && card->GetDefined() != fDefined)
    fNextImage = CopyOf(card->GetImage());
  if (!fImage)
    fImage = CopyOf(card->GetBackImage());
  // The base is chosen so that base plus fRotation is the card's rotation at this moment: rotation
  // 90 with fRotation 30 gives base 60, and CardDone adds them up to 90 again.
  if (fRotation != 0)
    fRotationBase = card->Rotation() - fRotation;
  if (fNextImage) {
    // Switches on the flip in AnimationFrame. The choice of sound below reads it too, so it must
    // be set before that.
    fEffect = true;
  } else if (fCorrecting && fDirect) {
    // SetupCorrect stored the item's outer bounds; here they become those of the picture inside
    // it. With the item at left 100 and the picture 5 further in, the move starts at 105. The
    // offsets are added on each call, so this must run once per animation.
    fFromLeft += fSourceOffsetLeft;
    fFromTop += fSourceOffsetTop;
    fToLeft += fDestOffsetLeft;
    fToTop += fDestOffsetTop;
    if (TAnimationItem* item = ItemOf(fMover)) {
      const platform::ui::Rect pic = item->PictureRect();
      fFromWidth = fToWidth = pic.width;
      fFromHeight = fToHeight = pic.height;
    }
  }
  // The ghost appears as the card's own item is hidden, so the card is not seen twice. CardDone
  // shows the item again.
  if (!fDirect) {
    if (fMover)
      fMover->SetVisible(true);
    card->ShowExItem(true);
  }
  if (fCorrecting)
    return;
  // At most one sound is played, and the order of the tests decides: leaving a deck comes first,
  // then a turn in place that ends with the face drawn, then a change of player. Corrections have
  // returned above and stay silent.
  TAnimationCardSet& set = card->CardSet();
  if (fFromDeck && !fToDeck)
    set.PlaySound(TCardSound::Pick);
  else if (!fFromDeck && !fToDeck && fEffect && fFromLeft == fToLeft && fFromTop == fToTop &&
           card->GetDefined())
    set.PlaySound(TCardSound::Turn);
  else if (fDestinationPlayer && fDestinationPlayer != fSourcePlayer)
    set.PlaySound(TCardSound::Move);
}

void TAnimation::HandOverChain() {
  if (!fNext)
    return;
  // Taken out of fNext first, so that the next move is owned here alone: it is either passed to
  // the manager's list at the end or freed on return.
  std::unique_ptr<TAnimation> next = std::move(fNext);
  if (!fDirect && !next->fMover && fMover && fMover->Obj()) {
    // The next move starts where this ghost stands, with the picture it shows.
    const platform::ui::Rect b = fMover->Obj()->Bounds();
    next->CreateMover(b.left, b.top, b.width, b.height);
    // If the card turned over, the next move carries the side now showing, otherwise the picture
    // carried so far. It is set before TryDefine because SetSourceBounds takes a picture from the
    // source only when there is none yet.
    next->fImage = fNextImage ? std::move(fNextImage) : std::move(fImage);
  }
  if (!fManager.TryDefine(*next))
    return; // dropped
  // Delayed after TryDefine, since arming computes the start time and SetDelay computes it again
  // with the delay. The shared delay then grows for the next card, and the divisor test keeps a
  // frequency of 0 out of the division.
  if (fDealDivisor > 0 && next->fFromDeck) {
    next->SetDelay(fManager.fDelayForDeck);
    if (TAnimationCard* card = Card())
      fManager.fDelayForDeck += card->CardSet().AnimationDuration() / fDealDivisor;
  }
  // The list may reallocate here. References to animations stay valid because it holds owning
  // pointers, but iterators and references into the list itself do not.
  fManager.ItemsForUpdate().push_back(std::move(next));
}

void TAnimation::CardDone() {
  TAnimationCard* card = Card();
  if (!card)
    return;
  if (fMover) {
    if (fRotation != 0)
      card->SetDrawnRotation(fRotation + fRotationBase);
    // The item gets its final bounds only if all four are known; a single one left at -1 keeps the
    // item where it is.
    if (fCorrecting && card->Item() && fFinalLeft >= 0 && fFinalTop >= 0 && fFinalWidth >= 0 &&
        fFinalHeight >= 0)
      card->Item()->setBounds(fFinalLeft, fFinalTop, fFinalWidth, fFinalHeight);
    // The throw sound is for a card that really changed place without touching a deck or going to
    // another player, which makes it the counterpart of the move sound in CardBegin.
    if (!fFromDeck && !fToDeck && !fCorrecting &&
        (!fDestinationPlayer || fDestinationPlayer == fSourcePlayer) &&
        (fFromLeft != fToLeft || fFromTop != fToTop))
      card->CardSet().PlaySound(TCardSound::Threw);
  }
  if (!fDirect)
    card->ShowExItem(false);
  // Focus is given last, once the card's own item is shown again.
  if (fFocusAfter)
    card->setFocus();
}

// --- The manager's requests ---

TAnimation* TAnimationManager::FindAnimation(TObject* sender) const {
  // Looks only at the listed animations, not along their fNext chains, and passes over finished
  // ones that Prepare has not yet removed. Callers that want a later move follow the chain
  // themselves.
  for (const auto& a : fItems)
    if (a->fSender == sender && !a->fFinished)
      return a.get();
  return nullptr;
}

// A card panel answers for itself and a card item through the panel that owns it. Only for an item
// without such a panel does the role matter: as a source it counts as a deck, as a destination it
// does not. Controls that count as decks are never deleted as owned sources.
bool TAnimationManager::IsDeckControl(const TControl* control, bool forSource) {
  if (!control)
    return false;
  if (const auto* panel = dynamic_cast<const TAnimationCardPanel*>(control))
    return panel->IsDeck();
  if (!ItemOf(control))
    return false;
  const auto* owner = dynamic_cast<const TAnimationCardPanel*>(control->Owner());
  return owner ? owner->IsDeck() : forSource;
}

namespace {

// The later animation of the chain that takes a new description of `flags` (1 source,
// 2 destination); made when the chain has none.
TAnimation& ChainNext(TAnimationManager& manager, TAnimation& a, int flags) {
  if (TAnimation* next = a.fNext.get()) {
    // An animation in the chain can be reused while it is neither armed nor finished and the
    // requested ends are still free. With flags 1, for example, a successor that has only a
    // destination is filled in, while one with a source is passed by.
    if (next->fFinished || next->fPrepared || ((flags & 1) && next->fSourceSet) ||
        ((flags & 2) && next->fDestinationSet))
      return ChainNext(manager, *next, flags);
    return *next;
  }
  auto made = std::make_unique<TAnimation>(manager, 1);
  made->fSender = a.fSender;
  if (TAnimationCard* card = a.Card())
    made->fDefined = card->StoredDefined();
  // The reference is taken before the pointer is moved away; the animation itself stays at the
  // same address.
  TAnimation& result = *made;
  if (a.fCorrecting) {
    // A correcting move is replaced: the new one goes straight into the list.
    manager.ItemsForUpdate().push_back(std::move(made));
    // FindAnimation no longer returns the old move and Prepare removes it. Until then it stays in
    // the list, so the caller's reference is still valid.
    a.fFinished = true;
  } else {
    a.fNext = std::move(made);
  }
  return result;
}

// A change of face or rotation describes the card after all planned moves, so it belongs to the
// last of them.
TAnimation& LastInChain(TAnimation& a) {
  TAnimation* last = &a;
  while (last->fNext)
    last = last->fNext.get();
  return *last;
}

} // namespace

TAnimation* TAnimationManager::setSource(TObject* aSender, TControl* aControl,
                                         const TBitMapImage* aImage) {
  TAnimationCard* card = CardOf(aSender);
  if (!card)
    return nullptr;
  TAnimation* a = FindAnimation(aSender);
  if (!a) {
    auto made = std::make_unique<TAnimation>(*this, 1);
    made->fSender = aSender;
    // The stored face is recorded at the time of the request. TryDefine and CardBegin compare it
    // with the card's state later on, and a difference is what makes the card turn over.
    made->fDefined = card->StoredDefined();
    a = made.get();
    // An animation that has only a destination so far falls through both branches and gets its
    // source filled in below.
    fItems.push_back(std::move(made));
  } else if (a->fPrepared || a->fSourceSet) {
    a = &ChainNext(*this, *a, 1);
  }
  a->fSourceSet = true;
  a->fFromDeck = IsDeckControl(aControl, true);
  // A control passed without a picture is handed over: the animation deletes it once it is
  // resolved or dropped, unless it counts as a deck. With a picture the control serves only for
  // measuring and stays with the caller.
  a->fOwnsSource = aControl && !aImage;
  if (aImage)
    a->fImage = aImage->Copy();
  a->fSource = aControl;
  return a;
}

TAnimation* TAnimationManager::setDestination(TObject* aSender, TControl* aControl) {
  TAnimationCard* card = CardOf(aSender);
  if (!card)
    return nullptr;
  TAnimation* a = FindAnimation(aSender);
  if (!a) {
    auto made = std::make_unique<TAnimation>(*this, 1);
    made->fSender = aSender;
    a = made.get();
    fItems.push_back(std::move(made));
  } else if (a->fPrepared || a->fDestinationSet) {
    // A chained move goes straight to its destination and skips the detour through the deck below.
    a = &ChainNext(*this, *a, 2);
    a->fToDeck = IsDeckControl(aControl, false);
    a->fDestinationSet = true;
    a->fDestination = aControl;
    return a;
  }
  // A card placed while its set is being made passes through the deck first.
  TAnimationCardSet& set = card->CardSet();
  TContainer* panel = set.MainDeckPanel();
  if ((set.Status() & CardSetCreating) && panel) {
    TControl* item = panel->Count() > 0 ? dynamic_cast<TControl*>(panel->Child(0)) : nullptr;
    TControl* deck = item ? item : panel;
    // The detour is made only for a move whose source is known and which neither starts nor ends
    // at the deck. It is then split into source to deck and deck to destination.
    if (a->fSourceSet && a->fSource != panel && a->fSource != item && aControl != panel &&
        aControl != item) {
      fDelayForDeck = 0;
      a->fDestination = deck;
      a->fDestinationSet = true;
      a->fToDeck = true;
      a->fFromDeck = false;
      // The first leg already has both ends set, so this yields a second leg with both ends free.
      // That leg is returned, so whatever the caller sets next applies to the arrival and not to
      // the way into the deck.
      TAnimation& b = ChainNext(*this, *a, 1 | 2 | 4);
      b.fSource = deck;
      b.fSourceSet = true;
      b.fFromDeck = true;
      b.fDestinationSet = true;
      b.fDestination = aControl;
      return &b;
    }
  }
  a->fToDeck = IsDeckControl(aControl, false);
  a->fDestinationSet = true;
  a->fDestination = aControl;
  return a;
}

namespace {

// The animation that a face or rotation change of the card goes to.
TAnimation* TargetOfChange(TAnimationManager& manager, TObject* sender) {
  TAnimation* a = manager.FindAnimation(sender);
  // An armed animation has its bounds and times resolved, so the change goes to a move after it.
  // One not yet armed can still take the change, at the end of its chain.
  if (a && (a->fFinished || a->fPrepared))
    return &ChainNext(manager, *a, 1);
  if (a)
    return &LastInChain(*a);
  auto made = std::make_unique<TAnimation>(manager, 1);
  made->fSender = sender;
  a = made.get();
  manager.ItemsForUpdate().push_back(std::move(made));
  return a;
}

// The direct mover is the card's item, so it has to be forgotten once fDirect is cleared:
// ReleaseMover would otherwise treat it as a ghost and delete it. The four -1 leave the final
// bounds recorded earlier unchanged.
void BecomeGhostCorrecting(TAnimation& a) {
  if (!a.fDirect)
    return;
  a.fDirect = false;
  a.fMover = nullptr;
  a.SetupCorrect(-1, -1, -1, -1);
}

// A face-up card without a picture in its item falls back to the card's back. If there is no back
// either, the animation keeps the picture it has.
void TakeCardPicture(TAnimation& a, TAnimationCard& card, bool faceUp) {
  TAnimationItem* item = ItemOf(card.Item());
  if (faceUp && item && item->Picture())
    a.fImage = CopyOf(item->Picture());
  else if (TBitMapImageRef back = card.GetBackImage())
    a.fImage = CopyOf(back);
}

} // namespace

TAnimation* TAnimationManager::setDefined(TObject* aSender, bool aValue) {
  TAnimationCard* card = CardOf(aSender);
  if (!card)
    return nullptr;
  TAnimation* a = TargetOfChange(*this, aSender);
  a->fDefined = aValue;
  BecomeGhostCorrecting(*a);
  TakeCardPicture(*a, *card, aValue);
  return a;
}

TAnimation* TAnimationManager::setRotation(TObject* aSender, int aValue) {
  TAnimationCard* card = CardOf(aSender);
  if (!card)
    return nullptr;
  TAnimation* a = TargetOfChange(*this, aSender);
  a->fRotation = aValue;
  BecomeGhostCorrecting(*a);
  TakeCardPicture(*a, *card, true);
  return a;
}

TAnimation* TAnimationManager::changeBounds(TObject* aSender, double aLeft, double aTop,
                                            double aWidth, double aHeight) {
  TAnimationCard* card = CardOf(aSender);
  if (!card)
    return nullptr;
  TAnimation* a = FindAnimation(aSender);
  if (!a) {
    auto made = std::make_unique<TAnimation>(*this, 1);
    made->fSender = aSender;
    made->fDefined = card->StoredDefined();
    // With no other move pending, the item itself is moved and no ghost is needed.
    made->fDirect = true;
    a = made.get();
    fItems.push_back(std::move(made));
  } else {
    a->fDirect = false;
  }
  // Bounds start a correction only while neither end is set. For a correction already described
  // just the final bounds are updated, not its path, and an ordinary move with an end takes
  // nothing from this call.
  if (!a->fSourceSet && !a->fDestinationSet) {
    a->SetupCorrect(aLeft, aTop, aWidth, aHeight);
  } else if (a->fCorrecting) {
    if (aLeft >= 0)
      a->fFinalLeft = CardTruncated(aLeft);
    if (aTop >= 0)
      a->fFinalTop = CardTruncated(aTop);
    if (aWidth >= 0)
      a->fFinalWidth = CardTruncated(aWidth);
    if (aHeight >= 0)
      a->fFinalHeight = CardTruncated(aHeight);
  }
  return a;
}

// Unlike changeBounds, this redirects a correction together with its path, so fTo and fFinal
// change as one. With no correction pending for the card, the control is placed at once, even if
// another kind of move exists, and that move is still returned.
TAnimation* TAnimationManager::CORRECTBounds(TObject* aSender, TControl* aControl, double aLeft,
                                             double aTop, double aWidth, double aHeight) {
  TAnimation* a = CardOf(aSender) ? FindAnimation(aSender) : nullptr;
  if (a && a->fCorrecting) {
    if (aLeft >= 0)
      a->fFinalLeft = a->fToLeft = CardTruncated(aLeft);
    if (aTop >= 0)
      a->fFinalTop = a->fToTop = CardTruncated(aTop);
    if (aWidth >= 0)
      a->fFinalWidth = a->fToWidth = CardTruncated(aWidth);
    if (aHeight >= 0)
      a->fFinalHeight = a->fToHeight = CardTruncated(aHeight);
  } else if (aControl) {
    aControl->setBounds(aLeft, aTop, aWidth, aHeight);
  }
  return a;
}

// Only notes the wish on a pending animation. With none the result is null and no focus is given
// here.
TAnimation* TAnimationManager::setFocus(TObject* aSender) {
  TAnimation* a = CardOf(aSender) ? FindAnimation(aSender) : nullptr;
  if (a)
    a->fFocusAfter = true;
  return a;
}

bool TAnimationManager::senderExists(TObject* aSender, uint8_t aMode) {
  const TAnimation* a = CardOf(aSender) ? FindAnimation(aSender) : nullptr;
  if (!a)
    return false;
  if (aMode == 0)
    return true;
  // Bit 1 asks for a source and bit 2 for a destination. An armed animation satisfies any mode
  // other than 0.
  return a->fPrepared || ((aMode & 1) && a->fSourceSet) || ((aMode & 2) && a->fDestinationSet);
}

bool TAnimationManager::TryDefine(TAnimation& a) {
  // A source or destination may be set without a control, for instance when only a player is
  // known, so the flags count as well as the pointers.
  const bool withDestination = (a.fSource || a.fSourceSet) && (a.fDestination || a.fDestinationSet);
  TAnimationCard* card = a.Card();
  if (!withDestination && !(card && card->StoredDefined() != a.fDefined && card->Item()))
    return false;
  // A turn-over in place resolves the source alone.
  a.SetSourceBounds(a.fSource, a.fMover);
  // Comes after the source, because SetSourceBounds resets the end to equal the start and would
  // wipe out an end resolved earlier.
  if (withDestination)
    a.SetDestinationBounds(a.fDestination);
  a.Arm();
  return true;
}

TAnimationManager& TAnimationManager::Prepare() {
  for (size_t i = 0; i < fItems.size();) {
    TAnimation& a = *fItems[i];
    if (a.fFinished) {
      // Held in a local so that the animation is destroyed after the list is consistent again: its
      // destructor may delete a ghost, which calls the container's removal hook. The index stays
      // put, as the next entry moves into this place.
      std::unique_ptr<TAnimation> gone = std::move(fItems[i]);
      fItems.erase(fItems.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    if (a.fKind == 0 || a.fPrepared) {
      ++i;
      continue;
    }
    if (!TryDefine(a)) {
      // A move that never got an end still lets go of the source it was given to free.
      if (a.fOwnsSource && a.fSource && !IsDeckControl(a.fSource, true))
        delete a.fSource;
      a.fSource = nullptr;
      std::unique_ptr<TAnimation> gone = std::move(fItems[i]);
      fItems.erase(fItems.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    // With a duration of 500 and a frequency of 5 the cards start 0, 100 and 200 ms from now. A
    // move that has a successor is left out; HandOverChain delays the successor when its turn
    // comes.
    if (a.fFromDeck && !a.fNext && a.fDealDivisor > 0) {
      // Cards dealt in one go start one after another.
      a.SetDelay(fDelayForDeck);
      if (TAnimationCard* card = a.Card())
        fDelayForDeck += card->CardSet().AnimationDuration() / a.fDealDivisor;
    }
    ++i;
  }
  return *this;
}

} // namespace qev::client
