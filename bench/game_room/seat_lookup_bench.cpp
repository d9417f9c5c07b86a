// A seat by its place in the turn order, as every turn, bot move and script walk asks for it.
// Target: O(1), under 50 ns with 16 seats. The turn order is shuffled once (a player suspended),
// so the lookup does not follow the seat order; the same lookups with 64 and 256 seats show that
// the time does not grow with the seats.
#include "tests/client/rooms/game_room_fixture.h"

#include <benchmark/benchmark.h>

namespace {

using namespace qev::client;
using qev::client::testing::TGameDataRoom;

void BM_SeatByTurnOrderIndex(benchmark::State& state) {
  const int seats = static_cast<int>(state.range(0));
  TGameDataRoom game(seats);
  game.StartGame();
  {
    TChangeModeScope trusted(*game.Room, ChangeModeTrusted);
    game.P(1).suspend();
  }
  const TGameRoomConfig& room = *game.Room;
  // Every place holds the player the turn order says: checked once, outside the timing.
  for (int i = 0; i < seats; ++i)
    if (!room.pGetPlayer(i) || room.pGetPlayer(i)->Index() != i)
      state.SkipWithError("the lookup does not find the player of the place");
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(room.pGetPlayer(i));
    if (++i == seats)
      i = 0;
  }
}
BENCHMARK(BM_SeatByTurnOrderIndex)->Arg(16)->Arg(64)->Arg(256);

} // namespace

BENCHMARK_MAIN();
