// Rooms served by the test community service over a real Prosody on loopback: sessions of the
// client's own session layer send room requests as a room window sends them (the entry "get"
// as [entry, kind, server id] with the package's validator, every other request with the room's
// server id first), and each session's replies and pushes are recorded in the order it got them.
#include "client/cross_controls/text_manager.h"
#include "tests/sim/service/community_rooms_fixture.h"

#include <algorithm>
#include <future>
#include <gtest/gtest.h>

namespace qev::sim::hosted {
namespace {

// The texts of a package as the client keeps them, read by their names.
void KeepPackage(const std::string& packageText, client::TTextManager& store) {
  std::vector<std::u16string> lines;
  client::ParseGetReply(
      common::Utf8ToUtf16("[INTERF_BEGIN]\r\n" + packageText + "\r\n[INTERF_END]"))
      .PackageLines.swap(lines);
  client::UnpackPackageText(lines, store);
  store.fDataPrefix = false;
}

// Each step's reply at its sender and the pushes each session meets: who hears what.
TEST_F(CommunityRoomsTest, AChatRoomIsEnteredRelayedAndLeftPerUser) {
  Peer& alice = SignIn(Alice);
  Peer& bob = SignIn(Bob);
  Peer& carol = SignIn(Carol);

  // The first to come opens the room and gets its package; it manages the room.
  const Entry opened = ParseEntry(Ask(alice, "rcha/lobby", "get", {"hello", "new"}));
  ASSERT_TRUE(opened.HasPackage) << ::testing::PrintToString(opened.Lines);
  EXPECT_EQ(opened.PackageText, service.Packages().at("rcha/lobby").Text);
  ASSERT_GE(opened.Lines.size(), 3u);
  EXPECT_TRUE(opened.Lines[0].starts_with("{rcha_lobby,")) << opened.Lines[0];
  EXPECT_EQ(opened.Lines[1], *service.UserRecord(Alice)) << "the record is the table's";
  const std::vector<HostedRoomView> rooms = service.Rooms();
  const uint32_t room = RoomIdIn(rooms, "rcha/lobby");
  ASSERT_NE(room, 0u);
  EXPECT_EQ(rooms.front().Manager, AliceId);
  const std::string id = std::to_string(room);
  EXPECT_EQ(Met(alice), std::vector<std::string>{"reply get"}) << "nobody else to tell";

  // The next enters with the digest of the package it holds: the room's lines alone. Its entry
  // text is someone else's record, as a forged client might send it: the room takes the
  // record the table has of the sender.
  const std::string digest = service.Packages().at("rcha/lobby").Digest;
  const Entry entered =
      ParseEntry(Ask(bob, "rcha/lobby", "get", {*service.UserRecord(Alice), "open", id}, digest));
  EXPECT_FALSE(entered.HasPackage);
  ASSERT_GE(entered.Lines.size(), 3u);
  EXPECT_EQ(entered.Lines[1], *service.UserRecord(Bob));
  EXPECT_EQ(Met(bob), std::vector<std::string>{"reply get"});

  struct Step {
    Peer* from;
    std::string name;
    std::vector<std::string> params;
    std::string reply;                          // its beginning
    std::vector<std::string> alice, bob, carol; // beginnings of the pushes each meets, in order
  };
  const std::string ruc = "ruc=" + id + "|";
  const Step steps[] = {
      // Bob's entry above told Alice.
      {nullptr, "", {}, "", {ruc}, {}, {}},
      {&alice, "msgtxt", {id, "*", "aGk="}, "", {}, {"txt=" + id + "|7001|*|aGk="}, {}},
      {&bob, "msgtxt", {id, "7001", "eW8="}, "", {"txt=" + id + "|7002|7001|eW8="}, {}, {}},
      // Carol is in no room: her requests to it change nothing and reach nobody.
      {&carol, "msgtxt", {id, "*", "aGk="}, "err:user_not_found", {}, {}, {}},
      {&bob, "nosuchrequest", {id}, "err:invalid_request", {}, {}, {}},
      {&bob, "msgtxt", {"4000000", "*", "aGk="}, "err:room_not_found", {}, {}, {}},
      {&bob, "msgtxt", {id}, "err:invalid_request", {}, {}, {}},
      {&bob, "out", {id, "user"}, "ok", {"rud=" + id + "|"}, {}, {}},
      // Bob is gone: Alice's lines reach nobody now.
      {&alice, "msgtxt", {id, "*", "aGk="}, "", {}, {}, {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name + " " + (step.params.empty() ? "" : step.params.back()));
    if (step.from != nullptr) {
      const std::string reply = Ask(*step.from, "rcha/lobby", step.name, step.params);
      EXPECT_TRUE(step.reply.starts_with("err:") ? reply.starts_with(step.reply)
                                                 : reply == step.reply)
          << reply;
    }
    for (auto [peer, pushes] : {std::pair{&alice, &step.alice}, std::pair{&bob, &step.bob},
                                std::pair{&carol, &step.carol}}) {
      // The sender meets its reply before any push of its request.
      std::vector<std::string> wanted = *pushes;
      if (peer == step.from) {
        wanted.insert(wanted.begin(), "reply " + step.name);
      }
      const std::vector<std::string> met = Met(*peer);
      ASSERT_EQ(met.size(), wanted.size()) << ::testing::PrintToString(met);
      for (size_t i = 0; i < met.size(); ++i) {
        EXPECT_TRUE(met[i].starts_with(wanted[i])) << met[i] << " for " << wanted[i];
      }
    }
  }
  // A session without a user of the table (a first sign-in) is nobody the rooms could hold.
  Peer& guest = SignIn(Erin);
  EXPECT_EQ(Ask(guest, "rcha/lobby", "get", {"hello", "open", id}), "err:not_authorized");
  EXPECT_EQ(FirstRoom().Users, std::vector<uint32_t>{AliceId});
  EXPECT_EQ(Ask(alice, "rcha/lobby", "out", {id, "user"}), "ok");
  EXPECT_TRUE(service.Rooms().empty()) << "the last user out closes the room";
}

// A room package's serving-side texts stay with the rooms: the package a client gets leaves them
// out, and the room, which runs them, still opens. A current validator brings the room alone.
TEST_F(CommunityRoomsTest, ARoomPackageGoesWithoutItsServingSideUntilTheClientHoldsIt) {
  Peer& alice = SignIn(Alice);
  const ServicePackage race = service.Packages().at("rgam/race");
  ASSERT_FALSE(race.ServingFiles.empty());

  const Entry opened = ParseEntry(Ask(alice, "rgam/race", "get", {"hello", "new"}));
  ASSERT_TRUE(opened.HasPackage) << ::testing::PrintToString(opened.Lines);
  ASSERT_GE(opened.Lines.size(), 3u);
  EXPECT_TRUE(opened.Lines[0].starts_with("{rgam_race,")) << opened.Lines[0];
  client::TTextManager store;
  KeepPackage(opened.PackageText, store);
  for (const char16_t* name : {u"control.pas", u"inc/main.pas", u"config.custom.pas", u"lng"}) {
    EXPECT_TRUE(store.Exists(name)) << common::Utf16ToUtf8(name);
  }
  std::vector<std::string> serving;
  for (const auto& [name, text] : race.ServingFiles) {
    serving.push_back(name);
    EXPECT_FALSE(store.Exists(common::Utf8ToUtf16(name))) << name << " reached the client";
  }
  EXPECT_EQ(serving, (std::vector<std::string>{"config.custom.server.pas", "inc/main.server.pas",
                                               "start.server.pas", "turn.server.pas"}));
  // The bot's routine, which a participant's window reads too, reaches it.
  EXPECT_TRUE(store.Exists(u"bot.server.pas"));

  // The digest the client computes of what it keeps is the one the service compares.
  const std::string digest =
      common::Utf16ToUtf8(client::PackageDigest(common::Utf8ToUtf16(opened.PackageText)));
  EXPECT_EQ(digest, race.Digest);
  const std::string id = std::to_string(FirstRoom().Id);
  struct Case {
    std::string validator;
    bool package;
  };
  for (const Case& c : {Case{digest, false}, Case{std::string(40, '0'), true}}) {
    Peer& bob = SignIn(Bob);
    const Entry entered =
        ParseEntry(Ask(bob, "rgam/race", "get", {"hello", "open", id}, c.validator));
    EXPECT_EQ(entered.HasPackage, c.package) << c.validator;
    EXPECT_GE(entered.Lines.size(), 3u);
    EXPECT_EQ(Ask(bob, "rgam/race", "out", {id, "user"}), "ok");
    bob.session->Stop();
    peers.erase(Bob);
  }
  std::vector<bool> sent;
  for (const ServedRequest& served : service.Requests()) {
    if (served.Request.Path == "rgam/race" && served.Request.Name == "get") {
      sent.push_back(served.PackageSent);
    }
  }
  EXPECT_EQ(sent, (std::vector<bool>{true, false, true}));
}

// A game against the computer is served by the window itself: its entry gets the package with
// the serving side's texts (the window is the referee: without them the game never starts its
// turns), the game's title and description, and opens no room at the service. The client's
// digest of that package is what it then validates with; a participant's package of the same
// game differs from it, so either is sent again after the other.
TEST_F(CommunityRoomsTest, AnOfflineEntryNamesTheGameAndOpensNoRoom) {
  Peer& alice = SignIn(Alice);
  const ServicePackage race = service.Packages().at("rgam/race");
  ASSERT_FALSE(race.ServingFiles.empty());
  const Entry entry = ParseEntry(Ask(alice, "rgam/race", "get", {"hello", "offline"}));
  ASSERT_TRUE(entry.HasPackage);
  EXPECT_EQ(entry.Lines, (std::vector<std::string>{"offline", "The race",
                                                   "Two to four players in turn add one or two "
                                                   "to a count; whoever reaches ten wins"}));
  client::TTextManager store;
  KeepPackage(entry.PackageText, store);
  for (const auto& [name, text] : race.ServingFiles)
    EXPECT_TRUE(store.Exists(common::Utf8ToUtf16(name))) << name << " did not reach the client";
  EXPECT_TRUE(store.Exists(u"inc/main.pas"));
  const std::string digest =
      common::Utf16ToUtf8(client::PackageDigest(common::Utf8ToUtf16(entry.PackageText)));
  EXPECT_NE(digest, race.Digest);
  for (const auto& [validator, sent] : {std::pair{digest, false}, std::pair{race.Digest, true}})
    EXPECT_EQ(ParseEntry(Ask(alice, "rgam/race", "get", {"hello", "offline"}, validator)).HasPackage,
              sent)
        << validator;
  EXPECT_TRUE(service.Rooms().empty());
  EXPECT_TRUE(Ask(alice, "rgam/nowhere", "get", {"hello", "offline"}).starts_with("err"));
}

// The pushes of a request may be held back and sent later, in the order they were made; the
// test's downtime reaches the users of that room only.
TEST_F(CommunityRoomsTest, HeldPushesGoOnReleaseAndDowntimeReachesTheRoomsUsers) {
  Peer& alice = SignIn(Alice);
  Peer& bob = SignIn(Bob);
  Peer& carol = SignIn(Carol);
  Ask(alice, "rcha/lobby", "get", {"hello", "new"});
  const uint32_t lobby = FirstRoom().Id;
  const std::string id = std::to_string(lobby);
  Ask(carol, "ruse/den", "get", {"hello", "new"});
  Met(alice);
  Met(carol);

  service.SetRoomPushTiming(RoomPushTiming::Held);
  Ask(bob, "rcha/lobby", "get", {"hello", "open", id});
  Ask(bob, "rcha/lobby", "msgtxt", {id, "7001", "eW8="});
  EXPECT_TRUE(Met(alice).empty()) << "held";
  EXPECT_EQ(service.ReleaseRoomPushes(), 2u);
  const std::vector<std::string> released = Met(alice);
  ASSERT_EQ(released.size(), 2u) << ::testing::PrintToString(released);
  EXPECT_TRUE(released[0].starts_with("ruc=" + id + "|")) << released[0];
  EXPECT_EQ(released[1], "txt=" + id + "|7002|7001|eW8=");
  EXPECT_EQ(service.ReleaseRoomPushes(), 0u);
  service.SetRoomPushTiming(RoomPushTiming::AfterReply);
  Met(bob);

  EXPECT_TRUE(service.Downtime(lobby, "maintenance"));
  EXPECT_EQ(Met(alice), std::vector<std::string>{"downtime=" + id + "|maintenance"});
  EXPECT_EQ(Met(bob), std::vector<std::string>{"downtime=" + id + "|maintenance"});
  EXPECT_TRUE(Met(carol).empty()) << "Carol is in another room";
  // The room the users were told of is closed, as the rooms' own downtime closes one.
  const std::vector<HostedRoomView> left = service.Rooms();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left.front().Path, "ruse/den");
  EXPECT_EQ(Ask(bob, "rcha/lobby", "msgtxt", {id, "*", "eW8="}), "err:room_not_found");
  EXPECT_FALSE(service.Downtime(lobby, "maintenance")) << "closed";
  EXPECT_FALSE(service.Downtime(4'000'000, "maintenance")) << "no such room";
}

// A session cut off at the server (a network drop) ends in Prosody; the service keeps its user
// in the rooms for the grace, on the rooms' clock. The session comes back by itself; its window,
// asking for its room again within the grace, gets it, and nobody heard a thing. Cut off again and
// back after the grace, the user has left: the others heard it go, and hear it come back in.
TEST_F(CommunityRoomsTest, ACutOffUserKeepsItsRoomsForTheGraceAndPastItLeavesAndComesBackIn) {
  Peer& alice = SignIn(Alice);
  Peer& bob = SignIn(Bob);
  const std::string id = RoomOfTwo("rcha/lobby", alice, bob);
  Met(alice);
  const auto grace = ServiceRoomsOptions{}.SessionGrace;
  EXPECT_FALSE(service.CutOff(Carol)) << "not signed in";

  // Bob's session waits its back-off and signs in again; his window asks for its room.
  const auto cutOffAndBack = [&] {
    EXPECT_TRUE(service.CutOff(Bob));
    EXPECT_TRUE(bob.host.PumpUntil([&] { return !bob.session->SessionReady(); }));
    EXPECT_TRUE(bob.host.PumpUntil([&] { return bob.session->SessionReady(); }))
        << service.Prosody().Output();
  };
  const auto asksForItsRoom = [&] {
    const Entry back = ParseEntry(Ask(bob, "rcha/lobby", "get", {"hello", "info", id}));
    ASSERT_GE(back.Lines.size(), 3u);
    EXPECT_TRUE(back.Lines[0].starts_with("{rcha_lobby,[{i__,[{id," + id)) << back.Lines[0];
  };

  cutOffAndBack();
  ASSERT_TRUE(service.AdvanceRooms(grace - std::chrono::milliseconds(1)));
  asksForItsRoom();
  EXPECT_TRUE(Met(alice).empty());
  EXPECT_EQ(FirstRoom().Users, (std::vector<uint32_t>{AliceId, BobId}));
  ASSERT_TRUE(service.AdvanceRooms(grace));
  EXPECT_TRUE(Met(alice).empty()) << "Bob came back";

  cutOffAndBack();
  ASSERT_TRUE(service.AdvanceRooms(grace));
  EXPECT_EQ(Met(alice), std::vector<std::string>{"rud=" + id + "|" + std::to_string(BobId)});
  EXPECT_EQ(FirstRoom().Users, std::vector<uint32_t>{AliceId});
  asksForItsRoom();
  const std::vector<std::string> met = Met(alice);
  ASSERT_EQ(met.size(), 1u) << ::testing::PrintToString(met);
  EXPECT_TRUE(met[0].starts_with("ruc=" + id + "|")) << met[0];
  EXPECT_EQ(FirstRoom().Users, (std::vector<uint32_t>{AliceId, BobId}));
}

// A user with a session on a second device stays in its rooms while one session is left; the end
// of the last one lets it go once the grace has passed.
TEST_F(CommunityRoomsTest, AUserStaysInItsRoomsWhileOneOfItsSessionsIsLeft) {
  Peer& alice = SignIn(Alice);
  Peer& bob = SignIn(Bob);
  Peer& tablet = SignIn(Bob, "tablet");
  const std::string id = RoomOfTwo("rcha/lobby", alice, bob);
  Met(alice);

  // Once Prosody has ended a session, the service has heard whatever it says of it.
  const auto sessionsLeft = [&](const std::vector<std::string>& resources) {
    return alice.host.PumpUntil([&] {
      const std::optional<ServerUserView> view = service.ServerSide(Bob);
      return view && view->Sessions == resources;
    });
  };
  // (The client's own session, "lib", is the one that outlasts the others: a client's session of
  // another resource ends with it.)
  tablet.session->Stop();
  ASSERT_TRUE(sessionsLeft({"lib"}));
  EXPECT_TRUE(Met(alice).empty());
  EXPECT_EQ(FirstRoom().Users, (std::vector<uint32_t>{AliceId, BobId}));
  bob.session->Stop();
  ASSERT_TRUE(sessionsLeft({}));
  ASSERT_TRUE(service.AdvanceRooms(ServiceRoomsOptions{}.SessionGrace));
  EXPECT_EQ(Met(alice), std::vector<std::string>{"rud=" + id + "|" + std::to_string(BobId)});
  EXPECT_EQ(FirstRoom().Users, std::vector<uint32_t>{AliceId});
}

// A game's start asks for the accounting of the game (a game off each player's quota, the game
// recorded with its seats): the service records the commands verbatim and runs none, so the
// players' quotas in the table stay as they were. Each player meets its own start.
TEST_F(CommunityRoomsTest, AGamesAccountingIsRecordedNotRun) {
  Peer& alice = SignIn(Alice);
  Peer& bob = SignIn(Bob);
  const std::string id = RoomOfTwo("rgam/race", alice, bob);
  Met(alice);
  Met(bob);
  StartRace(id, {{&alice, AliceId}, {&bob, BobId}});
  EXPECT_EQ(service.Commands(),
            (std::vector<AccountingCommand>{
                {Alice, "rgam/race", "decriment_resource=7001,7002|game|" + id},
                {Alice, "rgam/race", "start_game=" + id + "|0|0|0|7001,7002"}}));
  EXPECT_EQ(service.User(Alice)->Quotas, RoomsTable().Users[0].Quotas);
  for (Peer* peer : {&alice, &bob}) {
    const std::vector<std::string> met = Met(*peer);
    EXPECT_EQ(std::count_if(met.begin(), met.end(),
                            [&](const std::string& line) {
                              return line.starts_with("gamestart=" + id + "|");
                            }),
              1)
        << ::testing::PrintToString(met);
  }
}

// The rooms' clock moves a bot, and what its move made reaches the player's session at once.
TEST_F(CommunityRoomsTest, TheRoomsClockMovesABotAndThePlayerHearsIt) {
  Peer& dave = SignIn(Dave);
  Ask(dave, "rgam/race", "get", {"hello", "new"});
  const std::string id = std::to_string(FirstRoom().Id);
  StartRace(id, {{&dave, 1}, {nullptr, 0}});
  EXPECT_EQ(Synch(dave, id, "{c__,[{add,1}]}", "synchd"), "ok");
  Met(dave);
  auto told = [](const std::vector<std::string>& met) {
    return std::any_of(met.begin(), met.end(), [](const std::string& line) {
      return line.find("{count,3}") != std::string::npos;
    });
  };
  // The bot waits a little after a step, then moves.
  ASSERT_TRUE(service.AdvanceRooms(std::chrono::seconds(1)));
  EXPECT_FALSE(told(Met(dave)));
  ASSERT_TRUE(service.AdvanceRooms(std::chrono::seconds(3)));
  const std::vector<std::string> moved = Met(dave);
  EXPECT_TRUE(told(moved)) << ::testing::PrintToString(moved);
}

// Rooms that do not answer in time hold up nobody: the request is answered "err:timeout" and the
// late answer is dropped. The rooms are held busy while the requests wait, so that they are
// surely late however fast the rooms' thread is.
class SlowRoomsTest : public CommunityRoomsTest {
protected:
  static CommunitySetup NoWait() {
    CommunitySetup setup = RoomsTable();
    setup.RoomWait = std::chrono::milliseconds(0);
    return setup;
  }
  SlowRoomsTest() : CommunityRoomsTest(NoWait()) {}
};

TEST_F(SlowRoomsTest, ARequestTheRoomsDoNotAnswerInTimeIsRefused) {
  Peer& alice = SignIn(Alice);
  Peer& bob = SignIn(Bob);
  std::promise<void> busy = service.HoldRooms();
  EXPECT_EQ(Ask(alice, "rcha/lobby", "get", {"hello", "new"}), "err:timeout");
  // The service goes on answering: the next room request is refused as the first, and a request
  // of another kind is served.
  EXPECT_EQ(Ask(bob, "rcha/lobby", "msgtxt", {"4000000", "*", "aGk="}), "err:timeout");
  EXPECT_EQ(Met(alice), std::vector<std::string>{"reply get"});
  busy.set_value();

  // The late requests still ran (Alice's opened her room) but what they answered went nowhere:
  // each session's next request gets its own answer, and nothing else comes.
  service.SetRoomWait(std::chrono::seconds(10));
  const std::vector<HostedRoomView> rooms = service.Rooms();
  ASSERT_EQ(rooms.size(), 1u);
  EXPECT_EQ(rooms.front().Users, std::vector<uint32_t>{AliceId});
  const std::string id = std::to_string(rooms.front().Id);
  EXPECT_EQ(Ask(bob, "rcha/lobby", "msgtxt", {id, "*", "aGk="}), "err:user_not_found");
  EXPECT_EQ(Ask(alice, "rcha/lobby", "out", {id, "user"}), "ok");
  EXPECT_EQ(Met(alice), std::vector<std::string>{"reply out"});
  EXPECT_EQ(Met(bob), (std::vector<std::string>{"reply msgtxt", "reply msgtxt"}));
  EXPECT_TRUE(service.Rooms().empty());
}

} // namespace
} // namespace qev::sim::hosted
