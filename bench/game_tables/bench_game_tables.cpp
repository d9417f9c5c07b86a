// The standard card tables of a four-player card game with a 52-card deck in a stand-in game
// window: building the default table (every panel, its items and the window's layout; target
// under 5 ms), and the window turning between landscape and portrait (the styles applied again,
// alone and with the layout that follows; target under 1 ms).
#include "client/games/Interf.gameroom.cards.h"
#include "client/rooms/Interf.gameroom.h"
#include "tests/client/games/card_table_fixture.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace {

using namespace qev::client;
using namespace qev::client::testing;

struct Table {
  explicit Table(uint8_t sgi) {
    RegisterGameRoomScripts();
    tableWindow.Width = 800;
    BuildStandardCardTable(tableWindow, sgi);
    room.Realign();
  }
  TCardTableRoom cards{TCardTableSetup{.Seats = 4, .MySeat = 0, .OthersCardsVisible = true}};
  TStubWindow window;
  TGameWindowStub room{window};
  TTableWindowStub tableWindow{room, cards.Room()};
};

void BuildDefaultTable(benchmark::State& state) {
  Table table(sgiCardsDefault);
  for (auto _ : state) {
    state.PauseTiming();
    table.room.Clear();
    state.ResumeTiming();
    BuildStandardCardTable(table.tableWindow, sgiCardsDefault);
    table.room.Realign();
  }
}
BENCHMARK(BuildDefaultTable)->Unit(benchmark::kMicrosecond);

void TurnTheWindow(benchmark::State& state, uint8_t sgi, bool layout) {
  Table table(sgi);
  bool landscape = true;
  for (auto _ : state) {
    landscape = !landscape;
    table.tableWindow.Turn(landscape);
    if (layout)
      table.room.Realign();
  }
}
BENCHMARK_CAPTURE(TurnTheWindow, default_styles, sgiCardsDefault, false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(TurnTheWindow, default_with_layout, sgiCardsDefault, true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(TurnTheWindow, compact_styles, sgiCardsCompact, false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(TurnTheWindow, compact_with_layout, sgiCardsCompact, true)
    ->Unit(benchmark::kMicrosecond);

} // namespace
