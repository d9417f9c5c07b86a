// The count of animation managers and the wake-up at the last one's end. The lock makes the
// registration of a waiter and the count's fall to 0 one step each, so that no waiter is
// registered after the wake-up it waits for.
#include "client/cross_controls/CC.animation.h"

#include "platform/ui/runtime.h"

#include <mutex>
#include <vector>

namespace qev::client {

std::atomic<int32_t> AnimationManagerCount{0};

namespace {

struct TWaiter {
  platform::ui::UiRuntime* Ui;
  TAnimationWaitTag Tag;
  std::function<void()> OnNone;
};

std::mutex& WaitLock() {
  static std::mutex lock;
  return lock;
}

std::vector<TWaiter>& Waiters() {
  static std::vector<TWaiter> waiters;
  return waiters;
}

} // namespace

void AnimationManagerCreated() {
  std::lock_guard lock(WaitLock());
  AnimationManagerCount.fetch_add(1);
}

void AnimationManagerDestroyed() {
  std::lock_guard lock(WaitLock());
  if (AnimationManagerCount.fetch_sub(1) != 1)
    return;
  // Queued under the lock, so that a cancellation sees either the waiter or the queued call.
  for (TWaiter& waiter : Waiters())
    waiter.Ui->Queue(std::move(waiter.OnNone), waiter.Tag);
  Waiters().clear();
}

bool WaitForNoAnimationManagers(platform::ui::UiRuntime& ui, TAnimationWaitTag tag,
                                std::function<void()> onNone) {
  std::lock_guard lock(WaitLock());
  if (AnimationManagerCount.load() <= 0)
    return false;
  std::erase_if(Waiters(), [tag](const TWaiter& w) { return w.Tag == tag; });
  Waiters().push_back({&ui, tag, std::move(onNone)});
  return true;
}

void CancelAnimationManagerWait(platform::ui::UiRuntime& ui, TAnimationWaitTag tag) {
  std::lock_guard lock(WaitLock());
  std::erase_if(Waiters(), [tag](const TWaiter& w) { return w.Tag == tag; });
  ui.RemoveQueued(tag);
}

} // namespace qev::client
