// Users whose connection drops while they are in a room, each in a client process of its own:
// the service lets them go from their rooms when their session ended and they stayed away past
// the grace, and their client, back online by itself, asks its room again.
#include "tests/e2e/service_rooms_e2e.h"

namespace qev::sim::rooms_e2e {
namespace {

class CutOffUsers : public ServiceRoomsEndToEnd {
protected:
  // Alice manages a meeting room that Bobby joined; Bobby's connection drops, and once he has
  // been away past the grace Alice hears him leave. His client comes back online by itself and
  // asks for the room: the service has him in it again, and Alice hears him come.
  void BobCutOffAndBack(User& alice, User& bob) {
    EXPECT_TRUE(OpenNewRoom(alice, 0, "\"Chat history\"")) << alice.Tree() << RoomRequests();
    const uint32_t room = OnlyRoom("rcha/meeting");
    OpenRoom(bob, 0, std::to_string(room));
    EXPECT_TRUE(alice.Hears("Bobby joins…")) << alice.Tree();
    EXPECT_TRUE(bob.Sees("row of \"Chat history\": \"Alice joins…\"")) << bob.Tree();

    EXPECT_TRUE(service->CutOff(Bob.Number));
    EXPECT_TRUE(service->AdvanceRooms(ServiceRoomsOptions{}.SessionGrace));
    EXPECT_TRUE(alice.Hears("Bobby leaves…")) << alice.Tree();
    EXPECT_EQ(UsersOf(room), std::vector<uint32_t>{Alice.Id});

    EXPECT_TRUE(ComesBack(bob, [&] { return UsersOf(room).size() == 2; }))
        << bob.Process().Diagnostics() << RoomRequests();
    EXPECT_TRUE(alice.Hears("Bobby joins…")) << alice.Tree();
  }
};

// Bobby's connection drops in the middle of a chat: Alice hears him leave and come back, and his
// window of the room is still there.
TEST_F(CutOffUsers, AUserCutOffIsHeardLeavingAndComingBack) {
  User& alice = SignIn(Alice);
  User& bob = SignIn(Bob);
  BobCutOffAndBack(alice, bob);
  EXPECT_TRUE(bob.Sees("window \"The meeting room")) << bob.Tree();
}

// Back in the room, Bobby's window shows it and the two go on talking: the window asked for its
// room naming the package it runs, and runs on with the room as the service has it.
TEST_F(CutOffUsers, AUserBackInTheRoomTalksAgain) {
  User& alice = SignIn(Alice);
  User& bob = SignIn(Bob);
  BobCutOffAndBack(alice, bob);
  EXPECT_TRUE(bob.Sees("row of \"Chat history\": \"Alice joins…\"")) << bob.Tree();
  bob.Press("Shift+B A C K Enter");
  EXPECT_TRUE(alice.Hears("Bobby: Back")) << alice.Tree() << RoomRequests();
  alice.Press("Shift+W E L C O M E Enter");
  EXPECT_TRUE(bob.Hears("Alice: Welcome")) << bob.Tree();
}

// Alice is alone in her room when her connection drops: past the grace the room closes with its
// last user. Her client comes back online, asks for the room, is told it is not there, and closes
// its window: she is back at the main window.
TEST_F(CutOffUsers, AUserCutOffFromARoomThatClosedIsBackAtTheMainWindow) {
  User& alice = SignIn(Alice);
  ASSERT_TRUE(OpenNewRoom(alice, 0, "\"Chat history\"")) << alice.Tree() << RoomRequests();
  const uint32_t room = OnlyRoom("rcha/meeting");
  ASSERT_NE(room, 0u);

  ASSERT_TRUE(service->CutOff(Alice.Number));
  EXPECT_EQ(service->Rooms().size(), 1u) << "kept for the grace";
  ASSERT_TRUE(service->AdvanceRooms(ServiceRoomsOptions{}.SessionGrace));
  EXPECT_TRUE(service->Rooms().empty());

  const auto asked = [&] { return AskedForItsRoom(alice, "rcha/meeting") > 0; };
  EXPECT_TRUE(ComesBack(alice, asked)) << alice.Process().Diagnostics() << RoomRequests();
  alice.Advance(300);
  EXPECT_TRUE(alice.Sees("\"Rooms\"")) << alice.TreeAll();
  EXPECT_EQ(alice.TreeAll().find("window \"The meeting room"), std::string::npos)
      << alice.TreeAll();
  EXPECT_TRUE(service->Rooms().empty());
}

} // namespace
} // namespace qev::sim::rooms_e2e
