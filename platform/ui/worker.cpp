// Worker threads of the client.
#include "platform/ui/worker.h"

#include <cstdio>
#include <exception>

namespace qev::platform::ui {

std::unique_ptr<Worker> Worker::Start(UiRuntime& ui, Body body, std::function<void()> onEnd,
                                      std::string name) {
  std::unique_ptr<Worker> worker(new Worker(ui));
  Worker* const self = worker.get();
  // The thread keeps a plain pointer to the worker, which stays valid because the destructor joins
  // before the members go.
  worker->fThread = Thread::Start(
      [self, body = std::move(body), onEnd = std::move(onEnd)] { self->RunBody(body, onEnd); },
      WorkerStackSize, Thread::Ownership::Joinable, std::move(name));
  if (!worker->fThread) {
    // With no thread to stop, the destructor returns at once here.
    return nullptr;
  }
  return worker;
}

void Worker::RunBody(const Body& body, const std::function<void()>& onEnd) {
  try {
    body(*this);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qev ui: a worker failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "qev ui: a worker failed\n");
  }
  if (onEnd) {
    // Queued before the finished flag is set, so onEnd may run while Finished() is still false.
    fUi.Queue(onEnd);
  }
  fFinished.store(true);
  // Comes after the store, so a UI thread woken here finds WaitFor's condition already true.
  fUi.Wake();
}

Worker::~Worker() {
  if (!fThread) {
    return; // the thread never started
  }
  // Must precede the wait, or a sleeping body would hold it up until its deadline.
  RequestStop();
  WaitFor();
  // A runtime that stopped no longer serves the body's calls, which then come back NotRun, so
  // the join below cannot wait on the UI thread.
  fThread->Join();
}

void Worker::RequestStop() {
  {
    std::lock_guard lock(fSleepLock);
    // Set under the sleep lock, so that a stop cannot slip in between a sleeper's test of the flag
    // and its wait.
    fStop.store(true);
  }
  fSleepWake.notify_all();
}

bool Worker::Sleep(Duration span) {
  return SleepUntil(fUi.GetClock().Now() + span);
}

bool Worker::SleepUntil(TimePoint deadline) {
  std::unique_lock lock(fSleepLock);
  if (fStop.load()) {
    return false;
  }
  fUi.GetClock().SleepUntil(lock, fSleepWake, deadline, [this] { return fStop.load(); });
  // Reads the flag again, so a stop arriving right at the deadline still gives false.
  return !fStop.load();
}

bool Worker::SleepUntilThenWork(TimePoint deadline, bool endsStartingWork) {
  std::unique_lock lock(fSleepLock);
  return fUi.GetClock().SleepUntilThenWork(
      lock, fSleepWake, deadline, [this] { return fStop.load(); }, endsStartingWork);
}

bool Worker::WaitFor(std::optional<Duration> timeout) {
  return fUi.WaitFor([this] { return fFinished.load(); }, timeout);
}

} // namespace qev::platform::ui
