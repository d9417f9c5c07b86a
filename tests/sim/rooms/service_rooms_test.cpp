// Chat, user and custom rooms hosted by the service: what a request reaches in the room's control,
// who hears which push, a manager who leaves, rooms that close, and requests that are refused.
#include "client/cross_controls/funcs.h"
#include "tests/sim/rooms/service_rooms_fixture.h"

#include <chrono>

namespace qev::sim {
namespace {

using testing::Pushes;
using testing::Readable;

class HostedRooms : public testing::ServiceRoomsTest {
protected:
  HostedRooms() {
    // A user room whose users have a private number each, and a program that answers a request
    // of its own and the serving side's text.
    packages["ruse/secret"] = RoomPackage{
        {{"user.public.pas", "self.addglobalparam('mood', cpStr, 'calm');"},
         {"user.private.pas", "self.addglobalparam('pin', cpInt, 1234);"},
         {"server.pas", "control.requestIntercept('roll').onRequest := @Roll;"},
         {"inc/main.server.pas", "procedure Roll(req: TRequestIntercept);\r\nbegin\r\n"
                                 "  req.Response := 'rolled ' + IntToStr(req.countParams);\r\n"
                                 "end;"},
         {"get.server.str", "'served ' + IntToStr(req.countParams)"}},
        "main",
        "Secret",
        "A room with secrets"};
  }
  // The state of the rooms as "<id> <path> manager <id> users <ids> cid <c__.id>".
  std::vector<std::string> State() {
    std::vector<std::string> lines;
    for (const HostedRoomView& view : rooms.Rooms()) {
      std::string users;
      for (uint32_t user : view.Users)
        users += (users.empty() ? "" : ",") + std::to_string(user);
      lines.push_back(std::to_string(view.Id) + " " + view.Path + " manager " +
                      std::to_string(view.Manager) + " users " + users + " cid " +
                      std::to_string(view.ConfigId));
    }
    return lines;
  }
  // Users 1 and 2 in a new room of the path (a "ruse/<name>" package), and the manager saying the
  // room is done: its program's serving side runs its "done" part then. The room's id is 1.
  void TwoInARoomDone(const std::string& path) {
    New(1, path);
    Open(2, path, 1);
    const std::string id = "ruse_" + path.substr(path.find('/') + 1);
    ASSERT_EQ(
        Send(1, path, 1, "synch", {"{" + id + ",[{i__,[{done,true}]}]}.", "synchd", "0"}).Reply,
        "ok");
  }
};

// One request of a scenario and what it must give: the reply (its start when `prefix`), and the
// pushes, each "<addressees> <- <line>".
struct Exchange {
  uint32_t user;
  std::string name; // "new", "open" (entering with the entry text in params[0]) or a request
  std::vector<std::string> params;
  std::string reply;
  std::vector<std::string> pushes;
  bool prefix = false;
};

void Play(HostedRooms& test, const std::string& path, const std::vector<Exchange>& script,
          ServiceRooms& rooms, const std::function<RoomCaller(uint32_t)>& caller) {
  for (const Exchange& step : script) {
    SCOPED_TRACE(std::to_string(step.user) + " " + step.name);
    RoomAnswer answer;
    // As a window sends its entry: no server id for a new room, and its general parameters
    // last, which stay with the window.
    if (step.name == "new")
      answer = rooms.Request(caller(step.user), path, "get", {step.params.at(0), "new", "1200"});
    else if (step.name == "open")
      answer =
          rooms.Request(caller(step.user), path, "get", {step.params.at(0), "open", "1", "1200"});
    else {
      std::vector<std::string> params = step.params;
      params.insert(params.begin(), "1");
      answer = rooms.Request(caller(step.user), path, step.name, params);
    }
    const std::string reply = Readable(answer.Reply);
    if (step.prefix)
      EXPECT_EQ(reply.substr(0, step.reply.size()), step.reply);
    else
      EXPECT_EQ(reply, step.reply);
    EXPECT_EQ(Pushes(answer), step.pushes);
  }
  (void)test;
}

TEST_F(HostedRooms, AChatRoomRelaysEachLineToTheOthersAndVoiceEndsWithTrue) {
  const std::string lobby = "{rcha_lobby,[{i__,[{id,1},{done,false},{view,\"main\"},{mode,0},"
                            "{eternal,false},{manager,";
  const std::vector<Exchange> script = {
      {1,
       "new",
       {"hello"},
       // The entry reply of a new room names its manager: the window checks its own steps
       // against it.
       lobby + "1}]},{c__,[{id,0}]}]}./<user 1>/The lobby|Talk before a "
               "game/u={u__1,[{chat,true}]}",
       {}},
      // The one who joins hears of the others; the others of it, without its private part.
      {2,
       "open",
       {"hello"},
       lobby + "1}]},{c__,[{id,0}]}]}./<user 2>/The lobby|Talk before a "
               "game/u={u__2,[{chat,true}]}/1#<user 1>#{u__1,[{chat,true}]}",
       {"1 <- ruc=1|<user 2>|*|{u__2,[{chat,true}]}"}},
      // Without chat ("/cd" in the entry).
      {3, "open", {"hello/cd"}, lobby, {"1,2 <- ruc=1|<user 3>|*|{u__3,[{chat,false}]}"}, true},
      {2, "msgtxt", {"*", "aGVsbG8="}, "", {"1,3 <- txt=1|2|*|aGVsbG8="}},
      // The last part's flag is "true" however it was written, any other "false".
      {3, "msgvc", {"7", "TRUE", "b2dn", "1"}, "", {"1,2 <- voice=1|3|7|true|b2dn|1"}},
      {3, "msgvc", {"8", "yes", "b2dn", "1"}, "", {"1,2 <- voice=1|3|8|false|b2dn|1"}},
      // A field that would end the push line is refused: nobody hears anything.
      {2, "msgtxt", {"*", "x|synch=1"}, "err:invalid_request", {}},
      // A user's own chat switch is a step the others hear of.
      {3,
       "synch",
       {"{rcha_lobby,[{u__3,[{chat,true}]}]}.", "nosynchd", "0"},
       "ok",
       {"1 <- synch=1|0|3|{rcha_lobby,[{i__,[{id,1},{manager,1}]},{u__3,[{chat,true}]}]}.|*",
        "2 <- synch=1|0|3|{rcha_lobby,[{i__,[{id,1},{manager,1}]},{u__3,[{chat,true}]}]}.|*"}},
      {1, "info", {}, "The lobby|Talk before a game|0", {}},
      // The manager leaves: the others hear it, and the room is the next user's.
      {1, "out", {}, "ok", {"2,3 <- rud=1|1", "2,3 <- mngr=1|2"}},
      {3, "out", {}, "ok", {"2 <- rud=1|3"}},
  };
  Play(*this, "rcha/lobby", script, rooms, Caller);
  EXPECT_EQ(State(), (std::vector<std::string>{"1 rcha/lobby manager 2 users 2 cid 0"}));
}

TEST_F(HostedRooms, AUserEntersInvisibleByTheEntryOrByTheTable) {
  New(1, "rcha/lobby");
  const auto invisible = [](const RoomAnswer& answer) {
    const size_t from = answer.Reply.find('\r') + 1;
    client::TUser user(false);
    user.Unserialize(
        common::Utf8ToUtf16(answer.Reply.substr(from, answer.Reply.find('\r', from) - from)));
    return user.Invisible();
  };
  EXPECT_FALSE(invisible(Open(2, "rcha/lobby", 1)));
  EXPECT_TRUE(invisible(Open(3, "rcha/lobby", 1, "hello/ri")));
  RoomCaller hidden = Caller(4);
  hidden.Invisible = true;
  EXPECT_TRUE(invisible(rooms.Request(hidden, "rcha/lobby", "get", {"hello", "open", "1"})));
}

TEST_F(HostedRooms, AUserRoomTellsEachUserItsPrivatePartAlone) {
  const std::vector<Exchange> script = {
      {5, "new", {"hello"}, "{ruse_secret,", {}, true},
      {6,
       "open",
       {"hello"},
       "{ruse_secret,",
       {"5 <- ruc=1|<user 6>|*|{u__6,[{mood,\"calm\"}]}"},
       true},
      {5, "roll", {"a", "b"}, "rolled 2", {}},
      {6, "getserverstr", {"a"}, "served 1", {}},
  };
  Play(*this, "ruse/secret", script, rooms, Caller);
  // The entry reply carries the user's own private part, and the others' public parts only.
  const RoomAnswer again = Open(7, "ruse/secret", 1);
  EXPECT_NE(again.Reply.find("\rp={r__7,[{pin,1234}]}"), std::string::npos)
      << Readable(again.Reply);
  EXPECT_EQ(again.Reply.find("r__5"), std::string::npos) << Readable(again.Reply);
  EXPECT_EQ(again.Reply.find("r__6"), std::string::npos) << Readable(again.Reply);
  for (const RoomPush& push : again.Pushes)
    EXPECT_EQ(push.Line.find("pin"), std::string::npos) << push.Line;
}

TEST_F(HostedRooms, AServingSideTimerIsAStepEveryUserHearsOfOnTheRoomsClock) {
  packages["ruse/timer"] = RoomPackage{
      {{"config.custom.pas", "self.addglobalparam('ticks', cpInt, 0);"},
       {"inc/main.server.pas", "procedure Tick;\r\nbegin\r\n  custom.ticks := custom.ticks + 1;\r\n"
                               "end;"},
       {"done.server.pas", "SetTimeout(@Tick, 5000);"}},
      "main",
      "Timer",
      ""};
  // The room runs once its manager says it is done; its program's timer starts then.
  TwoInARoomDone("ruse/timer");
  EXPECT_TRUE(rooms.Advance(std::chrono::milliseconds(4900)).Pushes.empty());
  EXPECT_EQ(
      Pushes(rooms.Advance(std::chrono::milliseconds(200))),
      (std::vector<std::string>{"1 <- synch=1|2|*|{ruse_timer,[{c__,[{id,2},{ticks,1}]}]}.|*",
                                "2 <- synch=1|2|*|{ruse_timer,[{c__,[{id,2},{ticks,1}]}]}.|*"}));
  EXPECT_TRUE(rooms.TakeScriptErrors().empty());
}

// A routine of the serving side that fails in a callback raises into no script: the service's
// log names the routine and the error, and the room serves on.
TEST_F(HostedRooms, AServingSideRoutineThatFailsIsLoggedWithItsName) {
  packages["ruse/failing"] =
      RoomPackage{{{"inc/main.server.pas", "procedure Shuffle;\r\nbegin\r\n"
                                           "  raise Exception.Create('the deck is gone');\r\n"
                                           "end;"},
                   {"done.server.pas", "SetTimeout(@Shuffle, 5000);"}},
                  "main",
                  "Failing",
                  ""};
  TwoInARoomDone("ruse/failing");
  rooms.Advance(std::chrono::milliseconds(5100));
  const std::vector<std::string> errors = rooms.TakeScriptErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Shuffle: the deck is gone"), std::string::npos) << errors[0];
  EXPECT_EQ(rooms.Rooms().size(), 1u);
}

// A step's term travels with its quotes written "&#34;", as a window writes a request's parameter;
// the room reads each text value back as the window had it, quotes of the text's own included.
TEST_F(HostedRooms, AStepsTextValuesArriveAsTheWindowWroteThem) {
  ASSERT_EQ(New(5, "ruse/secret").Reply.substr(0, 13), "{ruse_secret,");
  ASSERT_EQ(Open(6, "ruse/secret", 1).Reply.substr(0, 13), "{ruse_secret,");
  for (const char16_t* mood : {u"happy", u"say \"hi\"", u"\"quoted\"", u"a,\"b", u""}) {
    // The window's term holds a text's own quotes as "&#34;", its delimiters as quotes.
    const std::u16string own = client::VarToParamStr(client::Variant(mood), false);
    const std::string term = common::Utf16ToUtf8(client::VarToParamStr(
        client::Variant(u"{ruse_secret,[{u__6,[{mood,\"" + own + u"\"}]}]}."), false));
    const RoomAnswer step = Send(6, "ruse/secret", 1, "synch", {term, "nosynchd", "0"});
    SCOPED_TRACE(term);
    EXPECT_EQ(step.Reply, "ok");
    const std::string heard = "{u__6,[{mood,\"" + common::Utf16ToUtf8(own) + "\"}]}";
    bool told = false;
    std::string pushes;
    for (const std::string& push : Pushes(step)) {
      told = told || (push.starts_with("5 <- ") && push.find(heard) != std::string::npos);
      pushes += push + "\n";
    }
    EXPECT_TRUE(told) << pushes;
  }
}

TEST_F(HostedRooms, AStepPassesTheChangeQueriesOfTheRequestingUser) {
  ASSERT_EQ(New(1, "rcus/table").Reply.substr(0, 12), "{rcus_table,");
  ASSERT_NE(Open(2, "rcus/table", 1).Reply.substr(0, 4), "err:");
  // The manager's settings of the room stand; a participant's are refused and put back at its
  // sender, and nobody hears of them.
  RoomAnswer refused =
      Send(2, "rcus/table", 1, "synch", {"{rcus_table,[{i__,[{mode,1}]}]}.", "synchd", "0"});
  EXPECT_EQ(refused.Reply.substr(0, 4), "err:") << Readable(refused.Reply);
  EXPECT_NE(refused.Reply.find("{mode,0}"), std::string::npos) << Readable(refused.Reply);
  for (const RoomPush& push : refused.Pushes)
    EXPECT_EQ(push.Line.find("{mode,1}"), std::string::npos) << push.Line;
  RoomAnswer taken =
      Send(1, "rcus/table", 1, "synch", {"{rcus_table,[{i__,[{mode,1}]}]}.", "synchd", "0"});
  EXPECT_EQ(taken.Reply, "ok");
  EXPECT_EQ(State(), (std::vector<std::string>{"1 rcus/table manager 1 users 1,2 cid 1"}));
  // A step that would take c__.id back is refused.
  EXPECT_EQ(Send(1, "rcus/table", 1, "synch", {"{rcus_table,[{c__,[{id,0}]}]}.", "synchd", "1"})
                .Reply.substr(0, 4),
            "err:");
  EXPECT_EQ(State(), (std::vector<std::string>{"1 rcus/table manager 1 users 1,2 cid 1"}));
}

TEST_F(HostedRooms, BadRequestsAreRefusedAndChangeNothing) {
  ASSERT_EQ(New(1, "rcha/lobby").Reply.substr(0, 4), "{rch");
  ASSERT_EQ(Open(2, "rcha/lobby", 1).Reply.substr(0, 4), "{rch");
  Send(1, "rcha/lobby", 1, "synch", {"{rcha_lobby,[{i__,[{done,true}]}]}.", "synchd", "0"});
  const std::vector<std::string> before = State();
  const std::string big(MaxRoomParamBytes + 1, 'a');
  RoomCaller stranger = Caller(9);
  RoomCaller impostor = Caller(2);
  impostor.Record = testing::Record(1); // the record of another user than the caller
  RoomCaller intruder = Caller(3);
  intruder.Record = testing::Record(1);
  RoomCaller noRecord = Caller(3);
  noRecord.Record.clear();
  RoomCaller hugeRecord = Caller(3);
  hugeRecord.Record += std::string(MaxUserRecordBytes, ' ');
  const struct {
    const char* why;
    RoomCaller caller;
    std::string path, name;
    std::vector<std::string> params;
    std::string reply;
  } cases[] = {
      {"unknown room", Caller(1), "rcha/lobby", "msgtxt", {"7", "*", "x"}, "err:room_not_found"},
      {"room of another path",
       Caller(1),
       "rcha/other",
       "msgtxt",
       {"1", "*", "x"},
       "err:room_not_found"},
      {"no such package",
       Caller(1),
       "rcha/none",
       "get",
       {"hello", "new", "0"},
       "err:room_not_found"},
      {"bad path", Caller(1), "rcha/../x", "info", {"1"}, "err:invalid_request"},
      {"bad kind", Caller(1), "dlgs/lobby", "info", {"1"}, "err:invalid_request"},
      {"server id no number", Caller(1), "rcha/lobby", "info", {"one"}, "err:invalid_request"},
      {"no server id", Caller(1), "rcha/lobby", "info", {}, "err:invalid_request"},
      {"unknown request", Caller(1), "rcha/lobby", "frobnicate", {"1"}, "err:invalid_request"},
      {"request name with a push",
       Caller(1),
       "rcha/lobby",
       "txt=1|x",
       {"1"},
       "err:invalid_request"},
      {"step too short",
       Caller(1),
       "rcha/lobby",
       "synch",
       {"1", "{rcha_lobby,[]}.", "synchd"},
       "err:invalid_request"},
      {"message too short", Caller(1), "rcha/lobby", "msgtxt", {"1", "*"}, "err:invalid_request"},
      {"voice too long",
       Caller(1),
       "rcha/lobby",
       "msgvc",
       {"1", "1", "true", "a", "b", "c"},
       "err:invalid_request"},
      {"garbage term", Caller(1), "rcha/lobby", "synch", {"1", "{{{[", "synchd", "1"}, "err:"},
      {"garbage inside the term",
       Caller(1),
       "rcha/lobby",
       "synch",
       {"1", "{rcha_lobby,[{{{]}.", "synchd", "1"},
       "err:"},
      {"another room's term",
       Caller(1),
       "rcha/lobby",
       "synch",
       {"1", "{rgam_race,[{c__,[{id,5}]}]}.", "synchd", "1"},
       "err:"},
      {"term too large",
       Caller(1),
       "rcha/lobby",
       "synch",
       {"1", big, "synchd", "1"},
       "err:request_too_large"},
      {"message too large",
       Caller(2),
       "rcha/lobby",
       "msgtxt",
       {"1", "*", big},
       "err:request_too_large"},
      {"too many parameters", Caller(1), "rcha/lobby", "roll",
       std::vector<std::string>(MaxRoomRequestParams + 1, "1"), "err:invalid_request"},
      {"not in the room", stranger, "rcha/lobby", "msgtxt", {"1", "*", "x"}, "err:user_not_found"},
      {"not in the room, leaving", stranger, "rcha/lobby", "out", {"1"}, "err:user_not_found"},
      {"entering with another's record",
       intruder,
       "rcha/lobby",
       "get",
       {"hi", "open", "1"},
       "err:invalid_user"},
      {"new room with another's record",
       impostor,
       "rcha/lobby",
       "get",
       {"hi", "new", "0"},
       "err:invalid_user"},
      {"no record", noRecord, "rcha/lobby", "get", {"hi", "open", "1"}, "err:invalid_user"},
      {"record too large",
       hugeRecord,
       "rcha/lobby",
       "get",
       {"hi", "open", "1"},
       "err:invalid_user"},
      {"voice part too large",
       Caller(2),
       "rcha/lobby",
       "msgvc",
       {"1", "1", "true", big, "1"},
       "err:request_too_large"},
      {"request too large",
       Caller(2),
       "rcha/lobby",
       "msgvc",
       {"1", "1", "true", big.substr(1), big.substr(1), big.substr(1), big.substr(1)},
       "err:request_too_large"},
      {"entry without a server id",
       Caller(3),
       "rcha/lobby",
       "get",
       {"hi", "open"},
       "err:invalid_request"},
      {"entry without a kind", Caller(3), "rcha/lobby", "get", {"hi"}, "err:invalid_request"},
      // A game against the computer is the window's own: named, never opened here.
      {"entering offline opens no room",
       Caller(3),
       "rcha/lobby",
       "get",
       {"hi", "offline", "1"},
       "offline\r\n"},
      {"close without rights", Caller(1), "rcha/lobby", "close", {"1"}, "err:not_enough_rights"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const RoomAnswer answer = rooms.Request(c.caller, c.path, c.name, c.params);
    EXPECT_EQ(answer.Reply.substr(0, c.reply.size()), c.reply) << Readable(answer.Reply);
    EXPECT_TRUE(answer.Commands.empty());
    EXPECT_EQ(State(), before);
  }
  // A new room that could not be entered took no id.
  EXPECT_EQ(New(3, "rcha/lobby").Reply.substr(0, 24), "{rcha_lobby,[{i__,[{id,2");
}

TEST_F(HostedRooms, TheLastUserLeavingClosesTheRoomAndACutOffUserLeavesEveryRoomAfterTheGrace) {
  New(1, "rcha/lobby");
  Open(2, "rcha/lobby", 1);
  New(2, "ruse/den");
  const std::vector<std::string> both = {"1 rcha/lobby manager 1 users 1,2 cid 0",
                                         "2 ruse/den manager 2 users 2 cid 0"};
  EXPECT_EQ(State(), both);
  // User 2's session is cut off: it keeps its places for the grace, on the rooms' clock.
  EXPECT_TRUE(rooms.Disconnected(2).Pushes.empty());
  const auto grace = ServiceRoomsOptions{}.SessionGrace;
  EXPECT_TRUE(rooms.Advance(grace - std::chrono::milliseconds(1)).Pushes.empty());
  EXPECT_EQ(State(), both);
  // Past it, it leaves both rooms; the one it was alone in closes.
  EXPECT_EQ(Pushes(rooms.Advance(std::chrono::milliseconds(1))),
            (std::vector<std::string>{"1 <- rud=1|2"}));
  EXPECT_EQ(State(), (std::vector<std::string>{"1 rcha/lobby manager 1 users 1 cid 0"}));
  EXPECT_EQ(Send(1, "rcha/lobby", 1, "out").Reply, "ok");
  EXPECT_TRUE(rooms.Rooms().empty());
  EXPECT_EQ(Open(1, "rcha/lobby", 1).Reply, "err:room_not_found");
  // Ids are not given again.
  EXPECT_EQ(New(1, "rcha/lobby").Reply.substr(0, 24), "{rcha_lobby,[{i__,[{id,3");
}

// A user whose client quits signs off: it leaves every room at once (the others hear it leave, the
// room it was alone in closes), and nothing is left for the grace to do.
TEST_F(HostedRooms, AUserWhoSignedOffLeavesEveryRoomAtOnce) {
  New(1, "rcha/lobby");
  Open(2, "rcha/lobby", 1);
  New(2, "ruse/den");
  EXPECT_EQ(Pushes(rooms.Disconnected(2, true)), (std::vector<std::string>{"1 <- rud=1|2"}));
  EXPECT_EQ(State(), (std::vector<std::string>{"1 rcha/lobby manager 1 users 1 cid 0"}));
  EXPECT_TRUE(rooms.Advance(ServiceRoomsOptions{}.SessionGrace).Pushes.empty());
}

// A room its opener leaves while still at its settings (the settings cancelled) gives its number
// to the next room; one another user has entered, or one a later room followed, keeps it used.
TEST_F(HostedRooms, ARoomLeftAtItsSettingsByItsOpenerAloneGivesItsNumberBack) {
  const std::string first = "{rcha_lobby,[{i__,[{id,1";
  EXPECT_EQ(New(1, "rcha/lobby").Reply.substr(0, first.size()), first);
  EXPECT_EQ(Send(1, "rcha/lobby", 1, "out").Reply, "ok");
  EXPECT_TRUE(rooms.Rooms().empty());
  EXPECT_EQ(New(1, "rcha/lobby").Reply.substr(0, first.size()), first);
  // Entered by another user, its number was seen: it stays used.
  Open(2, "rcha/lobby", 1);
  EXPECT_EQ(Send(2, "rcha/lobby", 1, "out").Reply, "ok");
  EXPECT_EQ(Send(1, "rcha/lobby", 1, "out").Reply, "ok");
  EXPECT_EQ(New(1, "rcha/lobby").Reply.substr(0, 24), "{rcha_lobby,[{i__,[{id,2");
  // A later room took the next number: the earlier one's stays used.
  New(2, "ruse/den");
  EXPECT_EQ(Send(1, "rcha/lobby", 2, "out").Reply, "ok");
  EXPECT_EQ(New(1, "rcha/lobby").Reply.substr(0, 24), "{rcha_lobby,[{i__,[{id,4");
}

// The server restarts: every session ends at once. Users whose new session reaches a room
// within the grace are in it as they were, and nobody hears anything of it; the manager who did
// not come back leaves once the grace has passed, and the room is handed on. A user back in one
// room only leaves the other.
TEST_F(HostedRooms, UsersBackWithinTheGraceAfterTheirSessionsEndedFindTheirRoomsAsTheyWere) {
  const std::string lobby = "{rcha_lobby,[{i__,[{id,1}";
  New(1, "rcha/lobby");
  Open(2, "rcha/lobby", 1);
  Open(3, "rcha/lobby", 1);
  New(2, "ruse/den");
  Open(3, "ruse/den", 2);
  const std::vector<std::string> before = State();
  for (uint32_t user : {1u, 2u, 3u})
    EXPECT_TRUE(rooms.Disconnected(user).Pushes.empty());
  // A session that ends again before its user came back leaves the first deadline standing.
  const auto grace = ServiceRoomsOptions{}.SessionGrace;
  EXPECT_TRUE(rooms.Advance(grace / 2).Pushes.empty());
  EXPECT_TRUE(rooms.Disconnected(1).Pushes.empty());
  EXPECT_EQ(State(), before);

  for (uint32_t user : {2u, 3u}) {
    SCOPED_TRACE(user);
    const RoomAnswer answer =
        rooms.Request(Caller(user), "rcha/lobby", "get", {"hello", "info", "1"});
    EXPECT_EQ(Readable(answer.Reply).substr(0, lobby.size()), lobby) << Readable(answer.Reply);
    EXPECT_TRUE(answer.Pushes.empty());
  }
  // User 2 is back in its own room by a request of its own there.
  EXPECT_TRUE(Send(2, "ruse/den", 2, "info").Pushes.empty());
  EXPECT_EQ(State(), before);

  EXPECT_EQ(Pushes(rooms.Advance(grace / 2)),
            (std::vector<std::string>{"2,3 <- rud=1|1", "2,3 <- mngr=1|2", "2 <- rud=2|3"}));
  EXPECT_EQ(State(), (std::vector<std::string>{"1 rcha/lobby manager 2 users 2,3 cid 0",
                                               "2 ruse/den manager 2 users 2 cid 0"}));
  // Nothing is left to happen later.
  EXPECT_TRUE(rooms.Advance(grace * 2).Pushes.empty());
  EXPECT_EQ(State().size(), 2u);
}

// A window whose session came back asks for its room's state ("get" with "info"): a user still
// in the room gets it and nobody hears anything; a user cut off meanwhile comes back in, and the
// others, who heard it leave, hear it come; a room that closed meanwhile is not found.
TEST_F(HostedRooms, AWindowBackFromACutOffFindsItsRoomAsTheServiceHasIt) {
  const std::string lobby = "{rcha_lobby,[{i__,[{id,1}";
  New(1, "rcha/lobby");
  Open(2, "rcha/lobby", 1);
  New(3, "ruse/den");
  EXPECT_TRUE(rooms.Disconnected(2).Pushes.empty());
  EXPECT_TRUE(rooms.Disconnected(3).Pushes.empty());
  EXPECT_EQ(Pushes(rooms.Advance(ServiceRoomsOptions{}.SessionGrace)),
            (std::vector<std::string>{"1 <- rud=1|2"}));
  struct Case {
    const char* why;
    uint32_t user;
    std::string path;
    uint32_t room;
    std::string reply;  // its start
    std::string others; // who the reply says is there, as an entry reply does
    std::vector<std::string> pushes;
    std::vector<std::string> state;
  };
  const std::vector<Case> cases = {
      {"still in the room",
       1,
       "rcha/lobby",
       1,
       lobby,
       "",
       {},
       {"1 rcha/lobby manager 1 users 1 cid 0"}},
      {"cut off meanwhile",
       2,
       "rcha/lobby",
       1,
       lobby,
       "/1#<user 1>#{u__1,[{chat,true}]}",
       {"1 <- ruc=1|<user 2>|*|{u__2,[{chat,true}]}"},
       {"1 rcha/lobby manager 1 users 1,2 cid 0"}},
      {"back again", 2, "rcha/lobby", 1, lobby, "", {}, {"1 rcha/lobby manager 1 users 1,2 cid 0"}},
      {"the room closed", 3, "ruse/den", 2, "err:room_not_found", "", {}, {}},
      {"another package's room", 1, "ruse/den", 1, "err:room_not_found", "", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const RoomAnswer answer =
        rooms.Request(Caller(c.user), c.path, "get", {"hello", "info", std::to_string(c.room)});
    const std::string reply = Readable(answer.Reply);
    EXPECT_EQ(reply.substr(0, c.reply.size()), c.reply) << reply;
    EXPECT_EQ(reply.find('#') != std::string::npos, !c.others.empty()) << reply;
    EXPECT_NE(reply.find(c.others), std::string::npos) << reply;
    EXPECT_EQ(Pushes(answer), c.pushes);
    if (!c.state.empty()) {
      EXPECT_EQ(State(), c.state);
    }
  }
  // The one who came back is a user like any other: it hears the manager go and gets the room.
  const RoomAnswer back = rooms.Request(Caller(1), "rcha/lobby", "out", {"1"});
  EXPECT_EQ(Pushes(back), (std::vector<std::string>{"2 <- rud=1|1", "2 <- mngr=1|2"}));
}

// The service takes one room down as the rooms take a room down: its users hear why, and it
// closes; the other rooms go on.
TEST_F(HostedRooms, OneRoomTakenDownClosesAndItsUsersHearWhy) {
  New(1, "rcha/lobby");
  Open(2, "rcha/lobby", 1);
  New(3, "ruse/den");
  New(4, "rcha/lobby");
  struct Case {
    uint32_t room;
    std::string reason;
    std::string reply;
    std::vector<std::string> pushes;
    std::vector<std::string> state;
  };
  const std::vector<Case> cases = {
      {1,
       "maintenance",
       "ok",
       {"1,2 <- downtime=1|maintenance"},
       {"2 ruse/den manager 3 users 3 cid 0", "3 rcha/lobby manager 4 users 4 cid 0"}},
      {2, "admin", "ok", {"3 <- downtime=2|admin"}, {"3 rcha/lobby manager 4 users 4 cid 0"}},
      {1, "maintenance", "err:room_not_found", {}, {"3 rcha/lobby manager 4 users 4 cid 0"}},
      {99, "maintenance", "err:room_not_found", {}, {"3 rcha/lobby manager 4 users 4 cid 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.room) + " " + c.reason);
    const RoomAnswer answer = rooms.Downtime(c.room, c.reason);
    EXPECT_EQ(answer.Reply, c.reply);
    EXPECT_EQ(Pushes(answer), c.pushes);
    EXPECT_EQ(State(), c.state);
  }
  // A window of the closed room that asks for it again is told it is gone.
  EXPECT_EQ(Open(1, "rcha/lobby", 1).Reply, "err:room_not_found");
}

TEST_F(HostedRooms, DowntimeTellsEveryUserAndClosesTheRooms) {
  New(1, "rcha/lobby");
  Open(2, "rcha/lobby", 1);
  New(3, "ruse/den");
  EXPECT_EQ(
      Pushes(rooms.Downtime("maintenance")),
      (std::vector<std::string>{"1,2 <- downtime=1|maintenance", "3 <- downtime=2|maintenance"}));
  EXPECT_TRUE(rooms.Rooms().empty());
}

class AdministeredRooms : public testing::ServiceRoomsTest {
protected:
  AdministeredRooms() : ServiceRoomsTest(ServiceRoomsOptions{8, {}}) {}
};

TEST_F(AdministeredRooms, TheAdministratorClosesARoomItsUsersHearOf) {
  New(1, "rcha/lobby");
  Open(8, "rcha/lobby", 1);
  const RoomAnswer closed = Send(8, "rcha/lobby", 1, "close");
  EXPECT_EQ(closed.Reply, "ok");
  EXPECT_EQ(Pushes(closed), (std::vector<std::string>{"1,8 <- downtime=1|admin"}));
  EXPECT_TRUE(rooms.Rooms().empty());
}

} // namespace
} // namespace qev::sim
