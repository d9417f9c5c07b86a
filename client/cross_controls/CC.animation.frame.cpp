// One animation: arming, the frame maths, resolving where it starts and ends, the ghost panel
// and its painting, and the start and end of a control animation.
#include "client/cross_controls/CC.animation.h"
#include "client/cross_controls/CC.container.factories.h"
#include "client/cross_controls/CC.panel.h"
#include "client/cross_controls/qevcontrols.h"
#include "platform/ui/canvas.h"

#include <algorithm>
#include <cmath>

namespace qev::client {

namespace {

// Gives exactly `from` at 0 and `to` at 1. The distance is rounded toward zero, so values between
// lag toward the start: from 10 to 0 at 0.25 gives 8.
int Lerp(int from, int to, double p) {
  return from + static_cast<int>(std::trunc((to - from) * p));
}

TAnimationItem* ItemOf(TControl* control) {
  return dynamic_cast<TAnimationItem*>(control);
}

} // namespace

TAnimation::TAnimation(TAnimationManager& manager, int kind) : fManager(manager), fKind(kind) {}

// Frees the ghost, and with fNext the rest of the chain goes too.
TAnimation::~TAnimation() {
  ReleaseMover();
}

TAnimation& TAnimation::Start() {
  fManager.Start();
  return *this;
}

// A duration of 0 on a running animation moves its end back to its start, which has already
// passed, so it is due to end. Any other call restarts the clock from now plus the delay.
void TAnimation::SetDuration(int ms) {
  fDuration = ms;
  if (ms == 0 && fRunning) {
    fEnd = fStart;
    return;
  }
  fStart = fManager.Now() + std::chrono::milliseconds(fDelay);
  fEnd = fStart + std::chrono::milliseconds(fDuration);
}

// The delay counts from now, not from the earlier start: 200 with a duration of 500 means a start
// in 200 ms and an end in 700 ms.
void TAnimation::SetDelay(int ms) {
  fDelay = ms;
  fStart = fManager.Now() + std::chrono::milliseconds(fDelay);
  fEnd = fStart + std::chrono::milliseconds(fDuration);
}

// Reads the pace from the card set at this moment; a control animation keeps the defaults.
// SetDuration also stamps the start, so the bounds should be resolved before this call, as
// TryDefine does.
void TAnimation::Arm() {
  fPrepared = true;
  int duration = DefaultAnimationDuration;
  if (TAnimationCard* card = Card()) {
    duration = card->CardSet().AnimationDuration();
    fDealDivisor = card->CardSet().AnimationFreq();
  }
  SetDuration(duration);
}

TAnimationFrame AnimationFrame(const TAnimation& a, double p, int containerWidth,
                               int containerHeight) {
  TAnimationFrame f{Lerp(a.fFromLeft, a.fToLeft, p), Lerp(a.fFromTop, a.fToTop, p),
                    Lerp(a.fFromWidth, a.fToWidth, p), Lerp(a.fFromHeight, a.fToHeight, p)};
  if (!a.fEffect)
    return f;
  // Rises from 0 to 1 at mid-move and falls back. At p = 0.25 it is 0.5: a picture 80 wide and 100
  // high is flipped to 100 by 50, while a raise makes it 100 by 125. In both cases the frame stays
  // centred on its interpolated place, up to rounding.
  const double e = p < 0.5 ? 2 * p : 2 * (1 - p);
  if (e >= 1)
    return f;
  int newHeight = 0;
  if (a.fKind == 1) {
    // The flip squeezes the picture to a line at mid-move.
    newHeight = std::max(f.Height - static_cast<int>(std::trunc(f.Height * e)), 1);
    f.Top += (f.Height - newHeight) / 2;
  } else {
    // The raise lifts the picture by growing it, kept inside the container.
    newHeight = f.Height + static_cast<int>(std::trunc(f.Height * e / 2));
    f.Top += (f.Height - newHeight) / 2;
    if (f.Top < 0)
      f.Top = 0;
    else if (f.Top + newHeight > containerHeight)
      f.Top = containerHeight - newHeight;
  }
  // Both effects widen the picture, so the horizontal limit below applies to a flip too, unlike
  // the vertical one. In a container 800 wide, a picture at 720 widened from 80 to 100 would reach
  // from 710 to 810 and is moved back to 700.
  const int newWidth = f.Width + static_cast<int>(std::trunc(f.Width * e / 2));
  f.Left += (f.Width - newWidth) / 2;
  if (f.Left < 0)
    f.Left = 0;
  else if (f.Left + newWidth > containerWidth)
    f.Left = containerWidth - newWidth;
  f.Width = newWidth;
  f.Height = newHeight;
  return f;
}

// The deletion depends on fDirect as it is now, so that flag must still match the mover. Changing
// it while the item is the mover would turn the item into something to delete.
void TAnimation::ReleaseMover() {
  TControl* mover = fMover;
  fMover = nullptr;
  fImage.reset();
  fNextImage.reset();
  // A ghost is ours; a direct mover is the item itself and is only forgotten. The mover is
  // forgotten before it goes, so the container's removal hook finds nothing of it here.
  if (mover && !fDirect)
    delete mover;
}

// A direct mover yields null and stays in place. The ghost's paint callback still points to this
// animation, so the taker has to replace it, as SetSourceBounds does when it adopts a mover.
TControl* TAnimation::TakeGhost() {
  TControl* ghost = fDirect ? nullptr : fMover;
  if (ghost)
    fMover = nullptr;
  return ghost;
}

// Overwrites fMover without freeing what was there, so callers check that it is empty first.
// Without a container no ghost is made and fMover stays as it was.
void TAnimation::CreateMover(int left, int top, int width, int height) {
  TContainer* container = fManager.Owner();
  if (!container)
    return;
  TPanel& ghost = AddPanel(*container, u"", fKind == 0, false, left, top, width, height);
  if (fKind == 1)
    ghost.clearSpacing();
  fMover = &ghost;
  // The callback captures this animation, so the ghost must not outlive it unless another
  // animation has taken over its painting.
  ghost.Layout().OnPaint = [this](TQevControl&, Canvas& canvas, TRect area) {
    Paint(canvas, area.Right - area.Left, area.Bottom - area.Top);
  };
}

void TAnimation::Paint(platform::ui::Canvas& canvas, int width, int height) {
  TContainer* container = fManager.Owner();
  if (fKind == 0 && container && fMover && fMover->Obj()) {
    // What lies beneath the ghost, from each earlier sibling's cached buffer or its painting.
    const platform::ui::Rect ghost = fMover->Obj()->Bounds();
    // Drawn in child order up to the ghost itself, so later siblings cover earlier ones just as in
    // the container.
    for (int i = 0; i < container->Count(); ++i) {
      TCustomControl* child = container->Child(i);
      if (child == fMover)
        break;
      auto* host = dynamic_cast<TQevControl*>(child->Obj());
      if (!host || !IsLayoutHost(host))
        continue;
      const platform::ui::Rect b = host->Bounds();
      // The overlap in container coordinates. A sibling at left 50 and 100 wide under a ghost at
      // 120 and 60 wide overlaps from 120 to 150: that is column 70 of the sibling, drawn at
      // column 0 of the ghost.
      const int left = std::max(b.left, ghost.left), top = std::max(b.top, ghost.top);
      const int right = std::min(b.left + b.width, ghost.left + ghost.width);
      const int bottom = std::min(b.top + b.height, ghost.top + ghost.height);
      if (right <= left || bottom <= top)
        continue;
      const platform::ui::Rect area{left - b.left, top - b.top, right - left, bottom - top};
      if (const Bitmap* cached = host->CachedBitmap()) {
        platform::ui::Bitmap part(area.width, area.height);
        part.CopyFrom(*cached, area, 0, 0);
        canvas.StretchDraw(part, {left - ghost.left, top - ghost.top, area.width, area.height});
      } else {
        // Without a cached buffer the sibling is painted into a bitmap of its full size, so that
        // its own coordinates hold, but only for the overlapping area, which is then cut out.
        platform::ui::Bitmap whole(b.width, b.height);
        host->Paint(whole, {area.left, area.top, area.left + area.width, area.top + area.height});
        platform::ui::Bitmap part(area.width, area.height);
        part.CopyFrom(whole, area, 0, 0);
        canvas.StretchDraw(part, {left - ghost.left, top - ghost.top, area.width, area.height});
      }
    }
  }
  if (fImage) {
    // Rendered at its natural size and then stretched to the ghost. Resizing the ghost is
    // therefore enough to show the flip or the raise.
    platform::ui::Bitmap picture(fImage->Width(), fImage->Height());
    PictureToBitmap(fImage->Obj(), picture);
    canvas.StretchDraw(picture, {0, 0, width, height});
  }
}

void TAnimation::SetSourceBounds(TControl* control, TControl* mover) {
  if (!fCorrecting) {
    if (mover && mover != fMover)
      ReleaseMover();
    TAnimationCard* card = Card();
    // Picks the item that gives the start: the control itself, the single child of a game data
    // panel, or the first item of the main deck when a card comes from the deck without a usable
    // control.
    TControl* measured = control;
    if (auto* panel = dynamic_cast<TContainer*>(control);
        panel && panel->Kind() == TControlKind::GameDataPanel && panel->Count() == 1)
      measured = dynamic_cast<TControl*>(panel->Child(0));
    if (!measured && fFromDeck && card)
      if (TContainer* deck = card->CardSet().MainDeckPanel(); deck && deck->Count() > 0)
        measured = dynamic_cast<TControl*>(deck->Child(0));
    if (TAnimationItem* item = ItemOf(measured)) {
      // The picture moves from the item to the animation, so it is not shown in both places. A
      // source that a card animation does not own keeps its picture.
      if (!fImage && (fOwnsSource || fKind == 0)) {
        fImage = item->Picture();
        item->SetPicture(nullptr);
      }
      const platform::ui::Rect pic = item->PictureRect();
      fSourceOffsetLeft = pic.left;
      fSourceOffsetTop = pic.top;
      // A ghost taken over from an earlier move starts from where it stands now, not from the
      // source item, so a chained move goes on without a jump. Its painting is redirected to this
      // animation.
      if (mover && mover->Obj()) {
        fMover = mover;
        if (!fDirect)
          if (auto* ghost = dynamic_cast<TPanel*>(mover))
            ghost->Layout().OnPaint = [this](TQevControl&, Canvas& canvas, TRect area) {
              Paint(canvas, area.Right - area.Left, area.Bottom - area.Top);
            };
        const platform::ui::Rect b = mover->Obj()->Bounds();
        fFromLeft = b.left;
        fFromTop = b.top;
        fFromWidth = b.width;
        fFromHeight = b.height;
      } else {
        const platform::ui::Rect at = fManager.PositionOf(*measured);
        fFromWidth = pic.width;
        fFromHeight = pic.height;
        fFromLeft = at.left + pic.left;
        fFromTop = at.top + pic.top;
      }
    } else if (fFromDeck || fSourcePlayer) {
      // Only a seat or the deck is known here, so there is no picture to measure. On a new
      // animation the end size is still 0, and SetDestinationBounds supplies a start size
      // afterwards.
      fSourceOffsetLeft = fSourceOffsetTop = 0;
      fFromWidth = fToWidth;
      fFromHeight = fToHeight;
      const platform::ui::Rect at =
          fFromDeck ? platform::ui::Rect{} : PlayerPosition(fSourcePlayer);
      fFromLeft = at.left;
      fFromTop = at.top;
    } else if (TAnimationItem* own = card ? ItemOf(card->Item()) : nullptr) {
      const platform::ui::Rect pic = own->PictureRect();
      const platform::ui::Rect at = fManager.PositionOf(*card->Item());
      fSourceOffsetLeft = pic.left;
      fSourceOffsetTop = pic.top;
      fFromWidth = pic.width;
      fFromHeight = pic.height;
      fFromLeft = at.left + pic.left;
      fFromTop = at.top + pic.top;
    } else {
      fSourceOffsetLeft = fSourceOffsetTop = 0;
      fFromLeft = fFromTop = fFromWidth = fFromHeight = 0;
    }
    // The end starts out equal to the start. A turn-over in place keeps it so, because TryDefine
    // then resolves no destination.
    fDestOffsetLeft = fSourceOffsetLeft;
    fDestOffsetTop = fSourceOffsetTop;
    fToLeft = fFromLeft;
    fToTop = fFromTop;
    fToWidth = fFromWidth;
    fToHeight = fFromHeight;
    if (!fMover)
      CreateMover(fFromLeft, fFromTop, fFromWidth, fFromHeight);
  }
  if (fKind == 1) {
    // The animation lets go of its source; one it owns goes (never a deck: decks stay).
    TControl* source = fSource;
    // Decided before the fields are cleared and the control is deleted. The pointer is forgotten
    // first, so that the container's removal hook does not find it here. This part also runs for a
    // correction, which skips the measuring above.
    const bool owned = fOwnsSource && source && !TAnimationManager::IsDeckControl(source, true);
    fSource = nullptr;
    fOwnsSource = false;
    if (owned)
      delete source;
  }
}

namespace {

// The item's picture rectangle, sized first for `picture` when the item shows none yet.
platform::ui::Rect MeasuredRect(TAnimationItem& item, const TBitMapImageRef& picture) {
  // An item waiting for its card has no picture yet and so no size to aim at; the card's back
  // stands in for measuring.
  if (!item.Picture() && picture)
    item.MeasurePictureRect(*picture);
  return item.PictureRect();
}

} // namespace

// Tries three kinds of end in turn: the main deck, an item (the control or else the card's own),
// and a player's seat. It relies on the start already being resolved, because missing sizes are
// filled from one end to the other.
void TAnimation::SetDestinationBounds(TControl* control) {
  if (fCorrecting)
    return;
  TAnimationCard* card = Card();
  TContainer* deck = card ? card->CardSet().MainDeckPanel() : nullptr;
  auto* panel = dynamic_cast<TContainer*>(control);
  auto* deckItem =
      deck && deck->Count() > 0 ? ItemOf(dynamic_cast<TControl*>(deck->Child(0))) : nullptr;
  if (!fDestinationPlayer && panel && panel->Kind() == TControlKind::GameDataPanel && deckItem) {
    // Into the deck: the card arrives face down on the deck's first item.
    if (!fNextImage && card->GetDefined()) {
      fNextImage = card->GetBackImage();
      fDefined = true;
    }
    const platform::ui::Rect pic = deckItem->PictureRect();
    const platform::ui::Rect at = fManager.PositionOf(*panel);
    fDestOffsetLeft = pic.left;
    fDestOffsetTop = pic.top;
    fToLeft = at.left + pic.left;
    fToTop = at.top + pic.top;
    fToWidth = pic.width;
    fToHeight = pic.height;
    return;
  }
  TControl* target = ItemOf(control) ? control : nullptr;
  if (!target && card && ItemOf(card->Item())) {
    target = card->Item();
    // The control is no item, so the card lands on its own item and shows its current image on
    // arrival. Having a next image also makes CardBegin switch on the flip.
    if (!fNextImage)
      fNextImage = card->GetImage();
  }
  if (TAnimationItem* item = ItemOf(target)) {
    const platform::ui::Rect pic =
        card ? MeasuredRect(*item, card->GetBackImage()) : item->PictureRect();
    const platform::ui::Rect at = fManager.PositionOf(*target);
    fDestOffsetLeft = pic.left;
    fDestOffsetTop = pic.top;
    fToWidth = pic.width;
    fToHeight = pic.height;
    fToLeft = at.left + pic.left;
    fToTop = at.top + pic.top;
    // A start at a seat has no size of its own. Taking the end's size lets the card travel at full
    // size instead of growing from nothing.
    if (fFromWidth == 0)
      fFromWidth = fToWidth;
    if (fFromHeight == 0)
      fFromHeight = fToHeight;
    return;
  }
  // A seat gives only a position, so the picture keeps its starting size to the end. Without a
  // destination player this is the container's top left corner.
  const platform::ui::Rect at = PlayerPosition(fDestinationPlayer);
  fToLeft = at.left;
  fToTop = at.top;
  if (fDestinationPlayer && card && (fFromWidth == 0 || fFromHeight == 0)) {
    // Between two seats nothing on the table gives the picture's size: a card's is taken.
    fFromWidth = card->CardSet().CardWidth();
    fFromHeight = card->CardSet().CardHeight();
  }
  fToWidth = fFromWidth;
  fToHeight = fFromHeight;
}

void TAnimation::Begin() {
  if (fKind == 1) {
    CardBegin();
    return;
  }
  if (!fDestination)
    return;
  // The ghost is raised above the other controls. Its painting copies what lies beneath from the
  // siblings before it.
  if (!fDirect && fMover) {
    fMover->SetVisible(true);
    fMover->bringToFront();
  }
  if (TAnimationItem* item = ItemOf(fDestination))
    item->SetMoving(true);
}

void TAnimation::Done() {
  if (fFinished)
    return;
  // Set before anything else, so a repeated call returns at once and FindAnimation no longer
  // offers this animation for new requests.
  fFinished = true;
  // Runs while the ghost still has its place and picture, from which the next move starts. The
  // ghost is hidden only at the end and is freed together with the animation.
  HandOverChain();
  if (fKind == 1)
    CardDone();
  else if (TAnimationItem* item = ItemOf(fDestination))
    item->SetMoving(false);
  if (!fDirect && fMover)
    fMover->SetVisible(false);
}

} // namespace qev::client
