// The referee of a game served in this client. Targets: a served step of a game (a move that
// changes the status and hands the turn on, the step's reply and pushes) under 300 us; the step
// that starts a game with 50 participants (4 players, 46 watchers: their "gamestart" pushes, the
// accounting commands and the game log's first records) under 2 ms.
#include "client/shell/glob.h"
#include "tests/client/rooms/served_game_fixture.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace qev::client;
using qev::client::testing::TServedGame;

constexpr uint32_t FirstPlayer = 2;
constexpr int Seats = 4;

// A development room's serving window with 4 players and `participants` - 4 watchers; the bots'
// mode makes the active player and the status the serving side's, so each player's move hands
// the turn on itself.
std::unique_ptr<TServedGame> Table(int participants) {
  auto game = std::make_unique<TServedGame>(crmDevel);
  for (int i = 0; i < participants; ++i)
    game->Enter(FirstPlayer + static_cast<uint32_t>(i));
  game->Seat({FirstPlayer, FirstPlayer + 1, FirstPlayer + 2, FirstPlayer + 3});
  game->Control->setBotWorkMode(bwmWhenActivated);
  game->Control->FlushNotifications();
  game->Host.Pushes.clear();
  return game;
}

// The game log's records go to a folder of the benchmark's own.
struct TLogFolder {
  TLogFolder() {
    Saved = TDirs.Log;
    Folder = std::filesystem::temp_directory_path() / "qev-game-control-bench";
    TDirs.Log = Folder.u16string();
  }
  ~TLogFolder() {
    TDirs.Log = Saved;
    std::error_code ignored;
    std::filesystem::remove_all(Folder, ignored);
  }
  std::u16string Saved;
  std::filesystem::path Folder;
};

void ServedGameStep(benchmark::State& state) {
  TLogFolder log;
  auto game = Table(Seats);
  if (game->StartBy(FirstPlayer).substr(0, 2) != u"ok") {
    state.SkipWithError("the game did not start");
    return;
  }
  {
    TForcedMode forced(*game->Room);
    game->Room->get(u"c__").Get(u"activeplayer").SetValue(Variant(int32_t{1}));
    forced.End();
  }
  game->Control->FlushNotifications();
  game->Host.Pushes.clear();
  int64_t status = 0;
  size_t pushes = 0;
  for (auto _ : state) {
    const int64_t active = game->Custom(u"activeplayer");
    const uint32_t mover = FirstPlayer + static_cast<uint32_t>(active - 1);
    const std::u16string term = u"{rgam_table,[{c__,[{status," + IntToText(++status) +
                                u"},{activeplayer," + IntToText(active % Seats + 1) + u"}]}]}.";
    const std::u16string reply = game->Request(
        mover, u"synch",
        {Variant(term), Variant(u"synchd"), Variant(UIntToText(CustomStepId(*game->Room)))});
    if (!reply.starts_with(u"ok")) {
      state.SkipWithError("the move was refused");
      return;
    }
    game->Control->FlushNotifications();
    pushes += game->Host.Pushes.size();
    game->Host.Pushes.clear();
  }
  if (game->Custom(u"status") != status)
    state.SkipWithError("the status did not follow the moves");
  state.counters["pushes_per_step"] =
      benchmark::Counter(static_cast<double>(pushes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(ServedGameStep)->Unit(benchmark::kMicrosecond);

void GameStart(benchmark::State& state) {
  TLogFolder log;
  const int participants = static_cast<int>(state.range(0));
  size_t starts = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto game = Table(participants);
    state.ResumeTiming();
    const std::u16string reply = game->StartBy(FirstPlayer);
    game->Control->FlushNotifications();
    state.PauseTiming();
    if (!reply.starts_with(u"ok") || !game->Room->IsStartDone() || game->Commands().size() != 2 ||
        game->Control->LogFileName().empty()) {
      state.SkipWithError("the game did not start as served");
      return;
    }
    for (const std::string& push : game->Host.Pushes)
      starts += push.find("<- gamestart=") != std::string::npos;
    game.reset();
    state.ResumeTiming();
  }
  state.counters["gamestart_pushes"] =
      benchmark::Counter(static_cast<double>(starts), benchmark::Counter::kAvgIterations);
}
BENCHMARK(GameStart)->Arg(50)->Iterations(200)->Unit(benchmark::kMicrosecond);

} // namespace
