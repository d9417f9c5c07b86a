// Animations of game rooms: pictures that fly across a container on a ghost panel (or move the
// item itself), with a raise or a flip halfway. TAnimationManager paces one container's
// animations from a worker thread whose every tick runs on the UI thread through a synchronous
// call, so animation state, controls and painting are touched on the UI thread only. The unit
// also keeps the count of existing managers, which the speech queue reads, and wakes whoever
// waits for the last one to end (the speech queue holding a text back in live-region mode).
#pragma once

#include "client/cross_controls/CC.container.h"
#include "client/cross_controls/image_manager.h"
#include "platform/clock.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qev::platform::ui {
class UiRuntime;
class Worker;
} // namespace qev::platform::ui

namespace qev::client {

// The number of animation managers that exist now: raised on the UI thread when a manager is
// created, lowered on the manager's own thread when it is destroyed. Readers only compare it
// with 0.
extern std::atomic<int32_t> AnimationManagerCount;

// A manager's creation and destruction (any thread). The destruction of the last manager queues
// the waiting calls to their UI threads.
void AnimationManagerCreated();
void AnimationManagerDestroyed();

// Queues `onNone` to `ui` once no manager exists; false (nothing registered) when none exists
// now. A waiter has one call at a time: a second registration under the same tag replaces it.
using TAnimationWaitTag = const void*;
bool WaitForNoAnimationManagers(platform::ui::UiRuntime& ui, TAnimationWaitTag tag,
                                std::function<void()> onNone);
// Takes back the waiting call of `tag`, also one queued already and not yet run (UI thread).
void CancelAnimationManagerWait(platform::ui::UiRuntime& ui, TAnimationWaitTag tag);

// What the animations ask of a game item (the rooms' items implement it): its picture, which an
// animation may take over, the picture's rectangle inside the item, and the mark that a picture
// is on its way to it (the item is then skipped by focus and drawing).
class TAnimationItem {
public:
  virtual ~TAnimationItem() = default;
  virtual TBitMapImageRef Picture() const = 0;
  virtual void SetPicture(TBitMapImageRef picture) = 0;
  // Left and top inside the item, width and height of the picture as drawn.
  virtual platform::ui::Rect PictureRect() const = 0;
  // Sizes the picture rectangle for a picture the item does not show yet.
  virtual void MeasurePictureRect(const TBitMapImage& picture) = 0;
  virtual bool Moving() const = 0;
  virtual void SetMoving(bool value) = 0;
};

// What card animations read of the games' cards, card sets, card panels and players, which the
// toolkit cannot name (the games implement these).
enum class TCardSound { Pick, Turn, Move, Threw };

class TAnimationCardSet {
public:
  virtual ~TAnimationCardSet() = default;
  virtual int AnimationDuration() const = 0; // milliseconds
  virtual int AnimationFreq() const = 0;     // cards dealt per duration
  virtual int CardWidth() const = 0;
  virtual int CardHeight() const = 0;
  // The panel of the set's main deck; none without one.
  virtual TContainer* MainDeckPanel() const = 0;
  virtual int Status() const = 0;
  virtual void PlaySound(TCardSound sound) = 0;
};

class TAnimationCard {
public:
  virtual ~TAnimationCard() = default;
  virtual TAnimationCardSet& CardSet() = 0;
  virtual TControl* Item() const = 0; // the card's item; none while it has no place
  virtual TBitMapImageRef GetImage() = 0;
  virtual TBitMapImageRef GetBackImage() = 0;
  virtual bool GetDefined() const = 0;    // the face state as drawn now
  virtual bool StoredDefined() const = 0; // the stored face flag
  virtual int Rotation() const = 0;
  virtual void SetDrawnRotation(int value) = 0;
  virtual void UpdateImage() = 0;
  // Hides (true) or shows again (false) the card's own item.
  virtual void ShowExItem(bool hide) = 0;
  virtual void setFocus() = 0;
};

// A card panel: a deck in the deck view.
class TAnimationCardPanel {
public:
  virtual ~TAnimationCardPanel() = default;
  virtual bool IsDeck() const = 0;
};

class TAnimationPlayer {
public:
  virtual ~TAnimationPlayer() = default;
  virtual bool IsMe() const = 0;
  // Among the other players (not the user's own), and how many there are.
  virtual int OtherIndex() const = 0;
  virtual int OthersCount() const = 0;
};

// The creation bit of a card set's status (a shuffle that creates the set puts it there).
inline constexpr int CardSetCreating = 4;

class TAnimationManager;

// The default length of a move.
inline constexpr int DefaultAnimationDuration = 500;

class TAnimation : public TObject {
public:
  // kind 0: a control animation (an item's picture to another item); 1: a card animation.
  TAnimation(TAnimationManager& manager, int kind);
  ~TAnimation() override;
  std::u16string ClassName() const override { return u"TAnimation"; }

