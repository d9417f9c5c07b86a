// Real and manual clocks.
#include "platform/clock.h"

#include <algorithm>

namespace qev::platform {

void RealClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                          TimePoint deadline) {
  wake.wait_until(lock, deadline);
}

void RealClock::SleepUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                           TimePoint deadline, const std::function<bool()>& wakeUp) {
  wake.wait_until(lock, deadline, wakeUp);
}

// A fixed start keeps virtual dates reproducible from run to run: 2024-01-01 00:00:00 UTC.
ManualClock::ManualClock()
    : fWallStart(std::chrono::sys_seconds{std::chrono::seconds{1704067200}}) {}

TimePoint ManualClock::Now() const {
  return TimePoint{Duration{fElapsed.load()}};
}

WallTime ManualClock::WallNow() const {
  return fWallStart + std::chrono::duration_cast<WallTime::duration>(Duration{fElapsed.load()});
}

void ManualClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                            TimePoint deadline) {
  // Work under way ends by itself in real time, usually posting something: the caller looks at its
  // queue again instead of jumping past the moment the work belongs to.
  if (fWork.load() > 0) {
    wake.wait_for(lock, std::chrono::milliseconds(1));
    return;
  }
  AdvanceTo(deadline);
}

void ManualClock::SleepUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                             TimePoint deadline, const std::function<bool()>& wakeUp) {
  // The caller's lock is let go while this clock's list is changed, so that the two locks are
  // never taken in the order WakeSleepers takes them.
  lock.unlock();
  {
    std::lock_guard sleepers(fSleepersLock);
    fSleepers.push_back({lock.mutex(), &wake});
  }
  lock.lock();
  while (!wakeUp() && Now() < deadline) {
    wake.wait(lock);
  }
  lock.unlock();
  {
    std::lock_guard sleepers(fSleepersLock);
    const auto mine = std::find_if(fSleepers.begin(), fSleepers.end(),
                                   [&](const Sleeper& s) { return s.wake == &wake; });
    fSleepers.erase(mine);
  }
  lock.lock();
}

void ManualClock::WakeSleepers() {
  std::lock_guard sleepers(fSleepersLock);
  for (const Sleeper& sleeper : fSleepers) {
    std::lock_guard own(*sleeper.lock);
    sleeper.wake->notify_all();
  }
}

void ManualClock::Advance(Duration by) {
  if (by.count() > 0) {
    fElapsed.fetch_add(by.count());
    WakeSleepers();
  }
}

void ManualClock::AdvanceTo(TimePoint when) {
  const Duration::rep target = when.time_since_epoch().count();
  Duration::rep current = fElapsed.load();
  while (current < target && !fElapsed.compare_exchange_weak(current, target)) {
  }
  if (current < target) {
    WakeSleepers();
  }
}

std::uint32_t TickCount(const Clock& clock) {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(clock.Now().time_since_epoch());
  return static_cast<std::uint32_t>(ms.count());
}

} // namespace qev::platform
