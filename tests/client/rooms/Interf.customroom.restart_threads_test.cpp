// The room window's program run again, in virtual time with the program's timers on their worker
// threads: a running room keeps its parameters, its participants and the program's pending timers;
// a room being prepared shows its settings panel again; a window whose room has not started yet
// goes on to start it.
#include "client/cross_controls/audio_manager.h"
#include "client/scripter/htscriptparse.async.h"
#include "tests/client/rooms/room_window_fixture.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace qev::client::testing {
namespace {

// The offline room of the score program with a timer procedure of its own.
const std::string TimedPackage = OfflinePackage({
    {"config.custom.pas", "self.addglobalparam('score', cpInt, 0);"},
    {"interface.pas", "note('run');"},
    {"inc/main.pas", "procedure Tick; begin note('tick ' + IntToStr(custom.score)); end;"},
});

class RoomRestartTest : public RoomWindowTest {
protected:
  RoomRestartTest() { BindScriptAsync(ui); }
  ~RoomRestartTest() override {
    form.reset();
    DoneGlobals();
    StopScriptAsync();
  }
  size_t Runs() const { return static_cast<size_t>(std::count(trace.begin(), trace.end(), "run")); }
  void Wait(int ms) {
    sim.System().RunFor(std::chrono::milliseconds(ms));
    Drain();
  }
};

int32_t Score(TCustomRoomInterf& room) {
  return room.Room()->get(u"c__").Get(u"score").GetValue().AsInteger();
}

TEST_F(RoomRestartTest, ARunningRoomKeepsItsStateItsParticipantsAndItsPendingTimers) {
  TCustomRoomInterf& room = StartOffline(TimedPackage);
  ASSERT_EQ(room.roomState(), rsDone);
  auto guest = std::make_unique<TUser>(false);
  guest->SetID(7);
  guest->SetName(u"guest");
  room.userConnect(u"7", std::move(guest), u"", u"", false);
  const int participants = room.Control()->countUsers();
  ASSERT_NE(room.Control()->findUserByID(7), nullptr);
  {
    TChangeModeScope trusted(*room.Room(), ChangeModeTrusted);
    room.Room()->get(u"c__").Get(u"score").SetValue(Variant(int32_t{5}));
  }
  const uint32_t serverId = room.ServerID();
  AsyncQueueOf(*room.Scripter()).SetList(u"Tick/300");
  Wait(100);
  room.SetStatusText(u"a text of the program before");
  trace.clear();

  room.RestartScript();
  EXPECT_EQ(Runs(), 1u);
  EXPECT_EQ(room.roomState(), rsDone);
  EXPECT_EQ(Score(room), 5);
  EXPECT_EQ(room.Control()->countUsers(), participants);
  ASSERT_NE(room.Control()->findUserByID(7), nullptr);
  EXPECT_EQ(room.Control()->findUserByID(7)->StoredName(), u"guest");
  EXPECT_EQ(room.ServerID(), serverId);
  EXPECT_TRUE(room.Audio().fActive);
  // The running room's status starts afresh: the room's description, not the program's text.
  EXPECT_EQ(room.GetstatusBar(), room.Description());
  // The timer comes at its moment once, with the room it was set for.
  Wait(100);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "tick 5"), 0);
  Wait(300);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "tick 5"), 1);
  Wait(1000);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "tick 5"), 1);
  room.Close(true);
  Drain();
}

TEST_F(RoomRestartTest, ARoomBeingPreparedShowsItsSettingsPanelAgain) {
  session->Answer("get", TimedPackage);
  TCustomRoomInterf& room = Open(u"cards", 0, crmOffline);
  Drain();
  ASSERT_EQ(room.roomState(), rsPrepare);
  ASSERT_EQ(Runs(), 1u);
  ASSERT_GT(room.Count(), 0);
  trace.clear();

  room.RestartScript();
  Drain();
  EXPECT_EQ(Runs(), 1u);
  EXPECT_EQ(room.roomState(), rsPrepare);
  EXPECT_GT(room.Count(), 0);
  EXPECT_EQ(room.Room()->Mode(), rmWaiting);
  // The panel is the room's again: done, it starts the room.
  room.PanelDone();
  Drain();
  EXPECT_EQ(room.roomState(), rsDone);
  room.Close(true);
  Drain();
}

TEST_F(RoomRestartTest, AWindowWhoseRoomHasNotStartedGoesOnToStartIt) {
  session->Answer("get", TimedPackage);
  TCustomRoomInterf& room = Open(u"cards", 0, crmOffline);
  ASSERT_FALSE(room.Control()->interfInitialized());
  room.RestartScript();
  Drain();
  EXPECT_TRUE(IsOpen(&room));
  EXPECT_EQ(room.roomState(), rsPrepare);
  EXPECT_EQ(Runs(), 1u);
  room.PanelDone();
  Drain();
  EXPECT_EQ(room.roomState(), rsDone);
  room.Close(true);
  Drain();
}

} // namespace
} // namespace qev::client::testing
