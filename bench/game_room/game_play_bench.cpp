// The running offline game window of the race package in the shell's virtual time. Targets: a
// bot's move under 1 ms of work (the bot poll's tick, the "bot" request served in process, the
// package's bot routine, the step, its push applied and the status spoken), and a status update
// under 20 us (the status text made from the package's expression and what of it is spoken
// decided and done).
#include "client/cross_controls/CC.control.timer.h"
#include "client/rooms/Interf.gameroom.h"
#include "client/shell/Interf.main.h"
#include "tests/client/rooms/game_window_fixture.h"
#include "tests/client/shell/main_interf_fixture.h"

#include <benchmark/benchmark.h>
#include <chrono>

namespace {

using namespace qev::client;

// The client with its main window, through which a game served in this process reaches its own
// window (the pushes of its steps), as it runs for a user.
class TGameShell : public qev::client::testing::MainInterfTest {
public:
  TGameShell() { qev::client::testing::RegisterGameWindowScripts(); }
  ~TGameShell() override {
    if (fWindow != nullptr)
      fWindow->Close(true);
    Drain();
  }
  void TestBody() override {}
  void Run() { Drain(); }
  // Virtual time on by `span`, running the timers that fall due (the pushes' flush among them).
  void Wait(std::chrono::milliseconds span) {
    sim.Clock().Advance(span);
    ui.ProcessMessages();
    Drain();
  }
  // The race against one bot, opened from the main window and started from its candidate
  // screen as the manager starts it; nil when it did not start.
  TGameRoomInterf* StartedRace() {
    Start();
    Drain();
    qev::client::testing::SignInForRooms(*session, 1);
    RegisterGameRoomConstructor();
    session->Answer("get", qev::client::testing::RaceOfflinePackage());
    fWindow = dynamic_cast<TGameRoomInterf*>(Main().startGameRoom(u"race", ROOM_OFFLINE));
    Drain();
    if (fWindow == nullptr)
      return nullptr;
    if (fWindow->roomState() == rsPrepare) {
      fWindow->PanelDone();
      Drain();
    }
    if (fWindow->roomState() != rsDone || fWindow->Candidates() == nullptr)
      return nullptr;
    fWindow->StartGame();
    for (int i = 0; i < 30; ++i)
      Wait(std::chrono::milliseconds(100));
    TGameRoomConfig* game = fWindow->Game();
    if (game == nullptr || !game->isStarted() || game->seatCount() != 2)
      return nullptr;
    return fWindow;
  }

private:
  TGameRoomInterf* fWindow = nullptr;
};

int64_t CustomValue(TGameRoomConfig& game, std::u16string_view name) {
  return FindSeatParam(game.Find(u"c__"), name)->GetValue().AsInt64();
}

void SetCustomValue(TGameRoomConfig& game, std::u16string_view name, int32_t value) {
  TChangeModeScope trusted(game, ChangeModeTrusted);
  FindSeatParam(game.Find(u"c__"), name)->SetValue(Variant(value));
}

// The started race, or the benchmark skipped.
TGameRoomInterf* StartedRaceOrSkip(TGameShell& shell, benchmark::State& state) {
  TGameRoomInterf* window = shell.StartedRace();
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
    SetCustomValue(game, u"add", 0);
    SetCustomValue(game, u"activeplayer", bot->realIndex() + 1);
    window->SetStatusText(u"");
    game.resetChanged();
    // The poll's own timer would move the bot while the clock runs on: the tick below is the
    // one measured.
    window->BotTimer()->Stop();
    shell.Wait(std::chrono::seconds(4));
    state.ResumeTiming();
    window->BotTimerTick();
    // The step's push reaches the window when the control flushes its pushes.
    shell.Wait(std::chrono::milliseconds(100));
    state.PauseTiming();
    moves += CustomValue(game, u"count") > 0 && window->GetstatusBar() == u"The count is 1" ? 1 : 0;
    state.ResumeTiming();
  }
  state.counters["moves"] = static_cast<double>(moves);
  if (moves != static_cast<int64_t>(state.iterations()))
    state.SkipWithError("the bot did not move, or its move was not spoken, every time");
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
