// An engine's computation handed over on the UI thread: nothing while it runs, the result once
// after, and a computation whose engine goes (by itself, with its item, or replaced by a new
// computation) stopped and joined before the engine is gone.
#include "client/games/exData.custom.h"
#include "client/games/gameEngine.custom.h"
#include "client/rooms/Room.custom.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace qev::client {
namespace {

// What a test sees of a computation: let go to finish, started, and finished by a stop request.
struct TGate {
  std::atomic<bool> Open{false};
  std::atomic<bool> Started{false};
  std::atomic<bool> Stopped{false};
};

// A computation that waits at its gate (or for a stop request) and then answers "e2e4".
class TGatedThread final : public TCustomGameEngineThread {
public:
  TGatedThread(TCustomGameEngine* owner, TGate& gate) : TCustomGameEngineThread(owner), fGate(gate) {
    Start();
  }
  ~TGatedThread() override { StopAndJoin(); }

protected:
  std::u16string Execute() override {
    fGate.Started.store(true);
    while (!fGate.Open.load()) {
      if (StopRequested()) {
        fGate.Stopped.store(true);
        return u"stopped";
      }
      std::this_thread::yield();
    }
    return u"e2e4";
  }

private:
  TGate& fGate;
};

class TGatedEngine final : public TCustomGameEngine {
public:
  using TCustomGameEngine::TCustomGameEngine;
  void Compute(TGate& gate) { StartThread(std::make_unique<TGatedThread>(this, gate)); }
  std::optional<std::u16string> Poll() { return PollResult(); }
};

void WaitUntilStarted(const TGate& gate) {
  while (!gate.Started.load())
    std::this_thread::yield();
}

TEST(GameEngine, APollWhileTheThreadRunsYieldsNothingAndAfterwardsTheResultOnce) {
  TGatedEngine engine(nullptr);
  EXPECT_EQ(engine.Poll(), std::nullopt) << "no computation, no result";
  TGate gate;
  engine.Compute(gate);
  WaitUntilStarted(gate);
  EXPECT_EQ(engine.Poll(), std::nullopt);
  EXPECT_TRUE(engine.Computing()) << "the thread keeps running";
  EXPECT_EQ(engine.Thread()->Owner(), &engine);
  gate.Open.store(true);
  while (!engine.Thread()->Terminated())
    std::this_thread::yield();
  EXPECT_EQ(engine.Poll(), u"e2e4");
  EXPECT_FALSE(engine.Computing()) << "the finished thread is freed";
  EXPECT_EQ(engine.Poll(), std::nullopt);
}

TEST(GameEngine, AComputationWhoseEngineGoesIsStoppedAndJoinedFirst) {
  enum class TWay { EngineFreed, OwningItemRemoved, DataCleared, Replaced };
  const struct {
    const char* what;
    TWay way;
  } cases[] = {
      {"the engine freed", TWay::EngineFreed},
      {"its owning item removed", TWay::OwningItemRemoved},
      {"the data cleared", TWay::DataCleared},
      {"a new computation in its place", TWay::Replaced},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TCustomRoomConfig room(nullptr, u"room");
    TCustomExData data(nullptr, u"chess");
    TConfigParam& board = room.get(u"c__").addGlobalParam(u"board", cpExData, &data, false);
    auto& item = dynamic_cast<TCustomExDataItem&>(*board.Obj());
    data.Done();
    auto made = std::make_unique<TGatedEngine>(&item);
    TGatedEngine& engine = *made;
    item.SetEngine(std::move(made));
    TGate gate;
    engine.Compute(gate);
    WaitUntilStarted(gate);
    TGate next;
    switch (c.way) {
    case TWay::EngineFreed:
      item.SetEngine(nullptr);
      break;
    case TWay::OwningItemRemoved:
      data.Remove(&item);
      break;
    case TWay::DataCleared:
      data.Clear();
      break;
    case TWay::Replaced:
      engine.Compute(next);
      break;
    }
    // Whatever let the engine go returned only once the thread had ended on the stop request.
    EXPECT_TRUE(gate.Stopped.load());
    if (c.way == TWay::Replaced) {
      next.Open.store(true);
      while (!engine.Thread()->Terminated())
        std::this_thread::yield();
      EXPECT_EQ(engine.Poll(), u"e2e4");
    }
  }
}

} // namespace
} // namespace qev::client
