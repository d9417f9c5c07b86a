// The room window at a card table's scale, in the shell's virtual time over the scripted session.
// Targets: a participant's step in an offline room of about 20 KB (opened, one change, sent,
// served here and its reply applied) under 300 us; a push of ten changes applied under 50 us; an
// entry reply with 50 participants read under 2 ms; an offline room from its start to running
// (entry request answered, program assembled, compiled and run, settings panel done) under 20 ms.
#include "client/cross_controls/funcs.h"
#include "client/rooms/Interf.customroom.h"
#include "client/rooms/customroom.h"
#include "tests/client/rooms/room_window_fixture.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

using namespace qev::client;

// The window's shell as the tests make it, for one benchmark run.
class TWindowShell : public qev::client::testing::InterfTest {
public:
  TWindowShell() {
    qev::client::testing::RegisterRoomWindowScripts();
    qev::client::testing::SignInForRooms(*session, 1);
  }
  ~TWindowShell() override {
    // The windows go with the globals, before the form they live on.
    form.reset();
    DoneGlobals();
  }
  void TestBody() override {}

  // An offline room whose program registers `params` texts of 100 characters (about 20 KB for
  // 185), started and done.
  TCustomRoomInterf& OpenOffline(int params) {
    session->Answer("get", "[INTERF_BEGIN]\r\nconfig.custom.pas=1\r\n"
                           "for i := 0 to " +
                               std::to_string(params - 1) +
                               " do self.addglobalparam('p' + IntToStr(i), cpStr, '" +
                               std::string(100, 'x') +
                               "');\r\n[INTERF_END]\r\noffline\r\nCards\r\nFor four");
    form2 = std::make_unique<TCustomRoomForm>();
    auto* room = new TCustomRoomInterf(crmOffline, u"cards", *form2, nullptr, 0, {}, -1, nullptr);
    Drain();
    room->PanelDone();
    Drain();
    return *room;
  }
  void Run() { Drain(); }

  std::unique_ptr<TCustomRoomForm> form2;
};

void BM_ParticipantStepOffline(benchmark::State& state) {
  TWindowShell shell;
  TCustomRoomInterf& room = shell.OpenOffline(185);
  if (room.roomState() != rsDone) {
    state.SkipWithError("the room did not start");
    return;
  }
  state.counters["term_bytes"] =
      static_cast<double>(room.Room()->Serialize(false, true, false, false, true).size());
  TConfigParam& param = room.Room()->get(u"c__").Get(u"p0");
  int turn = 0;
  for (auto _ : state) {
    room.ScriptSynchPrepare(true, true);
    param.SetValue(Variant(std::u16string(turn++ % 2 ? u"a" : u"b")));
    room.ScriptSynchDone(true);
    shell.Run();
  }
  // Every step was served and counted.
  if (CustomStepId(*room.Room()) < static_cast<uint64_t>(turn))
    state.SkipWithError("a step was not counted");
}
BENCHMARK(BM_ParticipantStepOffline)->Unit(benchmark::kMicrosecond);

void BM_PushOfTenChanges(benchmark::State& state) {
  TWindowShell shell;
  TCustomRoomInterf& room = shell.OpenOffline(185);
  uint64_t id = CustomStepId(*room.Room());
  int turn = 0;
  for (auto _ : state) {
    std::u16string term = u"{rcus_cards,[{c__,[";
    for (int i = 0; i < 10; ++i)
      term += std::u16string(i ? u"," : u"") + u"{p" + IntToText(i) + u",\"" + IntToText(turn) +
              u"\"}";
    term += u"]}]}.";
    room.roomSynchronize(UIntToText(id), u"*", term, u"*", u"", false);
    ++turn;
  }
  if (room.Room()->get(u"c__").Get(u"p9").GetValue().ToText() != IntToText(turn - 1))
    state.SkipWithError("the pushed changes were not applied");
}
BENCHMARK(BM_PushOfTenChanges)->Unit(benchmark::kMicrosecond);

void BM_EntryReplyWith50(benchmark::State& state) {
  TWindowShell shell;
  TCustomRoomInterf& room = shell.OpenOffline(185);
  std::u16string reply = room.Room()->Serialize(false, true, false, false, true) +
                         u"\r\n" + Globals().Me->Serialize() + u"\r\nCards|For four";
  for (uint32_t i = 2; i < 52; ++i) {
    TUser user(false);
    user.SetID(i);
    user.SetName(u"user " + IntToText(i));
    reply += u"\r\nu=" + IntToText(i) + u"#" + user.Serialize();
  }
  reply += u"\r\nc=" + room.Room()->Serialize(false, true, false, false, true);
  for (auto _ : state)
    room.DoRequestReply(rsSuccess, u"get", reply);
  state.counters["reply_bytes"] = static_cast<double>(reply.size());
}
BENCHMARK(BM_EntryReplyWith50)->Unit(benchmark::kMicrosecond);

void BM_OfflineRoomFromStartToRunning(benchmark::State& state) {
  TWindowShell shell;
  int64_t running = 0;
  for (auto _ : state) {
    TCustomRoomInterf& room = shell.OpenOffline(185);
    running += room.roomState() == rsDone ? 1 : 0;
    state.PauseTiming();
    room.Close(true);
    shell.Run();
    shell.form2.reset();
    state.ResumeTiming();
  }
  if (running != static_cast<int64_t>(state.iterations()))
    state.SkipWithError("a room did not start");
}
BENCHMARK(BM_OfflineRoomFromStartToRunning)->Unit(benchmark::kMillisecond);

} // namespace
