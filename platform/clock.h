// The one source of time for every timer, delay, timeout and "now" of the process. Production
// code reads the real clock; tests and the simulated REAPER use a manual clock whose time moves
// only when a message loop reaches its next timer, so nothing ever sleeps in a test.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace qev::platform {

using TimePoint = std::chrono::steady_clock::time_point;
using Duration = std::chrono::steady_clock::duration;
using WallTime = std::chrono::system_clock::time_point;

class Clock {
public:
  virtual ~Clock() = default;
  // Monotonic time for timers, deadlines and intervals.
  virtual TimePoint Now() const = 0;
  // Calendar time for dates shown to people and stored in settings.
  virtual WallTime WallNow() const = 0;
  // Blocks the caller, who holds `lock`, until `deadline` passes or `wake` is notified. A manual
  // clock jumps to the deadline instead, which is how virtual time moves forward.
  virtual void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                         TimePoint deadline) = 0;
  // A worker's sleep: blocks the caller, who holds `lock`, until the clock reaches `deadline` or
  // `wakeUp()` holds; the caller notifies `wake` after making `wakeUp()` true. Unlike WaitUntil
  // a manual clock does not jump: the sleep lasts until another thread moves the time on, so a
  // worker sleeping in virtual time stays in step with the loop that drives the clock.
  virtual void SleepUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                          TimePoint deadline, const std::function<bool()>& wakeUp) = 0;
  // A worker's sleep whose end is work (a timer that hands its tick to the UI loop): as
  // SleepUntil, and when the clock reaches `deadline` the worker counts as working from that
  // moment (BeginWork). A manual clock stops a jump at the deadline of such a sleep instead of
  // passing it, so what the worker hands over next arrives at the virtual moment of its deadline.
  // True when the worker holds work: the caller ends it (EndWork) once its result is handed over.
  // A thread that starts a worker for such a sleep begins work first and lets the sleep end it
  // (`endsStartingWork`) once the clock knows of the sleep, so that no jump passes its deadline
  // while the worker is still starting.
  virtual bool SleepUntilThenWork(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                                  TimePoint deadline, const std::function<bool()>& wakeUp,
                                  bool endsStartingWork = false) = 0;
  // A worker's stretch of work that takes no virtual time: while any is under way a manual clock
  // does not jump, so what the work posts to the UI loop arrives at the virtual moment the work
  // began. A real clock ignores them. Never hold one across a wait for the UI loop.
  virtual void BeginWork() {}
  virtual void EndWork() {}
};

// Holds a stretch of work for its lifetime.
class ClockWork {
public:
  explicit ClockWork(Clock& clock) : fClock(clock) { fClock.BeginWork(); }
  ~ClockWork() { fClock.EndWork(); }
  ClockWork(const ClockWork&) = delete;
  ClockWork& operator=(const ClockWork&) = delete;

private:
  Clock& fClock;
};

class RealClock final : public Clock {
public:
  TimePoint Now() const override { return std::chrono::steady_clock::now(); }
  WallTime WallNow() const override { return std::chrono::system_clock::now(); }
  void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                 TimePoint deadline) override;
  void SleepUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                  TimePoint deadline, const std::function<bool()>& wakeUp) override;
  bool SleepUntilThenWork(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                          TimePoint deadline, const std::function<bool()>& wakeUp,
                          bool endsStartingWork = false) override;
};

// Virtual time: starts at a fixed moment and moves only by Advance, AdvanceTo or a loop waiting
// for a timer. Safe to read from any thread.
class ManualClock final : public Clock {
public:
  ManualClock();
  TimePoint Now() const override;
  WallTime WallNow() const override;
  void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                 TimePoint deadline) override;
  void SleepUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                  TimePoint deadline, const std::function<bool()>& wakeUp) override;
  bool SleepUntilThenWork(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                          TimePoint deadline, const std::function<bool()>& wakeUp,
                          bool endsStartingWork = false) override;
  void BeginWork() override { fWork.fetch_add(1); }
  void EndWork() override { fWork.fetch_sub(1); }

  void Advance(Duration by);
  // Never moves time backwards.
  void AdvanceTo(TimePoint when);

private:
  struct Sleeper {
    std::mutex* lock;
    std::condition_variable* wake;
    TimePoint deadline;
    bool thenWork = false;         // a SleepUntilThenWork
    bool working = false;          // its deadline came: it holds work
    bool endsStartingWork = false; // the starter's work ends once the sleep is known
  };
  // Whether the sleeper came out holding work.
  bool Sleep(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, Sleeper sleeper,
             const std::function<bool()>& wakeUp);
  // Under fSleepersLock: the sleepers that end in work and whose deadline has come hold work.
  void ClaimDueWorkLocked();
  // Moves the time to `when` (never back) and tells every sleeping worker, taking each one's own
  // lock so that a worker between its check of the time and its wait cannot miss the news.
  void MoveTo(Duration::rep when);

  std::atomic<Duration::rep> fElapsed{0};
  std::atomic<int> fWork{0};
  WallTime fWallStart;
  std::mutex fSleepersLock; // never taken while a sleeper's own lock is held by this clock's caller
  std::vector<Sleeper> fSleepers;
};

// Milliseconds since the clock's origin, truncated to 32 bits like a system tick count.
std::uint32_t TickCount(const Clock& clock);

} // namespace qev::platform
