// The serving side of a room at a card table's scale: the room's data holds four seats, four
// private hands, a deck, a table and the game's counters, about 20 KB as an Erlang term. Targets:
// a served step of a player with its reply and pushes under 200 us; the same with 50
// participants (4 players and 46 watchers) under 1 ms including their 50 pushes; a joining "get"
// with 50 present under 300 us.
#include "bench/client_rooms/card_room.h"
#include "tests/client/rooms/room_host_stub.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace qev::client;
using qev::client::bench::Cards;
using qev::client::bench::RegisterCardRoom;
using qev::client::testing::TServedRoom;
using qev::client::testing::UserRecord;

struct TCardRoom {
  explicit TCardRoom(int participants) {
    RegisterCardRoom(Room);
    Room.Start();
    for (int i = 0; i < participants; ++i)
      Room.Enter(static_cast<uint32_t>(2 + i), i == 0 ? u"new" : u"open");
    Room.Control->FlushNotifications();
    Room.Host.Pushes.clear();
    Room.Room->resetChanged();
    // Two steps of player 2, the manager (the common parameters' default rule lets it play),
    // that undo each other: a card from the hand to the table, and back.
    for (int variant = 0; variant < 2; ++variant) {
      TConfigManager scratch(u"scratch");
      TConfigSection& s = scratch.get(u"s");
      const std::u16string table =
          s.addGlobalParam(u"t", cpDynArr, Cards(variant, 4)).ValueToText();
      const std::u16string hand =
          s.addGlobalParam(u"h", cpDynArr, Cards(26 + variant, 13 - variant)).ValueToText();
      Steps.push_back(u"{rgam_cards,[{c__,[{activeplayer," + IntToText(3 - variant) + u"},{round," +
                      IntToText(variant) + u"},{table,\"" + table + u"\"}]},{r__2,[{hand,\"" +
                      hand + u"\"}]}]}.");
    }
  }
  std::u16string Step(int i) {
    return Room.Request(u"2", u"synch",
                        {Variant(Steps[static_cast<size_t>(i % 2)]), Variant(u"synchd"),
                         Variant(IntToText(static_cast<int64_t>(CustomStepId(*Room.Room))))});
  }
  // The whole term, and the part every participant gets (no private or served sections).
  size_t TermSize() { return Room.Room->Serialize(false, true, false, false, false).size(); }
  size_t SharedSize() { return Room.Room->Serialize(false, true, false, true, false).size(); }

  TServedRoom Room{u"rgam_cards"};
  std::vector<std::u16string> Steps;
};

void ServedStep(benchmark::State& state) {
  TCardRoom card(static_cast<int>(state.range(0)));
  size_t pushes = 0;
  int i = 0;
  for (auto _ : state) {
    const std::u16string reply = card.Step(i++);
    if (reply != u"ok") {
      state.SkipWithError("the step was refused");
      break;
    }
    card.Room.Control->FlushNotifications();
    pushes += card.Room.Host.Pushes.size();
    card.Room.Host.Pushes.clear();
  }
  state.counters["term_bytes"] = static_cast<double>(card.TermSize());
  state.counters["shared_bytes"] = static_cast<double>(card.SharedSize());
  state.counters["pushes_per_step"] =
      benchmark::Counter(static_cast<double>(pushes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(ServedStep)->Arg(4)->Arg(50)->Unit(benchmark::kMicrosecond);

// A participant enters a room where 50 are present; it leaves again between measurements.
void JoiningGet(benchmark::State& state) {
  TCardRoom card(50);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::u16string reply =
        card.Room.Request(u"90", u"get", {Variant(UserRecord(90)), Variant(u"open")});
    const auto took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(std::chrono::duration<double>(took).count());
    benchmark::DoNotOptimize(reply);
    card.Room.Request(u"90", u"out", {});
    card.Room.Control->FlushNotifications();
    card.Room.Host.Pushes.clear();
  }
}
BENCHMARK(JoiningGet)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
