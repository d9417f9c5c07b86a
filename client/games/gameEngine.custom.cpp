// Running a game engine's computation on a worker thread, publishing its result, and handing it
// over to the engine on the UI thread.
#include "client/games/gameEngine.custom.h"

#include "platform/thread.h"

namespace qev::client {

TCustomGameEngineThread::TCustomGameEngineThread(TCustomGameEngine* aOwner) : fOwner(aOwner) {}

TCustomGameEngineThread::~TCustomGameEngineThread() {
  StopAndJoin();
}

void TCustomGameEngineThread::Start() {
  fThread = platform::Thread::Start(
      [this] {
        std::u16string result;
        try {
          result = Execute();
        } catch (...) {
          result.clear(); // a failed computation gives no result, which asks for a new one
        }
        if (StopRequested())
          result.clear();
        fResult = std::move(result);
        fTerminated.store(true, std::memory_order_release);
      },
      platform::WorkerStackSize, platform::Thread::Ownership::Joinable, "game engine");
  if (!fThread)
    fTerminated.store(true, std::memory_order_release);
}

void TCustomGameEngineThread::StopAndJoin() {
  Terminate();
  if (fThread) {
    fThread->Join();
    fThread.reset();
  }
}

TCustomGameEngine::TCustomGameEngine(TCustomExDataItem* aOwner) : fItem(aOwner) {}

TCustomGameEngine::~TCustomGameEngine() {
  if (fThread)
    fThread->fOwner = nullptr;
  fThread.reset();
}

void TCustomGameEngine::StartThread(std::unique_ptr<TCustomGameEngineThread> aThread) {
  fThread.reset();
  fThread = std::move(aThread);
  if (fThread)
    fThread->fOwner = this;
}

std::optional<std::u16string> TCustomGameEngine::PollResult() {
  if (!fThread || !fThread->Terminated())
    return std::nullopt;
  std::u16string result = fThread->Result();
  fThread.reset();
  return result;
}

} // namespace qev::client
