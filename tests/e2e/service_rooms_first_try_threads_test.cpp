// What two users trying the client by hand meet in the rooms of the test service as it serves
// them by hand (its own fixtures), each in a client process of its own: the settings of a new room
// left with Escape, a meeting room left from its chat, the candidate screen telling what a key
// did and offering a bot only where it has a seat, a room whose game has ended titled as waiting
// for the next one, and the other player told of the next game and of his win by a give-up.
#include "tests/e2e/service_rooms_e2e.h"

#include <regex>

namespace qev::sim::rooms_e2e {
namespace {

class FirstTryEndToEnd : public ServiceRoomsEndToEnd {
protected:
  FirstTryEndToEnd() : ServiceRoomsEndToEnd(ByHand()) {}
  static CommunitySetup ByHand() {
    CommunitySetup setup = RoomsCommunity();
    setup.Fixtures = DefaultFixturesFolder();
    return setup;
  }
  // The rows of the main window's room list (sim/service/fixtures/mwnd/main/data.txt).
  static constexpr int MeetingRow = 0;
  static constexpr int ChessRow = 1;
  static constexpr int MatchRow = 3;
  static constexpr int ThirtyRow = 4;
  static constexpr int TallyRow = 5;
  static constexpr int HandsRow = 6;

  // The user, at the main window, opens a new room of the list's row with Enter on it; whether
  // its settings panel came up.
  static bool OpensNew(User& user, int row) {
    if (!user.TabTo("SysListView32 role=33 \"Rooms\""))
      return false;
    std::string keys = "Home";
    for (int i = 0; i < row; ++i)
      keys += " Down";
    user.Press(keys + " Enter");
    return user.Sees("\"Done\"");
  }
  // The user types the room's number where the main window takes it, and Enter.
  static void Joins(User& user, uint32_t room) {
    ASSERT_TRUE(user.TabTo("Edit role=42 \"Number of a room to join\"")) << user.Tree();
    user.Press(std::regex_replace(std::to_string(room), std::regex("(.)"), "$1 ") + "Enter");
  }
  // The manager opens a new room of the row and passes its settings with Enter on "Done"; its
  // number once the service has it and the window has come up (a moment of the user's time).
  uint32_t OpensAndPasses(User& manager, int row, const std::string& path) {
    if (!OpensNew(manager, row))
      return 0;
    manager.Press("Enter");
    manager.Advance(300);
    return OnlyRoom(path);
  }
  // What the user's windows told the screen reader since the last look (focus moves, names and
  // states changed), one event a line.
  static std::string ReaderEvents(User& user) { return user.Ok("events").Text(); }
  // The line a tree shows for the row of the list that reads `text`; empty when there is none.
  static std::string RowLine(const std::string& tree, const std::string& list,
                             const std::string& text) {
    const std::string head = "row of \"" + list + "\": \"" + text + "\"";
    const size_t at = tree.find(head);
    return at == std::string::npos ? std::string() : tree.substr(at, tree.find('\n', at) - at);
  }
  // How many steps the service has applied to the room: a roll taken makes it grow.
  uint64_t RoomStep(uint32_t room) const {
    for (const HostedRoomView& view : service->Rooms())
      if (view.Id == room)
        return view.ConfigId;
    return 0;
  }
  // Alice's new dice room with Bobby in it, who has asked to play: her candidate screen lists him,
  // not yet marked.
  bool BobbyAsksToPlay(User& alice, User& bob) {
    const uint32_t room = OpensAndPasses(alice, ThirtyRow, "rgam/thirty");
    if (room == 0 || !alice.Sees("row of \"Players\": \"you\""))
      return false;
    Joins(bob, room);
    if (!bob.Sees("Button role=43 \"Ready to play\""))
      return false;
    // A role is not toggled twice within a moment of the entry.
    bob.Advance(2000);
    if (!bob.TabTo("Button role=43 \"Ready to play\""))
      return false;
    bob.Press("Space");
    return alice.Sees("row of \"Players\": \"Bobby\"");
  }
  // Alice opens the meeting room and Bobby, signed in, joins it by its number and moves to its
  // message line.
  void BobbyAtTheMessageLine(User& alice, User*& bob) {
    const uint32_t room = OpensAndPasses(alice, MeetingRow, "rcha/meeting");
    ASSERT_NE(room, 0u) << alice.Tree() << RoomRequests();
    bob = &SignIn(Bob);
    Joins(*bob, room);
    ASSERT_TRUE(alice.Hears("Bobby joins…")) << alice.Tree();
    bob->Advance(300);
    ASSERT_TRUE(bob->TabTo("Edit role=42 \"Message\"")) << bob->Tree();
  }
  // Alice chooses Bobby, who asked to play, and starts the dice game; each has the focus on a
  // die. The room's number; 0 when something failed.
  uint32_t TheyStartTheDiceGame(User& alice, User& bob) {
    alice.Press("Down Space");
    if (!alice.Sees("\"Start, 2 players\"") ||
        !alice.TabTo("Button role=43 \"Start, 2 players\"", "Shift+Tab"))
      return 0;
    alice.Press("Space");
    if (!alice.Sees("window \"Thirty playing"))
      return 0;
    for (User* user : {&alice, &bob}) {
      user->Advance(500);
      // A player who waited with his chat on has the focus in its edit: he Tabs to a die.
      if (!user->Sees("role=20 \"Dice\"") ||
          !user->TabUntil([&] { return user->FocusIsOnRole("role=34"); }))
        return 0;
    }
    return OnlyRoom("rgam/thirty");
  }
  // They roll in turn until one reaches thirty (a roll of the one whose turn it is not is
  // refused, and nothing moves); whether Alice's window then offers "Play again".
  bool TheyRollToTheEnd(User& alice, User& bob, uint32_t room) {
    User* roller = &alice;
    User* other = &bob;
    for (int roll = 0; roll < 60 && !alice.Sees("Button role=43 \"Play again\"", 100); ++roll) {
      const uint64_t before = RoomStep(room);
      roller->Press("R");
      WaitFor([&] { return RoomStep(room) > before; }, 100);
      roller->Advance(1000);
      other->Advance(1000);
      std::swap(roller, other);
    }
    return alice.Sees("Button role=43 \"Play again\"");
  }
};

// A manager who opens a new room of any kind is on its settings panel first; Escape leaves it
// (its menu offers "Close" on Esc), back to the main window, and the service closes the room
// nobody is in.
TEST_F(FirstTryEndToEnd, EscapeLeavesANewRoomsSettings) {
  User& alice = SignIn(Alice);
  for (const auto& [row, path] : {std::pair{MeetingRow, "rcha/meeting"},
                                  {ChessRow, "rgam/chess"},
                                  {ThirtyRow, "rgam/thirty"},
                                  {TallyRow, "rcus/tally"},
                                  {HandsRow, "ruse/hands"}}) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(OpensNew(alice, row)) << alice.Tree() << RoomRequests();
    alice.Advance(300);
    EXPECT_NE(alice.Menus().find("item \"Close\" key \"Esc\""), std::string::npos) << alice.Menus();
    alice.Press("Escape");
    alice.Advance(300);
    EXPECT_TRUE(alice.Sees("window \"qevAr")) << alice.Tree();
    EXPECT_TRUE(WaitFor([&] { return service->Rooms().empty(); })) << RoomRequests();
  }
}

// Bobby, in Alice's meeting room, goes to the message line and types, then leaves with Escape:
// his main window is back, and Alice hears him go. Alice leaves the same way from the history,
// and the service closes the room.
TEST_F(FirstTryEndToEnd, EscapeLeavesTheMeetingRoomFromItsHistoryAndItsMessageLine) {
  User& alice = SignIn(Alice);
  User* joined = nullptr;
  ASSERT_NO_FATAL_FAILURE(BobbyAtTheMessageLine(alice, joined));
  User& bob = *joined;
  bob.Press("H I");
  bob.Press("Escape");
  bob.Advance(300);
  EXPECT_TRUE(alice.Hears("Bobby leaves…")) << alice.Tree();
  EXPECT_TRUE(bob.Sees("window \"qevAr")) << bob.Tree();
  alice.Press("Escape");
  alice.Advance(300);
  EXPECT_TRUE(alice.Sees("window \"qevAr")) << alice.Tree();
  EXPECT_TRUE(WaitFor([&] { return service->Rooms().empty(); })) << RoomRequests();
}

// F2 reads the status line again where a room's window shows one: the settings' prompt of a new
// room, and a game's candidate screen its requirements.
TEST_F(FirstTryEndToEnd, F2ReadsTheStatusLineAgain) {
  User& alice = SignIn(Alice);
  ASSERT_TRUE(OpensNew(alice, ThirtyRow)) << alice.Tree();
  alice.Advance(300);
  alice.Spoken();
  alice.Press("F2");
  EXPECT_TRUE(alice.Hears("More parameters are needed")) << alice.Tree();
  alice.Press("Enter");
  ASSERT_TRUE(alice.Sees("row of \"Players\": \"you\"")) << alice.Tree();
  // Past the moment the screen's own announcement stays.
  alice.Advance(11'000);
  alice.Spoken();
  alice.Press("F2");
  EXPECT_TRUE(alice.Hears("Select the players to invite. The game needs from 2 to 4 players"))
      << alice.Tree();
}

// Alice presses Space on "Select all users": Bobby, who asked to play, is marked, and her screen
// reader reads what it did: the start button takes the focus and names the players it would
// start. Space on his row unmarks him again, which the reader reads as the row's new state.
TEST_F(FirstTryEndToEnd, SelectAllIsHeardWithTheCountItMarked) {
  User& alice = SignIn(Alice);
  User& bob = SignIn(Bob);
  ASSERT_TRUE(BobbyAsksToPlay(alice, bob)) << alice.Tree() << bob.Tree() << RoomRequests();
  ASSERT_TRUE(alice.TabTo("Button role=43 \"Select all users\"")) << alice.Tree();
  ReaderEvents(alice);
  alice.Press("Space");
  alice.Advance(100);
  EXPECT_NE(RowLine(alice.Tree(), "Players", "Bobby").find(" checked"), std::string::npos)
      << alice.Tree();
  std::string events = ReaderEvents(alice);
  EXPECT_TRUE(events.ends_with("focus Button: Start, 2 players\n")) << events;

  ASSERT_TRUE(alice.TabTo("SysListView32 role=33 \"Players\"")) << alice.Tree();
  alice.Press("End");
  ReaderEvents(alice);
  alice.Press("Space");
  alice.Advance(100);
  EXPECT_EQ(RowLine(alice.Tree(), "Players", "Bobby").find(" checked"), std::string::npos)
      << alice.Tree();
  events = ReaderEvents(alice);
  EXPECT_EQ(events, "state SysListView32 1: not checked\n") << events;
}

// Alice and Bobby play the dice game to its end; Alice, its manager, chooses "Play again": her
// window, back at the choice of the players, is titled as waiting for them, not as playing, and
// the service's room waits too. Bobby, whose game's view goes, is told that she prepares a new
// game, and his focus is back in the chat's edit, where a player waits, not lost with the dice.
TEST_F(FirstTryEndToEnd, TheNextGameIsPreparedAndEveryoneWaitsForItsPlayers) {
  User& alice = SignIn(Alice);
  User& bob = SignIn(Bob);
  ASSERT_TRUE(BobbyAsksToPlay(alice, bob)) << alice.Tree() << bob.Tree() << RoomRequests();
  const uint32_t room = TheyStartTheDiceGame(alice, bob);
  ASSERT_NE(room, 0u) << alice.Tree() << bob.Tree();
  ASSERT_TRUE(TheyRollToTheEnd(alice, bob, room)) << alice.Tree();
  bob.Advance(1000);
  bob.Spoken();
  ASSERT_TRUE(alice.TabTo("Button role=43 \"Play again\"")) << alice.Tree();
  alice.Press("Space");
  ASSERT_TRUE(alice.Sees("row of \"Players\": \"you\"")) << alice.Tree();
  alice.Advance(300);
  EXPECT_TRUE(alice.Sees("window \"Thirty waiting for players\"")) << alice.Tree();
  EXPECT_TRUE(WaitFor([&] {
    const std::vector<HostedRoomView> rooms = service->Rooms();
    return rooms.size() == 1 && rooms.front().Mode == 1;
  })) << RoomRequests();
  EXPECT_TRUE(bob.Hears("Alice prepares a new game")) << bob.Spoken() << bob.Tree();
  bob.Advance(300);
  EXPECT_TRUE(bob.Sees("Edit role=42 \"Message\" focused")) << bob.Tree();
}

// Bobby comes into Alice's dice room: he hears the room, not the name of its chat view ahead of
// the window's own; and when Alice starts the game with him, he is told in a sentence that he
// plays, not a bare "Player".
TEST_F(FirstTryEndToEnd, AGuestHearsTheRoomAndThenThatHePlays) {
  User& alice = SignIn(Alice);
  User& bob = SignIn(Bob);
  ASSERT_TRUE(BobbyAsksToPlay(alice, bob)) << alice.Tree() << bob.Tree() << RoomRequests();
  bob.Advance(500);
  const std::string entry = bob.Spoken();
  EXPECT_EQ(entry.find("output \"Chat\""), std::string::npos) << entry;
  EXPECT_NE(entry.find("output \"you want to play…\""), std::string::npos) << entry;
  ASSERT_NE(TheyStartTheDiceGame(alice, bob), 0u) << alice.Tree() << bob.Tree();
  const std::string start = bob.Spoken();
  EXPECT_NE(start.find("output \"You are a player\""), std::string::npos) << start;
  EXPECT_EQ(start.find("output \"Player\""), std::string::npos) << start;
}

// Bobby types a message in Alice's meeting room, Tabs to "Send" and presses Space: the line goes
// and is told once; the emptied edit disables the button, and the focus is back in the edit for
// the next message, not handed on to the history (whose focused line stays where it was).
TEST_F(FirstTryEndToEnd, SpaceOnSendLeavesTheFocusWhereTheNextMessageIsTyped) {
  User& alice = SignIn(Alice);
  User* joined = nullptr;
  ASSERT_NO_FATAL_FAILURE(BobbyAtTheMessageLine(alice, joined));
  User& bob = *joined;
  bob.Press("Shift+H E L L O");
  ASSERT_TRUE(bob.TabTo("Button role=43 \"Send\"")) << bob.Tree();
  const std::string before = RowLine(bob.Tree(), "Chat history", "Alice joins…");
  bob.Spoken();
  ReaderEvents(bob);
  bob.Press("Space");
  bob.Advance(300);
  EXPECT_TRUE(alice.Hears("Bobby: Hello")) << alice.Tree();
  const std::string tree = bob.Tree();
  EXPECT_NE(tree.find("Edit role=42 \"Message\" focused"), std::string::npos) << tree;
  EXPECT_NE(tree.find("Button role=43 \"Send\" unavailable"), std::string::npos) << tree;
  EXPECT_EQ(RowLine(tree, "Chat history", "Alice joins…"), before) << tree;
  const std::string events = ReaderEvents(bob);
  EXPECT_EQ(events.find("Chat history"), std::string::npos) << events;
  const std::string spoken = bob.Spoken();
  EXPECT_EQ(spoken, "output \"you: Hello\"\n") << spoken;
}

// Bobby presses Escape in the running dice game: he is warned that a second one gives the game
// up. Pressed again once the warning's ten seconds have passed, Escape warns again, and he hears
// it again; pressed within them, it leaves: his main window is back and Alice hears he gave up.
TEST_F(FirstTryEndToEnd, TheGiveUpWarningStartsAgainOnceItsTimeHasPassed) {
  User& alice = SignIn(Alice);
  User& bob = SignIn(Bob);
  ASSERT_TRUE(BobbyAsksToPlay(alice, bob)) << alice.Tree() << bob.Tree() << RoomRequests();
  ASSERT_NE(TheyStartTheDiceGame(alice, bob), 0u) << alice.Tree() << bob.Tree();
  bob.Spoken();
  bob.Press("Escape");
  EXPECT_TRUE(bob.Hears("Press Escape to give up and leave")) << bob.Tree();
  bob.Advance(10'500);
  bob.Spoken();
  bob.Press("Escape");
  EXPECT_TRUE(bob.Hears("Press Escape to give up and leave")) << bob.Tree();
  bob.Advance(300);
  EXPECT_TRUE(bob.Sees("window \"Thirty")) << bob.Tree();
  bob.Advance(9'000);
  bob.Press("Escape");
  bob.Advance(300);
  EXPECT_TRUE(bob.Sees("window \"qevAr")) << bob.Tree();
  EXPECT_TRUE(alice.Hears("Bobby gives up")) << alice.Tree();
}

// Alice gives up the card game against Bobby (Escape twice): Bobby hears that she gave up and
// that he wins.
TEST_F(FirstTryEndToEnd, ThePlayerLeftWhenTheOtherGivesUpHearsHeWins) {
  User& alice = SignIn(Alice);
  User& bob = SignIn(Bob);
  const uint32_t room = OpensAndPasses(alice, MatchRow, "rgam/match");
  ASSERT_NE(room, 0u) << alice.Tree() << RoomRequests();
  ASSERT_TRUE(alice.Sees("row of \"Players\": \"you\"")) << alice.Tree();
  Joins(bob, room);
  ASSERT_TRUE(bob.Sees("Button role=43 \"Ready to play\"")) << bob.Tree();
  bob.Advance(2000);
  ASSERT_TRUE(bob.TabTo("Button role=43 \"Ready to play\"")) << bob.Tree();
  bob.Press("Space");
  ASSERT_TRUE(alice.Sees("row of \"Players\": \"Bobby\"")) << alice.Tree();
  alice.Press("Down Space");
  ASSERT_TRUE(alice.Sees("\"Start, 2 players\"")) << alice.Tree();
  ASSERT_TRUE(alice.TabTo("Button role=43 \"Start, 2 players\"", "Shift+Tab")) << alice.Tree();
  alice.Press("Space");
  ASSERT_TRUE(alice.Sees("window \"Match playing")) << alice.Tree();
  ASSERT_TRUE(bob.Sees("\"My cards\"")) << bob.Tree();
  bob.Advance(1000);
  bob.Spoken();
  alice.Press("Escape");
  ASSERT_TRUE(alice.Hears("Press Escape to give up and leave")) << alice.Tree();
  alice.Press("Escape");
  EXPECT_TRUE(bob.Hears("Alice gives up! You win! Game over!")) << bob.Spoken() << bob.Tree();
}

// "Add a bot" is offered while the game has a seat for one more: in the chess room, for two,
// Alice alone may add one; once Bobby asks to play the list is full and the button unavailable,
// and when he leaves it is offered again.
TEST_F(FirstTryEndToEnd, ABotIsOfferedOnlyWhileTheGameHasASeatForIt) {
  User& alice = SignIn(Alice);
  User& bob = SignIn(Bob);
  const uint32_t room = OpensAndPasses(alice, ChessRow, "rgam/chess");
  ASSERT_NE(room, 0u) << alice.Tree() << RoomRequests();
  ASSERT_TRUE(alice.Sees("row of \"Players\": \"you\"")) << alice.Tree();
  // The button's line in Alice's window: unavailable or not.
  const auto addBot = [&] {
    const std::string tree = alice.Tree();
    const size_t at = tree.find("Button role=43 \"Add a bot\"");
    return at == std::string::npos ? std::string() : tree.substr(at, tree.find('\n', at) - at);
  };
  const std::string offered = "Button role=43 \"Add a bot\"";
  EXPECT_EQ(addBot(), offered) << alice.Tree();
  Joins(bob, room);
  ASSERT_TRUE(bob.Sees("Button role=43 \"Ready to play\"")) << bob.Tree();
  bob.Advance(2000);
  ASSERT_TRUE(bob.TabTo("Button role=43 \"Ready to play\"")) << bob.Tree();
  bob.Press("Space");
  ASSERT_TRUE(alice.Sees("row of \"Players\": \"Bobby\"")) << alice.Tree();
  EXPECT_TRUE(WaitFor([&] { return addBot() == offered + " unavailable"; })) << alice.Tree();
  bob.Leave();
  EXPECT_TRUE(WaitFor([&] { return UsersOf(room).size() == 1; })) << RoomRequests();
  alice.Advance(300);
  EXPECT_TRUE(WaitFor([&] { return addBot() == offered; })) << alice.Tree();
}

} // namespace
} // namespace qev::sim::rooms_e2e
