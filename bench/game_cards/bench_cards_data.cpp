// The card data's synchronisation without panels: the reconciliation after two decks (104 cards)
// are dealt again into six sets (target under 50 µs), and the change query of a set of 108 cards
// whose order changes, which asks the room program nothing (target under 10 µs).
#include "tests/client/games/cards_plain_table.h"

#include <algorithm>
#include <benchmark/benchmark.h>

namespace {

using namespace qev::client;
using qev::client::testing::TPlainCardTable;

// A deck of 52 cards, with two jokers (suits 0 and 1) when asked.
TVariantDynArray StandardValues(bool jokers) {
  TVariantDynArray values;
  for (int v = cvAce; v <= cvKing; ++v)
    values.emplace_back(int32_t{v});
  if (jokers)
    values.push_back(ArrayValue(
        {Variant(int32_t{cvJoker}), Variant(int32_t{csSpade}), Variant(int32_t{csClub})}));
  return values;
}

// Deal `round` of the cards: card g goes to set (g + round) mod 6, face down.
std::vector<Variant> Deal(int cards, int sets, int round) {
  std::vector<std::vector<Variant>> hands(static_cast<size_t>(sets));
  for (int g = 0; g < cards; ++g)
    hands[static_cast<size_t>((g + round) % sets)].emplace_back(int64_t{g});
  std::vector<Variant> arrays;
  for (auto& hand : hands)
    arrays.push_back(ArrayValue(std::move(hand)));
  return arrays;
}

void CardsReconcileRedealOf104Into6(benchmark::State& state) {
  constexpr int Sets = 6;
  TPlainCardTable table(Sets);
  table.Deal(StandardValues(false), 2);
  const int cards = table.Data.CardCount();
  const std::vector<Variant> deals[2] = {Deal(cards, Sets, 1), Deal(cards, Sets, 2)};
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::vector<Variant>& deal = deals[round++ % 2];
    for (int n = 0; n < Sets; ++n)
      table.Receive(*table.Sets[static_cast<size_t>(n)], deal[static_cast<size_t>(n)]);
    state.ResumeTiming();
    table.Data.UpdateData();
  }
  if (table.Data.pGetCard(0)->owner() == nullptr)
    state.SkipWithError("the cards were not dealt");
}
BENCHMARK(CardsReconcileRedealOf104Into6);

void CardsChangeQueryOver108(benchmark::State& state) {
  TPlainCardTable table(1);
  table.Deal(StandardValues(true), 2);
  TCardsExDataItem& deck = *table.Sets.front();
  int questions = 0;
  table.Data.onMoveQuery.SetNative([&questions] { ++questions; });
  // The deck in reverse order, proposed in a batch: the parameter then holds both arrays.
  std::vector<Variant> reversed = deck.Param()->GetValue().RawArray().Items;
  std::reverse(reversed.begin(), reversed.end());
  table.Room.SetUpdating(true);
  deck.Param()->SetValue(ArrayValue(reversed));
  TCustomRoomChanger changer(&table.Room, deck.Param());
  for (auto _ : state) {
    deck.moveQuery(changer);
    benchmark::DoNotOptimize(changer.allow);
  }
  const bool taken = changer.allow && questions == 0 && reversed.size() == 108;
  table.Room.SetUpdating(false);
  if (!taken)
    state.SkipWithError("the reordered deck was not taken without questions");
}
BENCHMARK(CardsChangeQueryOver108);

} // namespace
