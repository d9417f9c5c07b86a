// The running offline game window of the race package in the shell's virtual time. Targets: a
// bot's move under 1 ms of work (the bot poll's tick, the "bot" request served in process, the
// package's bot routine, the step, its push applied and the status spoken), and a status update
// under 20 us (the status text made from the package's expression and what of it is spoken
// decided and done).
#include "client/rooms/Interf.gameroom.h"
#include "tests/client/rooms/game_window_fixture.h"

#include <benchmark/benchmark.h>
#include <chrono>

namespace {

using namespace qev::client;

class TGameShell : public qev::client::testing::GameWindowTest {
public:
  void TestBody() override {}
  using GameWindowTest::OpenOffline;
  void Run() { Drain(); }
  void Wait(std::chrono::milliseconds span) {
    sim.Clock().Advance(span);
    Drain();
  }
};

int64_t CustomValue(TGameRoomConfig& game, std::u16string_view name) {
  return FindSeatParam(game.Find(u"c__"), name)->GetValue().AsInt64();
}

void SetCustomValue(TGameRoomConfig& game, std::u16string_view name, int32_t value) {
  TChangeModeScope trusted(game, ChangeModeTrusted);
  FindSeatParam(game.Find(u"c__"), name)->SetValue(Variant(value));
}

// The race against one bot, started from the candidate screen as the manager starts it.
TGameRoomInterf* StartedRace(TGameShell& shell) {
  // The race with a status of its own words and a bot that moves by itself (the package's
  // status reads its language file, its bot the referee's unit).
  std::vector<std::pair<std::string, std::string>> texts = qev::client::testing::RaceTexts();
  for (auto& [name, text] : texts) {
    if (name == "get.gamestatus.str")
      text = "'The count is ' + IntToStr(status)";
    if (name == "bot.server.pas")
      text = "ok := false;\nresult := false;\nif room.isOver then\n  exit;\n"
             "custom.count := room.c__.count + 1;\nroom.Status := room.c__.count;\n"
             "custom.activeplayer := room.PlayerByRealIndex(0);\nok := true;\nresult := true;";
  }
  TGameRoomInterf& window = shell.OpenOffline(qev::client::testing::RaceOfflinePackage(texts));
  if (window.roomState() != rsDone || window.Candidates() == nullptr)
    return nullptr;
  window.StartGame();
  shell.Run();
  TGameRoomConfig* game = window.Game();
  if (game == nullptr || !game->isStarted() || game->seatCount() != 2)
    return nullptr;
  return &window;
}

// The started race, or the benchmark skipped.
TGameRoomInterf* StartedRaceOrSkip(TGameShell& shell, benchmark::State& state) {
  TGameRoomInterf* window = StartedRace(shell);
  if (window == nullptr)
    state.SkipWithError("the race did not start");
  return window;
}

void BM_BotMoveInAnOfflineGame(benchmark::State& state) {
  TGameShell shell;
  TGameRoomInterf* window = StartedRaceOrSkip(shell, state);
  if (window == nullptr)
    return;
  TGameRoomConfig& game = *window->Game();
  TPlayer* bot = game.PlayerByRealIndex(1);
  int64_t moves = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The bot's turn at the start of the race, the last step long enough ago.
    SetCustomValue(game, u"count", 0);
    SetCustomValue(game, u"activeplayer", bot->realIndex() + 1);
    game.resetChanged();
    shell.Wait(std::chrono::seconds(4));
    state.ResumeTiming();
    window->BotTimerTick();
    shell.Run();
    state.PauseTiming();
    moves += CustomValue(game, u"count") > 0 ? 1 : 0;
    state.ResumeTiming();
  }
  if (moves != static_cast<int64_t>(state.iterations()))
    state.SkipWithError("the bot did not move every time");
}
BENCHMARK(BM_BotMoveInAnOfflineGame)->Unit(benchmark::kMicrosecond);

void BM_StatusUpdate(benchmark::State& state) {
  TGameShell shell;
  TGameRoomInterf* window = StartedRaceOrSkip(shell, state);
  if (window == nullptr)
    return;
  TGameRoomConfig& game = *window->Game();
  int32_t status = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      TChangeModeScope trusted(game, ChangeModeTrusted);
      game.SetStatus(++status % 10);
    }
    state.ResumeTiming();
    window->UpdateGameStatus(0);
  }
  if (window->GetstatusBar().empty())
    state.SkipWithError("no status was shown");
}
BENCHMARK(BM_StatusUpdate)->Unit(benchmark::kMicrosecond);

} // namespace
