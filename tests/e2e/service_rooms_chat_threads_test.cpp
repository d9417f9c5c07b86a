// Users chatting in rooms of the test service, each in a client process of its own.
#include "tests/e2e/service_rooms_e2e.h"

#include <regex>

namespace qev::sim::rooms_e2e {
namespace {

// Alice opens the meeting room from her room list and manages it; Bobby joins by its number and
// they talk; Carol looks in invisibly and goes, unheard; Bobby leaves, and Alice hears it. Bobby
// hears it all through this system's screen-reader library and a speech-dispatcher.
TEST_F(ServiceRoomsEndToEnd, UsersChatInARoomOfTheListAndHearWhoComesAndGoes) {
  User& alice = SignIn(Alice);
  ASSERT_TRUE(OpenNewRoom(alice, 0, "\"Chat history\"")) << alice.Tree() << RoomRequests();
  const uint32_t room = OnlyRoom("rcha/meeting");
  ASSERT_NE(room, 0u);
  EXPECT_EQ(service->Rooms().front().Manager, Alice.Id);

  User& bob = SignIn(Bob, Speech::SpeechDispatcher);
  OpenRoom(bob, 0, std::to_string(room));
  EXPECT_TRUE(alice.Hears("Bobby joins…")) << alice.Tree();
  EXPECT_TRUE(bob.Sees("row of \"Chat history\": \"Alice joins…\"")) << bob.Tree();

  // A line goes to the others; the sender's own history has it too.
  bob.Press("Shift+H I Enter");
  EXPECT_TRUE(alice.Hears("Bobby: Hi")) << alice.Tree();
  EXPECT_TRUE(bob.Sees(": Hi\"")) << bob.Tree();
  alice.Press("Shift+H E L L O Enter");
  EXPECT_TRUE(bob.Hears("Alice: Hello")) << bob.Tree();
  // Sentences typed key by key, blanks and all, each way: the message edit has a menu, and a
  // blank is still text there.
  bob.Press("Shift+H O W Space A R E Space Y O U Shift+0xBF Enter");
  EXPECT_TRUE(alice.Hears("Bobby: How are you?")) << alice.Tree();
  alice.Press("Shift+F I N E 0xBC Space T H A N K Space Y O U Enter");
  EXPECT_TRUE(bob.Hears("Alice: Fine, thank you")) << bob.Tree();

  // Carol looks in invisibly: she reads who is there, and nobody is told of her, coming or going.
  User& carol = SignIn(Carol);
  alice.Spoken();
  bob.Spoken();
  OpenRoom(carol, 0, "i" + std::to_string(room));
  EXPECT_TRUE(carol.Sees("row of \"Chat history\": \"Alice joins…\"")) << carol.Tree();
  EXPECT_TRUE(WaitFor([&] { return UsersOf(room).size() == 3; }));
  carol.Leave();
  EXPECT_TRUE(WaitFor([&] { return UsersOf(room) == std::vector<uint32_t>{Alice.Id, Bob.Id}; }));
  alice.Advance(300);
  bob.Advance(300);
  for (User* told : {&alice, &bob}) {
    EXPECT_EQ(told->Spoken().find("Carol"), std::string::npos) << told->Name();
  }

  // Bobby leaves; Alice, alone, hears it. Her leaving closes the room.
  bob.Leave();
  EXPECT_TRUE(alice.Hears("Bobby leaves…")) << alice.Tree();
  alice.Leave();
  EXPECT_TRUE(WaitFor([&] { return service->Rooms().empty(); })) << RoomRequests();
}

// Alice opens a chess room and passes its settings: her candidate screen lists her, marked, and
// her window stays up. Bobby joins as a viewer, offered to be ready to play; Alice is told, and
// told again when he is ready.
TEST_F(ServiceRoomsEndToEnd, TwoUsersMeetAtAChessRoomsCandidateScreen) {
  User& alice = SignIn(Alice);
  ASSERT_TRUE(OpenNewRoom(alice, 1, "row of \"Players\": \"you\" focused selected"))
      << alice.Tree();
  EXPECT_TRUE(alice.Sees("Button role=43 \"Start, 1 player\"")) << alice.Tree();

  User& bob = SignIn(Bob);
  OpenRoom(bob, 1, std::to_string(OnlyRoom("rgam/chess")));
  ASSERT_TRUE(bob.Sees("Button role=43 \"Ready to play\"")) << bob.Tree();
  EXPECT_TRUE(alice.Sees("row of \"Chat history\": \"Bobby joins and watches only…\""))
      << alice.Tree();

  // Bobby gets ready with Space: the button goes, and the focus stays by it, on his chat's
  // history, in the window the reader names with his new role.
  bob.Advance(2000);
  ASSERT_TRUE(bob.TabTo("Button role=43 \"Ready to play\"")) << bob.Tree();
  bob.Press("Space");
  EXPECT_TRUE(alice.Sees("row of \"Chat history\": \"Bobby wants to play…\"")) << alice.Tree();
  bob.Advance(500);
  EXPECT_TRUE(WaitFor([&] {
    const std::string tree = bob.Tree();
    return tree.find("\"Ready to play\"") == std::string::npos &&
           tree.find("TQevForm role=10 \"Chess viewer\"") != std::string::npos &&
           tree.find("SysListView32 role=33 \"Chat history\" focused") != std::string::npos;
  })) << bob.TreeAll()
      << bob.Process().ErrorOutput();
}

// The manager of a chat room leaves: the room goes on with the next user as its manager, whose
// window stays in the room.
TEST_F(ServiceRoomsEndToEnd, AManagerLeavingHandsTheRoomOn) {
  User& alice = SignIn(Alice);
  const Meeting meeting = MeetInTheMeetingRoom(alice, Bob);
  ASSERT_NE(meeting.Room, 0u);
  const uint32_t room = meeting.Room;
  User& bob = *meeting.Joined;

  alice.Leave();
  EXPECT_TRUE(WaitFor([&] {
    const std::vector<HostedRoomView> rooms = service->Rooms();
    return rooms.size() == 1 && rooms.front().Manager == Bob.Id;
  })) << RoomRequests();
  EXPECT_EQ(UsersOf(room), std::vector<uint32_t>{Bob.Id});
  bob.Advance(300);
  EXPECT_TRUE(bob.Sees("window \"The meeting room")) << bob.Tree();
}

// Ctrl+F5 turns the manager's chat off, and again on: a step on the user's own public part,
// which the room takes only from its owner (the client knows its own id from the main window's
// reply) and hands on to the others. The manager is told of her own switch in her chat; a chat
// room tells the others nothing of it (a game room does, where the switch silences the game's
// chat); who comes in while the chat is off reads it in the manager's join line.
TEST_F(ServiceRoomsEndToEnd, CtrlF5TurnsTheChatOffAndOnAgain) {
  User& alice = SignIn(Alice);
  const Meeting meeting = MeetInTheMeetingRoom(alice, Bob);
  ASSERT_NE(meeting.Room, 0u);
  const uint32_t room = meeting.Room;
  User& bob = *meeting.Joined;
  bob.Advance(300);
  bob.Spoken();

  // The switch is on the manager's menu; each turn reaches the others as a push of its own.
  const auto turn = [&](size_t others) {
    service->SetRoomPushTiming(RoomPushTiming::Held);
    alice.Press("Ctrl+F5");
    size_t handedOn = 0;
    EXPECT_TRUE(WaitFor([&] {
      handedOn += service->ReleaseRoomPushes();
      return handedOn >= others;
    })) << RoomRequests();
    service->SetRoomPushTiming(RoomPushTiming::AfterReply);
    EXPECT_EQ(handedOn, others) << RoomRequests();
  };
  alice.Spoken();
  turn(1);
  EXPECT_NE(alice.Spoken().find("the chat off"), std::string::npos) << alice.Tree();
  User& carol = SignIn(Carol);
  OpenRoom(carol, 0, std::to_string(room));
  EXPECT_TRUE(carol.Sees("row of \"Chat history\": \"Alice joins and turns the chat off…\""))
      << carol.Tree();
  alice.Advance(1100);
  turn(2);
  EXPECT_FALSE(alice.Sees("Cannot synchronize", 1000)) << alice.Tree();
  const std::string steps = RoomRequests();
  EXPECT_NE(steps.find("[{rcha_meeting,[{u__7001,[{chat,false}]}]}.] [nosynchd]"),
            std::string::npos)
      << steps;
  EXPECT_NE(steps.find("[{rcha_meeting,[{u__7001,[{chat,true}]}]}.] [nosynchd]"), std::string::npos)
      << steps;
  bob.Advance(300);
  EXPECT_EQ(bob.Spoken().find("chat"), std::string::npos);
}

// A caption that is a language key of the client, not a text ("chat_on_off"); empty when every
// shown item has a text.
std::string RawCaptions(const std::string& menus) {
  static const std::regex raw("\"[a-z0-9]+(_[a-z0-9]+)+\"");
  std::string found;
  for (auto it = std::sregex_iterator(menus.begin(), menus.end(), raw);
       it != std::sregex_iterator(); ++it)
    found += it->str() + " ";
  return found;
}

// The menus of a meeting room and of a game room whose game has not started name every entry, to
// the manager and to a guest alike, and each offers its Close with Escape.
TEST_F(ServiceRoomsEndToEnd, EveryMenuEntryOfARoomHasAText) {
  User& alice = SignIn(Alice);
  const Meeting meeting = MeetInTheMeetingRoom(alice, Bob);
  ASSERT_NE(meeting.Room, 0u);
  for (User* user : {&alice, meeting.Joined}) {
    SCOPED_TRACE(user->Name());
    ASSERT_TRUE(user->Sees("\"Chat history\"")) << user->Tree();
    const std::string menus = user->Menus();
    EXPECT_NE(menus.find("item \"Close\" key \"Esc\""), std::string::npos) << menus;
    EXPECT_EQ(RawCaptions(menus), "") << menus;
  }
  // Escape leaves the room: Alice hears Bobby go, and his main window is back.
  meeting.Joined->Press("Escape");
  EXPECT_TRUE(alice.Hears("Bobby leaves…")) << alice.Tree();
  EXPECT_TRUE(meeting.Joined->Sees("\"Rooms\"")) << meeting.Joined->Tree();
  alice.Press("Escape");
  EXPECT_TRUE(WaitFor([&] { return service->Rooms().empty(); })) << RoomRequests();
  ASSERT_TRUE(OpenNewRoom(alice, 1, "row of \"Players\": \"you\"")) << alice.Tree();
  OpenRoom(*meeting.Joined, 1, std::to_string(OnlyRoom("rgam/chess")));
  ASSERT_TRUE(meeting.Joined->Sees("Button role=43 \"Ready to play\"")) << meeting.Joined->Tree();
  for (User* user : {&alice, meeting.Joined}) {
    SCOPED_TRACE(user->Name());
    const std::string menus = user->Menus();
    EXPECT_NE(menus.find("item \"Close\""), std::string::npos) << menus;
    EXPECT_EQ(RawCaptions(menus), "") << menus;
  }
}

// Alice and Bobby are friends: her candidate screen's button invites him.
class FriendsMeetEndToEnd : public ServiceRoomsEndToEnd {
protected:
  FriendsMeetEndToEnd() : ServiceRoomsEndToEnd(FriendsCommunity()) {}
};

// The invitation button pressed with Space: its click builds the button's menu of friends (the
// button's first menu re-hooks its events while its own click runs) and shows it; Alice chooses
// Bobby and is told the invitation went.
TEST_F(FriendsMeetEndToEnd, TheInviteButtonPressedWithSpaceOffersTheFriendsAndInvitesOne) {
  User& alice = SignIn(Alice);
  ASSERT_TRUE(OpenNewRoom(alice, 1, "row of \"Players\": \"you\"")) << alice.Tree();
  ASSERT_TRUE(alice.TabTo("Button role=43 \"Invite friends\"")) << alice.Tree();
  alice.Press("Space");
  alice.Ok("menu Bobby");
  EXPECT_TRUE(alice.Hears("Invitation sent to Bobby")) << alice.Tree();
  // Pressed again, the button offers the friends again.
  alice.Press("Space");
  alice.Ok("menu Bobby");
  EXPECT_TRUE(alice.Hears("Invitation sent to Bobby")) << alice.Tree();
}

} // namespace
} // namespace qev::sim::rooms_e2e
