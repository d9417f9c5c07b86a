// The play-along thread and the one reference to it. The thread never frees itself: it tells the
// UI thread it has ended by a message to a window of its own, and the UI thread frees it and
// clears the reference, so the reference never names a freed thread and a stop position set on
// the UI thread always reaches a live object.
#include "extension/model/peakwatch.h"

#include "extension/host/reaper_qev.h"
#include "platform/thread.h"
#include "platform/win.h"

namespace qev::ext {

std::atomic<TPlayWithTitchhiking*> PlayAlongThread{nullptr};

namespace {

using namespace std::chrono_literals;

// UI thread only: the window the thread's end is posted to and the running thread.
struct TPlayAlongHost {
  platform::Hwnd Window = nullptr;
  std::unique_ptr<TPlayWithTitchhiking> Running;
};

TPlayAlongHost& Host() {
  static TPlayAlongHost host;
  return host;
}

} // namespace

TPlayWithTitchhiking::TPlayWithTitchhiking(const TReaperApi& api, double stopPosition)
    : fApi(api), fStopPosition(stopPosition) {}

TPlayWithTitchhiking* TPlayWithTitchhiking::Create(const TReaperApi& api, double stopPosition) {
  TPlayAlongHost& host = Host();
  host.Running.reset(new TPlayWithTitchhiking(api, stopPosition));
  TPlayWithTitchhiking* created = host.Running.get();
  created->fNotify = host.Window;
  PlayAlongThread = created;
  created->fThread =
      platform::Thread::Start([created] { created->Execute(); }, platform::WorkerStackSize,
                              platform::Thread::Ownership::Joinable, "qev play-along");
  if (!created->fThread) {
    PlayAlongThread = nullptr;
    host.Running.reset();
    return nullptr;
  }
  return created;
}

TPlayWithTitchhiking::~TPlayWithTitchhiking() {
  {
    std::lock_guard held(fSleepLock);
    fStop = true;
  }
  fWake.notify_all();
  if (fThread) {
    fThread->Join();
  }
}

bool TPlayWithTitchhiking::StopRequested() const {
  return fStop.load() || Unloading.load();
}

bool TPlayWithTitchhiking::SetStopPosition(double value) {
  const std::lock_guard handOver(fHandOver);
  if (fEnding) {
    return false;
  }
  fStopPosition = value;
  if ((fApi.GetPlayState() & 1) == 0) {
    fApi.OnPlayButton();
  }
  return true;
}

void TPlayWithTitchhiking::Execute() {
  platform::Clock& clock = platform::Windows().GetClock();
  {
    const std::lock_guard handOver(fHandOver);
    if ((fApi.GetPlayState() & 1) == 0) {
      fApi.OnPlayButton();
    }
  }
  for (;;) {
    {
      const std::lock_guard handOver(fHandOver);
      const bool playing = !StopRequested() && fApi.GetPlayState() == 1;
      if (!playing || fStopPosition <= fApi.GetPlayPosition()) {
        if (!StopRequested() && (fApi.GetPlayState() & 1) != 0) {
          fApi.OnStopButton();
        }
        fEnding = true;
        break;
      }
    }
    std::unique_lock held(fSleepLock);
    clock.SleepUntil(held, fWake, clock.Now() + 1ms, [this] { return StopRequested(); });
  }
  fFinished = true;
  if (fNotify != nullptr) {
    platform::PostWindowMessage(fNotify, WmPlayAlongEnded, 0, 0);
  }
}

void ReapPlayAlong() {
  TPlayAlongHost& host = Host();
  if (host.Running && host.Running->Finished()) {
    PlayAlongThread = nullptr;
    host.Running.reset();
  }
}

void PlayAlong(double stopPosition) {
  TPlayAlongHost& host = Host();
  // The hand-over itself tells whether the running thread still watches: one that has ended, or
  // is ending, refuses the position, is joined, and a new thread takes it.
  if (host.Running && host.Running->SetStopPosition(stopPosition)) {
    return;
  }
  PlayAlongThread = nullptr;
  host.Running.reset();
  TPlayWithTitchhiking::Create(ReaperApi, stopPosition);
}

void InitializePlayAlong() {
  TPlayAlongHost& host = Host();
  if (host.Window == nullptr) {
    host.Window = platform::Windows().CreateHiddenWindow("qev play-along",
                                                         [](platform::Hwnd hwnd,
                                                            std::uint32_t message, platform::WParam,
                                                            platform::LParam) -> platform::LResult {
                                                           (void)hwnd;
                                                           if (message == WmPlayAlongEnded) {
                                                             ReapPlayAlong();
                                                           }
                                                           return 0;
                                                         });
  }
  ModelServices.PlayAlong = &PlayAlong;
}

void FinalizePlayAlong() {
  TPlayAlongHost& host = Host();
  PlayAlongThread = nullptr;
  host.Running.reset();
  if (host.Window != nullptr) {
    platform::Windows().DestroyWindow(host.Window);
    host.Window = nullptr;
  }
  ModelServices.PlayAlong = nullptr;
}

} // namespace qev::ext
