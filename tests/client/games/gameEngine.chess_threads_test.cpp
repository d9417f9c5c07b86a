// The move search on its worker thread: the result handed over once the thread has finished,
// copies taken at creation, a search asked to stop part-way ending with no move, and an engine
// thread destroyed while it searches being stopped and joined.
#include "client/games/gameEngine.chess.search.h"
#include "common/utf.h"
#include "tests/client/games/chess_fen_expect.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace qev::client {
namespace {

using testing::Fen;

const char* const Middlegame =
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

void WaitUntilTerminated(const TCustomGameEngineThread& thread) {
  while (!thread.Terminated())
    std::this_thread::yield();
}

TEST(ChessEngineThread, HandsOverTheSearchResultOfItsOwnCopies) {
  TChessPosition position = Fen(Middlegame);
  std::vector<std::u16string> history = {u"e2e4", u"e7e5"};
  const std::u16string expected = ChessBestMove(position, history);
  TChessGameEngineThread thread(position, history);
  // What the engine changes afterwards is not the thread's concern.
  position = Fen("8/8/8/8/8/8/8/k7 w - - 0 1");
  history.clear();
  WaitUntilTerminated(thread);
  EXPECT_EQ(thread.Result(), expected);
  EXPECT_EQ(thread.Result(), expected); // reading twice changes nothing
}

TEST(ChessEngineThread, APositionWithoutMovesGivesAnEmptyResult) {
  TChessGameEngineThread thread(Fen("8/8/8/8/8/8/8/k7 w - - 0 1"), {});
  WaitUntilTerminated(thread);
  EXPECT_EQ(thread.Result(), u"");
}

// A search that holds at its first stop check until it is asked to stop, so that the stop
// surely comes part-way.
class HeldSearch final : public TCustomGameEngineThread {
public:
  explicit HeldSearch(const TChessPosition& position) : fPosition(position) { Start(); }
  ~HeldSearch() override { StopAndJoin(); }
  std::atomic<bool> fStarted{false};

protected:
  std::u16string Execute() override {
    return ChessBestMove(fPosition, {}, [this] {
      fStarted.store(true);
      while (!StopRequested())
        std::this_thread::yield();
      return true;
    });
  }

private:
  const TChessPosition fPosition;
};

TEST(ChessEngineThread, ASearchAskedToStopPartWayEndsWithNoMove) {
  HeldSearch search(Fen(Middlegame));
  while (!search.fStarted.load())
    std::this_thread::yield();
  EXPECT_FALSE(search.Terminated());
  EXPECT_EQ(search.Result(), u""); // nothing before the thread has finished
  search.Terminate();
  WaitUntilTerminated(search);
  EXPECT_EQ(search.Result(), u"");
}

TEST(ChessEngineThread, DestroyingARunningSearchStopsAndJoinsIt) {
  for (int i = 0; i < 8; ++i) {
    auto thread = std::make_unique<TChessGameEngineThread>(
        Fen("rnabqkbcnr/pppppppppp/10/10/10/10/PPPPPPPPPP/RNABQKBCNR w KQkq - 0 1"),
        std::vector<std::u16string>{});
    thread.reset();
  }
  HeldSearch held(Fen(Middlegame));
  while (!held.fStarted.load())
    std::this_thread::yield();
  // Leaving the scope destroys it while it waits inside the search: the destructor's stop
  // request is what lets it end.
}

} // namespace
} // namespace qev::client
