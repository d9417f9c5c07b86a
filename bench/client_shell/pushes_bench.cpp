// The push dispatcher on its hot path: one push text of 100,000 lines among the open rooms
// (target: a million lines a second with 50 rooms). PushLines name rooms by id in no particular
// order, so the room lookup must not walk the list: with lines that name a room only, 500 rooms
// cost per line what 50 do. Each run checks that every line reached exactly one room.
#include "client/shell/Interf.main.pushes.h"
#include "tests/client/shell/push_stand_ins.h"

#include <benchmark/benchmark.h>
#include <random>

namespace {

using namespace qev::client;

constexpr int LineCount = 100000;

enum class TMix { AllPushes, RoomPushesOnly };

void RunPushes(benchmark::State& state, TMix mix) {
  const auto roomCount = static_cast<uint32_t>(state.range(0));
  testing::TStandInPushLanguage language;
  testing::TStandInPushTarget target(language.Get());
  target.journal.Recording = false;
  target.me = testing::PushJournalledUser(target.journal, 1, true, u"me");
  const TRoomKind kinds[] = {TRoomKind::Custom, TRoomKind::User, TRoomKind::Chat,
                                 TRoomKind::Game};
  for (uint32_t i = 0; i < roomCount; ++i) {
    // Dialogs between the rooms, as the open-interface list has them.
    if (i % 10 == 0)
      target.AddRoom(0, TRoomKind::Custom, u"");
    testing::TStandInPushRoom* room =
        target.AddRoom(100000 + i * 7, kinds[i % 4], u"room" + UIntToText(i));
    room->AddUser(1000 + i);
    room->intercepts = {{u"score", true}};
  }

  // Every line reaches exactly one room; games get "gamestart", the others a custom push.
  std::mt19937 random(61);
  std::u16string text;
  for (int line = 0; line < LineCount; ++line) {
    const uint32_t i = random() % roomCount;
    const std::u16string id = UIntToText(100000 + i * 7);
    switch (line % (mix == TMix::AllPushes ? 6 : 5)) {
    case 0:
      text += u"mngr=" + id + u"|" + UIntToText(1000 + i);
      break;
    case 1:
      text += u"synch=" + id + u"|42|" + UIntToText(1000 + i) + u"|{i__,[{mode,2}]}|*";
      break;
    case 2:
      text += u"downtime=" + id + u"|30";
      break;
    case 3:
      text +=
          i % 4 == 3 ? u"gamestart=" + id + u"|a|b" : u"rud=" + id + u"|" + UIntToText(1000 + i);
      break;
    case 4:
      text += u"score=" + id + u"|7|12|win";
      break;
    default:
      // Walks every open room for the user's entries: one room has that user.
      text += u"userratingchanged=0|" + UIntToText(1000 + i) + u"|" + UIntToText(1500 + line);
      break;
    }
    text += u"\r\n";
  }

  TPushDispatcher dispatcher(target);
  for (auto _ : state) {
    target.journal.Count = 0;
    dispatcher.ServerNotification(text);
    if (target.journal.Count != LineCount) {
      state.SkipWithError("a line did not reach exactly one room");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * LineCount);
}
void BM_ServerNotification(benchmark::State& state) {
  RunPushes(state, TMix::AllPushes);
}
BENCHMARK(BM_ServerNotification)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_ServerNotificationByRoomId(benchmark::State& state) {
  RunPushes(state, TMix::RoomPushesOnly);
}
BENCHMARK(BM_ServerNotificationByRoomId)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

} // namespace
