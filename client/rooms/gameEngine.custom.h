// The worker thread of a game engine that computes (the chess engine's move search): it works on
// copies taken when it is created and hands one text back to the UI thread. The UI thread polls
// Terminated() and then reads Result(); nothing else is shared.
#pragma once

#include <atomic>
#include <memory>
#include <string>

namespace qev::platform {
class Thread;
}

namespace qev::client {

class TCustomGameEngineThread {
public:
  TCustomGameEngineThread(const TCustomGameEngineThread&) = delete;
  TCustomGameEngineThread& operator=(const TCustomGameEngineThread&) = delete;
  // Asks a running computation to stop and waits for it, so a thread never outlives its engine.
  virtual ~TCustomGameEngineThread();

  // The computation has ended (or could not start); the result is ready.
  bool Terminated() const { return fTerminated.load(std::memory_order_acquire); }
  // The computed text; empty until Terminated(), and empty for a computation that was stopped.
  std::u16string Result() const { return Terminated() ? fResult : std::u16string(); }
  // Asks the computation to stop at its next check.
  void Terminate() { fStopRequested.store(true, std::memory_order_relaxed); }

protected:
  TCustomGameEngineThread();
  // Starts Execute on its own thread; the most derived constructor calls it once its copies are
  // taken.
  void Start();
  // Stops and joins the thread. The most derived destructor calls it first, before the copies
  // Execute reads are destroyed.
  void StopAndJoin();
  bool StopRequested() const { return fStopRequested.load(std::memory_order_relaxed); }
  virtual std::u16string Execute() = 0;

private:
  std::atomic<bool> fStopRequested{false};
  std::atomic<bool> fTerminated{false};
  std::u16string fResult; // written by the worker before fTerminated is set
  std::unique_ptr<platform::Thread> fThread;
};

} // namespace qev::client
