// The main window people meet in when they try the test service by hand (sim/service/fixtures):
// every example room listed, the rooms open at the service listed after them with the numbers a
// second user joins by, and Enter on a row or in the number field taking the user in.
#include "tests/e2e/service_rooms_e2e.h"

#include <regex>

namespace qev::sim::rooms_e2e {
namespace {

// The service's own fixtures, as qev-service serves them without a folder argument.
class ByHandService : public ServiceRoomsEndToEnd {
protected:
  ByHandService() : ServiceRoomsEndToEnd(ByHand()) {}
  static CommunitySetup ByHand() {
    CommunitySetup setup = RoomsCommunity();
    setup.Fixtures = DefaultFixturesFolder();
    return setup;
  }
  // The user's window, which asks for the open rooms every few seconds of its clock, lists `row`.
  static bool Lists(User& user, const std::string& row) {
    user.Advance(3000);
    return user.Sees("row of \"Rooms\": \"" + row + "\"");
  }
  static constexpr const char* RoomList = "SysListView32 role=33 \"Rooms\"";
  static constexpr const char* NumberField = "\"Number of a room to join\"";
};

// Alice opens a new meeting room with Enter on the list's first row; Bobby's list shows it with
// its number and Alice in it, and he joins by typing the number (with a zero before it, as the
// service would not write it); Carol's list names both, and she joins with Enter on the room's row;
// a number no room has, or no number at all, is said so.
TEST_F(ByHandService, ASecondUserJoinsByTheRoomsNumberOrFromTheList) {
  User& alice = SignIn(Alice);
  for (const char* example :
       {"The meeting room, a new one", "Chess, a new game", "Chess against the computer",
        "Match, a new card game", "Thirty, a new dice game", "The tally, a new one",
        "Raised hands, a new room"}) {
    EXPECT_TRUE(alice.Sees(std::string("row of \"Rooms\": \"") + example + "\"")) << example;
  }
  ASSERT_TRUE(alice.TabTo(RoomList)) << alice.Tree();
  alice.Press("Enter");
  ASSERT_TRUE(alice.Sees("\"Done\"")) << alice.Tree() << RoomRequests();
  alice.Press("Enter");
  ASSERT_TRUE(alice.Sees("\"Chat history\"")) << alice.Tree();
  const uint32_t room = OnlyRoom("rcha/meeting");
  ASSERT_NE(room, 0u) << RoomRequests();
  const std::string number = std::to_string(room);

  User& bob = SignIn(Bob);
  EXPECT_TRUE(Lists(bob, "The meeting room number " + number + ", with Alice")) << bob.Tree();
  ASSERT_TRUE(bob.TabTo(NumberField)) << bob.Tree();
  bob.Press("0 " + std::regex_replace(number, std::regex("(.)"), "$1 ") + "Enter");
  EXPECT_TRUE(alice.Hears("Bobby joins…")) << alice.Tree();
  EXPECT_TRUE(bob.Sees("window \"The meeting room")) << bob.Tree();

  User& carol = SignIn(Carol);
  ASSERT_TRUE(Lists(carol, "The meeting room number " + number + ", with Alice, Bobby"))
      << carol.Tree();
  ASSERT_TRUE(carol.TabTo(NumberField)) << carol.Tree();
  for (const auto& [keys, heard] : {std::pair{"9 9 Enter", "No room has the number 99"},
                                    {"0x08 0x08 x 1 Enter", "No room has the number x1"}}) {
    carol.Press(keys);
    EXPECT_TRUE(carol.Hears(heard)) << keys << carol.Tree();
  }
  ASSERT_TRUE(carol.TabTo(RoomList, "Shift+Tab")) << carol.Tree();
  carol.Press("End Enter");
  EXPECT_TRUE(alice.Hears("Carol joins…")) << alice.Tree();
  EXPECT_TRUE(WaitFor([&] {
    return UsersOf(room) == std::vector<uint32_t>{Alice.Id, Bob.Id, Carol.Id};
  })) << RoomRequests();
}

// Bobby reads the room list while the rooms open at the service change under it: a room that
// comes joins the list's end and leaves his focus where it is; the room he is on goes, and his
// focus goes to the row that takes its place, one he knew, rather than to no row at all. Enter in
// an empty number says what it wants.
TEST_F(ByHandService, TheRoomListKeepsTheRowTheUserReadsAsRoomsComeAndGo) {
  User& alice = SignIn(Alice);
  ASSERT_TRUE(OpensAMeetingRoom(alice)) << alice.Tree();
  const std::string alices =
      "The meeting room number " + std::to_string(OnlyRoom("rcha/meeting")) + ", with Alice";
  User& bob = SignIn(Bob);
  ASSERT_TRUE(Lists(bob, alices)) << bob.Tree();
  ASSERT_TRUE(bob.TabTo(NumberField)) << bob.Tree();
  bob.Press("Enter");
  EXPECT_TRUE(bob.Hears("Type the number of a room to join, then press Enter")) << bob.Tree();

  ASSERT_TRUE(bob.TabTo(RoomList, "Shift+Tab")) << bob.Tree();
  bob.Press("Home Down");
  const std::string chess = "row of \"Rooms\": \"Chess, a new game\" focused";
  ASSERT_TRUE(bob.Sees(chess)) << bob.Tree();
  User& carol = SignIn(Carol);
  ASSERT_TRUE(OpensAMeetingRoom(carol)) << carol.Tree();
  bob.Advance(3000);
  ASSERT_TRUE(bob.Sees(", with Carol\"")) << bob.Tree();
  EXPECT_TRUE(bob.Sees(chess)) << bob.Tree();

  // On Alice's row, before Carol's, as Alice leaves.
  bob.Press("End Up");
  ASSERT_TRUE(bob.Sees("row of \"Rooms\": \"" + alices + "\" focused")) << bob.Tree();
  alice.Leave();
  ASSERT_TRUE(WaitFor([&] { return service->Rooms().size() == 1; })) << RoomRequests();
  bob.Advance(3000);
  EXPECT_TRUE(bob.Sees(", with Carol\" focused")) << bob.Tree();
}

} // namespace
} // namespace qev::sim::rooms_e2e
