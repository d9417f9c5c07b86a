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
#include "tests/client/shell/main_interf_fixture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>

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
    bool meInvisible;
  } const cases[] = {
      {u"table", 5, crmInternet, "rcus/table", {"hello", "open", "5"}, false, false},
      {u"table", 0, crmInternet, "rcus/table", {"hello", "new"}, false, false},
      {u"ta^ble", 5, crmInternet, "rcus/table", {"hello/ri", "open", "5"}, true, false},
      // Without "^" the room is entered as the signed-in user is seen.
      {u"table", 5, crmInternet, "rcus/table", {"hello/ri", "open", "5"}, true, true},
      {u"table", 0, crmOffline, "rcus/table", {"hello", "offline"}, false, false},
  };
  for (const auto& c : cases) {
    Globals().Me->SetInvisible(c.meInvisible);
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

// The user closes the window of an online room: the leave is sent, and the window's going does
// not take it back while the session still holds it (the room would keep a user who left).
// Whatever the window's number: the first window of a process is number 0.
TEST_F(RoomWindowTest, ALeaveOutlivesTheWindowThatSentIt) {
  for (const uint32_t number : {7u, 0u}) {
    SCOPED_TRACE(number);
    const size_t waiting = session->Waiting();
    const size_t made = session->Requests().size();
    Library().InterfaceCounter = number;
    TCustomRoomInterf& room = Open(u"table", 5);
    Drain();
    ASSERT_TRUE(IsOpen(&room));
    ASSERT_EQ(room.InterfIDNum(), number);
    room.Close(false);
    Drain();
    ASSERT_FALSE(IsOpen(&room));
    const auto& sent = session->Requests();
    const auto leave = std::find_if(sent.begin() + static_cast<std::ptrdiff_t>(made), sent.end(),
                                    [](const auto& request) { return request.Request == "out"; });
    ASSERT_NE(leave, sent.end());
    EXPECT_EQ(leave->Path, "rcus/table");
    EXPECT_EQ(leave->Params, (std::vector<std::string>{"5", "user"}));
    EXPECT_EQ(session->Waiting(), waiting + 1)
        << "the entry is cancelled with the window, the leave is not";
  }
}

TEST_F(RoomWindowTest, AnEntryReplyOfTwoLinesClosesTheWindow) {
  session->Answer("get", "{rcus_table,[{i__,[{id,5}]}]}\r\nrecord");
  TCustomRoomInterf& room = Open(u"table", 5);
  EXPECT_TRUE(IsOpen(&room));
  Drain();
  EXPECT_FALSE(IsOpen(&room));
}

// The serving side names the room in the reply's third line (or, offline, in the two lines after
// "offline"); the window keeps a title of its own, and takes a description only when it is the
// room's own key, a key of the language or a text to read as it is.
TEST_F(RoomWindowTest, TheEntryReplyGivesATitleAndADescriptionOnlyWhereTheWindowHasNone) {
  const std::string online = "{rcus_table,[{i__,[{id,5}]}]}\r\nrecord\r\n";
  struct {
    TControlRequestMode mode;
    std::string reply;
    std::u16string ownTitle;
    std::u16string title;
    std::u16string description;
  } const cases[] = {
      {crmInternet, online + "Cards|table#desc", u"", u"Cards", u"table#desc"},
      {crmInternet, online + " Cards | please_wait ", u"", u"Cards", u"please_wait"},
      {crmInternet, online + "Cards|Just a table", u"", u"Cards", u"Just a table"},
      {crmInternet, online + "Cards|unknown_key", u"", u"Cards", u""},
      {crmInternet, online + "Cards|other#desc", u"", u"Cards", u""},
      {crmInternet, online + "Cards", u"", u"Cards", u""},
      {crmInternet, online + "|table#desc|x", u"", u"", u""},
      {crmInternet, online + "Cards|table#desc", u"Mine", u"Mine", u"table#desc"},
      {crmOffline, "offline\r\nCards\r\ntable#desc", u"", u"Cards", u"table#desc"},
      {crmOffline, "offline\r\nCards\r\nFor two", u"", u"Cards", u"For two"},
      {crmOffline, "offline\r\nCards", u"Mine", u"Mine", u""},
      {crmOffline, "offline", u"", u"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    session->Answer("get", c.reply);
    TCustomRoomInterf& room = Open(u"table", c.mode == crmOffline ? 0 : 5, c.mode);
    if (!c.ownTitle.empty())
      room.SetTitle(c.ownTitle);
    Drain();
    ASSERT_TRUE(IsOpen(&room));
    EXPECT_EQ(common::Utf16ToUtf8(room.Title()), common::Utf16ToUtf8(c.title));
    EXPECT_EQ(common::Utf16ToUtf8(room.Description()), common::Utf16ToUtf8(c.description));
    room.Close(true);
    Drain();
  }
}

// Room windows beside the client's real main window.
class RoomBesideMainWindowTest : public MainInterfTest {
protected:
  RoomBesideMainWindowTest() { RegisterRoomWindowScripts(); }
  ~RoomBesideMainWindowTest() override {
    // The room windows go before the forms they stand on.
    form.reset();
    DoneGlobals();
  }
  TCustomRoomInterf& Open(const std::u16string& name, uint32_t id,
                          TControlRequestMode mode = crmInternet) {
    customForms.push_back(std::make_unique<TCustomRoomForm>());
    return *new TCustomRoomInterf(mode, name, *customForms.back(), nullptr, id, {}, -1, nullptr);
  }
  void CloseChangeHistory() {
    for (TShellInterface* open : std::vector<TShellInterface*>(OpenInterfaces()))
      if (auto* dialog = dynamic_cast<TGuiInterf*>(open);
          dialog != nullptr && dialog->InterfIDStr() == u"dlgs_changehistory")
        dialog->Close(true);
    Drain();
  }
  static bool IsOpen(const TShellInterface* interf) {
    for (TShellInterface* open : OpenInterfaces())
      if (open == interf)
        return true;
    return false;
  }
  std::vector<std::unique_ptr<TCustomRoomForm>> customForms;
};

// A refusal closes the room; a client too old for the room shows what the newer one brings.
TEST_F(RoomBesideMainWindowTest, AnOutdatedClientIsShownTheChangeHistoryInsteadOfTheRoom) {
  Start();
  Drain();
  SignInForRooms(*session, 1);
  struct {
    std::string reply;
    bool history;
  } const cases[] = {
      {"err:outdated_version_of_app", true},
      {"err:outdated_version_of_app#1.2.0.0\r\nmore", true},
      {"err:room_is_full\r\nerr:outdated_version_of_app", false},
      {"err:", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    session->ForgetRequests();
    session->Answer("get", c.reply);
    TCustomRoomInterf& room = Open(u"table", 5);
    Drain();
    EXPECT_FALSE(IsOpen(&room));
    size_t shown = 0;
    for (const auto& request : session->Requests())
      if (request.Path == "dlgs/changehistory") {
        ++shown;
        EXPECT_EQ(request.Params,
                  (std::vector<std::string>{common::Utf16ToUtf8(ClientVersionText),
                                            "outdated_version_of_app", "rcus_table"}));
      }
    EXPECT_EQ(shown, c.history ? 1u : 0u);

    CloseChangeHistory();
  }

  // A window that runs its cached package meanwhile stays with it: the reply is no last word.
  fs::create_directories(CacheFile(u"x").parent_path());
  ASSERT_EQ(WriteCacheFile(CacheFile(u"rcus_table.cin"), u"main.pas=1\r\n;"), "");
  session->ForgetRequests();
  session->Answer("get", "err:outdated_version_of_app");
  TCustomRoomInterf& cached = Open(u"table", 5);
  Drain();
  EXPECT_TRUE(cached.FromCache());
  EXPECT_TRUE(IsOpen(&cached));
  for (const auto& request : session->Requests())
    EXPECT_NE(request.Path, "dlgs/changehistory");
  cached.Close(true);
  Drain();
}

// The service's refusal of an entry is shown in the client's words, the language data's text of
// the refusal's key (the rest of the reply is the service's detail), and the window closes.
TEST_F(RoomBesideMainWindowTest, AnEntryTheServiceRefusesIsShownInTheClientsWords) {
  Start();
  Drain();
  SignInForRooms(*session, 1);
  struct {
    std::string reply;
    std::string shown;
  } const cases[] = {
      {"err:too_many_entered_rooms",
       "You are in as many rooms as you may be at once; leave one of them first"},
      {"err:too_many_own_rooms\r\n",
       "You have opened as many rooms as you may; close one of them first"},
      {"err:room_not_found", "This room is no longer open"},
      {"err:too_many_requests", "Too many requests at once; wait a moment and try again"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    session->Answer("get", c.reply);
    const size_t shown = sim.System().MessageBoxes().size();
    TCustomRoomInterf& room = Open(u"table", 5);
    Drain();
    EXPECT_FALSE(IsOpen(&room));
    const auto boxes = sim.System().MessageBoxes();
    ASSERT_EQ(boxes.size(), shown + 1);
    EXPECT_EQ(boxes.back().text, c.shown);
  }
}

// The room's manager leaves while a window's entry is not yet answered, or while the window closes
// and its program is gone: the service's word of the new manager is taken with the room's state,
// and no message box reports a room parameter that is not there.
TEST_F(RoomBesideMainWindowTest, ANewManagerToldToAWindowWithoutItsRoomShowsNoBox) {
  Start();
  Drain();
  SignInForRooms(*session, 1);
  const size_t shown = sim.System().MessageBoxes().size();
  // No answer to the entry: it waits.
  TCustomRoomInterf& waiting = Open(u"table", 5);
  Drain();
  ASSERT_TRUE(IsOpen(&waiting));
  auto* pushes = dynamic_cast<TPushRoom*>(waiting.RoomView());
  ASSERT_NE(pushes, nullptr);
  pushes->managerChanged(7);
  Drain();
  EXPECT_EQ(sim.System().MessageBoxes().size(), shown);
  EXPECT_TRUE(IsOpen(&waiting));
  EXPECT_EQ(waiting.Room()->Manager(), 0u);
  waiting.Close(true);
  Drain();
}

// The names of the controls a window holds, in order.
std::vector<std::u16string> ControlNames(const TContainer& container) {
  std::vector<std::u16string> names;
  for (int i = 0; i < container.Count(); ++i)
    if (const auto* control = dynamic_cast<const TControl*>(container.Child(i)))
      names.push_back(control->Name());
  return names;
}

// The settings panel stands alone (what the program built at its start is gone); the running room
// takes the window over from it and gives it back: what its done routine builds stays while the
// room runs; the program's OnShow comes once, and not at all when the done routine brought the
// window up itself; the main window steps back.
TEST_F(RoomBesideMainWindowTest, ARunningRoomShowsWhatItsDoneRoutineBuilds) {
  Start();
  Drain();
  SignInForRooms(*session, 1);
  const struct {
    const char* what;
    bool doneShowsWindow;
    int shows;
  } cases[] = {
      {"the window hidden while the room starts", false, 1},
      {"the window brought up by the done routine", true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    session->Answer("get", OfflinePackage({{"interface.pas", "addbox('early');"},
                                           {"done.interface.pas", "addbox('board');"}}));
    TCustomRoomInterf& room = Open(u"cards", 0, crmOffline);
    Drain();
    ASSERT_EQ(room.roomState(), rsPrepare);
    EXPECT_EQ(ControlNames(room), std::vector<std::u16string>{u"rcus_cards_panel"});
    int shows = 0;
    room.OnShow.SetNative([&shows] { ++shows; });
    if (c.doneShowsWindow) {
      // The program's done routine, then the window brought up as a program may do it.
      room.onDone.SetNative([&room, routine = room.onDone] {
        routine.AsNotifyEvent(room);
        room.Form()->Show();
      });
    }
    form->Show();
    ASSERT_TRUE(form->platform::ui::Form::Visible());

    room.PanelDone();
    Drain();
    ASSERT_EQ(room.roomState(), rsDone);
    EXPECT_EQ(ControlNames(room), std::vector<std::u16string>{u"board"});
    EXPECT_EQ(shows, c.shows);
    EXPECT_TRUE(room.formIsVisible());
    EXPECT_FALSE(form->platform::ui::Form::Visible());

    // Sent back to its settings, the room shows the panel alone again.
    room.QueuePrepare();
    Drain();
    ASSERT_EQ(room.roomState(), rsPrepare);
    EXPECT_EQ(ControlNames(room), std::vector<std::u16string>{u"rcus_cards_panel"});
    room.Close(true);
    Drain();
  }
}

// An entry reply that finds the window running its cached program starts the room there and
// shows the window; a newer package still waiting runs first, and the room starts on it.
TEST_F(RoomBesideMainWindowTest, AnEntryReplyStartsTheRoomOfAWindowRunningItsCachedProgram) {
  Start();
  Drain();
  SignInForRooms(*session, 1);
  const std::u16string reply = u"{rcus_table,[{i__,[{id,5},{done,false}]}]}\r\nrecord\r\nCards";
  const struct {
    const char* what;
    bool newerWaits;
    long runs;
  } cases[] = {
      {"nothing waits", false, 1},
      {"a newer package waits", true, 2},
  };
  fs::create_directories(CacheFile(u"x").parent_path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(WriteCacheFile(CacheFile(u"rcus_table.cin"),
                             u"main.pas=1\r\n;\r\ninterface.pas=1\r\nnote('run');"),
              "");
    notes.clear();
    // The entry's own reply is not answered: the test hands it over when the program has run.
    TCustomRoomInterf& room = Open(u"table", 5);
    Drain();
    ASSERT_TRUE(room.FromCache());
    ASSERT_EQ(room.ICS(), icsDone);
    ASSERT_EQ(room.roomState(), rsNone);
    ASSERT_FALSE(room.formIsVisible());
    room.SetPackagePending(c.newerWaits);

    room.DoRequestReply(rsSuccess, u"get", reply);
    Drain();
    EXPECT_EQ(std::count(notes.begin(), notes.end(), "run"), c.runs);
    EXPECT_EQ(room.ServerID(), 5u);
    EXPECT_EQ(room.roomState(), rsPrepare);
    EXPECT_TRUE(room.formIsVisible());
    room.Close(true);
    Drain();
  }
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
    EXPECT_TRUE(std::string(error.what()).starts_with("error_synchronize_data#i__.id"))
        << error.what();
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

// What the window takes of a reply's lines: "c=" (kept, applied on request), "h=" (always
// applied), "p=", and up to the first "err:" line, which rolls back to the state after it; the
// rest is left for the caller. The service's terms are not trusted to read.
TEST_F(RoomWindowTest, AReplysLinesAreTakenUpToAnErrorThatRollsBack) {
  TCustomRoomInterf& room = StartOffline(OfflinePackage(ScoreProgram));
  ASSERT_EQ(room.roomState(), rsDone);
  TConfigParam& score = room.Room()->get(u"c__").Get(u"score");
  const auto term = [](int value) {
    return u"{rcus_cards,[{c__,[{score," + common::Utf8ToUtf16(std::to_string(value)) + u"}]}]}.";
  };
  const std::u16string unreadable = u"{rcus_cards,[{c__,[{score,3,}]}]}.";
  struct {
    std::vector<std::u16string> lines;
    bool apply;
    bool result;
    std::vector<std::u16string> kept;
    int32_t score;
    // Without a "c=" line the window keeps the term it had.
    std::optional<std::u16string> common;
  } const cases[] = {
      {{u"c=" + term(3), u"x=1", u"u=2#r"}, true, true, {u"x=1", u"u=2#r"}, 3, term(3)},
      {{u"c=" + term(3), u"x=1"}, false, true, {u"x=1"}, 0, term(3)},
      {{u"h=" + term(4), u"t=1"}, false, true, {u"t=1"}, 4, std::nullopt},
      {{u"c=" + term(3), u"err:nope", u"c=" + term(5), u"p=*"},
       true,
       false,
       {u"err:nope", u"c=" + term(5), u"p=*"},
       5,
       term(3)},
      {{u"x=1", u"err:", u"h=" + term(6)},
       true,
       false,
       {u"x=1", u"err:", u"h=" + term(6)},
       0,
       std::nullopt},
      // A term that does not read leaves the room as it was; the reply's other lines apply.
      {{u"c=" + unreadable, u"h=" + term(4), u"x=1"}, true, true, {u"x=1"}, 4, unreadable},
      {{u"h=" + unreadable, u"p=*"}, true, true, {}, 0, std::nullopt},
      {{u"c=" + term(3), u"err:nope", u"c=" + unreadable},
       true,
       false,
       {u"err:nope", u"c=" + unreadable},
       3,
       term(3)},
      {{u"c=", u"cc=1", u"h"}, true, true, {u"cc=1", u"h"}, 0, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(common::Utf16ToUtf8(c.lines.front()) + (c.apply ? " applied" : " kept"));
    {
      TChangeModeScope trusted(*room.Room(), ChangeModeTrusted);
      score.SetValue(Variant(int32_t{0}));
    }
    const std::u16string before = room.CommonConfText();
    std::vector<std::u16string> lines = c.lines;
    bool result = false;
    {
      TChangeModeScope trusted(*room.Room(), ChangeModeTrusted);
      TBatchScope batch(*room.Room());
      result = room.ProcessReplyLines(lines, c.apply);
      batch.End();
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(lines, c.kept);
    EXPECT_EQ(score.GetValue().AsInteger(), c.score);
    EXPECT_EQ(common::Utf16ToUtf8(room.CommonConfText()),
              common::Utf16ToUtf8(c.common.value_or(before)));
    EXPECT_TRUE(IsOpen(&room));
  }
  // The serving side found the room's players wrong for the step: the window goes, silently.
  const std::u16string status = room.GetstatusBar();
  std::vector<std::u16string> lines = {u"err:incorrect_composition_of_game_players#2",
                                       u"c=" + term(7)};
  EXPECT_FALSE(room.ProcessReplyLines(lines, true));
  EXPECT_EQ(score.GetValue().AsInteger(), 0);
  EXPECT_EQ(room.GetstatusBar(), status);
  Drain();
  EXPECT_FALSE(IsOpen(&room));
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

// A step the serving side refuses (it would take the room's c__.id back) comes back as an error
// followed by the sender's state, which puts the window's copy back in line; an older push
// arriving afterwards is logged and changes nothing.
TEST_F(RoomParticipantsTest, AStepTheServingSideRefusesRollsBackToItsState) {
  TCustomRoomInterf& a = Enter(11);
  Settle();
  ASSERT_EQ(a.roomState(), rsDone);
  TConfigParam& score = a.Room()->get(u"c__").Get(u"score");
  const uint64_t id = CustomStepId(*a.Room());
  {
    // The room moved on without this window hearing of it.
    TChangeModeScope trusted(*service.Room, ChangeModeTrusted);
    service.Room->get(u"c__").Get(u"id").SetValue(Variant::OfInt(varUInt64, id + 5));
  }
  a.shouldIncreaseID = true;
  ASSERT_TRUE(a.ScriptSynchPrepare(true, true));
  score.SetValue(Variant(int32_t{9}));
  EXPECT_TRUE(a.ScriptSynchDone(true));
  EXPECT_EQ(CustomStepId(*a.Room()), id + 1);
  Settle();
  EXPECT_EQ(score.GetValue().AsInteger(), 0);
  EXPECT_EQ(CustomStepId(*a.Room()), id + 5);
  EXPECT_EQ(service.Room->get(u"c__").Get(u"score").GetValue().AsInteger(), 0);

  const std::u16string older = common::Utf8ToUtf16(std::to_string(id + 4));
  a.roomSynchronize(older, u"*", u"{rcus_table,[{c__,[{score,1}]}]}.", u"*", u"", false);
  EXPECT_EQ(score.GetValue().AsInteger(), 0);
  EXPECT_NE(LogText().find("Error custom synchronize: " + common::Utf16ToUtf8(older) +
                           "/*/{rcus_table,[{c__,[{score,1}]}]}./*/"),
            std::string::npos);
  a.Close(true);
  Drain();
}

// A later reply of a running room whose data is cached brings the room as the serving side has it
// into the window's copy, unchanged, so that the cache remembers it; only for the user signed in
// last, who is no guest.
TEST_F(RoomParticipantsTest, AReplyCachedForTheLastSignInBringsTheRoomIntoTheWindow) {
  struct {
    const char* login;
    bool cached;
    bool applied;
  } const cases[] = {
      {"79001112233", true, true},
      {"79001112233", false, false},
      {"79005556677", true, false},
      {"70001112233", true, false},
  };
  int score = 0;
  uint32_t user = 20;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.login) + (c.cached ? " cached" : ""));
    session->SignedIn("79001112233");
    TCustomRoomInterf& a = Enter(++user);
    Settle();
    ASSERT_EQ(a.roomState(), rsDone);
    TConfigParam& param = a.Room()->get(u"c__").Get(u"score");
    const int32_t before = param.GetValue().AsInteger();
    session->SignedIn(c.login);
    if (c.login == std::string("70001112233"))
      Library().LastLogin = u"70001112233";
    a.SetdataCacheEnabled(c.cached);
    const std::u16string term = u"{rcus_table,[{i__,[{id,7}]},{c__,[{id," +
                                common::Utf8ToUtf16(std::to_string(CustomStepId(*a.Room()))) +
                                u"},{score," + common::Utf8ToUtf16(std::to_string(++score + 40)) +
                                u"}]}]}.";
    a.DoRequestReply(rsSuccess, u"get", term + u"\r\n" + a.User()->Serialize() + u"\r\nT|D");
    Drain();
    EXPECT_EQ(param.GetValue().AsInteger(), c.applied ? score + 40 : before);
    EXPECT_FALSE(param.Changed());
    Library().LastLogin = u"79001112233";
    session->SignedIn("79001112233");
    a.Close(true);
    Drain();
    service.Participants.clear();
  }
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

// A participant's running room is named by its program's hooks and shows its description once it
// runs, unless its status bar holds a text already.
TEST_F(RoomParticipantsTest, ARunningRoomIsNamedByItsProgramWhereTheServiceServesIt) {
  service.Package = "[INTERF_BEGIN]\r\nconfig.custom.pas=1\r\n"
                    "self.addglobalparam('score', cpInt, 0);\r\n"
                    "get.title.str=1\r\n'  Table ' + iso + '  '\r\n"
                    "get.description.str=1\r\n'For ' + iso\r\n[INTERF_END]\r\n";
  TCustomRoomInterf& participant = Enter(12);
  Settle();
  ASSERT_EQ(participant.roomState(), rsDone);
  const std::u16string language = participant.Language();
  EXPECT_EQ(participant.Title(), u"Table " + language);
  EXPECT_EQ(participant.Description(), u"For " + language);
  EXPECT_EQ(participant.GetstatusBar(), u"For " + language);

  // Prepared again: the settings' prompt shows; done, the status bar keeps what it shows then,
  // other than that prompt.
  participant.QueuePrepare();
  Drain();
  ASSERT_EQ(participant.roomState(), rsPrepare);
  EXPECT_EQ(participant.GetstatusBar(),
            participant.Translate(u"request_for_additional_parameters"));
  participant.SetStatusText(u"busy");
  participant.Done();
  EXPECT_EQ(participant.GetstatusBar(), u"busy");

  participant.Close(true);
  Drain();
}

TEST_F(RoomWindowTest, ARoomServedHereKeepsTheTitleItsEntryGave) {
  TCustomRoomInterf& room = StartOffline(
      OfflinePackage({{"get.title.str", "'Table ' + iso"}, {"interface.pas", "note('run');"}}));
  ASSERT_EQ(room.roomState(), rsDone);
  EXPECT_EQ(room.Title(), u"Cards");
  room.Close(true);
  Drain();
}

} // namespace
} // namespace qev::client::testing
