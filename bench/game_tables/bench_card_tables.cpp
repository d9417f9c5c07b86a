// The standard card tables of a four-player card game with a 52-card deck in a stand-in game
// window: building the default table and dealing its cards (every panel, an item per card, the
// window's layout and the panels' update; target under 5 ms), and the window turning between
// landscape and portrait (the styles applied again, alone and with the layout that follows; target
// under 1 ms).
#include "client/games/Interf.gameroom.cards.h"
#include "client/rooms/Interf.gameroom.h"
#include "tests/client/games/card_table_fixture.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace {

using namespace qev::client;
using namespace qev::client::testing;

// The room with its 52 cards and the window; the table is built, the cards dealt (48 to the
// hands, one to the discard pile, two to the table) and the window laid out as after a
// synchronisation.
struct Table {
  explicit Table(uint8_t sgi) : sgi(sgi) {
    RegisterGameRoomScripts();
    tableWindow.Width = 800;
  }
  void Show() {
    BuildStandardCardTable(tableWindow, sgi);
    cards.Deal(12);
    room.Realign();
    room.updateExPanels();
  }
  uint8_t sgi;
  TCardTableRoom cards{TCardTableSetup{.Seats = 4, .MySeat = 0, .OthersCardsVisible = true}};
  TStubWindow window;
  TGameWindowStub room{window};
  TTableWindowStub tableWindow{room, cards.Room()};
};

void BuildDefaultTable(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto table = std::make_unique<Table>(sgiCardsDefault);
    state.ResumeTiming();
    table->Show();
    state.PauseTiming();
    table.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BuildDefaultTable)->Unit(benchmark::kMicrosecond);

void TurnTheWindow(benchmark::State& state, uint8_t sgi, bool layout) {
  Table table(sgi);
  table.Show();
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
