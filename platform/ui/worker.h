// Worker threads of the client: a body on its own thread with a stop request, sleeps on the
// process's clock that a stop ends early, synchronous calls to the UI thread, and an end
// handler that runs on the UI thread once the body has returned.
#pragma once

#include "platform/thread.h"
#include "platform/ui/runtime.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace qev::platform::ui {

class Worker {
public:
  using Body = std::function<void(Worker&)>;

  // Starts `body` on a new thread; `onEnd` is queued to the UI thread after the body returned
  // (also when it raised an error, which is reported). Null when the system refuses a thread.
  static std::unique_ptr<Worker> Start(UiRuntime& ui, Body body, std::function<void()> onEnd = {},
                                       std::string name = {});
  // UI thread: asks the body to stop and waits for it, serving its synchronous calls meanwhile.
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Any thread.
  void RequestStop();
  bool StopRequested() const { return fStop.load(); }
  bool Finished() const { return fFinished.load(); }

  // Worker thread: sleeps on the runtime's clock; false when a stop request ended the sleep
  // (or came before it).
  bool Sleep(Duration span);
  bool SleepUntil(TimePoint deadline);
  // A sleep whose end is work (Clock::SleepUntilThenWork, `endsStartingWork` as there): true when
  // the worker came out of it holding work on the clock, which it ends (GetClock().EndWork())
  // after handing its result to the UI thread. A stop ends the sleep as in SleepUntil.
  bool SleepUntilThenWork(TimePoint deadline, bool endsStartingWork = false);
  CallResult Synchronize(const std::function<void()>& call) { return fUi.Synchronize(call); }
  UiRuntime& Ui() { return fUi; }

  // UI thread: waits until the body has returned, serving synchronous calls; false when the
  // runtime stopped or the timeout passed first.
  bool WaitFor(std::optional<Duration> timeout = {});

private:
  explicit Worker(UiRuntime& ui) : fUi(ui) {}
  void RunBody(const Body& body, const std::function<void()>& onEnd);

  UiRuntime& fUi;
  std::atomic<bool> fStop{false};
  std::atomic<bool> fFinished{false};
  std::mutex fSleepLock;
  std::condition_variable fSleepWake;
  std::unique_ptr<Thread> fThread;
};

} // namespace qev::platform::ui