  TAnimationManager& fManager;
  TControl* fSource = nullptr;
  TControl* fDestination = nullptr;
  TControl* fMover = nullptr;
  int fSourceOffsetLeft = 0, fSourceOffsetTop = 0;
  int fDestOffsetLeft = 0, fDestOffsetTop = 0;
  int fFromLeft = 0, fFromTop = 0, fToLeft = 0, fToTop = 0;
  int fFromWidth = 0, fToWidth = 0, fFromHeight = 0, fToHeight = 0;
  int fFinalLeft = -1, fFinalTop = -1, fFinalWidth = -1, fFinalHeight = -1;
  TBitMapImageRef fImage;
  TBitMapImageRef fNextImage;
  std::unique_ptr<TAnimation> fNext;
  TObject* fSender = nullptr;
  TAnimationPlayer* fSourcePlayer = nullptr;
  TAnimationPlayer* fDestinationPlayer = nullptr;
  bool fPrepared = false;
  bool fSourceSet = false, fDestinationSet = false;
  bool fOwnsSource = false;
  bool fFromDeck = false, fToDeck = false;
  bool fEffect = false;
  bool fDefined = false;
  bool fCorrecting = false;
  bool fDirect = false;
  bool fFinished = false;
  bool fFocusAfter = false;
  int fRotationBase = 0, fRotation = 0;
  int fDealDivisor = 5;
  const int fKind;
  platform::TimePoint fStart{}, fEnd{};
  int fDelay = 0, fDuration = 0;
  bool fRunning = false;

  TAnimation& Start();
  TAnimation& SetSourcePlayer(TAnimationPlayer* player);
  TAnimation& SetDestinationPlayer(TAnimationPlayer* player);
  TAnimation& SetDefined(bool value);
  TAnimation& SetRotation(int value);
  TAnimation& SetFromDeck();
  TAnimation& SetFocusAfter();
  // The card of a card animation; none for a control animation or a sender that is no card.
  TAnimationCard* Card() const;
  bool IsFinished() const { return fFinished; }
  bool IsRunning() const { return fRunning; }
  void SetDuration(int ms);
  void SetDelay(int ms);
  // Marks the animation armed with its duration and start time.
  void Arm();
  // The start (first tick at or after fStart) and the end (last tick, or Stop).
  void Begin();
  void Done();
  // Resolves where the move starts (with a reused ghost as mover) and where it ends.
  void SetSourceBounds(TControl* control, TControl* mover);
  void SetDestinationBounds(TControl* control);
  // Drops the mover (a ghost is freed, a direct mover forgotten) and both pictures.
  void ReleaseMover();
  // Hands the ghost over to a taker: this animation forgets it without freeing it.
  TControl* TakeGhost();
  // Draws the ghost: for a control animation what lies beneath it, then the picture.
  void Paint(platform::ui::Canvas& canvas, int width, int height);
  // The card requests' part of a card animation.
  void SetupCorrect(double aLeft, double aTop, double aWidth, double aHeight);
  void CardBegin();
  void CardDone();
  void HandOverChain();
  void CreateMover(int left, int top, int width, int height);

private:
  platform::ui::Rect PlayerPosition(const TAnimationPlayer* player) const;
};

// The frame of an animation at progress p (0..1): interpolated bounds, with the flip squeezing
// or the raise growing the picture around p = 0.5, kept inside the container for a raise.
struct TAnimationFrame {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const TAnimationFrame&) const = default;
};
TAnimationFrame AnimationFrame(const TAnimation& a, double p, int containerWidth,
                               int containerHeight);

