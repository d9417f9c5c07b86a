// Running a game engine's computation on a worker thread and publishing its result.
#include "client/rooms/gameEngine.custom.h"

#include "platform/thread.h"

namespace qev::client {

TCustomGameEngineThread::TCustomGameEngineThread() = default;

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

} // namespace qev::client
