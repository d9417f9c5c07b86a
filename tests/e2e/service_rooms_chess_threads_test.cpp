// Users playing chess in rooms of the test service, each in a client process of its own: users
// sit down to a game from the candidate screen and move on the board with the keys.
#include "tests/e2e/service_rooms_e2e.h"

namespace qev::sim::rooms_e2e {
namespace {

// The client lets a user start an online game against the computer alone only under the
// service's first two accounts.
constexpr Account Dora{"79003334455", 1'000'000'004, 2, "Dora"};

class ChessEndToEnd : public ServiceRoomsEndToEnd {
protected:
  ChessEndToEnd() : ServiceRoomsEndToEnd(RoomsCommunity({Dora})) {}

  // A move ("e2e4"): its two squares chosen on the board, as a blind player walks it.
  static void Move(User& user, const std::string& move) {
    user.Press(ChooseSquareKeys(move.substr(0, 2)));
    user.Press(ChooseSquareKeys(move.substr(2, 2)));
  }

  // The manager opens a new chess room and the other user joins it and gets ready; the manager
  // marks him on the candidate screen and starts: white and black, both windows show the board.
  uint32_t StartAGame(User& white, User& black) {
    EXPECT_TRUE(OpenNewRoom(white, 1, "row of \"Players\": \"you\" focused selected"))
        << white.Tree();
    const uint32_t room = OnlyRoom("rgam/chess");
    OpenRoom(black, 1, std::to_string(room));
    EXPECT_TRUE(black.Sees("Button role=43 \"Ready to play\"")) << black.Tree();
    // A role changes once a second at most.
    black.Advance(1100);
    black.Press("Tab Space");
    EXPECT_TRUE(white.Sees("row of \"Players\": \"" + black.Name() + "\"")) << white.Tree();
    white.Advance(1100);
    white.Press("Down Space");
    EXPECT_TRUE(white.Sees("\"Start, 2 players\"")) << white.Tree();
    EXPECT_TRUE(PressAction(white, "Start, 2 players")) << white.Tree();
    for (User* player : {&white, &black})
      EXPECT_TRUE(player->Sees("\"white rook A1\"")) << player->Name() << "\n" << player->Tree();
    return room;
  }
  // Both sit down to a game, each at his board, and white plays e2-e4: the room's id.
  uint32_t OpenWithE4(User& white, User& black) {
    const uint32_t room = StartAGame(white, black);
    EXPECT_TRUE(ReachBoard(white)) << white.Tree();
    EXPECT_TRUE(ReachBoard(black)) << black.Tree();
    Move(white, "e2e4");
    return room;
  }
  // The user tabs to the action button of that caption and presses it.
  static bool PressAction(User& user, const std::string& caption) {
    // The button keeps the focus from one offer to the next.
    if (!user.TabTo("Button role=43 \"" + caption + "\""))
      return false;
    user.Press("Space");
    return true;
  }
  // The user tabs to the board (a few stops at most).
  static bool ReachBoard(User& user) {
    user.Ok("events");
    for (int stop = 0; stop < 8; ++stop) {
      user.Press("Tab");
      if (user.Ok("events").Text().find("focus TQevLayout: board") != std::string::npos)
        return true;
    }
    return false;
  }
};

// Alice (white) and Bobby (black) sit down to a game. Alice's move against the rules (a pawn three
// squares on) is refused and put back at her board only, and she is told why; Bobby hears nothing
// of it and his board stays as it was.
TEST_F(ChessEndToEnd, AMoveAgainstTheRulesIsPutBackAtItsSenderOnly) {
  User& alice = SignIn(Alice);
  User& bob = SignIn(Bob);
  StartAGame(alice, bob);
  ASSERT_TRUE(ReachBoard(alice)) << alice.Tree();
  alice.Spoken();
  bob.Spoken();

  Move(alice, "e2e5");
  EXPECT_TRUE(alice.Sees("status \"That move is not allowed\"")) << alice.Tree() << RoomRequests();
  // Squares she walked read with the blanks of their repeat counter in front.
  EXPECT_TRUE(alice.Sees("white pawn E2\"")) << alice.Tree();
  EXPECT_FALSE(alice.Sees("white pawn E5\"", 500)) << alice.Tree();
  bob.Advance(300);
  EXPECT_EQ(bob.Spoken(), "");
  EXPECT_TRUE(bob.Sees("\"white pawn E2\"")) << bob.Tree();
  EXPECT_FALSE(bob.Sees("That move is not allowed", 500)) << bob.Tree();
}

// Alice's legal move is played: Bobby hears the move and whose move it is and reads the pawn on its
// new square; his answer reaches Alice. The game's very first move counts: a move's text travels in
// quotes, which the service has to read back from the form the client sends them in.
TEST_F(ChessEndToEnd, EachMoveIsHeardByTheOther) {
  User& alice = SignIn(Alice);
  User& bob = SignIn(Bob);
  StartAGame(alice, bob);
  ASSERT_TRUE(ReachBoard(alice)) << alice.Tree();
  ASSERT_TRUE(ReachBoard(bob)) << bob.Tree();
  alice.Spoken();
  bob.Spoken();

  Move(alice, "e2e4");
  EXPECT_TRUE(bob.Hears("white pawn from E2 to E4. Black to move")) << bob.Tree() << RoomRequests();
  EXPECT_TRUE(bob.Sees("\"white pawn E4\"")) << bob.Tree();
  Move(bob, "e7e5");
  EXPECT_TRUE(alice.Hears("black pawn from E7 to E5. White to move"))
      << alice.Tree() << RoomRequests();
  EXPECT_TRUE(alice.Sees("\"black pawn E5\"")) << alice.Tree();
}

// The server restarts in the middle of a game: every session ends, and the service keeps the
// players in their room for the grace. Both clients come back online by themselves, ask for the
// room and have it as it was: the same room with both seated, the board with the moves made; the
// next move is played and reaches the other.
TEST_F(ChessEndToEnd, AGameOutlivesARestartOfTheServer) {
  User& alice = SignIn(Alice);
  User& bob = SignIn(Bob);
  const uint32_t room = OpenWithE4(alice, bob);
  ASSERT_TRUE(bob.Sees("\"white pawn E4\"")) << bob.Tree() << RoomRequests();
  Move(bob, "e7e5");
  ASSERT_TRUE(alice.Sees("\"black pawn E5\"")) << alice.Tree() << RoomRequests();
  const std::vector<HostedRoomView> before = service->Rooms();
  ASSERT_EQ(before.size(), 1u);
  const size_t aliceAsked = AskedForItsRoom(alice, "rgam/chess");
  const size_t bobAsked = AskedForItsRoom(bob, "rgam/chess");

  ASSERT_TRUE(service->Prosody().Restart()) << service->Prosody().Error();
  for (User* player : {&alice, &bob}) {
    const size_t asked = player == &alice ? aliceAsked : bobAsked;
    // A generous bound: the client waits out its back-off, then signs in and enters again.
    EXPECT_TRUE(ComesBack(
        *player, [&] { return AskedForItsRoom(*player, "rgam/chess") > asked; }, 50))
        << player->Name() << "\n"
        << player->Process().Diagnostics() << RoomRequests();
  }
  const std::vector<HostedRoomView> after = service->Rooms();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after.front().Id, room);
  EXPECT_EQ(after.front().Users, before.front().Users);
  EXPECT_EQ(after.front().Manager, before.front().Manager);
  EXPECT_EQ(after.front().ConfigId, before.front().ConfigId);
  // The room's state came back in the windows' replies: the windows stay (a window told its
  // room is gone closes), with the moves made on the board.
  for (User* player : {&alice, &bob}) {
    player->Advance(300);
    EXPECT_TRUE(player->Sees("\"white pawn E4\"")) << player->Name() << "\n" << player->Tree();
    EXPECT_TRUE(player->Sees("\"black pawn E5\"")) << player->Name() << "\n" << player->Tree();
  }

  alice.Spoken();
  bob.Spoken();
  ASSERT_TRUE(ReachBoard(alice)) << alice.Tree();
  Move(alice, "g1f3");
  EXPECT_TRUE(bob.Hears("Black to move")) << bob.Tree() << RoomRequests();
  EXPECT_TRUE(bob.Sees("\"white knight F3\"")) << bob.Tree();
  EXPECT_GT(service->Rooms().front().ConfigId, before.front().ConfigId);
}

// Alice moves e2-e4 and, while Bobby is at his board to answer, gives the game up and leaves
// (the first close warns, the second leaves): Bobby hears that she gave up and that she left, as
// every room tells a user's leaving.
TEST_F(ChessEndToEnd, TheOtherPlayerHearsAManagerWhoGivesUpLeave) {
  User& alice = SignIn(Alice);
  User& bob = SignIn(Bob);
  const uint32_t room = OpenWithE4(alice, bob);
  EXPECT_TRUE(bob.Hears("Black to move")) << bob.Tree() << RoomRequests();
  bob.Spoken();
  alice.Press("Alt+F4");
  alice.Advance(100);
  alice.Press("Alt+F4");
  ASSERT_TRUE(WaitFor([&] { return UsersOf(room) == std::vector<uint32_t>{Bob.Id}; }))
      << RoomRequests();
  bob.Advance(1000);
  EXPECT_TRUE(bob.Hears("Alice gives up")) << bob.Spoken();
  EXPECT_TRUE(bob.Hears("Alice leaves…")) << bob.Spoken();
}

// Dora plays the computer: she adds a bot on the candidate screen and starts; the bot answers her
// move on the rooms' clock.
TEST_F(ChessEndToEnd, AUserPlaysTheComputer) {
  User& dora = SignIn(Dora);
  ASSERT_TRUE(OpenNewRoom(dora, 1, "row of \"Players\": \"you\" focused selected")) << dora.Tree();
  // The bot is offered once the room's package has told the window that the room has one.
  ASSERT_TRUE(WaitFor([&] {
    const std::string tree = dora.Tree();
    return tree.find("Button role=43 \"Add a bot\"") != std::string::npos &&
           tree.find("\"Add a bot\" unavailable") == std::string::npos;
  })) << dora.Tree();
  ASSERT_TRUE(PressAction(dora, "Add a bot")) << dora.Tree();
  ASSERT_TRUE(dora.Sees("row of \"Players\": \"Computer")) << dora.Tree();
  ASSERT_TRUE(PressAction(dora, "Start, 2 players")) << dora.Tree();
  ASSERT_TRUE(dora.Sees("\"white rook A1\"")) << dora.Tree();
  ASSERT_TRUE(ReachBoard(dora)) << dora.Tree();
  Move(dora, "e2e4");
  EXPECT_TRUE(dora.Sees("white pawn E4\"")) << dora.Tree();
  // Only the bot's answer gives the turn back to her.
  EXPECT_TRUE(dora.Hears("Black to move")) << dora.Tree() << RoomRequests();
  dora.Spoken();
  // The bot waits three seconds after a step.
  service->AdvanceRooms(std::chrono::milliseconds(3500));
  EXPECT_TRUE(dora.Hears("White to move")) << dora.Tree() << RoomRequests();
}

// Alice, white, does not move. Each minute Bobby's client tells him she ran out of time and offers
// to hurry her; each hurry reaches Alice. Once her hurries are spent he is offered her defeat, and
// both hear that she lost and that he won. The turn runs on both clocks: the rooms' and Bobby's client's.
TEST_F(ChessEndToEnd, APlayerWhoDoesNotMoveIsHurriedThenLosesByTime) {
  User& alice = SignIn(Alice);
  User& bob = SignIn(Bob);
  StartAGame(alice, bob);
  alice.Spoken();
  bob.Spoken();
  const struct {
    const char* told;
    const char* action;
    const char* bobHears;
    const char* aliceHears;
  } rounds[] = {
      {"Alice ran out of time", "Hurry", "White to move",
       "Hurry up! 4 more time-outs and you lose"},
      {"Alice ran out of time again", "Hurry", "White to move",
       "Hurry up! 3 more time-outs and you lose"},
      {"Alice ran out of time again", "Hurry", "White to move",
       "Hurry up! 2 more time-outs and you lose"},
      {"Alice ran out of time again", "Hurry", "White to move",
       "Hurry up! 1 more time-out and you lose"},
      {"Alice ran out of time anyway", "Defeat", " is defeated! You win! Game over!",
       "you are defeated! The winner is Bobby! Game over!"},
  };
  for (const auto& round : rounds) {
    SCOPED_TRACE(round.told);
    // A minute a turn. Bob's window starts the minute again when the service's answer to his
    // last hurry comes in; on a busy machine that can be after his clock was moved on, and then
    // only the next minute tells him (a minute with no hurry changes nothing of the game).
    bool told = false;
    for (int minute = 0; minute < 2 && !told; ++minute) {
      service->AdvanceRooms(std::chrono::milliseconds(61'000));
      bob.Advance(61'000);
      told = bob.Hears(round.told, minute == 0 ? 3'000 : 10'000);
    }
    EXPECT_TRUE(told) << bob.Tree() << RoomRequests();
    ASSERT_TRUE(PressAction(bob, round.action)) << bob.Tree();
    // The service's answer comes in before the next minute starts: the offer goes.
    bob.Advance(300);
    alice.Advance(300);
    const std::string offer = "Button role=43 \"" + std::string(round.action) + "\"";
    EXPECT_TRUE(WaitFor([&] { return bob.Tree().find(offer) == std::string::npos; }));
    EXPECT_TRUE(bob.Hears(round.bobHears)) << bob.Tree() << RoomRequests();
    EXPECT_TRUE(alice.Hears(round.aliceHears)) << alice.Tree();
    bob.Spoken();
    alice.Spoken();
  }
  EXPECT_TRUE(bob.Sees("Alice is defeated! You win! Game over!\"")) << bob.Tree();
}

} // namespace
} // namespace qev::sim::rooms_e2e
