// A manager invites a friend to her game room, each in a client process of their own against the
// test service's Prosody: she presses the candidate screen's button with Space and chooses him in
// its pop-up; his client tells him in whichever of its windows he is in. A friend who is in her
// room already is not invited to it.
#include "tests/e2e/service_rooms_e2e.h"

#include <string>

namespace qev::sim::rooms_e2e {
namespace {

// The rows of the main window's room list.
constexpr int MeetingRoomRow = 0;
constexpr int ThirtyRoomRow = 2;

// Alice and Bobby are friends.
class InvitationEndToEnd : public ServiceRoomsEndToEnd {
protected:
  InvitationEndToEnd() : ServiceRoomsEndToEnd(FriendsCommunity()) {}

  // The id of the open room of that package; 0 when there is none.
  uint32_t RoomOf(const std::string& path) {
    uint32_t id = 0;
    WaitFor([&] {
      for (const HostedRoomView& view : service->Rooms())
        if (view.Path == path)
          id = view.Id;
      return id != 0;
    });
    return id;
  }

  // Alice, on her candidate screen, moves to the invitation button, presses Space as a keyboard
  // user does, and chooses Bobby in the pop-up of her friends.
  void InviteBobby(User& alice) {
    ASSERT_TRUE(alice.TabTo("Button role=43 \"Invite friends\"")) << alice.Tree();
    alice.Press("Space");
    alice.Ok("menu Bobby");
    EXPECT_TRUE(alice.Hears("Invitation sent to Bobby")) << alice.Tree();
  }
};

TEST_F(InvitationEndToEnd, BobbyHearsAliceInviteHimInTheMainWindowAndInAnotherRoom) {
  User& bob = SignIn(Bob);
  User& alice = SignIn(Alice);
  ASSERT_TRUE(OpenNewRoom(alice, ThirtyRoomRow, "row of \"Players\": \"you\"")) << alice.Tree();
  const uint32_t room = RoomOf("rgam/thirty");
  ASSERT_NE(room, 0u) << RoomRequests();
  const std::string invitation = "Alice invites you to play Thirty, room " + std::to_string(room);

  // Bobby is in the main window: it says who sent it, and its status line shows it.
  InviteBobby(alice);
  EXPECT_TRUE(bob.Hears("Message from Alice: " + invitation)) << bob.Tree();
  EXPECT_TRUE(bob.Sees("status \"Message from Alice: " + invitation + "\"")) << bob.Tree();

  // Bobby is in a room of his own: that window tells him. The button works a second time too.
  ASSERT_TRUE(OpenNewRoom(bob, MeetingRoomRow, "\"Chat history\"")) << bob.Tree();
  bob.Spoken();
  InviteBobby(alice);
  EXPECT_TRUE(bob.Hears("Message from Alice: " + invitation)) << bob.Tree();
  // The room's own status line shows it: the window in front told it, not the main window.
  EXPECT_TRUE(bob.Sees("status \"Message from Alice: " + invitation + "\"")) << bob.Tree();
  EXPECT_NE(bob.Tree().find("\"Chat history\""), std::string::npos) << bob.Tree();
}

// Bobby, Alice's only friend, has come into her room: Space on "Invite friends" tells her that her
// friends are there already, and no invitation goes to him.
TEST_F(InvitationEndToEnd, AFriendInTheRoomAlreadyIsNotInvitedAgain) {
  User& bob = SignIn(Bob);
  User& alice = SignIn(Alice);
  ASSERT_TRUE(OpenNewRoom(alice, ThirtyRoomRow, "row of \"Players\": \"you\"")) << alice.Tree();
  const uint32_t room = RoomOf("rgam/thirty");
  ASSERT_NE(room, 0u) << RoomRequests();
  OpenRoom(bob, ThirtyRoomRow, std::to_string(room));
  ASSERT_TRUE(alice.Hears("Bobby joins")) << alice.Tree();
  bob.Spoken();
  ASSERT_TRUE(alice.TabTo("Button role=43 \"Invite friends\"")) << alice.Tree();
  alice.Spoken();
  alice.Press("Space");
  EXPECT_TRUE(alice.Hears("Your friends are in the room already")) << alice.Tree();
  bob.Advance(500);
  EXPECT_FALSE(bob.Hears("invites you", 1000)) << bob.Spoken();
}

} // namespace
} // namespace qev::sim::rooms_e2e
