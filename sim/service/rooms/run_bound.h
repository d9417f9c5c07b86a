// A bound on each run of a hosted room's program (a request, a timer, the constructor's run): a
// watchdog thread halts the script engine of a run that goes on past the bound, a loop without
// end say, so that the thread the rooms live on goes on. The engine stops at its next loop
// back-edge or call; the room that ran it is closed by its owner, since its data may be halfway
// through a change.
#pragma once

#include "platform/clock.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace qev::client {
class THtScriptParser;
}

namespace qev::sim {

class RunBound {
public:
  // `clock` measures the bound; it must outlive this object.
  RunBound(platform::Clock& clock, std::chrono::milliseconds bound);
  ~RunBound();
  RunBound(const RunBound&) = delete;
  RunBound& operator=(const RunBound&) = delete;

  std::chrono::milliseconds Bound() const { return fBound; }

  // Runs `work`, a run of `engine`'s program, under the bound; true when the watchdog halted
  // it. A run inside a watched run (a room's start inside its entry) is the outer run's: the
  // outer one's start counts.
  template <class Work> bool Run(client::THtScriptParser& engine, Work&& work) {
    Watch watch(*this, engine);
    work();
    return watch.End();
  }

  // Watches a run of the engine from its making until End or its end (for a run whose start and
  // end are two calls, such as a timer's).
  class Watch {
  public:
    Watch(RunBound& bound, client::THtScriptParser& engine);
    ~Watch() { End(); }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    // Stops watching (an outer run goes on being watched); whether the run was halted.
    bool End();

  private:
    RunBound& fBound;
    bool fOuter = false;
    bool fEnded = false;
  };

private:
  void Look();

  platform::Clock& fClock;
  const std::chrono::milliseconds fBound;
  std::mutex fLock;
  std::condition_variable fWake;
  // Under fLock: the engine of the run being watched (nil between runs), when it began, and
  // whether the watchdog halted it. The engine is let go under the lock before it can be freed.
  client::THtScriptParser* fEngine = nullptr;
  platform::TimePoint fStarted{};
  bool fHalted = false;
  bool fStop = false;
  std::thread fWatchdog; // last: it uses the members above
};

} // namespace qev::sim
