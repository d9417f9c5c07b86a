// What a cheating participant's raw client tries against the rooms of the test community service,
// over a real Prosody on loopback, and what the service does instead: the player to move cannot
// stop the turn's time with steps that are no move, a bet is the whole value sent, a refused step
// reaches its sender alone, the room's next game is played from its start, two accounts cannot
// take every room, and nobody receives another user's pushes by naming that user's number.
#include "tests/sim/service/community_rooms_fixture.h"

#include <chrono>

namespace qev::sim::hosted {
namespace {

using namespace std::chrono_literals;

class CommunityRulesTest : public CommunityRoomsTest {
protected:
  // The race of Alice (first seat, to move first) and Bob, started; its id.
  std::string RaceStarted(Peer& alice, Peer& bob) {
    const std::string id = RoomOfTwo("rgam/race", alice, bob);
    StartRace(id, {{&alice, AliceId}, {&bob, BobId}});
    Met(alice);
    Met(bob);
    return id;
  }
  static bool AnyLine(const std::vector<std::string>& met, const std::string& part) {
    return std::any_of(met.begin(), met.end(), [&](const std::string& line) {
      return line.find(part) != std::string::npos;
    });
  }
};

// Alice, to move, offers a draw and switches her chat off before her time is up, and moves
// nothing: Bob calls time once the turn's 30 s have gone, and Alice loses a hurry.
TEST_F(CommunityRulesTest, ThePlayerToMoveCannotStopHisTimeWithStepsThatAreNoMove) {
  Peer& alice = SignIn(Alice);
  Peer& bob = SignIn(Bob);
  const std::string id = RaceStarted(alice, bob);
  ASSERT_TRUE(service.AdvanceRooms(20s));
  EXPECT_EQ(Ask(alice, "rgam/race", "draw", {id}).substr(0, 2), "ok");
  ASSERT_TRUE(service.AdvanceRooms(9s));
  EXPECT_EQ(Synch(alice, id, "{u__7001,[{chat,false}]}", "synchd"), "ok");
  ASSERT_TRUE(service.AdvanceRooms(1s));
  Met(alice);
  EXPECT_EQ(Ask(bob, "rgam/race", "wake", {id}).substr(0, 2), "ok");
  const std::vector<std::string> met = Met(alice);
  EXPECT_TRUE(AnyLine(met, "{p__0,[{hurry,4}]}")) << ::testing::PrintToString(met);
}

// A bet of 65536 (its low 16 bits 0) is refused whole; the game starts without a stake and the
// bank stays empty.
TEST_F(CommunityRulesTest, ABetIsCheckedAsTheWholeValueSent) {
  Peer& alice = SignIn(Alice);
  Peer& bob = SignIn(Bob);
  const std::string id = RoomOfTwo("rgam/race", alice, bob);
  EXPECT_TRUE(Synch(alice, id, "{i__,[{bet,65536}]}", "nosynchd").starts_with("err:bet_too_big\r"));
  StartRace(id, {{&alice, AliceId}, {&bob, BobId}});
  EXPECT_EQ(service.Commands(),
            (std::vector<AccountingCommand>{
                {Alice, "rgam/race", "decriment_resource=7001,7002|game|" + id},
                {Alice, "rgam/race", "start_game=" + id + "|0|0|0|7001,7002"}}));
  const std::string state = Ask(bob, "rgam/race", "get", {"hello", "info", id});
  EXPECT_NE(state.find("{bet,0},{rank,0},{bank,0}"), std::string::npos) << state;
}

// Bob, whose turn it is not, sends move after move: each is refused to him, and Alice hears
// nothing of any of them.
TEST_F(CommunityRulesTest, RefusedStepsAreAnsweredToTheirSenderAlone) {
  Peer& alice = SignIn(Alice);
  Peer& bob = SignIn(Bob);
  const std::string id = RaceStarted(alice, bob);
  for (int step = 0; step < 20; ++step)
    EXPECT_TRUE(Synch(bob, id, "{c__,[{add,1}]}", "synchd").starts_with("err:race_not_your_turn\r"))
        << step;
  EXPECT_EQ(Met(alice), std::vector<std::string>{});
  EXPECT_EQ(Met(bob), std::vector<std::string>(20, "reply synch"));
}

// Alice wins the race; her restart is a start that both players hear, and the next race is run
// from a count of 0, Alice moving first and Bob after her.
TEST_F(CommunityRulesTest, ARoomsNextGameIsPlayedFromItsStart) {
  Peer& alice = SignIn(Alice);
  Peer& bob = SignIn(Bob);
  const std::string id = RaceStarted(alice, bob);
  for (Peer* mover : {&alice, &bob, &alice, &bob, &alice})
    ASSERT_EQ(Synch(*mover, id, "{c__,[{add,2}]}", "synchd"), "ok");
  ASSERT_TRUE(AnyLine(Met(bob), "{started,false}"));
  Met(alice);

  EXPECT_EQ(Synch(alice, id, "{i__,[{started,true}]},{c__,[{countplayers,2}]}", "synchd"), "ok");
  EXPECT_TRUE(AnyLine(Met(bob), "gamestart=" + id + "|"));
  EXPECT_EQ(Synch(alice, id, "{c__,[{add,1}]}", "synchd"), "ok");
  EXPECT_TRUE(AnyLine(Met(bob), "{count,1}"));
  EXPECT_EQ(Synch(bob, id, "{c__,[{add,1}]}", "synchd"), "ok");
  EXPECT_TRUE(AnyLine(Met(alice), "{count,2}"));
}

// Alice opens rooms that Bob enters and she leaves, until her share is used up: the rooms stay
// hers while they are open, and Carol still opens one.
TEST_F(CommunityRulesTest, TwoAccountsCannotTakeEveryRoomBetweenThem) {
  Peer& alice = SignIn(Alice);
  Peer& bob = SignIn(Bob);
  Peer& carol = SignIn(Carol);
  for (size_t opened = 0; opened < MaxRoomsOpenedPerUser; ++opened) {
    ASSERT_EQ(Ask(alice, "rcha/lobby", "get", {"hello", "new"}).find("err:"), std::string::npos);
    const std::string id = std::to_string(service.Rooms().back().Id);
    ASSERT_EQ(Ask(bob, "rcha/lobby", "get", {"hello", "open", id}).find("err:"), std::string::npos);
    ASSERT_EQ(Ask(alice, "rcha/lobby", "out", {id, "user"}), "ok");
  }
  EXPECT_EQ(Ask(alice, "rcha/lobby", "get", {"hello", "new"}), "err:too_many_own_rooms");
  EXPECT_EQ(Ask(carol, "rcha/lobby", "get", {"hello", "new"}).find("err:"), std::string::npos);
  EXPECT_EQ(service.Rooms().size(), MaxRoomsOpenedPerUser + 1);
}

// Mallory signs in as the guest with Alice's number as resource and asks something: Alice's
// pushes, a room's and the service's own, still reach Alice's session and never Mallory's.
TEST_F(CommunityRulesTest, PushesReachTheSessionOfTheirUserAndNoOneWhoNamesHerNumber) {
  Peer& alice = SignIn(Alice);
  Peer& bob = SignIn(Bob);
  const std::string id = RoomOfTwo("rcha/lobby", alice, bob);
  Met(alice);
  Peer& mallory = SignInKeyless(Alice);
  Ask(mallory, "dlgs/profile", "settle", {});
  Met(mallory);

  Ask(bob, "rcha/lobby", "msgtxt", {id, "*", "aGk="});
  ASSERT_TRUE(service.Push(Alice, "ratingchanged=0|1|2|3|4|5|1505|plus|8"));
  const std::vector<std::string> met = Met(alice);
  EXPECT_TRUE(AnyLine(met, "txt=" + id + "|7002|*|aGk=")) << ::testing::PrintToString(met);
  EXPECT_TRUE(AnyLine(met, "ratingchanged=")) << ::testing::PrintToString(met);
  EXPECT_EQ(Met(mallory), std::vector<std::string>{});
}

} // namespace
} // namespace qev::sim::hosted
