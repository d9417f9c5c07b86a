// The game room window in the shell's virtual time over the scripted session. Target: a game
// window from its entry reply to the running game with 8 seats and 50 viewers under 30 ms. Two
// parts are measured: the offline race window from its entry request answered to running (its
// program assembled from the package's hook units, compiled and run, settings panel done), and
// the entry reply of a running game of 8 seated players and 50 viewers read by a running window
// (users joined, their roles, the game's configuration applied).
#include "client/cross_controls/funcs.h"
#include "client/rooms/Interf.gameroom.h"
#include "tests/client/rooms/game_window_fixture.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

using namespace qev::client;

class TGameShell : public qev::client::testing::GameWindowTest {
public:
  void TestBody() override {}
  void Run() { Drain(); }
  using GameWindowTest::gameForms;
  using GameWindowTest::OpenOffline;
  using GameWindowTest::windows;
};

constexpr int Seats = 8;
constexpr int Viewers = 50;

// The entry reply of a running game: its configuration with 8 seats of users 2 to 9, the users
// (8 players and 50 viewers with their roles), and the configuration again as the "c=" line.
std::u16string RunningGameReply(TGameRoomInterf& window) {
  TGameRoomConfig& game = *window.Game();
  {
    TChangeModeScope trusted(game, ChangeModeTrusted);
    game.setAllowedCountPlayers({Seats});
    game.get(u"i__").Get(u"countplayers").SetValue(Variant(int32_t{Seats}));
    game.get(u"c__").Get(u"countplayers").SetValue(Variant(int32_t{Seats}));
    for (int i = 0; i < Seats; ++i) {
      TConfigSection& seat = game.get(u"p__" + IntToText(i));
      seat.Get(u"id").SetValue(Variant::OfInt(varLongWord, static_cast<uint32_t>(i + 2)));
      seat.Get(u"name").SetValue(Variant(u"player " + IntToText(i + 2)));
    }
  }
  const std::u16string conf = game.Serialize(false, true, false, false, true);
  std::u16string reply = conf + u"\r\n" + Globals().Me->Serialize() + u"\r\nThe race|To ten";
  for (uint32_t id = 2; id < 2 + Seats + Viewers; ++id) {
    TUser user(false);
    user.SetID(id);
    user.SetName(u"user " + IntToText(id));
    reply += u"\r\nu=" + IntToText(id) + u"#" + user.Serialize();
  }
  return reply + u"\r\nc=" + conf;
}

void BM_OfflineGameWindowFromEntryToRunning(benchmark::State& state) {
  TGameShell shell;
  const std::string package = qev::client::testing::RaceOfflinePackage();
  int64_t running = 0;
  for (auto _ : state) {
    TGameRoomInterf& window = shell.OpenOffline(package);
    running += window.roomState() == rsDone ? 1 : 0;
    state.PauseTiming();
    window.Close(true);
    shell.Run();
    shell.windows.clear();
    shell.gameForms.clear();
    state.ResumeTiming();
  }
  if (running != static_cast<int64_t>(state.iterations()))
    state.SkipWithError("a game window did not start");
}
BENCHMARK(BM_OfflineGameWindowFromEntryToRunning)->Unit(benchmark::kMillisecond);

void BM_EntryReplyOfARunningGameWith8SeatsAnd50Viewers(benchmark::State& state) {
  TGameShell shell;
  TGameRoomInterf& window = shell.OpenOffline();
  if (window.roomState() != rsDone) {
    state.SkipWithError("the game window did not start");
    return;
  }
  const std::u16string reply = RunningGameReply(window);
  for (auto _ : state) {
    window.DoRequestReply(rsSuccess, u"get", reply);
    shell.Run();
  }
  state.counters["reply_bytes"] = static_cast<double>(reply.size());
  if (window.Game()->seatCount() != Seats)
    state.SkipWithError("the seats were not taken");
}
BENCHMARK(BM_EntryReplyOfARunningGameWith8SeatsAnd50Viewers)->Unit(benchmark::kMillisecond);

} // namespace
