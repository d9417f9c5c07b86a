// The client's UI thread: its loop, timers, the queue of deferred calls, synchronous calls from
// worker threads and modal loops, over the process's window system and clock. Every control,
// script and timer of the client runs on this thread; workers reach it only through Queue and
// Synchronize, so nothing of the UI is ever touched from two threads.
#pragma once

#include "platform/win.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>

namespace qev::platform::ui {

// What became of a call handed to the UI thread.
enum class CallOutcome {
  Ran,      // it ran and returned
  Failed,   // it ran and raised an error, whose text comes back with the outcome
  NotRun,   // the UI thread had stopped (or stopped while the call waited); it never ran
  TimedOut, // no answer within the caller's time-out: taken back if it had not started
};

struct CallResult {
  CallOutcome outcome = CallOutcome::NotRun;
  std::string error;
  bool Ran() const { return outcome == CallOutcome::Ran; }
};

template <typename T> struct CallValue {
  CallResult result;
  std::optional<T> value; // set when the call ran
};

// A window's modal state: RunModal runs the loop until the modal result is set to non-zero.
class ModalForm {
public:
  int ModalResult() const { return fModalResult; }
  // Ends the form's modal loop at its next turn when `result` is not zero.
  void SetModalResult(int result);

private:
  friend class UiRuntime;
  int fModalResult = 0;
  class UiRuntime* fRunningIn = nullptr;
};

class UiRuntime {
public:
  // The calling thread becomes the UI thread. `windows` must outlive the runtime.
  explicit UiRuntime(WindowSystem& windows = platform::Windows());
  // Stops the runtime: synchronous calls still waiting come back NotRun.
  ~UiRuntime();
  UiRuntime(const UiRuntime&) = delete;
  UiRuntime& operator=(const UiRuntime&) = delete;

  WindowSystem& Windows() { return fWindows; }
  Clock& GetClock() { return fWindows.GetClock(); }
  bool OnUiThread() const { return std::this_thread::get_id() == fUiThread; }

  // --- The loop (UI thread) ---
  // Runs until Quit and returns its code.
  int Run();
  void Quit(int exitCode);
  // Handles what is waiting now and returns.
  void ProcessMessages();

  // --- Timers (UI thread) ---
  using TimerId = std::uintptr_t;
  // The tick runs on the UI thread every `interval`, first one interval from now.
  TimerId SetTimer(std::chrono::milliseconds interval, std::function<void()> tick);
  void KillTimer(TimerId timer);
  // The timers set now, and how many ticks ran since the start (each one a wake-up of the loop).
  std::size_t TimerCount() const { return fTimers.size(); }
  std::uint64_t TimerTicks() const { return fTimerTicks; }

  // --- Deferred calls (any thread) ---
  // A tag names a family of calls ("me"), so that a call can take back its own queued copies.
  using CallTag = const void*;
  // Runs `call` on the UI thread after the message being handled, after every call queued
  // before it. A call that raises an error is reported and the queue goes on.
  void Queue(std::function<void()> call, CallTag tag = nullptr);
  // Takes back the calls with `tag` that wait in the queue (not one that is running); returns
  // how many were removed.
  std::size_t RemoveQueued(CallTag tag);
  std::size_t QueuedCount() const;

  // --- Synchronous calls (worker threads) ---
  // Runs `call` on the UI thread and blocks until it ran; its error comes back as text. On the
  // UI thread itself it runs at once. NotRun when the runtime has stopped, also for a call that
  // was waiting when it stopped.
  CallResult Synchronize(const std::function<void()>& call);
  // The same with a bound on the clock: a UI thread that does not answer in time (a hung
  // window) gives TimedOut, and the call is taken back unless it already started.
  CallResult SynchronizeFor(const std::function<void()>& call, Duration timeout);
  template <typename F> auto SynchronizeValue(F&& call) -> CallValue<std::invoke_result_t<F>>;
  // How many synchronous calls wait for the UI thread now.
  std::size_t WaitingCalls() const;

  // --- Waiting on the UI thread ---
  // Waits until `done()` holds, serving synchronous calls meanwhile (a worker the UI thread waits
  // for may need one to finish). `done` is asked under the runtime's lock: it must only read
  // state (atomics, flags), never call back into the runtime. A timeout is measured on the
  // clock; on a manual clock it passes only when another thread moves the time. False on
  // timeout or when the runtime stops.
  bool WaitFor(const std::function<bool()>& done, std::optional<Duration> timeout = {});
  // Makes a waiting UI thread look at its condition again; whoever changes what `done` reads
  // calls this.
  void Wake();

  // Ends the runtime's service: synchronous calls waiting now and later come back NotRun.
  void Stop();
  bool Stopped() const;

  // --- Modal loops (UI thread) ---
  // Runs the loop until `form`'s modal result is set and returns it. A quit that arrives while
  // the form is modal ends the loop too (returning 0) and is passed on to the loop outside.
  int RunModal(ModalForm& form);

private:
  friend class ModalForm;
  struct Deferred {
    std::function<void()> call;
    CallTag tag = nullptr;
    std::uint64_t order = 0;
  };
  // Shared with the UI thread, so that a caller that gave up leaves nothing dangling.
  struct SyncRequest {
    std::function<void()> call;
    CallResult result;
    std::atomic<bool> done{false};
  };
  CallResult SynchronizeUntil(const std::function<void()>& call, std::optional<TimePoint> deadline);

  LResult WindowProc(std::uint32_t message, WParam wParam);
  void RunDeferred();
  void ServeSynchronized();
  void ModalResultSet();
  void PostToRuntime(std::uint32_t message);

  WindowSystem& fWindows;
  std::thread::id fUiThread;
  Hwnd fWindow = nullptr;

  mutable std::mutex fLock;
  std::condition_variable fSyncDone;
  std::condition_variable fUiWake;
  std::deque<Deferred> fDeferred;
  std::uint64_t fNextOrder = 0;
  bool fDeferredPosted = false;
  std::deque<std::shared_ptr<SyncRequest>> fSync;
  bool fSyncPosted = false;
  bool fStopped = false;
  std::uint64_t fWakeCount = 0;

  // UI thread only.
  std::map<TimerId, std::function<void()>> fTimers;
  TimerId fNextTimer = 1;
  std::uint64_t fTimerTicks = 0;
  ModalForm* fModal = nullptr;
};

template <typename F>
auto UiRuntime::SynchronizeValue(F&& call) -> CallValue<std::invoke_result_t<F>> {
  CallValue<std::invoke_result_t<F>> out;
  out.result = Synchronize([&] { out.value.emplace(call()); });
  return out;
}

} // namespace qev::platform::ui
