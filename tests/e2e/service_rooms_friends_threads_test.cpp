// A friend's evening as the main window tells it (the service's own main window, as people try
// it by hand): his coming is told once, his quitting is told and takes his rooms off the list,
// the row the user is on stays with its room whatever else leaves the list, and the list's
// context menu offers what Enter does.
#include "tests/e2e/service_rooms_e2e.h"

namespace qev::sim::rooms_e2e {
namespace {

// Alice and Bobby are friends; the main window is the one the service serves by default.
class FriendsByHand : public ServiceRoomsEndToEnd {
protected:
  FriendsByHand() : ServiceRoomsEndToEnd(Community()) {}
  static CommunitySetup Community() {
    CommunitySetup setup = FriendsCommunity();
    setup.Fixtures = DefaultFixturesFolder();
    return setup;
  }
  // The window asks for the open rooms every few seconds of its clock: its tree once `listed`
  // holds of it (or as it is after a few tries).
  template <class Condition> static std::string RoomsOnceListed(User& user, Condition listed) {
    std::string tree;
    for (int tries = 0; tries < 5; ++tries) {
      user.Advance(3000);
      if (WaitFor([&] { return listed(tree = user.Tree()); }, 50))
        break;
    }
    return tree;
  }
  static std::string Row(const std::string& caption) {
    return "row of \"Rooms\": \"" + caption + "\"";
  }
  static size_t Times(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
      ++count;
    return count;
  }
  static constexpr const char* RoomList = "SysListView32 role=33 \"Rooms\"";
};

// Bobby signs in while Alice is in her main window: she is told once; his Ctrl+Q there says that
// his client closes, which it does, and Alice hears him go offline.
TEST_F(FriendsByHand, AFriendsComingAndQuittingAreToldOnceEach) {
  User& alice = SignIn(Alice);
  User& bob = SignIn(Bob);
  ASSERT_TRUE(alice.Hears("Bobby online")) << alice.Tree();
  // Whatever the sign-in still sends comes meanwhile.
  bob.Advance(3000);
  alice.Advance(3000);
  const std::string heard = alice.Spoken();
  EXPECT_EQ(Times(heard, "Bobby online"), 1u) << heard;

  bob.Press("Ctrl+q");
  EXPECT_TRUE(bob.Hears("Closing the client")) << bob.Spoken();
  // The window stays a moment for the screen reader to read that, then the client closes.
  bob.Process().Command("advance 1000");
  EXPECT_TRUE(alice.Hears("Bobby offline")) << alice.Spoken();
}

// Bobby and Carol each open a meeting room (Alice hears that Bobby is in a room); Alice, on
// Carol's room in her list, stays on it when Bobby quits from his room: he is heard going
// offline, the service lets his room go at once, and her list follows. When Carol's room goes
// too, the row before it takes the focus.
TEST_F(FriendsByHand, AFriendWhoQuitsInHisRoomTakesItOffTheListAndTheUsersRowStays) {
  User& alice = SignIn(Alice);
  User& bob = SignIn(Bob);
  alice.Spoken();
  ASSERT_TRUE(OpensAMeetingRoom(bob)) << bob.Tree();
  // In a room, not away from the computer.
  EXPECT_TRUE(alice.Hears("Bobby in a room")) << alice.Spoken();
  const uint32_t bobs = OnlyRoom("rcha/meeting");
  ASSERT_NE(bobs, 0u);
  User& carol = SignIn(Carol);
  ASSERT_TRUE(OpensAMeetingRoom(carol)) << carol.Tree();
  const std::string bobsRow = "The meeting room number " + std::to_string(bobs) + ", with Bobby";
  std::string carolsRow;
  for (const HostedRoomView& room : service->Rooms())
    if (room.Id != bobs)
      carolsRow = "The meeting room number " + std::to_string(room.Id) + ", with Carol";
  ASSERT_NE(carolsRow, "");
  const std::string listed = RoomsOnceListed(alice, [&](const std::string& tree) {
    return tree.find(Row(bobsRow)) != std::string::npos &&
           tree.find(Row(carolsRow)) != std::string::npos;
  });
  ASSERT_NE(listed.find(Row(carolsRow)), std::string::npos) << listed;
  ASSERT_LT(listed.find(Row(bobsRow)), listed.find(Row(carolsRow))) << listed;
  ASSERT_TRUE(alice.TabTo(RoomList)) << alice.Tree();
  alice.Press("End");
  ASSERT_TRUE(alice.Sees(Row(carolsRow) + " focused")) << alice.Tree();
  alice.Spoken();

  EXPECT_EQ(bob.Process().Quit(), 0);
  EXPECT_TRUE(alice.Hears("Bobby offline")) << alice.Spoken();
  EXPECT_TRUE(WaitFor([&] { return UsersOf(bobs).empty(); })) << RoomRequests();
  const std::string after = RoomsOnceListed(
      alice, [&](const std::string& tree) { return tree.find(Row(bobsRow)) == std::string::npos; });
  EXPECT_EQ(after.find(Row(bobsRow)), std::string::npos) << after;
  EXPECT_NE(after.find(Row(carolsRow) + " focused"), std::string::npos) << after;

  // Carol's room, the row Alice is on, goes as well: the row before it takes the focus.
  EXPECT_EQ(carol.Process().Quit(), 0);
  const std::string last = RoomsOnceListed(alice, [&](const std::string& tree) {
    return tree.find(Row(carolsRow)) == std::string::npos;
  });
  EXPECT_NE(last.find(Row("Raised hands, a new room") + " focused"), std::string::npos) << last;
}

// The context-menu key on the room list shows the list's own menu, whose "Open" opens the row's
// room as Enter does.
TEST_F(FriendsByHand, TheRoomListsContextMenuOpensTheRowsRoom) {
  User& alice = SignIn(Alice);
  ASSERT_TRUE(alice.TabTo(RoomList)) << alice.Tree();
  for (const char* key : {"Shift+F10", "0x5D"}) {
    alice.Press(key);
    alice.Ok("menu Open");
    ASSERT_TRUE(alice.Sees("\"Done\"")) << key << alice.Tree();
    alice.Press("Escape");
    ASSERT_TRUE(alice.TabTo(RoomList)) << key << alice.Tree();
  }
}

// Alice's room list shows Carol's room; Alice goes into a room of her own, which hides the main
// window, and Carol's room closes meanwhile. When Alice leaves her room the main window is back
// with its list as the service has it, a moment later: neither Carol's room nor her own is
// listed, to go from under her keys a few seconds on.
TEST_F(FriendsByHand, TheListIsAsTheServiceHasItAsTheUserComesBackFromARoom) {
  User& alice = SignIn(Alice);
  User& carol = SignIn(Carol);
  ASSERT_TRUE(OpensAMeetingRoom(carol)) << carol.Tree();
  const uint32_t carols = OnlyRoom("rcha/meeting");
  ASSERT_NE(carols, 0u);
  const std::string carolsRow =
      Row("The meeting room number " + std::to_string(carols) + ", with Carol");
  const std::string listed = RoomsOnceListed(
      alice, [&](const std::string& tree) { return tree.find(carolsRow) != std::string::npos; });
  ASSERT_NE(listed.find(carolsRow), std::string::npos) << listed;

  ASSERT_TRUE(OpensAMeetingRoom(alice)) << alice.Tree();
  carol.Leave();
  ASSERT_TRUE(WaitFor([&] { return UsersOf(carols).empty(); })) << RoomRequests();
  alice.Leave();
  ASSERT_TRUE(WaitFor([&] { return service->Rooms().empty(); })) << RoomRequests();
  ASSERT_TRUE(alice.Sees("\"Rooms\" focused")) << alice.Tree();
  // Less than the list's own round of asking.
  alice.Advance(500);
  EXPECT_TRUE(WaitFor([&] { return alice.Tree().find(" number ") == std::string::npos; }))
      << alice.Tree();
}

} // namespace
} // namespace qev::sim::rooms_e2e
