// The hosted rooms' clock made to follow a clock of the process: a thread of its own looks at that
// clock every tick and moves the rooms on by what has passed since. Given the real clock, a
// service tried by hand times turns out, moves its bots and ends its sessions' grace as a service
// does; given a test's manual clock, the rooms move when the test moves that clock.
#pragma once

#include "platform/clock.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace qev::sim {

// How often the follower looks at its clock.
inline constexpr std::chrono::milliseconds RoomClockTick{100};

class RoomClockFollower {
public:
  // `advance` is called on the follower's thread with the whole milliseconds passed since the
  // last call (the rest is carried to the next), never with 0.
  RoomClockFollower(platform::Clock& clock, std::function<void(std::chrono::milliseconds)> advance);
  // Waits for a call under way, and stops.
  ~RoomClockFollower();
  RoomClockFollower(const RoomClockFollower&) = delete;
  RoomClockFollower& operator=(const RoomClockFollower&) = delete;

private:
  void Follow();

  platform::Clock& fClock;
  std::function<void(std::chrono::milliseconds)> fAdvance;
  std::mutex fLock;
  std::condition_variable fWake;
  bool fStop = false;
  std::thread fThread; // last: it uses the members above
};

} // namespace qev::sim
