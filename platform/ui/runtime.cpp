// The UI thread's runtime. One hidden window of the window system carries its wake-ups: a posted
// message stands for "deferred calls wait", another for "synchronous calls wait", so both run
// after the message being handled, in the loop's own order, and any loop (the main one, a modal
// one, a wait) serves them.
#include "platform/ui/runtime.h"

#include "platform/ui/backend.h"

#include <algorithm>
#include <cstdio>

namespace qev::platform::ui {

namespace {

constexpr std::uint32_t WmDeferredCalls = WmUser + 0x101;
constexpr std::uint32_t WmSynchronizedCalls = WmUser + 0x102;
constexpr std::uint32_t WmModalResultSet = WmUser + 0x103;
constexpr int SpinsBeforeBlocking = 200;

// An error inside a call handed to the UI thread is the caller's, never the loop's: it comes
// back as text.
CallResult RunCaught(const std::function<void()>& call) {
  try {
    call();
    return {CallOutcome::Ran, {}};
  } catch (const std::exception& e) {
    return {CallOutcome::Failed, e.what()};
  } catch (...) {
    return {CallOutcome::Failed, "unknown error"};
  }
}

} // namespace

void ModalForm::SetModalResult(int result) {
  fModalResult = result;
  if (result != 0 && fRunningIn != nullptr) {
    fRunningIn->ModalResultSet();
  }
}

UiRuntime::UiRuntime(WindowSystem& windows)
    : fWindows(windows), fUiThread(std::this_thread::get_id()) {
  fWindow = fWindows.CreateHiddenWindow("qev ui runtime",
                                        [this](Hwnd, std::uint32_t message, WParam wParam, LParam) {
                                          return WindowProc(message, wParam);
                                        });
  // One loop per thread: the display's events are served wherever this thread's loop runs.
  if (UiBackend* backend = ActiveBackend()) {
    backend->ServeWindowSystem(fWindows);
  }
}

UiRuntime::~UiRuntime() {
  Stop();
  for (const auto& [id, tick] : fTimers) {
    fWindows.KillTimer(fWindow, id);
  }
  fWindows.DestroyWindow(fWindow);
}

LResult UiRuntime::WindowProc(std::uint32_t message, WParam) {
  switch (message) {
  case WmDeferredCalls:
    RunDeferred();
    return 0;
  case WmSynchronizedCalls:
    ServeSynchronized();
    return 0;
  case WmModalResultSet:
    if (fModal != nullptr && fModal->ModalResult() != 0) {
      fWindows.PostQuitMessage(0);
    }
    return 0;
  default:
    return 0;
  }
}

void UiRuntime::PostToRuntime(std::uint32_t message) {
  fWindows.PostWindowMessage(fWindow, message, 0, 0);
}

int UiRuntime::Run() {
  return fWindows.RunMessageLoop();
}

void UiRuntime::Quit(int exitCode) {
  fWindows.PostQuitMessage(exitCode);
}

void UiRuntime::ProcessMessages() {
  fWindows.PumpMessages();
}

UiRuntime::TimerId UiRuntime::SetTimer(std::chrono::milliseconds interval,
                                       std::function<void()> tick) {
  const TimerId id = fNextTimer++;
  fTimers[id] = std::move(tick);
  fWindows.SetTimer(fWindow, id, interval, [this](Hwnd, std::uintptr_t timer) {
    const auto found = fTimers.find(timer);
    if (found == fTimers.end()) {
      return;
    }
    // A copy: the tick may kill its own timer.
    const std::function<void()> tick = found->second;
    ++fTimerTicks;
    tick();
  });
  return id;
}

void UiRuntime::KillTimer(TimerId timer) {
  fWindows.KillTimer(fWindow, timer);
  fTimers.erase(timer);
}

void UiRuntime::Queue(std::function<void()> call, CallTag tag) {
  bool post = false;
  {
    std::lock_guard lock(fLock);
    fDeferred.push_back({std::move(call), tag, fNextOrder++});
    post = !fDeferredPosted;
    fDeferredPosted = true;
  }
  if (post) {
    PostToRuntime(WmDeferredCalls);
  }
}

std::size_t UiRuntime::RemoveQueued(CallTag tag) {
  std::lock_guard lock(fLock);
  return std::erase_if(fDeferred, [&](const Deferred& d) { return d.tag == tag; });
}

std::size_t UiRuntime::QueuedCount() const {
  std::lock_guard lock(fLock);
  return fDeferred.size();
}

void UiRuntime::RunDeferred() {
  std::uint64_t last = 0;
  {
    std::lock_guard lock(fLock);
    fDeferredPosted = false;
    if (fDeferred.empty()) {
      return;
    }
    last = fDeferred.back().order;
  }
  // Only the calls queued before this turn run now; a call that queues another (or itself)
  // leaves it for a later turn, so the loop's own messages are never starved.
  for (;;) {
    Deferred next;
    {
      std::unique_lock lock(fLock);
      if (fDeferred.empty() || fDeferred.front().order > last) {
        return;
      }
      next = std::move(fDeferred.front());
      fDeferred.pop_front();
    }
    const CallResult result = RunCaught(next.call);
    if (result.outcome == CallOutcome::Failed) {
      std::fprintf(stderr, "qev ui: a deferred call failed: %s\n", result.error.c_str());
    }
  }
}

CallResult UiRuntime::Synchronize(const std::function<void()>& call) {
  return SynchronizeUntil(call, std::nullopt);
}

CallResult UiRuntime::SynchronizeFor(const std::function<void()>& call, Duration timeout) {
  return SynchronizeUntil(call, GetClock().Now() + timeout);
}

CallResult UiRuntime::SynchronizeUntil(const std::function<void()>& call,
                                       std::optional<TimePoint> deadline) {
  if (OnUiThread()) {
    return RunCaught(call);
  }
  const auto request = std::make_shared<SyncRequest>();
  request->call = call;
  bool post = false;
  {
    std::lock_guard lock(fLock);
    if (fStopped) {
      return {CallOutcome::NotRun, {}};
    }
    fSync.push_back(request);
    post = !fSyncPosted;
    fSyncPosted = true;
    ++fWakeCount;
  }
  fUiWake.notify_all();
  if (post) {
    PostToRuntime(WmSynchronizedCalls);
  }
  // The UI thread usually answers within microseconds: a short spin saves the wake-up of a
  // blocked thread, which costs more than the call itself.
  for (int spin = 0; spin < SpinsBeforeBlocking && !request->done.load(); ++spin) {
    std::this_thread::yield();
  }
  std::unique_lock lock(fLock);
  if (!deadline) {
    fSyncDone.wait(lock, [&] { return request->done.load(); });
    return request->result;
  }
  GetClock().SleepUntil(lock, fSyncDone, *deadline, [&] { return request->done.load(); });
  if (request->done.load()) {
    return request->result;
  }
  std::erase(fSync, request);
  return {CallOutcome::TimedOut, {}};
}

std::size_t UiRuntime::WaitingCalls() const {
  std::lock_guard lock(fLock);
  return fSync.size();
}

void UiRuntime::ServeSynchronized() {
  {
    std::lock_guard lock(fLock);
    fSyncPosted = false;
  }
  for (;;) {
    std::shared_ptr<SyncRequest> request;
    {
      std::lock_guard lock(fLock);
      if (fSync.empty()) {
        return;
      }
      request = fSync.front();
      fSync.pop_front();
    }
    const CallResult result = RunCaught(request->call);
    {
      std::lock_guard lock(fLock);
      request->result = result;
      request->done = true;
    }
    fSyncDone.notify_all();
  }
}

bool UiRuntime::WaitFor(const std::function<bool()>& done, std::optional<Duration> timeout) {
  const TimePoint deadline = timeout ? GetClock().Now() + *timeout : TimePoint::max();
  for (;;) {
    ServeSynchronized();
    std::unique_lock lock(fLock);
    if (done()) {
      return true;
    }
    if (fStopped || GetClock().Now() >= deadline) {
      return false;
    }
    const std::uint64_t seen = fWakeCount;
    GetClock().SleepUntil(lock, fUiWake, deadline,
                          [&] { return fWakeCount != seen || !fSync.empty() || fStopped; });
  }
}

void UiRuntime::Wake() {
  {
    std::lock_guard lock(fLock);
    ++fWakeCount;
  }
  fUiWake.notify_all();
}

void UiRuntime::Stop() {
  {
    std::lock_guard lock(fLock);
    fStopped = true;
    for (const auto& request : fSync) {
      request->result = {CallOutcome::NotRun, {}};
      request->done = true;
    }
    fSync.clear();
    ++fWakeCount;
  }
  fSyncDone.notify_all();
  fUiWake.notify_all();
}

bool UiRuntime::Stopped() const {
  std::lock_guard lock(fLock);
  return fStopped;
}

void UiRuntime::ModalResultSet() {
  PostToRuntime(WmModalResultSet);
}

int UiRuntime::RunModal(ModalForm& form) {
  ModalForm* const outer = fModal;
  form.fModalResult = 0;
  form.fRunningIn = this;
  fModal = &form;
  // The window system's loop ends at a quit; the modal result's setter posts one through the
  // runtime's window, so any other quit is a real one meant for the loop outside.
  const int code = fWindows.RunMessageLoop();
  fModal = outer;
  form.fRunningIn = nullptr;
  // A form outside whose result was set while this one ran must end its own loop now.
  if (outer != nullptr && outer->fModalResult != 0) {
    ModalResultSet();
  }
  if (form.fModalResult != 0) {
    return form.fModalResult;
  }
  fWindows.PostQuitMessage(code);
  return 0;
}

} // namespace qev::platform::ui
