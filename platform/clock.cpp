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

bool RealClock::SleepUntilThenWork(std::unique_lock<std::mutex>& lock,
                                   std::condition_variable& wake, TimePoint deadline,
                                   const std::function<bool()>& wakeUp, bool) {
  // Real time never waits for work; the answer only says whether the deadline came.
  return !wake.wait_until(lock, deadline, wakeUp);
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
  // A jump stops at the first sleep that ends in work, which then holds the clock there.
  Duration::rep target = deadline.time_since_epoch().count();
  {
    std::lock_guard sleepers(fSleepersLock);
    for (const Sleeper& sleeper : fSleepers) {
      if (sleeper.thenWork && !sleeper.working) {
        target = std::min(target, sleeper.deadline.time_since_epoch().count());
      }
    }
  }
  MoveTo(target);
}

bool ManualClock::Sleep(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                        Sleeper sleeper, const std::function<bool()>& wakeUp) {
  // The caller's lock is let go while this clock's list is changed, so that the two locks are
  // never taken in the order MoveTo takes them.
  lock.unlock();
  {
    std::lock_guard sleepers(fSleepersLock);
    fSleepers.push_back(sleeper);
    ClaimDueWorkLocked();
    if (sleeper.endsStartingWork) {
      fWork.fetch_sub(1);
    }
  }
  lock.lock();
  while (!wakeUp() && Now() < sleeper.deadline) {
    wake.wait(lock);
  }
  lock.unlock();
  bool working = false;
  {
    std::lock_guard sleepers(fSleepersLock);
    const auto mine = std::find_if(fSleepers.begin(), fSleepers.end(),
                                   [&](const Sleeper& s) { return s.wake == &wake; });
    working = mine->working;
    fSleepers.erase(mine);
  }
  lock.lock();
  return working;
}

void ManualClock::SleepUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                             TimePoint deadline, const std::function<bool()>& wakeUp) {
  Sleep(lock, wake, {lock.mutex(), &wake, deadline}, wakeUp);
}

bool ManualClock::SleepUntilThenWork(std::unique_lock<std::mutex>& lock,
                                     std::condition_variable& wake, TimePoint deadline,
                                     const std::function<bool()>& wakeUp, bool endsStartingWork) {
  return Sleep(lock, wake, {lock.mutex(), &wake, deadline, true, false, endsStartingWork}, wakeUp);
}

void ManualClock::ClaimDueWorkLocked() {
  const TimePoint now = Now();
  for (Sleeper& sleeper : fSleepers) {
    if (sleeper.thenWork && !sleeper.working && sleeper.deadline <= now) {
      sleeper.working = true;
      fWork.fetch_add(1);
    }
  }
}

void ManualClock::Advance(Duration by) {
  if (by.count() > 0) {
    MoveTo(fElapsed.load() + by.count());
  }
}

void ManualClock::AdvanceTo(TimePoint when) {
  MoveTo(when.time_since_epoch().count());
}

void ManualClock::MoveTo(Duration::rep when) {
  std::lock_guard sleepers(fSleepersLock);
  Duration::rep current = fElapsed.load();
  while (current < when && !fElapsed.compare_exchange_weak(current, when)) {
  }
  if (current >= when) {
    return;
  }
  ClaimDueWorkLocked();
  for (const Sleeper& sleeper : fSleepers) {
    std::lock_guard own(*sleeper.lock);
    sleeper.wake->notify_all();
  }
}

std::uint32_t TickCount(const Clock& clock) {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(clock.Now().time_since_epoch());
  return static_cast<std::uint32_t>(ms.count());
}

} // namespace qev::platform
