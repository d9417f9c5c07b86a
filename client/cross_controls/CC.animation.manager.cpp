// The animation manager: a worker per container that sleeps and hands ticks to the UI thread,
// where all the animation work runs. The manager ends itself when nothing armed is left; its
// end handler reaches the container through a weak link, so a container freed first is left
// alone.
#include "client/cross_controls/CC.animation.h"
#include "client/cross_controls/qevcontrols.h"
#include "platform/ui/runtime.h"
#include "platform/ui/worker.h"

#include <algorithm>

namespace qev::client {

TAnimationManager::TAnimationManager(TContainer& container, platform::ui::UiRuntime& ui)
    : fUi(ui), fOwnerHandle(HandleOfObject(&container)) {
  AnimationManagerCreated();
}

TAnimationManager::~TAnimationManager() {
  // Out of the list first: a ghost's removal from its container calls back into Remove.
  std::vector<std::unique_ptr<TAnimation>> gone;
  gone.swap(fItems);
  gone.clear();
  fWorker.reset();
  AnimationManagerDestroyed();
}

TAnimationManager& TAnimationManager::GetAnimationManager(TContainer& container,
                                                          platform::ui::UiRuntime& ui) {
  if (auto* manager = dynamic_cast<TAnimationManager*>(container.AnimationManager()))
    return *manager;
  auto* manager = new TAnimationManager(container, ui);
  container.SetAnimationManager(manager);
  return *manager;
}

TContainer* TAnimationManager::Owner() const {
  return dynamic_cast<TContainer*>(ObjectOfHandle(fOwnerHandle));
}

platform::TimePoint TAnimationManager::Now() const {
  return fUi.GetClock().Now();
}

platform::ui::Rect TAnimationManager::PositionOf(const TControl& control) const {
  platform::ui::Rect at{0, 0, 0, 0};
  const TContainer* container = Owner();
  const TCustomControl* c = &control;
  while (c && c != container) {
    if (c->Obj()) {
      at.left += c->Obj()->Bounds().left;
      at.top += c->Obj()->Bounds().top;
    }
    c = c->Owner();
  }
  return at;
}

void TAnimationManager::Start() {
  if (fWorker || fTerminated.load())
    return;
  fWorker = platform::ui::Worker::Start(
      fUi,
      [this](platform::ui::Worker& worker) {
        while (!worker.StopRequested()) {
          if (!worker.Synchronize([this] { Tick(); }).Ran())
            break;
          if (worker.StopRequested())
            break;
          if (const int wait = fWait.load(); wait > 0)
            worker.Sleep(std::chrono::milliseconds(wait));
        }
      },
      [this] { Ended(); }, "animations");
}

void TAnimationManager::Terminate() {
  fTerminated.store(true);
  if (fWorker)
    fWorker->RequestStop();
}

void TAnimationManager::Ended() {
  // The container, when it still exists, makes a new manager on its next request.
  if (TContainer* container = Owner(); container && container->AnimationManager() == this)
    container->ClearAnimationManager();
  std::vector<std::unique_ptr<TAnimation>> gone;
  gone.swap(fItems);
  gone.clear();
  delete this;
}

void TAnimationManager::Tick() {
  if (fTerminated.load())
    return;
  fWait.store(30);
  if (fItems.empty()) {
    Terminate();
    return;
  }
  const platform::TimePoint now = Now();
  bool alive = false;
  size_t i = 0;
  while (!fTerminated.load() && i < fItems.size()) {
    TAnimation& a = *fItems[i];
    if (a.fFinished) {
      fWait.store(0);
      std::unique_ptr<TAnimation> gone = std::move(fItems[i]);
      fItems.erase(fItems.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    if (!a.fPrepared) {
      ++i;
      continue;
    }
    alive = true;
    if (a.fStart > now) {
      ++i;
    } else if (!a.fRunning) {
      fWait.store(0);
      if (!a.fFinished)
        a.Begin();
      a.fRunning = true;
      Step(a, now);
      ++i;
    } else if (now >= a.fEnd) {
      fWait.store(0);
      Step(a, now);
      a.Done();
      // Done may have changed the list (a chained animation joins it): find it again.
      const auto it = std::find_if(fItems.begin(), fItems.end(),
                                   [&](const auto& item) { return item.get() == &a; });
      if (it != fItems.end()) {
        std::unique_ptr<TAnimation> gone = std::move(*it);
        fItems.erase(it);
      }
    } else {
      fWait.store(Step(a, now));
      ++i;
    }
  }
  if (!alive)
    Terminate();
}

int TAnimationManager::Step(TAnimation& a, platform::TimePoint now) {
  if (!a.fMover || !a.fMover->Obj())
    return 30;
  double p = 0;
  if (a.fEnd > a.fStart)
    p = std::chrono::duration<double>(now - a.fStart) /
        std::chrono::duration<double>(a.fEnd - a.fStart);
  p = std::clamp(p, 0.0, 1.0);
  if (a.fEffect && p >= 0.5 && a.fKind == 1 && a.fNextImage)
    a.fImage = std::move(a.fNextImage);
  int containerWidth = 0, containerHeight = 0;
  if (const TContainer* container = Owner(); container && container->Obj()) {
    containerWidth = container->Obj()->Bounds().width;
    containerHeight = container->Obj()->Bounds().height;
  }
  const TAnimationFrame f = AnimationFrame(a, p, containerWidth, containerHeight);
  platform::ui::Control& native = *a.fMover->Obj();
  const platform::ui::Rect bounds{f.Left, f.Top, f.Width, f.Height};
  if (native.Bounds() == bounds)
    return 30;
  const int wait = fItems.empty() ? 10 : 10 / static_cast<int>(fItems.size());
  // Directly, without the layout; the ghost repaints.
  native.SetBounds(bounds);
  if (auto* host = dynamic_cast<TQevControl*>(&native))
    host->Invalidate();
  return wait;
}

TAnimation* TAnimationManager::ChangePosition(TControl* aFrom, TControl* aTo, bool aRaise) {
  TControl* reused = nullptr;
  auto* fromItem = dynamic_cast<TAnimationItem*>(aFrom);
  if (fromItem && fromItem->Moving()) {
    // An animation is bringing a picture to aFrom: it ends now and its ghost flies on.
    const auto it = std::find_if(fItems.begin(), fItems.end(),
                                 [&](const auto& a) { return a->fDestination == aFrom; });
    if (it != fItems.end()) {
      std::unique_ptr<TAnimation> older = std::move(*it);
      fItems.erase(it);
      reused = older->TakeGhost();
      older->Done();
    }
  }
  auto a = std::make_unique<TAnimation>(*this, 0);
  a->fSource = aFrom;
  a->fDestination = aTo;
  a->fSourceSet = true;
  a->fDestinationSet = true;
  if (auto* toItem = dynamic_cast<TAnimationItem*>(aTo); toItem && fromItem && !toItem->Picture())
    if (const TBitMapImageRef picture = fromItem->Picture())
      toItem->MeasurePictureRect(*picture);
  a->fEffect = aRaise;
  a->SetSourceBounds(aFrom, reused);
  a->SetDestinationBounds(aTo);
  a->Arm();
  TAnimation* result = a.get();
  fItems.push_back(std::move(a));
  if (reused && fromItem)
    fromItem->SetMoving(false);
  return result;
}

void TAnimationManager::Stop() {
  while (!fItems.empty()) {
    std::unique_ptr<TAnimation> first = std::move(fItems.front());
    fItems.erase(fItems.begin());
    if (!first->fFinished && first->fPrepared && first->fRunning)
      first->Done();
  }
}

bool TAnimationManager::isStart() const {
  return std::any_of(fItems.begin(), fItems.end(),
                     [](const auto& a) { return !a->fFinished && (a->fRunning || !a->fPrepared); });
}

namespace {

// Forgets the control in an animation; true when the animation's mover was the control.
bool Forget(TAnimation& a, TControl* control) {
  bool affected = false;
  if (a.fNext && Forget(*a.fNext, control))
    a.fNext.reset();
  if (a.fMover == control) {
    // The control is going anyway: the animation must not free it a second time.
    a.fMover = nullptr;
    a.ReleaseMover();
    affected = true;
  }
  if (a.fDestination == control) {
    a.fDestination = nullptr;
    a.fDestinationSet = false;
  }
  if (a.fSource == control) {
    a.fOwnsSource = false;
    a.fSource = nullptr;
  }
  return affected;
}

} // namespace

void TAnimationManager::Remove(TControl* aControl) {
  if (!aControl)
    return;
  if (aControl == Owner()) {
    std::vector<std::unique_ptr<TAnimation>> gone;
    gone.swap(fItems);
    return;
  }
  for (size_t i = 0; i < fItems.size();) {
    if (Forget(*fItems[i], aControl)) {
      std::unique_ptr<TAnimation> gone = std::move(fItems[i]);
      fItems.erase(fItems.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

void TAnimationManager::RemoveControl(TCustomControl& control) {
  Remove(dynamic_cast<TControl*>(&control));
}

void TAnimationManager::StopAll() {
  Stop();
  Terminate();
  if (!fWorker) {
    // Never started: no thread will end it.
    Ended();
  }
}

} // namespace qev::client
