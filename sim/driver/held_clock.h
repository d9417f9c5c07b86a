// The driven client's clock: virtual time that moves only when the test says so. The client's
// loop may wait for its timers on it without passing them (a manual clock would jump to each
// one at once), so that what arrives over real sockets is served at a standing time, and a
// timer runs only once the test has moved the time past it.
#pragma once

#include "platform/clock.h"

#include <atomic>

namespace qev::sim {

class HeldClock final : public platform::Clock {
public:
  platform::TimePoint Now() const override { return fTime.Now(); }
  platform::WallTime WallNow() const override { return fTime.WallNow(); }
  // Within a release a loop's wait jumps as a manual clock's does, never past the release's
  // end; outside one it waits in real time for a wake-up (a post, a key), a slice at a time, and
  // the time stays where it is.
  void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                 platform::TimePoint deadline) override;
  void SleepUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                  platform::TimePoint deadline, const std::function<bool()>& wakeUp) override {
    fTime.SleepUntil(lock, wake, deadline, wakeUp);
  }
  bool SleepUntilThenWork(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                          platform::TimePoint deadline, const std::function<bool()>& wakeUp,
                          bool endsStartingWork = false) override {
    return fTime.SleepUntilThenWork(lock, wake, deadline, wakeUp, endsStartingWork);
  }
  void BeginWork() override { fTime.BeginWork(); }
  void EndWork() override { fTime.EndWork(); }

  // Loops may move the time up to `until` while they wait; Hold ends that.
  void Release(platform::TimePoint until);
  void Hold();
  // The time since the clock's origin.
  platform::Duration Elapsed() const { return fTime.Now().time_since_epoch(); }

  // How long a held wait lasts at most in real time before its loop looks again.
  static constexpr std::chrono::milliseconds RealWaitSlice{20};

private:
  platform::ManualClock fTime;
  std::atomic<platform::Duration::rep> fReleasedUntil{0};
};

} // namespace qev::sim
