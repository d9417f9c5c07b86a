// The follower's thread: a sleep on the followed clock a tick at a time (on a manual clock the
// sleep lasts until the time is moved), then the rooms moved on by what passed.
#include "sim/service/community/room_clock.h"

namespace qev::sim {

RoomClockFollower::RoomClockFollower(platform::Clock& clock,
                                     std::function<void(std::chrono::milliseconds)> advance)
    : fClock(clock), fAdvance(std::move(advance)), fThread([this] { Follow(); }) {}

RoomClockFollower::~RoomClockFollower() {
  {
    std::lock_guard guard(fLock);
    fStop = true;
  }
  fWake.notify_all();
  fThread.join();
}

void RoomClockFollower::Follow() {
  std::unique_lock guard(fLock);
  platform::TimePoint moved = fClock.Now();
  while (!fStop) {
    fClock.SleepUntil(guard, fWake, moved + RoomClockTick, [this] { return fStop; });
    if (fStop) {
      return;
    }
    const auto passed = std::chrono::duration_cast<std::chrono::milliseconds>(fClock.Now() - moved);
    if (passed.count() <= 0) {
      continue;
    }
    moved += passed;
    guard.unlock();
    fAdvance(passed);
    guard.lock();
  }
}

} // namespace qev::sim
