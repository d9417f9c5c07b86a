// Each user's share of the rooms: the rooms it opened, the rooms it is in and its requests a
// second. A user at its bound is refused alone; every other user is served as before.
#include "platform/clock.h"
#include "tests/sim/rooms/service_rooms_fixture.h"

#include <chrono>

namespace qev::sim {
namespace {

// The clock the rooms measure the users' requests on, made before the rooms.
struct RateClock {
  platform::ManualClock clock;
};

class UserBounds : protected RateClock, public testing::ServiceRoomsTest {
protected:
  UserBounds() : ServiceRoomsTest(Options(clock)) {}
  static ServiceRoomsOptions Options(platform::Clock& clock) {
    ServiceRoomsOptions options;
    options.RunClock = &clock;
    return options;
  }
};

TEST_F(UserBounds, OneUserAtItsBoundOfRoomsDoesNotStopAnotherFromOpeningOne) {
  for (size_t room = 0; room < MaxRoomsOpenedPerUser; ++room)
    ASSERT_EQ(New(1, "rcha/lobby").Reply.substr(0, 1), "{") << room;
  EXPECT_EQ(New(1, "rcha/lobby").Reply, "err:too_many_own_rooms");
  EXPECT_EQ(New(1, "rgam/race").Reply, "err:too_many_own_rooms") << "any kind of room";
  EXPECT_EQ(New(2, "rcha/lobby").Reply.substr(0, 1), "{");
  EXPECT_EQ(rooms.Rooms().size(), MaxRoomsOpenedPerUser + 1);
  // A user may still enter others' rooms, and a room that closed is no longer its.
  EXPECT_EQ(Open(1, "rcha/lobby", MaxRoomsOpenedPerUser + 1).Reply.substr(0, 1), "{");
  ASSERT_EQ(Send(1, "rcha/lobby", 1, "out").Reply.substr(0, 2), "ok");
  EXPECT_EQ(New(1, "rcha/lobby").Reply.substr(0, 1), "{");
}

// Two users could take every room of the service between them: one opened rooms, the other
// entered each, and the first left them (its share counted only the rooms it was still in). The
// rooms a user opened are its share while they are open, whoever is left in them.
TEST_F(UserBounds, RoomsAUserOpenedAndLeftToAnotherStayItsShare) {
  for (uint32_t room = 1; room <= MaxRoomsOpenedPerUser; ++room) {
    ASSERT_EQ(New(1, "rcha/lobby").Reply.substr(0, 1), "{") << room;
    ASSERT_EQ(Open(2, "rcha/lobby", room).Reply.substr(0, 1), "{") << room;
    ASSERT_EQ(Send(1, "rcha/lobby", room, "out").Reply.substr(0, 2), "ok") << room;
  }
  EXPECT_EQ(New(1, "rcha/lobby").Reply, "err:too_many_own_rooms");
  EXPECT_EQ(New(3, "rcha/lobby").Reply.substr(0, 1), "{") << "anyone else is served";
  EXPECT_EQ(rooms.Rooms().size(), MaxRoomsOpenedPerUser + 1);
  // Once the room is empty (the other's session ended and its grace passed) it goes, and its
  // opener has its share back.
  rooms.Disconnected(2);
  rooms.Advance(ServiceRoomsOptions{}.SessionGrace + std::chrono::seconds(1));
  EXPECT_EQ(rooms.Rooms().size(), 1u);
  EXPECT_EQ(New(1, "rcha/lobby").Reply.substr(0, 1), "{");
}

// Nor can a user sit in every room others open: the rooms it is in at once are bounded, its own
// among them. It may still ask for a room it is in, and enters again once it has left one.
TEST_F(UserBounds, AUserInItsBoundOfRoomsEntersNoMore) {
  uint32_t room = 0;
  for (uint32_t opener : {1u, 2u}) {
    for (size_t opened = 0; opened < MaxRoomsEnteredPerUser / 2; ++opened) {
      ASSERT_EQ(New(opener, "rcha/lobby").Reply.substr(0, 1), "{");
      ASSERT_EQ(Open(3, "rcha/lobby", ++room).Reply.substr(0, 1), "{") << room;
    }
  }
  ASSERT_EQ(New(4, "rcha/lobby").Reply.substr(0, 1), "{");
  EXPECT_EQ(Open(3, "rcha/lobby", room + 1).Reply, "err:too_many_entered_rooms");
  EXPECT_EQ(New(3, "rcha/lobby").Reply, "err:too_many_entered_rooms");
  EXPECT_EQ(Open(5, "rcha/lobby", room + 1).Reply.substr(0, 1), "{") << "anyone else enters";
  EXPECT_EQ(
      rooms.Request(Caller(3), "rcha/lobby", "get", {"hello", "info", "1"}).Reply.substr(0, 1), "{")
      << "a room it is in";
  ASSERT_EQ(Send(3, "rcha/lobby", 1, "out").Reply.substr(0, 2), "ok");
  EXPECT_EQ(Open(3, "rcha/lobby", room + 1).Reply.substr(0, 1), "{");
}

TEST_F(UserBounds, AUserPastItsRequestsASecondIsRefusedAloneUntilTimeHasPassed) {
  ASSERT_EQ(New(1, "rcha/lobby").Reply.substr(0, 1), "{");
  ASSERT_EQ(Open(2, "rcha/lobby", 1).Reply.substr(0, 1), "{");
  // The burst, at one moment: every request the bucket holds is served (the room's own answer).
  for (uint32_t sent = 1; sent < UserRequestBurst; ++sent)
    ASSERT_NE(Send(1, "rcha/lobby", 1, "info").Reply, "err:too_many_requests") << sent;
  EXPECT_EQ(Send(1, "rcha/lobby", 1, "info").Reply, "err:too_many_requests");
  EXPECT_EQ(New(1, "rcha/lobby").Reply, "err:too_many_requests");
  EXPECT_EQ(rooms.Rooms().size(), 1u) << "a refused request changes nothing";
  EXPECT_NE(Send(2, "rcha/lobby", 1, "info").Reply, "err:too_many_requests");
  // A hundredth of a second gives back that share of the rate.
  clock.Advance(std::chrono::milliseconds(10));
  for (uint32_t sent = 0; sent < UserRequestsPerSecond / 100; ++sent)
    EXPECT_NE(Send(1, "rcha/lobby", 1, "info").Reply, "err:too_many_requests") << sent;
  EXPECT_EQ(Send(1, "rcha/lobby", 1, "info").Reply, "err:too_many_requests");
}

} // namespace
} // namespace qev::sim
