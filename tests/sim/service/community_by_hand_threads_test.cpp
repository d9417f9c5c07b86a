// What the test service does for people who try it by hand, over a real Prosody on loopback: its
// rooms' clock follows a clock of the process (the real one in qev-service --real-time; a manual
// one here), so a game left alone times out without anyone moving the rooms on; and a window's
// "rooms" request lists the open rooms with the numbers a second user joins them by and who is
// seen in them.
#include "tests/sim/service/community_rooms_fixture.h"

#include <chrono>
#include <thread>

namespace qev::sim::hosted {
namespace {

using namespace std::chrono_literals;

// The clock the rooms follow, made before the service that follows it.
struct FollowedClock {
  platform::ManualClock roomClock;
};

class RoomsOnAClockTest : public FollowedClock, public CommunityRoomsTest {
protected:
  RoomsOnAClockTest() : CommunityRoomsTest(Following(roomClock)) {}
  static CommunitySetup Following(platform::Clock& clock) {
    CommunitySetup setup = RoomsTable();
    setup.RoomClock = &clock;
    return setup;
  }
  // What the session meets until a line holds `part` (each look a round trip to the service; at
  // most a few hundred of them: a bound, not a measure).
  std::vector<std::string> MetUntil(Peer& peer, const std::string& part) {
    std::vector<std::string> met;
    for (int look = 0; look < 500; ++look) {
      const std::vector<std::string> more = Met(peer);
      met.insert(met.end(), more.begin(), more.end());
      for (const std::string& line : met)
        if (line.find(part) != std::string::npos)
          return met;
      std::this_thread::sleep_for(20ms);
    }
    return met;
  }
};

// Alice and Bob start a race and leave it alone: nobody moves the rooms on, and while the clock
// stands the game stays; an hour on the clock the rooms follow closes it, and both are told.
TEST_F(RoomsOnAClockTest, AGameLeftAloneTimesOutAsTheFollowedClockMoves) {
  Peer& alice = SignIn(Alice);
  Peer& bob = SignIn(Bob);
  const std::string id = RoomOfTwo("rgam/race", alice, bob);
  StartRace(id, {{&alice, AliceId}, {&bob, BobId}});
  Met(alice);
  Met(bob);
  EXPECT_EQ(service.Rooms().size(), 1u);

  roomClock.Advance(1h);
  const std::string downtime = "downtime=" + id + "|downtime";
  for (Peer* peer : {&alice, &bob}) {
    const std::vector<std::string> met = MetUntil(*peer, downtime);
    EXPECT_NE(std::find(met.begin(), met.end(), downtime), met.end())
        << ::testing::PrintToString(met);
  }
  EXPECT_TRUE(service.Rooms().empty());
}

// A window's "rooms": nothing before any room opened; then each open room with its kind, name,
// number, title and the nicknames of those seen in it (Carol, invisible, is not named), in the
// order of their numbers; a room everybody left is gone from it.
TEST_F(CommunityRoomsTest, AWindowIsToldTheOpenRoomsWithTheirNumbersAndWhoIsSeenInThem) {
  ServiceUser carol = *service.User(Carol);
  carol.Invisible = true;
  carol.Quotas = "65535.65535.65535.65535.3"; // invisible entries to spend
  service.AddUser(carol);
  Peer& alice = SignIn(Alice);
  Peer& bob = SignIn(Bob);
  Peer& carolsSession = SignIn(Carol);
  EXPECT_EQ(Ask(alice, "mwnd/main", "rooms", {}), "rooms=0");

  const std::string lobby = RoomOfTwo("rcha/lobby", alice, carolsSession);
  ASSERT_EQ(FirstRoom().Users, (std::vector<uint32_t>{AliceId, CarolId}));
  Ask(bob, "rgam/race", "get", {"hello", "new"});
  const std::string race = std::to_string(RoomIdIn(service.Rooms(), "rgam/race"));
  EXPECT_EQ(Ask(bob, "mwnd/main", "rooms", {}), "rooms=2\r\nopen=rcha|lobby|" + lobby +
                                                    "|The lobby|Alice\r\nopen=rgam|race|" + race +
                                                    "|The race|Bobby");

  Ask(bob, "rgam/race", "out", {race});
  EXPECT_EQ(Ask(carolsSession, "mwnd/main", "rooms", {}),
            "rooms=1\r\nopen=rcha|lobby|" + lobby + "|The lobby|Alice");
}

} // namespace
} // namespace qev::sim::hosted
