// The compile thread and the swap on the UI thread.
#include "extension/commands/reacommands.compiler.h"

#include "extension/commands/reacommands.dialoghost.h"
#include "extension/host/funcs.log.h"
#include "platform/win.h"

#include <chrono>

namespace qev::ext {

namespace {

// A closed dialog is noticed within this time.
constexpr auto DialogPoll = std::chrono::milliseconds(100);

// Frees the sections of a list, always the first, each taken out before it goes.
void FreeSectionList(TSectionList* list) {
  while (list != nullptr && !list->empty()) {
    TSection* first = list->front();
    list->erase(list->begin());
    delete first;
  }
}

} // namespace

TCompileSet::~TCompileSet() {
  // Sections first: their handlers refer to the engine.
  FreeSectionList(Sections.get());
}

TThreadCompiler::TThreadCompiler(TCompilerOptions options) : fOptions(std::move(options)) {
  CommandState.HandlersDone = [this] {
    if (fPublishPending) {
      fPublishPending = false;
      // Handled once the handler's caller has unwound too.
      if (fOptions.PostPublish) {
        fOptions.PostPublish();
      }
    }
  };
}

TThreadCompiler::~TThreadCompiler() {
  Shutdown();
  CommandState.HandlersDone = nullptr;
}

void TThreadCompiler::Start(bool publishAfter) {
  std::unique_lock lock(fLock);
  if (fClosing) {
    return;
  }
  if (publishAfter) {
    fPublishAfter = true;
  }
  if (fRunning) {
    fRecompile = true;
    return;
  }
  lock.unlock();
  if (fThread) {
    fThread->Join();
    fThread.reset();
  }
  fRunning = true;
  // The compile takes no virtual time from the moment it is asked for: the worker may not run
  // before the UI loop moves on, so the hold is taken here and handed to it.
  Clock().BeginWork();
  fThread = platform::Thread::Start([this] { Body(); }, platform::WorkerStackSize,
                                    platform::Thread::Ownership::Joinable, "qev compile");
  if (!fThread) {
    Clock().EndWork();
    fRunning = false;
    writelog("The compile thread did not start");
  }
}

void TThreadCompiler::SetDialogActive(bool active) {
  {
    const std::lock_guard lock(fLock);
    fDialogActive = active;
  }
  fWake.notify_all();
}

platform::Clock& TThreadCompiler::Clock() const {
  return fOptions.Clock != nullptr ? *fOptions.Clock : platform::Windows().GetClock();
}

void TThreadCompiler::SleepTick(std::unique_lock<std::mutex>& lock) {
  platform::Clock& clock = Clock();
  clock.SleepUntil(lock, fWake, clock.Now() + DialogPoll, [this] { return fClosing.load(); });
}

namespace {

// The worker's hold on virtual time (taken by Start for the first compile): let go while it
// waits for a dialog or for the UI thread, whose loop must move time on meanwhile.
class TWorkHold {
public:
  explicit TWorkHold(platform::Clock& clock) : fClock(clock) {}
  ~TWorkHold() { Release(); }
  TWorkHold(const TWorkHold&) = delete;
  TWorkHold& operator=(const TWorkHold&) = delete;
  void Take() {
    if (!fHeld) {
      fClock.BeginWork();
      fHeld = true;
    }
  }
  void Release() {
    if (fHeld) {
      fClock.EndWork();
      fHeld = false;
    }
  }
  // A hold the UI thread took for this thread (see Publish).
  void Adopt() { fHeld = true; }

private:
  platform::Clock& fClock;
  bool fHeld = true;
};

} // namespace

void TThreadCompiler::Body() {
  TWorkHold hold(Clock());
  for (;;) {
    fRecompile = false;
    {
      std::unique_lock lock(fLock);
      if (!fClosing && fDialogActive) {
        hold.Release();
      }
      while (!fClosing && fDialogActive) {
        SleepTick(lock);
      }
      if (fClosing) {
        fRunning = false;
        return;
      }
    }
    hold.Take();
    // The set is this thread's alone until it is handed over below, under the lock.
    auto set = std::make_unique<TCompileSet>();
    set->Sections = std::make_unique<TSectionList>();
    bool succeeded = false;
    try {
      succeeded = fOptions.Build && fOptions.Build(*set);
    } catch (const std::exception& error) {
      writelog(std::string("compile\r") + error.what());
    }

    bool published = false;
    if (succeeded && !fClosing) {
      {
        const std::lock_guard lock(fLock);
        fReady = std::move(set);
        fPublished = false;
      }
      if (fOptions.PostPublish) {
        fOptions.PostPublish();
      }
      // The message is queued: the UI loop takes it before it moves time on.
      hold.Release();
      std::unique_lock lock(fLock);
      fWake.wait(lock, [this] { return fPublished || fClosing.load(); });
      published = fPublished;
    }
    // A failed build is freed here: its sections hold no commands yet, and its definitions
    // write their files.
    set.reset();

    if (published) {
      hold.Adopt();
      if (fOptions.WriteDocumentation) {
        fOptions.WriteDocumentation();
      }
      if (!fRecompile && !fPublishAfter && fOptions.PostCompiled) {
        fOptions.PostCompiled();
      }
      hold.Release();
    }
    std::unique_lock lock(fLock);
    if (fRecompile && !fClosing) {
      continue;
    }
    // The upload is handed over while this compile still counts as running, so whoever waits
    // for the compile to end finds it asked for.
    if (published && !fClosing && fPublishAfter.exchange(false) && fOptions.Upload) {
      lock.unlock();
      fOptions.Upload();
      lock.lock();
      if (fRecompile && !fClosing) {
        continue;
      }
    }
    fRunning = false;
    return;
  }
}

void TThreadCompiler::OnPublishMessage() {
  if (CommandState.RunningHandlers > 0) {
    fPublishPending = true;
    return;
  }
  Publish();
}

void TThreadCompiler::Publish() {
  std::unique_ptr<TCompileSet> set;
  {
    const std::lock_guard lock(fLock);
    set = std::move(fReady);
  }
  if (!set) {
    return;
  }
  // Dialogs of the set in force go first, while the sections their handlers may reach still exist.
  if (fInForce.Algorithms) {
    EngineFreed(fInForce.Algorithms->Script());
  }
  CommandState.AlgorithmsReady = false;
  std::unique_ptr<TSectionList> oldList =
      TSectionLists::Publish(std::move(set->Sections), set->Algorithms.get(), false);
  TSectionLists::SetCurrent(const_cast<TSectionList*>(TSectionLists::Published()));
  // The old set goes: its sections (and their commands with their REAPER registrations), its
  // algorithms, its definitions (which write their files).
  FreeSectionList(oldList.get());
  oldList.reset();
  TSectionLists::FreeRetired();
  fInForce.Algorithms.reset();
  fInForce.Definitions.reset();
  CommandState.OwnIdLow = 2147483647;
  CommandState.OwnIdHigh = 0;
  fInForce.Algorithms = std::move(set->Algorithms);
  fInForce.Definitions = std::move(set->Definitions);
  if (fOptions.SecondPass) {
    fOptions.SecondPass(fInForce);
  }
  if (fInForce.Algorithms && !fInForce.Algorithms->Execute()) {
    fInForce.Algorithms->ReportError("execute", fInForce.Algorithms->Script().ErrorMessage());
  }
  CommandState.AlgorithmsReady = true;
  ++fPublishes;
  // What the worker posts next (the documentation, the compiled message) comes at this virtual
  // moment, not after whatever the UI loop does next: the hold is taken here, handed to it.
  Clock().BeginWork();
  {
    const std::lock_guard lock(fLock);
    fPublished = true;
  }
  fWake.notify_all();
}

void TThreadCompiler::Shutdown() {
  {
    const std::lock_guard lock(fLock);
    fClosing = true;
  }
  fWake.notify_all();
  if (fThread) {
    fThread->Join();
    fThread.reset();
  }
  {
    const std::lock_guard lock(fLock);
    fReady.reset();
  }
  if (fInForce.Algorithms) {
    CommandState.AlgorithmsReady = false;
    if (CommandState.PublishedAlgorithms.load() == fInForce.Algorithms.get()) {
      CommandState.PublishedAlgorithms = nullptr;
    }
  }
  fInForce.Algorithms.reset();
  fInForce.Definitions.reset();
}

} // namespace qev::ext