class TAnimationManager : public TObject, public TContainerAnimations {
public:
  // The container's manager, made on first use (UI thread). The manager ends itself when
  // nothing armed is left; the next request makes a new one.
  static TAnimationManager& GetAnimationManager(TContainer& container, platform::ui::UiRuntime& ui);
  std::u16string ClassName() const override { return u"TAnimationManager"; }

  TAnimation* ChangePosition(TControl* aFrom, TControl* aTo, bool aRaise);

  // Card requests: each returns the animation it touched or made. A sender that is not a card
  // gets none (and senderExists false).
  TAnimation* setSource(TObject* aSender, TControl* aControl, const TBitMapImage* aImage);
  TAnimation* setDestination(TObject* aSender, TControl* aControl);
  TAnimation* setDefined(TObject* aSender, bool aValue);
  TAnimation* setRotation(TObject* aSender, int aValue);
  TAnimation* changeBounds(TObject* aSender, double aLeft, double aTop, double aWidth,
                           double aHeight);
  TAnimation* CORRECTBounds(TObject* aSender, TControl* aControl, double aLeft, double aTop,
                            double aWidth, double aHeight);
  TAnimation* setFocus(TObject* aSender);
  bool senderExists(TObject* aSender, uint8_t aMode);
  TAnimationManager& Prepare();
  TAnimation* FindAnimation(TObject* sender) const;
  // Whether the control is a deck (a card panel in the deck view, or a card item on one; for a
  // source also a card item without a panel).
  static bool IsDeckControl(const TControl* control, bool forSource);
  bool TryDefine(TAnimation& a);
  // Resumes the thread (created suspended); nothing once it runs.
  void Start();
  void Stop();
  bool isStart() const;
  void Remove(TControl* aControl);

  // One tick (UI thread): starts, steps and ends the animations; sets how long to sleep.
  void Tick();
  // The frame maths of one animation at `now`: moves the mover; the milliseconds to wait.
  int Step(TAnimation& a, platform::TimePoint now);
  int Wait() const { return fWait.load(); }
  bool Terminated() const { return fTerminated.load(); }
  TContainer* Owner() const;
  platform::ui::UiRuntime& Ui() const { return fUi; }
  platform::TimePoint Now() const;
  const std::vector<std::unique_ptr<TAnimation>>& Items() const { return fItems; }
  std::vector<std::unique_ptr<TAnimation>>& ItemsForUpdate() { return fItems; }
  int fDelayForDeck = 0;

  // The container's hooks.
  void RemoveControl(TCustomControl& control) override;
  void StopAll() override;

  // The position of a control in the container: its native left and top plus its owners'.
  platform::ui::Rect PositionOf(const TControl& control) const;

private:
  TAnimationManager(TContainer& container, platform::ui::UiRuntime& ui);
  ~TAnimationManager() override;
  void Terminate();
  // The termination handler (UI thread): the container forgets the manager, the animations go,
  // and the manager with them.
  void Ended();

  platform::ui::UiRuntime& fUi;
  // A weak link: the container may be freed while the thread still runs.
  uint32_t fOwnerHandle;
  std::vector<std::unique_ptr<TAnimation>> fItems;
  std::atomic<int> fWait{30};
  std::atomic<bool> fTerminated{false};
  std::unique_ptr<platform::ui::Worker> fWorker;
};

} // namespace qev::client
