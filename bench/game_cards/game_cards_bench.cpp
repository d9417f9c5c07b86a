// The card set's own heavy operations. Targets: a shuffle of 104 cards (500,000 exchanges, the
// master array of faces kept in step) under 5 ms; the sort of a reversed set of 52 cards by a
// one-line order function of the room program (1,326 exchanges) under 10 ms.
#include "client/games/exData.cards.h"
#include "client/rooms/Room.custom.h"
#include "client/scripter/htscriptparse.h"
#include "client/services/config_manager.h"
#include "client/services/config_manager.script.h"
#include "client/shell/Interf.custom.globals.h"

#include <benchmark/benchmark.h>

namespace {

using namespace qev::client;

// Card data served here (with its master array), one set holding aDecks standard decks.
struct TCardTable {
  explicit TCardTable(uint8_t aDecks) {
    TConfigParam& master = Room.get(u"s__").addGlobalParam(u"e__cards", cpDynArr, u"");
    Data->InitConfig(&master, nullptr);
    Data->registerParams();
    TConfigParam& param = Room.get(u"c__").addGlobalParam(u"deck", cpExData, Data.get(), false);
    Deck = dynamic_cast<TCardsExDataItem*>(static_cast<TCustomExDataItem*>(param.Obj()));
    TVariantDynArray values;
    for (int v = cvAce; v <= cvKing; ++v)
      values.emplace_back(int32_t{v});
    TChangeModeScope trusted(Room, ChangeModeTrusted);
    Deck->AddSet(values, aDecks);
    Data->Done();
  }
  TCustomRoomConfig Room{nullptr, u"room"};
  std::unique_ptr<TCardsExData> Data = std::make_unique<TCardsExData>(nullptr, u"cards");
  TCardsExDataItem* Deck = nullptr;
};

void BM_ShuffleOf104Cards(benchmark::State& state) {
  ProcessRandom().Seed(104);
  TCardTable table(2);
  if (table.Deck->GetLength() != 104)
    state.SkipWithError("the deck was not built");
  for (auto _ : state)
    table.Deck->Shuffle(false);
}
BENCHMARK(BM_ShuffleOf104Cards)->Unit(benchmark::kMillisecond);

void BM_SortOfAReversed52CardSet(benchmark::State& state) {
  static const bool registered = [] {
    THtScriptParser& engine = GetScriptGlobal();
    RegisterConfigScriptClasses(engine);
    RegisterCustomExDataScript(engine);
    RegisterCardsExDataScript(engine);
    return true;
  }();
  (void)registered;
  TCardTable table(1);
  // The room program sorts as scripts do, through the set's member and its order function.
  THtScriptParser script(
      u"function up(a, b: TCard): boolean; begin result := a.globalIndex > b.globalIndex; end;\n"
      u"function down(a, b: TCard): boolean; begin result := a.globalIndex < b.globalIndex; end;\n"
      u"procedure sortUp; begin deck.sort(@up); end;\n"
      u"procedure sortDown; begin deck.sort(@down); end;\n");
  script.SetObj(u"deck", table.Deck);
  script.Run();
  // Down first, so that every timed sort finds the set in the opposite order.
  script.RunFunction(u"sortDown", {});
  int turn = 0;
  for (auto _ : state)
    script.RunFunction(turn++ % 2 == 0 ? u"sortUp" : u"sortDown", {});
  if (table.Deck->Get(0)->globalIndex() != (turn % 2 == 1 ? 0 : 51))
    state.SkipWithError("the set did not come out in order");
}
BENCHMARK(BM_SortOfAReversed52CardSet)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
