// The chess rules' speed. Perft from the start position and from a middlegame, timed beside
// stockfish's `go perft` on the same positions with the same clock (its start-up, a depth-1 run,
// taken off), both counts checked equal; and the move search's time to a move on a fixed suite
// of 8 x 8 and 10 x 8 positions. The chess engine of a board: its refresh after a move (targets
// 5 µs on 8 x 8, 8 µs on 10 x 8) and its hash (1 µs).
#include "client/games/gameEngine.chess.engine.h"
#include "client/games/gameEngine.chess.search.h"
#include "platform/clock.h"
#include "tests/client/games/chess_fen.h"
#include "tests/client/games/chess_perft.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

using namespace qev;
using namespace qev::client;

struct TBenchPosition {
  const char* fen;
  int depth;
};

const TBenchPosition PerftPositions[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 6},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 5},
};

const char* const SearchPositions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "rnabqkbcnr/pppppppppp/10/10/10/10/PPPPPPPPPP/RNABQKBCNR w KQkq - 0 1",
    "r1b1k2bnr/ppp1qpcppp/2n1p1a3/3pP5/3P6/2N2N4/PPP2PPPPP/R1BQKCAB1R w KQkq d6 0 6",
    "r1bqk1cb1r/pp1p1ppppp/2n1pan3/2p7/2P1P5/2N2NA3/PP1P1PPPPP/R1BQK1C2R w KQkq - 4 6",
};

double Seconds(platform::Duration duration) {
  return std::chrono::duration<double>(duration).count();
}

void PerftBesideStockfish(benchmark::State& state) {
  const TBenchPosition& bench = PerftPositions[state.range(0)];
  TChessPosition position;
  std::string error;
  if (!testing::ReadChessFen(bench.fen, position, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const testing::TUciEngine stockfish{"stockfish", {"UCI_Chess960 value true"}};
  const platform::RealClock clock;
  // The fastest of a few runs of each side, since other work on the machine only slows a run;
  // stockfish's start-up (loading its network) is a depth-1 run, taken off its time.
  const auto fastest = [&](int runs, auto&& run) {
    double best = 0;
    for (int i = 0; i < runs; ++i) {
      const platform::TimePoint start = clock.Now();
      run();
      const double seconds = Seconds(clock.Now() - start);
      best = i == 0 ? seconds : std::min(best, seconds);
    }
    return best;
  };
  for (auto _ : state) {
    std::uint64_t ours = 0;
    const double oursSeconds = fastest(2, [&] { ours = testing::Perft(position, bench.depth); });
    state.SetIterationTime(oursSeconds);
    testing::TEnginePerft startUp;
    testing::TEnginePerft theirs;
    const double startUpSeconds =
        fastest(3, [&] { startUp = testing::EnginePerft(stockfish, bench.fen, {}, 1); });
    const double theirSeconds =
        fastest(2, [&] { theirs = testing::EnginePerft(stockfish, bench.fen, {}, bench.depth); }) -
        startUpSeconds;
    if (!startUp.error.empty() || !theirs.error.empty()) {
      state.SkipWithError((startUp.error + theirs.error).c_str());
      return;
    }
    if (theirs.nodes != ours) {
      state.SkipWithError("the counts differ");
      return;
    }
    state.counters["nodes"] = static_cast<double>(ours);
    state.counters["Mnodes_per_s"] = ours / oursSeconds / 1e6;
    state.counters["stockfish_Mnodes_per_s"] = ours / theirSeconds / 1e6;
    state.counters["share_of_stockfish"] = theirSeconds / oursSeconds;
  }
}
BENCHMARK(PerftBesideStockfish)
    ->DenseRange(0, 1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void SearchTimeToMove(benchmark::State& state) {
  TChessPosition position;
  std::string error;
  if (!testing::ReadChessFen(SearchPositions[state.range(0)], position, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(ChessBestMove(position, {}));
}
BENCHMARK(SearchTimeToMove)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// A chess board of the board data with its engine, served here.
struct TBenchBoard {
  explicit TBenchBoard(int32_t kind) {
    data.InitConfig(nullptr, &status);
    board = dynamic_cast<TBoardExDataItem*>(data.Add(param, false));
    engine = dynamic_cast<TChessGameEngine*>(board->chessGameEngine(kind, nullptr));
    engine->UpdateData();
    engine->domove(u"e2e4");
  }
  TConfigParam param{nullptr, u"board", cpExData, Variant()};
  TConfigParam status{nullptr, u"status", cpUInt64, Variant::OfInt(varUInt64, 0)};
  TBoardExData data{nullptr, u"chess"};
  TBoardExDataItem* board = nullptr;
  TChessGameEngine* engine = nullptr;
};

// The refresh every client runs after a change of the board: the position read from the squares
// and the status word, and the legal moves listed. Argument 0: 8 x 8, 1: 10 x 8.
void ChessEngineUpdateDataAfterAMove(benchmark::State& state) {
  TBenchBoard b(state.range(0) ? chess_kind_capablanca : chess_kind_traditional);
  for (auto _ : state)
    b.engine->UpdateData();
  if (b.engine->MoveList().size() < 20)
    state.SkipWithError("the moves were not listed");
}
BENCHMARK(ChessEngineUpdateDataAfterAMove)->Arg(0)->Arg(1);

void ChessEngineHash(benchmark::State& state) {
  TBenchBoard b(chess_kind_traditional);
  b.engine->UpdateData();
  for (auto _ : state)
    benchmark::DoNotOptimize(b.engine->Hash());
}
BENCHMARK(ChessEngineHash);

} // namespace
