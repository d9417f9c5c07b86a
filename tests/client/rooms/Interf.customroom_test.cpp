// The room window over the scripted session: what it asks when it enters, how it reads the
// entry reply and the room's header, and the steps of a participant with their replies.
#include "client/rooms/Interf.customroom.h"
#include "client/rooms/customroom.h"
#include "client/services/config_manager.script.h"
#include "client/services/userinfo.h"
#include "client/shell/Interf.main.pushes.h"
#include "common/utf.h"
#include "tests/client/rooms/room_service_double.h"
#include "tests/client/rooms/room_window_fixture.h"

#include <gtest/gtest.h>

namespace qev::client::testing {
namespace {

TEST_F(RoomWindowTest, EntersWithTheParametersOfItsNameAndMode) {
  struct {
    std::u16string name;
    uint32_t id;
    TControlRequestMode mode;
    std::string path;
    std::vector<std::string> params;
    bool invisible;
  } const cases[] = {
      {u"table", 5, crmInternet, "rcus/table", {"hello", "open", "5"}, false},
      {u"table", 0, crmInternet, "rcus/table", {"hello", "new"}, false},
      {u"ta^ble", 5, crmInternet, "rcus/table", {"hello/ri", "open", "5"}, true},
      {u"table", 0, crmOffline, "rcus/table", {"hello", "offline"}, false},
  };
  for (const auto& c : cases) {
    const size_t before = session->Requests().size();
    TCustomRoomInterf& room = Open(c.name, c.id, c.mode);
    ASSERT_EQ(session->Requests().size(), before + 1) << common::Utf16ToUtf8(c.name);
    const auto& request = session->Requests().back();
    EXPECT_EQ(request.Path, c.path);
    EXPECT_EQ(request.Request, "get");
    EXPECT_EQ(request.Params, c.params);
    EXPECT_EQ(room.DefInvisible(), c.invisible);
    EXPECT_EQ(room.InterfIDStr(), u"rcus_table");
    EXPECT_EQ(room.isManager(), c.id == 0);
    room.Close(true);
    Drain();
  }
}

TEST_F(RoomWindowTest, AnEntryReplyOfTwoLinesClosesTheWindow) {
  session->Answer("get", "{rcus_table,[{i__,[{id,5}]}]}\r\nrecord");
  TCustomRoomInterf& room = Open(u"table", 5);
  EXPECT_TRUE(IsOpen(&room));
  Drain();
  EXPECT_FALSE(IsOpen(&room));
}

TEST_F(RoomWindowTest, TheHeaderGivesTheServerIdAndTheManager) {
  TCustomRoomInterf& room = Open(u"table", 5);
  struct {
    std::u16string term;
    uint32_t id;
    bool manager;
  } const cases[] = {
      {u"{rcus_table,[{i__,[{id,12},{done,true}]}]}", 12, false},
      // A room still being prepared is only ever sent to its creator.
      {u"{rcus_table,[{i__,[{id,12},{done,false}]}]}", 12, true},
      {u"{rcus_other,[{i__,[{id,12}]}]}", 0, true},
      {u"{rcus_table,[{i__,[{id,x1}]}]}", 0, true},
      {u"", 0, true},
  };
  for (const auto& c : cases) {
    room.ReadRoomHeader(c.term);
    EXPECT_EQ(room.ServerID(), c.id) << common::Utf16ToUtf8(c.term);
    EXPECT_EQ(room.isManager(), c.manager) << common::Utf16ToUtf8(c.term);
  }
  room.Close(true);
  Drain();
}

TEST_F(RoomWindowTest, AnOfflineRoomRunsItsProgramShowsItsPanelAndStartsWhenDone) {
  session->Answer("get", OfflinePackage(ScoreProgram));
  TCustomRoomInterf& room = Open(u"cards", 0, crmOffline);
  Drain();
  ASSERT_EQ(std::count(trace.begin(), trace.end(), "run"), 1);
  EXPECT_EQ(room.roomState(), rsPrepare);
  ASSERT_NE(room.Room(), nullptr);
  EXPECT_TRUE(room.isManager());
  EXPECT_NE(room.ServerID(), 0u);
  room.PanelDone();
  Drain();
  EXPECT_EQ(room.roomState(), rsDone);
  EXPECT_TRUE(room.Room()->isDone());
  room.Close(true);
  Drain();
}

TEST_F(RoomWindowTest, AStepSendsItsChangesOrNothingAndRaisesALocalRefusal) {
  TCustomRoomInterf& room = StartOffline(OfflinePackage(ScoreProgram));
  ASSERT_EQ(room.roomState(), rsDone);
  TConfigParam& score = room.Room()->get(u"c__").Get(u"score");

  // Nothing changed: nothing is sent.
  ASSERT_TRUE(room.ScriptSynchPrepare(true, true));
  EXPECT_FALSE(room.ScriptSynchDone(true));
  EXPECT_FALSE(room.Syncing());

  const uint64_t id = CustomStepId(*room.Room());
  ASSERT_TRUE(room.ScriptSynchPrepare(true, true));
  EXPECT_TRUE(room.Syncing());
  score.SetValue(Variant(int32_t{5}));
  EXPECT_TRUE(room.ScriptSynchDone(true));
  Drain();
  EXPECT_EQ(score.GetValue().AsInteger(), 5);
  // The serving side counted the completed step.
  EXPECT_EQ(CustomStepId(*room.Room()), id + 1);

  // Refused here: the step raises the refusal and sends nothing; the cancel puts the value back.
  // (The room's id is set once, when the room starts.)
  ASSERT_TRUE(room.ScriptSynchPrepare(true, true));
  score.SetValue(Variant(int32_t{11}));
  room.Room()->get(u"i__").Get(u"id").SetValue(Variant::OfInt(varLongWord, 99));
  try {
    room.ScriptSynchDone(true);
    ADD_FAILURE() << "a refused step went through";
  } catch (const std::exception& error) {
    EXPECT_TRUE(std::string(error.what()).starts_with("error_synchronize_data#i__.id")) << error.what();
  }
  EXPECT_FALSE(room.Syncing());
  EXPECT_EQ(CustomStepId(*room.Room()), id + 1);
  EXPECT_TRUE(room.synchCancel(false));
  EXPECT_EQ(score.GetValue().AsInteger(), 5);
  EXPECT_EQ(room.Room()->ID(), room.ServerID());

  // A room that lists its participants takes no step from a sender it does not list.
  room.roomSynchronize(u"9", u"99", u"{rcus_cards,[{c__,[{score,3}]}]}.", u"*", u"", false);
  EXPECT_EQ(score.GetValue().AsInteger(), 5);
  room.Close(true);
  Drain();
}

// A refused step puts back every parameter the step found, the ones no term carries too, and
// each exactly as it was: texts holding what a term escapes are no exception.
TEST_F(RoomWindowTest, ARefusedStepPutsBackEveryParameterAsItWas) {
  TCustomRoomInterf& room = StartOffline(
      OfflinePackage({{"config.custom.pas", "self.addglobalparam('score', cpInt, 0);"
                                            "self.addglobalparam('note', cpStr, '');"}}));
  ASSERT_EQ(room.roomState(), rsDone);
  TConfigParam& score = room.Room()->get(u"c__").Get(u"score");
  // Read from the others' steps but never sent: outside the synchronised term.
  TConfigParam& note = room.Room()->get(u"c__").Get(u"note").halfSynch();
  const std::u16string texts[] = {
      u"plain", u"a|b", u"&#124;", u"it's &#39;", u"say \"hi\" &#34;", u"{c__,[{score,7}]}"};
  for (const std::u16string& text : texts) {
    SCOPED_TRACE(common::Utf16ToUtf8(text));
    note.SetValue(Variant(text));
    const int32_t before = score.GetValue().AsInteger();
    ASSERT_TRUE(room.ScriptSynchPrepare(true, true));
    score.SetValue(Variant(before + 1));
    note.SetValue(Variant(std::u16string(u"changed")));
    // The room's id is set once, when the room starts: the step is refused.
    room.Room()->get(u"i__").Get(u"id").SetValue(Variant::OfInt(varLongWord, 99));
    EXPECT_THROW(room.ScriptSynchDone(true), std::exception);
    EXPECT_TRUE(room.synchCancel(false));
    EXPECT_EQ(score.GetValue().AsInteger(), before);
    EXPECT_EQ(note.GetValue().ToText(), text);
    EXPECT_EQ(room.Room()->ID(), room.ServerID());
  }
  room.Close(true);
  Drain();
}

TEST_F(RoomWindowTest, ACancelWithoutAStepOnlyRefreshes) {
  TCustomRoomInterf& room = Open(u"table", 5);
  EXPECT_FALSE(room.synchCancel(false));
  room.Close(true);
  Drain();
}

// --- Several windows in one room -----------------------------------------------------------------

// The manager (user 11) changes the room's score; the others see it.
TEST_F(RoomParticipantsTest, AStepOfOneWindowReachesTheOthersThroughTheirPushes) {
  TCustomRoomInterf& a = Enter(11);
  TCustomRoomInterf& b = Enter(12);
  TCustomRoomInterf& c = Enter(13);
  Settle();
  for (TCustomRoomInterf* window : {&a, &b, &c}) {
    ASSERT_EQ(window->roomState(), rsDone);
    EXPECT_EQ(window->ServerID(), 7u);
    // The manager is read from the room's term before it is applied.
    EXPECT_EQ(window->isManager(), window == &a);
    // A custom room's window is not a participant of its own control.
    EXPECT_FALSE(window->UserInvolved());
  }
  const uint64_t id = CustomStepId(*service.Room);

  ASSERT_TRUE(a.ScriptSynchPrepare(true, true));
  a.Room()->get(u"c__").Get(u"score").SetValue(Variant(int32_t{4}));
  EXPECT_TRUE(a.ScriptSynchDone(true));
  Settle();
  EXPECT_EQ(service.Room->get(u"c__").Get(u"score").GetValue().AsInteger(), 4);
  EXPECT_EQ(CustomStepId(*service.Room), id + 1);
  for (TCustomRoomInterf* window : {&a, &b, &c}) {
    EXPECT_EQ(window->Room()->get(u"c__").Get(u"score").GetValue().AsInteger(), 4);
    EXPECT_EQ(CustomStepId(*window->Room()), id + 1);
  }

  // An older step arriving late changes nothing; one of the same id is applied.
  b.roomSynchronize(common::Utf8ToUtf16(std::to_string(id)), u"*",
                    u"{rcus_table,[{c__,[{score,1}]}]}.", u"*", u"", false);
  EXPECT_EQ(b.Room()->get(u"c__").Get(u"score").GetValue().AsInteger(), 4);
  b.roomSynchronize(common::Utf8ToUtf16(std::to_string(id + 1)), u"*",
                    u"{rcus_table,[{c__,[{score,2}]}]}.", u"*", u"", false);
  EXPECT_EQ(b.Room()->get(u"c__").Get(u"score").GetValue().AsInteger(), 2);
  for (TCustomRoomInterf* window : {&a, &b, &c})
    window->Close(true);
  Drain();
}

// The user may ask for the room's state once a second; the request names the room.
TEST_F(RoomParticipantsTest, TheRoomsStateIsAskedForAtMostOnceASecond) {
  TCustomRoomInterf& a = Enter(11);
  Settle();
  ASSERT_EQ(a.roomState(), rsDone);
  const auto asked = [this] {
    size_t count = 0;
    for (const auto& request : session->Requests())
      count += request.Request == "get" && request.Params.size() == 3 &&
               request.Params[1] == "info" && request.Params[2] == "7";
    return count;
  };
  sim.Clock().Advance(RoomInfoDebounce);
  a.RequestInfo(true);
  EXPECT_EQ(asked(), 1u);
  sim.Clock().Advance(RoomInfoDebounce - std::chrono::milliseconds(1));
  a.RequestInfo(true);
  EXPECT_EQ(asked(), 1u);
  sim.Clock().Advance(std::chrono::milliseconds(1));
  a.RequestInfo(true);
  EXPECT_EQ(asked(), 2u);
  Settle();
  a.Close(true);
  Drain();
}

} // namespace
} // namespace qev::client::testing
