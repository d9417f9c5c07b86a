// Card panels: the spread of 108 cards (two decks with jokers), half of them face down, in a
// panel too short for them side by side (target under 10 µs); and the refresh of a hand of 52
// face-up cards in a list panel: captions, order, spread and placement (target under 300 µs).
#include "client/games/exPanel.cards.h"
#include "tests/client/games/cards_plain_table.h"
#include "tests/client/games/game_window_stub.h"

#include <benchmark/benchmark.h>

namespace {

using namespace qev::client;
using namespace qev::client::testing;

void CardSpreadOf108HalfFaceDown(benchmark::State& state) {
  TCardSpreadInput input;
  input.Cards.resize(108);
  for (size_t i = 0; i < input.Cards.size(); ++i)
    input.Cards[i].FaceDown = i % 2 == 0;
  input.CardWidth = 71;
  input.CardHeight = 96;
  input.PanelWidth = 800;
  input.PanelHeight = 120;
  for (auto _ : state) {
    TCardSpread spread = SpreadCards(input);
    benchmark::DoNotOptimize(spread.Bounds.data());
  }
}
BENCHMARK(CardSpreadOf108HalfFaceDown);

void CardListUpdateOf52(benchmark::State& state) {
  TPlainCardTable table(2);
  TVariantDynArray values;
  for (int v = cvAce; v <= cvKing; ++v)
    values.emplace_back(int32_t{v});
  table.Deal(values, 1);
  TStubWindow window;
  TGameWindowStub room(window);
  room.Texts = {{u"hand", u"hand"}, {u"out_of", u"%d of %d"}};
  auto made = std::make_unique<TCardsExPanel>(&room, u"hand", table.Sets[1], vmList);
  TCardsExPanel& hand = *made;
  room.addChild(hand);
  made.release(); // the window owns its children
  hand.setBounds(0, 0, 800, 120);
  table.Data.Width = 71;
  table.Data.Height = 96;
  while (table.Sets[0]->GetLength() > 0)
    table.Sets[1]->Put(table.Sets[0]->Get(-1), true, -1);
  for (auto _ : state)
    hand.Update(false);
  if (hand.Count() != 52)
    state.SkipWithError("the hand was not dealt");
  room.Clear();
}
BENCHMARK(CardListUpdateOf52);

} // namespace
