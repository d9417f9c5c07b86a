// The unit of the animations: what of it exists so far is the count of existing animation
// managers, which the speech queue reads, and the wake-up of whoever waits for the last one to
// end (the speech queue holding a text back in live-region mode).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace qev::platform::ui {
class UiRuntime;
}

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

} // namespace qev::client
