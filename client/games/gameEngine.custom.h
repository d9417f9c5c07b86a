// A game engine: the game-specific knowledge of one game data item (pictures of its elements,
// commands it adds to the room, and for games that compute moves a worker thread). The thread
// works on copies taken when it is created and hands one text back; the UI thread polls for it.
#pragma once

#include "client/scripter/htscriptparse.values.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace qev::platform {
class Thread;
}

namespace qev::client {

class TBitMapImage;
class TCustomExDataItem;
class TCustomGameEngine;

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
  // The engine that made the thread; nil for a thread made on its own or once the engine went.
  // Read on the UI thread only: the worker never looks at its engine.
  TCustomGameEngine* Owner() const { return fOwner; }

protected:
  explicit TCustomGameEngineThread(TCustomGameEngine* aOwner = nullptr);
  // Starts Execute on its own thread; the most derived constructor calls it once its copies are
  // taken.
  void Start();
  // Stops and joins the thread. The most derived destructor calls it first, before the copies
  // Execute reads are destroyed.
  void StopAndJoin();
  bool StopRequested() const { return fStopRequested.load(std::memory_order_relaxed); }
  virtual std::u16string Execute() = 0;

private:
  friend class TCustomGameEngine;
  TCustomGameEngine* fOwner;
  std::atomic<bool> fStopRequested{false};
  std::atomic<bool> fTerminated{false};
  std::u16string fResult; // written by the worker before fTerminated is set
  std::unique_ptr<platform::Thread> fThread;
};

class TCustomGameEngine : public TObject {
public:
  // The engine of aOwner's item; the item does not become its owner by this.
  explicit TCustomGameEngine(TCustomExDataItem* aOwner);
  // A computation still running is stopped and joined here: its thread never outlives the
  // engine.
  ~TCustomGameEngine() override;
  TCustomGameEngine(const TCustomGameEngine&) = delete;
  TCustomGameEngine& operator=(const TCustomGameEngine&) = delete;
  std::u16string ClassName() const override { return u"TCustomGameEngine"; }

  // The owning item's data changed, or a panel of the item was updated.
  virtual void UpdateData() {}
  // The game is over: the engine takes back what it added to the room interface. Called once
  // per item that holds the engine, so a shared engine hears it more than once.
  virtual void Release() {}
  // The picture of one element (a card, a square); nil when the engine has none.
  virtual TBitMapImage* GetImage(TObject* /*element*/) { return nullptr; }

  TCustomExDataItem* Item() const { return fItem; }
  TCustomGameEngineThread* Thread() const { return fThread.get(); }
  bool Computing() const { return fThread != nullptr; }

protected:
  // Keeps a started computation; one still running in its place is stopped and joined first.
  void StartThread(std::unique_ptr<TCustomGameEngineThread> aThread);
  // The computation's result once its thread has finished: the thread is then freed. Nothing
  // while it runs (the thread keeps running) and nothing without one.
  std::optional<std::u16string> PollResult();

private:
  TCustomExDataItem* fItem;
  std::unique_ptr<TCustomGameEngineThread> fThread;
};

} // namespace qev::client
