// Users in the example custom room (examples/packages/rcus/tally: a tally anyone adds one to and
// only its manager starts over) and the example user room (examples/packages/ruse/hands: every
// user's raised hand, a public part of that user), each user in a client process of their own,
// rooms of the test service: entering, a step each side sees, the room's menu item, leaving, and
// the room's state kept when a user's connection drops and the client asks for its room again.
#include "tests/e2e/service_rooms_e2e.h"

namespace qev::sim::rooms_e2e {
namespace {

// The rows of the two rooms in the main window's room list.
constexpr int TallyRow = 4;
constexpr int HandsRow = 5;

class OwnRoomsEndToEnd : public ServiceRoomsEndToEnd {
protected:
  // `manager` opens a new room of the row, `joining` enters it by its number and sees `shown`;
  // the room's id, 0 when something failed.
  uint32_t Meet(User& manager, User& joining, int row, const std::string& path,
                const std::string& shown) {
    EXPECT_TRUE(OpenNewRoom(manager, row, shown)) << manager.Tree() << RoomRequests();
    const uint32_t room = OnlyRoom(path);
    if (room == 0)
      return 0;
    OpenRoom(joining, row, std::to_string(room));
    EXPECT_TRUE(joining.Sees(shown)) << joining.Tree() << RoomRequests();
    EXPECT_TRUE(WaitFor([&] { return UsersOf(room).size() == 2; })) << RoomRequests();
    return room;
  }
  // The user tabs to the button of that caption and presses it.
  static bool PressButton(User& user, const std::string& caption) {
    if (!user.TabTo("Button role=43 \"" + caption + "\""))
      return false;
    user.Press("Space");
    return true;
  }
  // Whether the service has had a step of the user's that holds `term` ("{ask,1}").
  bool Sent(const User& user, const std::string& term) const {
    for (const ServedRequest& served : service->Requests()) {
      const std::vector<std::string>& params = served.Request.Params;
      // The room's id, then the step's term.
      if (served.Request.Login == user.Login() && served.Request.Name == "synch" &&
          params.size() >= 2 && params[1].find(term) != std::string::npos)
        return true;
    }
    return false;
  }
  // c__.id of the room at the service: one more for each step it took.
  uint64_t StepsOf(uint32_t room) {
    for (const HostedRoomView& view : service->Rooms())
      if (view.Id == room)
        return view.ConfigId;
    return 0;
  }
  // The user's client drops off the service and comes back by itself (its back-off waited on
  // its own clock), asking for its room again; true once the service has the user in the room.
  bool CutOffAndBack(const Account& account, User& user, uint32_t room) {
    if (!service->CutOff(account.Number))
      return false;
    for (int attempt = 0; attempt < 20; ++attempt) {
      user.Advance(200);
      if (WaitFor(
              [&] {
                const std::vector<uint32_t> in = UsersOf(room);
                return std::find(in.begin(), in.end(), account.Id) != in.end() && Asked(user);
              },
              25))
        return true;
    }
    return false;
  }
  // Whether the user's window asked for its room's state (the request after a reconnection).
  bool Asked(const User& user) const {
    for (const ServedRequest& served : service->Requests()) {
      const std::vector<std::string>& params = served.Request.Params;
      if (served.Request.Login == user.Login() && params.size() >= 3 && params[1] == "info")
        return true;
    }
    return false;
  }
};

// --- The tally: a custom room --------------------------------------------------------------------

// Alice opens the tally and Bobby enters it; each press of "Count one more" is a step that asks
// the service for one more, and the service's count reaches both. The manager's menu item "Start over" (Ctrl+N) is refused to
// Bobby, who is told why while the tally stands; Alice's is taken. Bobby leaves, and Alice
// counts on alone until she leaves too and the room closes.
TEST_F(OwnRoomsEndToEnd, TwoCountTogetherAndOnlyTheManagerStartsTheTallyOver) {
  User& alice = SignIn(Alice);
  User& bob = SignIn(Bob);
  const uint32_t room = Meet(alice, bob, TallyRow, "rcus/tally", "\"Count one more\"");
  ASSERT_NE(room, 0u);
  EXPECT_EQ(service->Rooms().front().Manager, Alice.Id);
  EXPECT_TRUE(bob.Sees("status \"The tally is 0\"")) << bob.Tree();
  alice.Spoken();
  bob.Spoken();

  ASSERT_TRUE(PressButton(bob, "Count one more")) << bob.Tree();
  for (User* user : {&alice, &bob})
    EXPECT_TRUE(user->Hears("The tally is 1")) << user->Name() << "\n" << user->Tree();
  ASSERT_TRUE(PressButton(alice, "Count one more")) << alice.Tree();
  for (User* user : {&alice, &bob})
    EXPECT_TRUE(user->Hears("The tally is 2")) << user->Name() << "\n" << RoomRequests();
  EXPECT_TRUE(Sent(bob, "{ask,1}") && Sent(alice, "{ask,1}")) << RoomRequests();

  // Bobby's own window refuses his start over; the tally stands everywhere.
  const uint64_t steps = StepsOf(room);
  alice.Spoken();
  bob.Press("Ctrl+N");
  EXPECT_TRUE(bob.Hears("Only the room's manager starts the tally over")) << bob.Tree();
  bob.Advance(500);
  EXPECT_EQ(StepsOf(room), steps);
  EXPECT_FALSE(Sent(bob, "{ask,-1}")) << RoomRequests();
  alice.Advance(300);
  EXPECT_EQ(alice.Spoken().find("tally"), std::string::npos);

  alice.Press("Ctrl+N");
  for (User* user : {&alice, &bob})
    EXPECT_TRUE(user->Hears("The tally is 0")) << user->Name() << "\n" << RoomRequests();
  EXPECT_TRUE(Sent(alice, "{ask,-1}")) << RoomRequests();

  bob.Leave();
  EXPECT_TRUE(WaitFor([&] { return UsersOf(room) == std::vector<uint32_t>{Alice.Id}; }))
      << RoomRequests();
  ASSERT_TRUE(PressButton(alice, "Count one more")) << alice.Tree();
  EXPECT_TRUE(alice.Hears("The tally is 1")) << alice.Tree() << RoomRequests();
  alice.Leave();
  EXPECT_TRUE(WaitFor([&] { return service->Rooms().empty(); })) << RoomRequests();
}

// Bobby's connection drops with the tally at 2. His client comes back online by itself and asks
// for its room: the window runs its program again over the room as it stood, and shows the tally
// it kept; his next count reaches Alice.
TEST_F(OwnRoomsEndToEnd, TheTallyIsKeptThroughADroppedConnection) {
  User& alice = SignIn(Alice);
  User& bob = SignIn(Bob);
  const uint32_t room = Meet(alice, bob, TallyRow, "rcus/tally", "\"Count one more\"");
  ASSERT_NE(room, 0u);
  ASSERT_TRUE(PressButton(alice, "Count one more")) << alice.Tree();
  EXPECT_TRUE(bob.Hears("The tally is 1")) << bob.Tree() << RoomRequests();
  ASSERT_TRUE(PressButton(bob, "Count one more")) << bob.Tree();
  EXPECT_TRUE(alice.Hears("The tally is 2")) << alice.Tree() << RoomRequests();
  bob.Spoken();

  ASSERT_TRUE(CutOffAndBack(Bob, bob, room)) << bob.Process().Diagnostics() << RoomRequests();
  bob.Advance(300);
  EXPECT_TRUE(bob.Sees("window \"The tally")) << bob.Tree();
  EXPECT_TRUE(bob.Sees("status \"The tally is 2\"")) << bob.Tree() << RoomRequests();
  alice.Spoken();
  ASSERT_TRUE(PressButton(bob, "Count one more")) << bob.Tree();
  EXPECT_TRUE(alice.Hears("The tally is 3")) << alice.Tree() << RoomRequests();
  EXPECT_TRUE(bob.Hears("The tally is 3")) << bob.Tree();
}

// --- Raised hands: a user room ------------------------------------------------------------------

// Alice opens the room and Bobby enters it. Bobby raises his hand, a step on his own public part:
// Alice is told, and her menu item "Whose hands are up" (Ctrl+H) names him, his own names his
// hand. Once he has left, her menu item finds no hand up.
TEST_F(OwnRoomsEndToEnd, AHandRaisedIsSeenByTheOthersUntilItsOwnerLeaves) {
  User& alice = SignIn(Alice);
  User& bob = SignIn(Bob);
  const uint32_t room = Meet(alice, bob, HandsRow, "ruse/hands", "\"Raise my hand\"");
  ASSERT_NE(room, 0u);
  alice.Spoken();
  bob.Spoken();

  ASSERT_TRUE(PressButton(bob, "Raise my hand")) << bob.Tree();
  EXPECT_TRUE(alice.Hears("Bobby raises a hand")) << alice.Tree() << RoomRequests();
  EXPECT_TRUE(bob.Sees("Button role=43 \"Lower my hand\"")) << bob.Tree();
  const std::string steps = RoomRequests();
  EXPECT_NE(steps.find("[{ruse_hands,[{u__7002,[{hand,true}]}]}.] [synchd]"), std::string::npos)
      << steps;

  alice.Press("Ctrl+H");
  EXPECT_TRUE(alice.Hears("Hands up: Bobby")) << alice.Tree();
  bob.Press("Ctrl+H");
  EXPECT_TRUE(bob.Hears("Hands up: mine")) << bob.Tree();

  // Lowered again, and told.
  ASSERT_TRUE(PressButton(bob, "Lower my hand")) << bob.Tree();
  EXPECT_TRUE(alice.Hears("Bobby lowers the hand")) << alice.Tree() << RoomRequests();
  ASSERT_TRUE(PressButton(bob, "Raise my hand")) << bob.Tree();
  EXPECT_TRUE(alice.Hears("Bobby raises a hand")) << alice.Tree() << RoomRequests();

  bob.Leave();
  EXPECT_TRUE(WaitFor([&] { return UsersOf(room) == std::vector<uint32_t>{Alice.Id}; }))
      << RoomRequests();
  // The service has let him go; the push that tells Alice's window may still be on its way.
  EXPECT_TRUE(WaitFor(
      [&] {
        alice.Advance(300);
        alice.Press("Ctrl+H");
        return alice.Hears("No hand is up", 500);
      },
      40))
      << alice.Tree();
}

// Alice's hand is up when Bobby's connection drops; back in the room, his window, its program run
// again, still reads her hand up, and his raised hand reaches her.
TEST_F(OwnRoomsEndToEnd, TheHandsAreKeptThroughADroppedConnection) {
  User& alice = SignIn(Alice);
  User& bob = SignIn(Bob);
  const uint32_t room = Meet(alice, bob, HandsRow, "ruse/hands", "\"Raise my hand\"");
  ASSERT_NE(room, 0u);
  ASSERT_TRUE(PressButton(alice, "Raise my hand")) << alice.Tree();
  EXPECT_TRUE(bob.Hears("Alice raises a hand")) << bob.Tree() << RoomRequests();

  ASSERT_TRUE(CutOffAndBack(Bob, bob, room)) << bob.Process().Diagnostics() << RoomRequests();
  bob.Advance(300);
  EXPECT_TRUE(bob.Sees("window \"Raised hands")) << bob.Tree();
  bob.Spoken();
  bob.Press("Ctrl+H");
  EXPECT_TRUE(bob.Hears("Hands up: Alice")) << bob.Tree() << RoomRequests();
  alice.Spoken();
  ASSERT_TRUE(PressButton(bob, "Raise my hand")) << bob.Tree();
  EXPECT_TRUE(alice.Hears("Bobby raises a hand")) << alice.Tree() << RoomRequests();
}

} // namespace
} // namespace qev::sim::rooms_e2e
