// The driven client's clock.
#include "sim/driver/held_clock.h"

#include <algorithm>

namespace qev::sim {

void HeldClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                          platform::TimePoint deadline) {
  const platform::TimePoint releasedUntil{platform::Duration{fReleasedUntil.load()}};
  if (fTime.Now() < releasedUntil) {
    fTime.WaitUntil(lock, wake, std::min(deadline, releasedUntil));
    return;
  }
  // The deadline plays no part here: the wait may end before it, so the caller must check its own
  // condition again.
  wake.wait_for(lock, RealWaitSlice);
}

void HeldClock::Release(platform::TimePoint until) {
  fReleasedUntil.store(until.time_since_epoch().count());
}

void HeldClock::Hold() {
  // Zero is the clock's origin, so no time from there on counts as released.
  fReleasedUntil.store(0);
}

} // namespace qev::sim
