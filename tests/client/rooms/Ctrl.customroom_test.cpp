/*
 * Drives a room's control with requests as its participants would send them, and compares the
 * replies, the pushes queued for the others and the room's term afterwards. Most tests start a
 * room on the stub host, let users join, clear what joining left behind, then send requests and
 * drain the pushes with Flushed. The rest cover when pushes are sent and to whom, which values
 * stay private, users connected before the start, where each request mode sends a request, and
 * which include files a hook set gets.
 */
#include "client/rooms/Ctrl.customroom.h"
#include "client/services/request.thread.h"
#include "tests/client/rooms/room_host_stub.h"
#include "tests/client/shell/fake_session.h"

#include <gtest/gtest.h>

namespace qev::client {
namespace {

using testing::Readable;
using testing::TServedRoom;
using testing::U8;
using testing::UserRecord;

// The base section of the room "table" served in window 7, with its manager.
std::string Base(int manager) {
  // A manager of 0 means that nobody has taken the role yet, as in the reply to the first
  // participant's "get".
  return R"({i__,[{id,7},{done,false},{view,"main"},{mode,0},{eternal,false},{manager,)" +
         std::to_string(manager) + "}]}";
}
// The whole room's term: base section, and c__ with the program's "score" and the step id.
std::string Whole(const std::string& kind, int manager, int score = 0, int step = 0) {
  // The order of sections and parameters matters, since the tests compare this text with the
  // serialized room character by character.
  return "{" + kind + "_table,[" + Base(manager) + ",{c__,[{score," + std::to_string(score) +
         "},{id," + std::to_string(step) + "}]}]}.";
}
// A step's data as a participant sends it: just the changed value, without the step ID, which the
// serving side raises itself.
std::u16string Score(int value, const char16_t* kind = u"rcus") {
  return u"{" + std::u16string(kind) + u"_table,[{c__,[{score," + IntToText(value) + u"}]}]}.";
}

// One request with its exact outcome. The pushes listed are all that may be queued by it, so an
// empty list states that nobody hears of the request.
struct TRequestStep {
  const char16_t* user;
  const char16_t* request;
  std::vector<std::u16string> params;
  std::string reply;
  std::vector<std::string> pushes;
  std::function<void(TServedRoom&)> before = {};
};

// Steps of one scenario share a room, so each starts from what the step before left. The setup
// runs after the joining and before the first step.
struct TRequestScenario {
  const char* what;
  std::u16string room;
  TControlRequestMode crm;
  std::vector<uint32_t> entering; // join before the steps: the first as "new", then "open"
  std::vector<TRequestStep> steps;
  int users;        // participants at the end
  std::string term; // the room's term at the end; empty: not checked
  std::function<void(TServedRoom&)> setup = {};
};

void Join(TServedRoom& room, const std::vector<uint32_t>& ids) {
  bool first = true;
  for (uint32_t id : ids) {
    room.Enter(id, first ? u"new" : u"open");
    first = false;
  }
  // Joining queues pushes of its own; they are dropped here so that the first step is not charged
  // with them.
  room.Flushed();
  // As after the first step: what entering changed has been sent.
  room.Room->resetChanged();
}

TEST(RoomRequests, AnswerAndPushAsTheServingSide) {
  const std::string rec2 = "<user 2>", rec3 = "<user 3>";
  // A push such as "3 <- synch=7|0|2|..." names the addressee, the window, whether the step has
  // ended, and the sender. In the step with its end mark, 2 sends score 5: the data goes to 3 with
  // 0 and sender 2, then the step ID rises from 0 to 1 and goes to both users with 1 and "*". The
  // same kind of change is refused when 3 sends it, since 2 is the manager; the reply names the
  // refused value after "#" and adds the whole term after "/c=", from which the sender can restore
  // its copy.
  const std::vector<TRequestScenario> scenarios = {
      {"the window's own get in an offline room",
       u"rcus_table",
       crmOffline,
       {},
       {{u"1", u"get", {UserRecord(1), u"open"}, "%ignore%", {}}},
       0,
       ""},
      {"get with one parameter or a blank record",
       u"rcus_table",
       crmOffline,
       {},
       {{u"2", u"get", {UserRecord(2)}, "err:invalid_request", {}},
        {u"2", u"get", {u"  ", u"open"}, "err:invalid_request", {}}},
       0,
       ""},
      {"an unreadable record, or another user's, adds no participant",
       u"rcus_table",
       crmOffline,
       {},
       {{u"4", u"get", {u"@@@", u"open"}, "err:invalid_user", {}},
        {u"4", u"get", {UserRecord(2), u"open"}, "err:invalid_user", {}}},
       0,
       ""},
      {"a new participant gets the room and becomes its manager",
       u"rcus_table",
       crmOffline,
       {},
       {{u"2",
         u"get",
         {UserRecord(2), u"new"},
         Whole("rcus", 0) + "/" + rec2 + "/Table|one|For four",
         {}}},
       1,
       Whole("rcus", 2)},
      {"entering a game room: the others' records, and the newcomer's for them",
       u"rgam_table",
       crmOffline,
       {2},
       {{u"3",
         u"get",
         {UserRecord(3), u"open"},
         Whole("rgam", 2) + "/" + rec3 + "/Table|one|For four/2#" + rec2,
         {"2 <- ruc=7|" + rec3 + "|*|"}}},
       2,
       ""},
      {"synch with two parameters is no step",
       u"rcus_table",
       crmOffline,
       {2},
       {{u"2", u"synch", {Score(4), u"synchd"}, "", {}}},
       1,
       Whole("rcus", 2)},
      {"a step without and with its end mark",
       u"rcus_table",
       crmOffline,
       {2, 3},
       {{u"2",
         u"synch",
         {Score(4), u"nosynchd", u"0"},
         "ok",
         {"3 <- synch=7|0|2|{rcus_table,[{c__,[{score,4}]}]}.|*"}},
        {u"2",
         u"synch",
         {Score(5), u"synchd", u"0"},
         "ok",
         {"3 <- synch=7|0|2|{rcus_table,[{c__,[{score,5}]}]}.|*",
          "2 <- synch=7|1|*|{rcus_table,[{c__,[{id,1}]}]}.|*",
          "3 <- synch=7|1|*|{rcus_table,[{c__,[{id,1}]}]}.|*"}}},
       2,
       Whole("rcus", 2, 5, 1)},
      {"a refused step comes back to its sender with the full state; nobody else hears of it",
       u"rcus_table",
       crmOffline,
       {2, 3},
       {{u"3",
         u"synch",
         {Score(5), u"synchd", u"0"},
         "err:error_synchronize_data#c__.score=5/c=" + Whole("rcus", 2),
         {}}},
       2,
       Whole("rcus", 2)},
      {"a step that lowers c__.id changes nothing",
       u"rcus_table",
       crmOffline,
       {2, 3},
       {{u"2",
         u"synch",
         {u"{rcus_table,[{c__,[{score,4},{id,3}]}]}.", u"synchd", u"5"},
         "err:error_invalid_custom_id/c=" + Whole("rcus", 2, 0, 5),
         {}}},
       2,
       Whole("rcus", 2, 0, 5),
       [](TServedRoom& room) {
         // The step ID is raised to 5 directly, which puts the 3 in the step's data below it.
         // Without the reset this change would still be pending and could show up among the step's
         // own.
         TChangeModeScope trusted(*room.Room, ChangeModeTrusted);
         room.Room->get(u"c__").Get(u"id").SetValue(Variant::OfInt(varUInt64, 5));
         room.Room->resetChanged();
       }},
      {"a step from someone who is not in the room",
       u"rcus_table",
       crmOffline,
       {2},
       {{u"9", u"synch", {Score(4), u"synchd", u"0"}, "err:user_not_found#9", {}}},
       1,
       Whole("rcus", 2)},
      {"unknown names before and after the program registers one",
       u"rcus_table",
       crmOffline,
       {2},
       {{u"2", u"deal", {}, "err:invalid_request", {}},
        {u"2",
         u"deal",
         {},
         "",
         {},
         [](TServedRoom& room) { room.Control->requestIntercept(u" Deal ")->Response = u"x"; }}},
       1,
       ""},
      {"a participant's window never runs its program's intercepts",
       u"rcus_table",
       crmInternet,
       {},
       {{u"2",
         u"deal",
         {},
         "err:invalid_request",
         {},
         [](TServedRoom& room) { room.Control->requestIntercept(u"deal"); }},
        {u"2", u"deal*", {}, "err:invalid_request", {}},
        {u"2", u"get", {UserRecord(2), u"new"}, "%ignore%", {}}},
       0,
       ""},
      {"leaving",
       u"rcus_table",
       crmOffline,
       {2},
       {{u"9", u"out", {}, "err:user_not_found#9", {}}, {u"2", u"out", {}, "ok", {}}},
       0,
       ""},
      {"the room's information",
       u"rcus_table",
       crmOffline,
       {},
       {{u"2", u"info", {}, "Table one|For four|3", {}}},
       0,
       ""},
  };
  for (const auto& scenario : scenarios) {
    TServedRoom room(scenario.room, scenario.crm);
    // The program's parameter has to be registered by a hook set before Start; the steps only
    // change its value.
    room.Room->OnCustom = [](TConfigSection& c) { c.addGlobalParam(u"score", cpInt, int32_t{0}); };
    room.Start();
    Join(room, scenario.entering);
    if (scenario.setup)
      scenario.setup(room);
    for (const auto& step : scenario.steps) {
      if (step.before)
        step.before(room);
      std::vector<Variant> params(step.params.begin(), step.params.end());
      EXPECT_EQ(Readable(U8(room.Request(step.user, step.request, params))), step.reply)
          << scenario.what << ": " << U8(step.request);
      std::vector<std::string> pushes;
      // The pushes are drained after each step and compared even when none are expected, so a
      // stray push fails the step that caused it.
      for (const auto& push : room.Flushed())
        pushes.push_back(Readable(push));
      EXPECT_EQ(pushes, step.pushes) << scenario.what << ": " << U8(step.request);
    }
    EXPECT_EQ(room.Control->countUsers(), scenario.users) << scenario.what;
    // An empty term skips the check, for scenarios in which the reply and the pushes say enough.
    if (!scenario.term.empty()) {
      EXPECT_EQ(U8(room.Room->Serialize(false, false, false, false, false)), scenario.term)
          << scenario.what;
    }
  }
}

TEST(RoomRequests, AnInterceptAnswersWithTheProgramsResponse) {
  TServedRoom room;
  room.Start();
  Join(room, {2});
  TRequestIntercept* deal = room.Control->requestIntercept(u"deal");
  // Without a routine the program gives no answer; the reply stays empty.
  deal->Response = u"  ";
  EXPECT_EQ(U8(room.Request(u"2", u"deal", {Variant(u"x")})), "");
  // Names are matched without regard to case, and asking again returns the intercept already
  // registered instead of a second one.
  EXPECT_EQ(room.Control->requestIntercept(u"DEAL"), deal);
}

TEST(RoomPushes, ReachTheSinkAHundredMillisecondsLaterInTheirOrder) {
  TServedRoom room;
  room.Room->OnCustom = [](TConfigSection& c) { c.addGlobalParam(u"score", cpInt, int32_t{0}); };
  room.Start();
  Join(room, {2, 3, 4});
  // With three users in the room this one step makes five pushes: the data to 3 and 4, then the
  // new step ID to 2, 3 and 4.
  room.Request(u"2", u"synch", {Variant(Score(4)), Variant(u"synchd"), Variant(u"0")});
  ASSERT_TRUE(room.Control->FlushArmed());
  // One millisecond short of the interval nothing may have left; the next millisecond releases the
  // whole queue at once.
  room.Host.RunFor(PushFlushIntervalMs - 1);
  EXPECT_TRUE(room.Host.Pushes.empty());
  room.Host.RunFor(1);
  std::vector<std::string> users;
  // Shortens each push to its addressee and the 9 characters of "synch=7|0", so "3 <-
  // synch=7|0|2|..." becomes "3synch=7|0" and only order and end mark are compared.
  for (const auto& push : room.Host.Pushes)
    users.push_back(push.substr(0, push.find(" <- ")) + push.substr(push.find("synch=7|"), 9));
  EXPECT_EQ(users, (std::vector<std::string>{"3synch=7|0", "4synch=7|0", "2synch=7|1", "3synch=7|1",
                                             "4synch=7|1"}));
  EXPECT_EQ(room.Host.LastSender, "2");
  EXPECT_FALSE(room.Control->FlushArmed());
  // Idle, the flush timer sleeps.
  const auto ticks = room.Host.UiThread.TimerTicks();
  room.Host.RunFor(1000);
  EXPECT_EQ(room.Host.UiThread.TimerTicks(), ticks);
}

TEST(RoomPushes, NeedAddressees) {
  TServedRoom participant(u"rcus_table", crmInternet);
  participant.Start();
  // An empty list of addressees means nobody, not everybody, so nothing is queued.
  participant.Control->sendNotification(u"", u"x");
  participant.Control->sendNotification(u"", u"synch", u"1|*|*");
  EXPECT_TRUE(participant.Control->PendingPushes().empty());
  // A window that does not serve its room addresses nobody.
  participant.Control->userConnect(u"2", std::make_unique<TUser>(false), u"", u"", false);
  EXPECT_EQ(U8(participant.Control->getAllUserNames(u"")), "");
  participant.Control->sendNotification(participant.Control->getAllUserNames(u""), u"mngr", u"2");
  EXPECT_TRUE(participant.Control->PendingPushes().empty());
}

TEST(RoomPushes, InADevelopmentRoomEachUserGetsALineOfItsOwn) {
  TServedRoom room(u"rcus_table", crmDevel);
  room.Host.Manager = true;
  room.Host.Development = true;
  room.Host.MainInterface = true;
  room.Start();
  Join(room, {2, 3});
  // Elsewhere "2|3" stays one push for both users. Here it is split, and each line carries its
  // user's number where the window's 7 would stand.
  room.Control->sendNotification(u"2|3", u"txt", u"hello");
  EXPECT_EQ(room.Flushed(), (std::vector<std::string>{"2 <- txt=2|hello", "3 <- txt=3|hello"}));
}

TEST(RoomPushes, AreTakenFromTheNotificationBlockOfAReply) {
  // Only lines between "%not%" and "%end%", or the end of the text, count, and repeating the
  // opening mark does no harm. A line is split at its first "~", so "5~c~d" sends "c~d" to 5;
  // lines lacking an addressee, a text or the "~" itself, such as "~b", "3~" and "4", are skipped.
  struct {
    const char16_t* text;
    std::vector<std::string> pushes;
  } const cases[] = {
      {u"ok\r%not%\r2|3~txt=7|hi\r4~mngr=7|4\r%end%\r5~txt=7|late",
       {"2|3 <- txt=7|hi", "4 <- mngr=7|4"}},
      {u"%not%\n2~a\r\n~b\r3~\r4\r5~c~d", {"2 <- a", "5 <- c~d"}},
      {u"2~outside\r%not%", {}},
      {u"%not%\r%not%\r2~again", {"2 <- again"}},
      {u"", {}},
  };
  for (const auto& c : cases) {
    TServedRoom room;
    room.Start();
    room.Control->ExtractNotifications(c.text);
    EXPECT_EQ(room.Flushed(), c.pushes) << U8(c.text);
  }
}

TEST(RoomParticipants, APrivatePartGoesToItsOwnerAlone) {
  TServedRoom room(u"rgam_table");
  room.Host.PrivateHook = true;
  // What a program's OnPrepareUserPrivateParams adds, with the query the control gives it.
  room.Ctrl().OnInitUser = [&](TUser& u) {
    if (TConfigSection* hand = u.PrivateSection()) {
      hand->addGlobalParam(u"hand", cpStr, u"ace of " + IntToText(u.ID()));
      room.Room->DefaultQuery(*hand, TCustomRoomConfig::TRoomQuery::userPrivate);
    }
  };
  room.Start();
  const std::u16string enter2 =
      room.Request(u"2", u"get", {Variant(UserRecord(2)), Variant(u"new")});
  // The owner gets the private part in the reply to its own "get", on a line starting with "p=".
  // The loop below makes sure that no push carries anyone's hand, neither 2's nor 3's.
  EXPECT_NE(U8(enter2).find("\rp={r__2,[{hand,\"ace of 2\"}]}"), std::string::npos);
  room.Request(u"3", u"get", {Variant(UserRecord(3)), Variant(u"open")});
  for (const auto& push : room.Flushed())
    EXPECT_EQ(push.find("ace of"), std::string::npos) << Readable(push);

  // Forgets what the joining changed, so the owner's step is pushed on its own.
  room.Room->resetChanged();
  EXPECT_EQ(U8(room.Request(u"2", u"synch",
                            {Variant(u"{rgam_table,[{r__2,[{hand,\"king\"}]},{c__,[{id,0}]}]}."),
                             Variant(u"synchd"), Variant(u"0")})),
            "ok");
  EXPECT_EQ(U8(room.Room->get(u"r__2").Get(u"hand").GetValue().ToText()), "king");
  for (const auto& push : room.Flushed())
    EXPECT_EQ(push.find("king"), std::string::npos) << Readable(push);
  // Another's private part is refused.
  const std::u16string reply = room.Request(
      u"3", u"synch",
      {Variant(u"{rgam_table,[{r__2,[{hand,\"joker\"}]}]}."), Variant(u"nosynchd"), Variant(u"1")});
  // The owner's finished step raised the step ID to 1, which is why this request gives "1". The
  // refusal names the parameter and the value that was tried.
  EXPECT_TRUE(U8(reply).starts_with("err:error_synchronize_data#r__2.hand=joker")) << U8(reply);
  EXPECT_EQ(U8(room.Room->get(u"r__2").Get(u"hand").GetValue().ToText()), "king");
}

TEST(RoomParticipants, WaitWithTheirTextsUntilTheRoomStarts) {
  TServedRoom room;
  room.Host.PrivateHook = true;
  room.Ctrl().OnInitUser = [&](TUser& u) {
    // Notes the private text as it stands when the hook runs; the blank at the end of "init 2 "
    // below shows that it was already cleared by then.
    room.Host.Calls.push_back("init " + std::to_string(u.ID()) + " " + U8(u.fPrivateText));
  };
  auto user = std::make_unique<TUser>(false);
  user->SetID(2);
  // Before the start there are no sections to read the texts into, so the private one is kept with
  // the user. The public "*" stands for nothing and is kept as empty text.
  TUser* listed = room.Control->userConnect(u"2", std::move(user), u"{r__2,[]}", u"*", true);
  EXPECT_EQ(U8(listed->fPrivateText), "{r__2,[]}");
  EXPECT_EQ(U8(listed->fPublicText), "");
  EXPECT_TRUE(room.Host.Calls.empty());
  room.Start();
  // The pending private text went to the participant's parameters, and was cleared.
  EXPECT_EQ(room.Host.Calls, std::vector<std::string>{"init 2 "});
  EXPECT_EQ(listed->PrivateSection(), room.Room->Find(u"r__2"));
  // Connected again: the listed user is kept and takes the new record.
  auto again = std::make_unique<TUser>(false);
  again->SetID(2);
  again->SetName(u"renamed");
  // The same object stays listed and only takes over the new record's data, so pointers to a
  // participant remain good when the user connects again.
  EXPECT_EQ(room.Control->userConnect(u"2", std::move(again), u"", u"", true), listed);
  EXPECT_EQ(U8(listed->GetName()), "renamed");
  EXPECT_EQ(room.Control->countUsers(), 1);
}

// A session of the tests: requests are only queued (no thread, no connection).
class TQueueOnlySession : public TSessionHost {
public:
  // Calls run at once on the calling thread, as the tests have no second one to hand them over
  // from.
  void Synchronize(const std::function<void()>& call) override { call(); }
};

TEST(RoomRequests, GoWhereTheWindowsRequestModeSendsThem) {
  std::vector<std::string> replies;
  // Collects what reaches the requester; answers given through the local callback are marked
  // "local", so the two ways can be told apart.
  auto proc = [&](const TRoomReply& reply) { replies.push_back(Readable(U8(reply.Data))); };
  auto local = [&](bool, const std::u16string& request, const std::u16string& reply) {
    replies.push_back("local " + U8(request) + ": " + Readable(U8(reply)));
  };

  // Offline: served by this control; the package "get" goes through the window.
  TServedRoom offline;
  offline.Start();
  EXPECT_TRUE(offline.Control->sendRequest(u"info", {}, proc, false, nullptr, nullptr, u""));
  // Returns true although no reply arrives here: the window takes the request over, as its record
  // of calls shows.
  EXPECT_TRUE(
      offline.Control->sendRequest(u"get", {Variant(u"a")}, proc, false, nullptr, nullptr, u""));
  EXPECT_EQ(replies, std::vector<std::string>{"Table one|For four|3"});
  EXPECT_EQ(offline.Host.Calls, std::vector<std::string>{"window request get a"});

  // Development: the package's serving control answers; without one only the manager does.
  replies.clear();
  TServedRoom serving(u"rcus_table", crmDevel);
  serving.Host.Manager = true;
  serving.Start();
  // An intercept without a routine answers with empty text. That is enough to tell the serving
  // control, which knows "who", from the asking one, which would answer "err:invalid_request".
  serving.Control->requestIntercept(u"who")->Response = u"serving";
  TServedRoom devel(u"rcus_table", crmDevel);
  devel.Host.Development = true;
  devel.Start();
  devel.Host.Serving = serving.Control.get();
  EXPECT_TRUE(devel.Control->sendRequest(u"who", {}, proc, false, nullptr, nullptr, u""));
  devel.Host.Serving = nullptr;
  // With no serving control and no manager role the request is accepted but nobody answers it, so
  // three requests leave two replies.
  EXPECT_TRUE(devel.Control->sendRequest(u"who", {}, proc, false, nullptr, nullptr, u""));
  devel.Host.Manager = true;
  EXPECT_TRUE(devel.Control->sendRequest(u"who", {}, proc, false, nullptr, nullptr, u""));
  EXPECT_EQ(replies, (std::vector<std::string>{"", "err:invalid_request"}));

  // Internet: through the session; a local answer first when the window asks for one.
  replies.clear();
  TServedRoom online(u"rcus_table", crmInternet);
  TQueueOnlySession sessionHost;
  testing::TFakeSession session(online.Host.UiThread, sessionHost);
  session.SignedIn("79001112233");
  online.Start();
  // Without a session there is nowhere to send the request, so it is refused.
  EXPECT_FALSE(online.Control->sendRequest(u"info", {}, proc, false, nullptr, nullptr, u""));
  online.Host.SessionLink = &session;
  // The sign-in the window was opened under must be the session's current one; the last part of
  // this test changes it.
  online.Host.Opened = "79001112233";
  EXPECT_TRUE(online.Control->sendRequest(u"info", {}, proc, false, local, nullptr, u""));
  EXPECT_TRUE(online.Control->sendRequest(
      u"get", {Variant(u"a")}, proc, false, nullptr, [](std::string&) {}, u"digest"));
  // Both requests were accepted, but one is queued in the session. The window's record below holds
  // "info" and not "get".
  EXPECT_EQ(session.Requests().size(), 1u);
  EXPECT_EQ(replies, std::vector<std::string>{"local info: Table one|For four|3"});
  EXPECT_EQ(online.Host.Calls, std::vector<std::string>{"window request info"});

  // Another sign-in took over the session: the window closes and nothing is sent.
  online.Host.Opened = "79005556677";
  // The sign-in is compared before anything else happens: not even the local answer is given, and
  // the session's queue still holds one request.
  EXPECT_FALSE(online.Control->sendRequest(u"info", {}, proc, false, local, nullptr, u""));
  EXPECT_EQ(online.Host.Calls.back(), "close forced");
  EXPECT_EQ(session.Requests().size(), 1u);
}

TEST(RoomRequests, TheIncludeFilesOfAHookSet) {
  struct {
    bool served;
    std::vector<std::string> files;
  } const cases[] = {
      {true,
       {"a.start.server.pas", "control.pas", "p.start.pas", "server.pas", "start.pas",
        "start.server.pas"}},
      {false, {"control.pas", "p.start.pas", "start.pas"}},
  };
  for (const auto& c : cases) {
    // An offline room serves itself and so gets the server files as well; a participant's window
    // gets just the common ones.
    TServedRoom room(u"rcus_table", c.served ? crmOffline : crmInternet);
    room.Host.Texts = {
        u"dat/inc/start.pas",   u"dat/inc/p.start.pas",        u"dat/inc/a.start.server.pas",
        u"dat/inc/control.pas", u"dat/inc/server.pas",         u"dat/inc/done.pas",
        u"dat/start.pas",       u"dat/inc/x.done.control.pas", u"dat/inc/start.server.pas"};
    // Drops the leading "dat/", leaving names like "inc/start.pas". The "start.pas" outside inc
    // adds no second entry, and files of the "done" set are passed over.
    for (auto& text : room.Host.Texts)
      text = text.substr(4);
    std::vector<std::string> files;
    for (const auto& file : room.Control->getIncludeFiles(u"start"))
      files.push_back(U8(file));
    // The names come back without their folder and in alphabetical order.
    EXPECT_EQ(files, c.files);
  }
  const std::vector<std::u16string> files{u"control.pas", u"p.start.pas"};
  // The name is given with "_" for each dot, and the result is the position in the list:
  // "p_start_pas" matches "p.start.pas" at 1. Case counts here, so a capital "P" gives -1.
  EXPECT_EQ(TCustomRoomCtrl::includeExists(u"p_start_pas", files), 1);
  EXPECT_EQ(TCustomRoomCtrl::includeExists(u"P_start_pas", files), -1);
}

} // namespace
} // namespace qev::client
