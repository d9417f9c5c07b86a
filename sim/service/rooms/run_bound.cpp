// The watchdog of the rooms' program runs. Arming and ending a run only take a lock: the
// watchdog looks on its own every half bound, so that a request costs no wake-up of another
// thread.
#include "sim/service/rooms/run_bound.h"

#include "client/scripter/htscriptparse.h"

#include <algorithm>

namespace qev::sim {

RunBound::RunBound(platform::Clock& clock, std::chrono::milliseconds bound)
    : fClock(clock), fBound(std::max(bound, std::chrono::milliseconds(1))),
      fWatchdog([this] { Look(); }) {}

RunBound::~RunBound() {
  {
    std::lock_guard guard(fLock);
    fStop = true;
  }
  fWake.notify_all();
  fWatchdog.join();
}

RunBound::Watch::Watch(RunBound& bound, client::THtScriptParser& engine) : fBound(bound) {
  std::lock_guard guard(fBound.fLock);
  if (fBound.fEngine != nullptr)
    return;
  fOuter = true;
  fBound.fEngine = &engine;
  fBound.fStarted = fBound.fClock.Now();
  fBound.fHalted = false;
}

bool RunBound::Watch::End() {
  std::lock_guard guard(fBound.fLock);
  const bool halted = fBound.fHalted;
  if (fOuter && !fEnded)
    fBound.fEngine = nullptr;
  fEnded = true;
  return halted;
}

void RunBound::Look() {
  const auto period = std::max(fBound / 2, std::chrono::milliseconds(1));
  std::unique_lock lock(fLock);
  while (!fStop) {
    fClock.SleepUntil(lock, fWake, fClock.Now() + period, [this] { return fStop; });
    if (fStop || fEngine == nullptr || fClock.Now() - fStarted < fBound)
      continue;
    // The engine's flag is atomic: it stops at its next loop back-edge or call. Halted again at
    // every look while the run goes on, since an engine clears the flag as its program starts.
    fEngine->Halt();
    fHalted = true;
  }
}

} // namespace qev::sim
