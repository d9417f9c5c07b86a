// Users playing the card game and the dice game in rooms of the test service, each in a client
// process of its own, and the accounting a bet's start asks of the service.
#include "tests/e2e/service_rooms_e2e.h"

#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace qev::sim::rooms_e2e {
namespace {

// The rows of the game rooms in the main window's room list.
constexpr int ThirtyRow = 2;
constexpr int MatchRow = 3;

class GameRoomsEndToEnd : public ServiceRoomsEndToEnd {
protected:
  // The manager, in the settings panel of a new room of the row, makes the choices `settings`
  // (keys; none: the defaults) and passes the panel with "Done"; the players enter the room by
  // its number and offer to play, the manager marks each of them ready on the candidate screen
  // and starts the game. Whether every step was seen through.
  bool StartGame(User& manager, int row, const std::string& path, const std::vector<User*>& players,
                 const std::string& settings = "",
                 const std::function<void()>& beforeStart = nullptr) {
    if (!OpenNewRoom(manager, row, "row of \"Players\": \"you\"", settings))
      return false;
    const uint32_t room = OnlyRoom(path);
    for (User* player : players) {
      OpenRoom(*player, row, std::to_string(room));
      if (!player->Sees("Button role=43 \"Ready to play\""))
        return false;
      // A role is not toggled twice within a moment of the entry.
      player->Advance(2000);
      if (!player->TabTo("Button role=43 \"Ready to play\""))
        return false;
      player->Press("Space");
      if (!manager.Sees("row of \"Players\": \"" + player->Name() + "\""))
        return false;
    }
    // The rows come in the order of the entries, the manager's first: each is marked ready.
    for (size_t marked = 1; marked <= players.size(); ++marked) {
      manager.Press("Down Space");
      if (!manager.Sees("\"Start, " + std::to_string(marked + 1) + " players\""))
        return false;
    }
    // From the list back to the start button.
    if (!manager.TabTo("Button role=43 \"Start, " + std::to_string(players.size() + 1) +
                           " players\"",
                       "Shift+Tab"))
      return false;
    if (beforeStart)
      beforeStart();
    manager.Press("Space");
    return WaitFor([&] { return Started(path); });
  }
  // How many steps the service has applied to the room: a step taken makes it grow.
  uint64_t RoomStep(uint32_t room) {
    for (const HostedRoomView& view : service->Rooms())
      if (view.Id == room)
        return view.ConfigId;
    return 0;
  }
  // Whether a game of the package has started at the service.
  bool Started(const std::string& path) {
    for (const AccountingCommand& command : service->Commands())
      if (command.Path == path && command.Text.starts_with("start_game="))
        return true;
    return false;
  }
  // The accounting commands of the package, one a line.
  std::string CommandsOf(const std::string& path) {
    std::string text;
    for (const AccountingCommand& command : service->Commands())
      if (command.Path == path)
        text += command.Number + " " + command.Text + "\n";
    return text;
  }
};

// The cards a tree names face up ("queen of hearts"), each once.
std::set<std::string> CardsNamed(const std::string& tree) {
  static const std::regex card(
      "(ace|two|three|four|five|six|seven|eight|nine|ten|jack|queen|king) of "
      "(spades|clubs|diamonds|hearts)");
  std::set<std::string> cards;
  for (auto it = std::sregex_iterator(tree.begin(), tree.end(), card); it != std::sregex_iterator();
       ++it)
    cards.insert(it->str());
  return cards;
}

// The items of a panel of the table in a tree ("My cards", "On the table"): the lines below
// its heading that are deeper than it.
std::vector<std::string> PanelItems(const std::string& tree, const std::string& panel) {
  std::vector<std::string> items;
  std::istringstream lines(tree);
  std::string line;
  size_t depth = std::string::npos;
  while (std::getline(lines, line)) {
    const size_t indent = line.find_first_not_of(' ');
    if (depth == std::string::npos) {
      if (line.find("role=20 \"" + panel + "\"") != std::string::npos)
        depth = indent;
    } else if (indent <= depth || line.find("role=34") == std::string::npos) {
      break;
    } else {
      items.push_back(line.substr(line.find('"')));
    }
  }
  return items;
}

// The items of the panel that holds the focused item. Walking a panel of cards clears the panel's
// own name (the reader then says only the card), so a hand walked through is found by its focus.
std::vector<std::string> FocusedPanelItems(const std::string& tree) {
  std::vector<std::string> lines;
  std::istringstream text(tree);
  for (std::string line; std::getline(text, line);)
    lines.push_back(line);
  const auto indent = [](const std::string& line) { return line.find_first_not_of(' '); };
  for (size_t focused = 0; focused < lines.size(); ++focused) {
    if (!lines[focused].ends_with(" focused") ||
        lines[focused].find("role=34") == std::string::npos)
      continue;
    const size_t depth = indent(lines[focused]);
    size_t first = focused;
    while (first > 0 && indent(lines[first - 1]) == depth)
      --first;
    std::vector<std::string> items;
    for (size_t i = first; i < lines.size() && indent(lines[i]) == depth; ++i)
      items.push_back(lines[i].substr(lines[i].find('"')));
    return items;
  }
  return {};
}

// The player whose turn it is lays the first card of the hand that fits, with Enter where it is
// focused and Right to the next, or draws with D when none fits: the card laid, or "" for a
// card drawn.
std::string LayOrDraw(User& player) {
  const size_t table = PanelItems(player.Tree(), "On the table").size();
  bool laid = false;
  for (int card = 0; card < 5 && !laid; ++card) {
    player.Press(card == 0 ? "Enter" : "Right Enter");
    player.Advance(500);
    // The service's answer comes within a moment; a card that does not fit stays in the hand.
    for (int look = 0; look < 50 && !laid; ++look) {
      laid = PanelItems(player.Tree(), "On the table").size() > table;
      if (!laid)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  if (!laid) {
    player.Press("D");
    return "";
  }
  const std::set<std::string> named =
      CardsNamed(PanelItems(player.Tree(), "On the table").back());
  return named.size() == 1 ? *named.begin() : "?";
}

// How many faces of cards a tree shows in its cards: by name ("queen of hearts") or, where the
// window has no names for them, by value and suit ("11/3").
size_t FacesShown(const std::string& tree) {
  static const std::regex face(
      "(ace|two|three|four|five|six|seven|eight|nine|ten|jack|queen|king) of "
      "(spades|clubs|diamonds|hearts)|\"[0-9]+/[0-9]\"");
  // The status line tells a card the table or the hand shows already.
  std::string cards;
  std::istringstream lines(tree);
  for (std::string line; std::getline(lines, line);)
    if (!line.starts_with("status \""))
      cards += line + "\n";
  return static_cast<size_t>(std::distance(std::sregex_iterator(cards.begin(), cards.end(), face),
                                           std::sregex_iterator()));
}

// The sum of the last roll a text tells ("Alice rolled three and four: 7"); -1 without one.
int LastRoll(const std::string& text) {
  static const std::regex rolled(" rolled [a-z]+ and [a-z]+: ([0-9]+)");
  int last = -1;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), rolled);
       it != std::sregex_iterator(); ++it)
    last = std::stoi((*it)[1].str());
  return last;
}

// Three play the card game, dealt at the service onto the standard table: each holds five cards
// and reads their faces and the face of the card on the table, and no face of another's hand.
TEST_F(GameRoomsEndToEnd, ThreePlayTheCardGameEachSeeingOnlyTheOwnHand) {
  User& alice = SignIn(Alice);
  User& bob = SignIn(Bob);
  User& carol = SignIn(Carol);
  ASSERT_TRUE(StartGame(alice, MatchRow, "rgam/match", {&bob, &carol}))
      << alice.Tree() << RoomRequests();
  const std::vector<User*> all{&alice, &bob, &carol};
  for (User* user : all) {
    SCOPED_TRACE(user->Name());
    user->Advance(500);
    ASSERT_TRUE(user->Sees("\"My cards\"")) << user->TreeAll();
    const std::string tree = user->TreeAll();
    EXPECT_EQ(PanelItems(tree, "My cards").size(), 5u) << tree;
    EXPECT_EQ(PanelItems(tree, "On the table").size(), 1u) << tree;
    EXPECT_EQ(tree.find("a card face down"), std::string::npos) << "my own cards show" << tree;
    // The own five and the table's: nothing of the other hands anywhere in the client.
    EXPECT_EQ(FacesShown(tree), 6u) << tree;
    // Every window names them, the manager's and the players': six different cards.
    EXPECT_EQ(CardsNamed(tree).size(), 6u) << tree;
  }
}

// A card Alice lays (or draws, when none fits) is seen and heard by the others: the service's
// referee takes it from her hand and hands the turn on. A card she draws shows its face to her
// alone.
TEST_F(GameRoomsEndToEnd, ACardLaidIsSeenByTheOthers) {
  User& alice = SignIn(Alice);
  User& bob = SignIn(Bob);
  User& carol = SignIn(Carol);
  ASSERT_TRUE(StartGame(alice, MatchRow, "rgam/match", {&bob, &carol}))
      << alice.Tree() << RoomRequests();
  for (User* user : {&alice, &bob, &carol}) {
    user->Advance(500);
    ASSERT_TRUE(user->Sees("\"My cards\"")) << user->TreeAll();
  }

  // Alice moves first: she lays the first card of her hand that fits; when none fits she draws.
  // Bobby and Carol see the table or the deck change.
  const std::string card = LayOrDraw(alice);
  const bool laid = !card.empty();
  ASSERT_NE(card, "?");
  // Everyone is told the move: the card laid by its name, a card drawn by its name to its drawer
  // alone.
  alice.Advance(500);
  EXPECT_TRUE(alice.Hears(laid ? "You lay " + card : "You draw ")) << alice.Tree();
  for (User* other : {&bob, &carol}) {
    SCOPED_TRACE(other->Name());
    other->Advance(500);
    EXPECT_TRUE(WaitFor([&] {
      const std::string tree = other->Tree();
      return laid ? PanelItems(tree, "On the table").size() == 2
                  : tree.find("\"35 cards\"") != std::string::npos;
    })) << other->Tree()
        << RoomRequests();
    EXPECT_TRUE(other->Hears(laid ? "Alice lays " + card : "Alice draws a card")) << other->Tree();
  }
  // A card drawn is hers alone: she reads its face among her six, the others no more faces than
  // their own and the table's.
  if (!laid) {
    alice.Advance(500);
    EXPECT_TRUE(WaitFor([&] { return FocusedPanelItems(alice.Tree()).size() == 6; }))
        << alice.Tree();
    const std::string tree = alice.TreeAll();
    EXPECT_EQ(tree.find("a card face down"), std::string::npos) << "the drawn card shows" << tree;
    EXPECT_EQ(FacesShown(tree), 7u) << tree;
    for (User* other : {&bob, &carol})
      EXPECT_EQ(FacesShown(other->TreeAll()), 6u) << other->Name();
  }
}

// Alice and Bobby play the card game. The start and each move tell both whose turn it is, the
// player who moves next hearing "Your turn" (he heard only the other's move), and the start says
// nothing more. Bobby then leaves his
// turn alone: once its minute has passed, on the rooms' clock and on both clients', Alice is told
// once that he ran out of time, and offered to hurry him.
TEST_F(GameRoomsEndToEnd, EachCardMoveTellsWhoseTurnItIsAndATimeOutIsToldOnce) {
  User& alice = SignIn(Alice);
  User& bob = SignIn(Bob);
  ASSERT_TRUE(StartGame(alice, MatchRow, "rgam/match", {&bob})) << alice.Tree() << RoomRequests();
  for (User* user : {&alice, &bob}) {
    user->Advance(500);
    ASSERT_TRUE(user->Sees("\"My cards\"")) << user->TreeAll();
  }
  // The start's status is told a moment after the start, behind what the room said before it
  // (the game's description, on the bar until then).
  for (User* user : {&alice, &bob})
    user->Advance(1500);
  EXPECT_TRUE(alice.Hears("Your turn")) << alice.Spoken();
  EXPECT_TRUE(bob.Hears("Alice's turn")) << bob.Spoken();
  // The game view comes with the start unnamed: its bare name told nothing.
  for (User* user : {&alice, &bob}) {
    user->Advance(1000);
    const std::string heard = user->Spoken();
    EXPECT_EQ(heard.find("\"Game\""), std::string::npos) << user->Name() << "\n" << heard;
  }
  ASSERT_NE(LayOrDraw(alice), "?");
  alice.Advance(1000);
  bob.Advance(1000);
  EXPECT_TRUE(alice.Hears(". Bobby's turn")) << alice.Spoken();
  EXPECT_TRUE(bob.Hears(". Your turn")) << bob.Spoken();
  alice.Spoken();
  bob.Spoken();

  // The time runs as it does for users: a second at a time on every clock, the clients' a little
  // ahead of the rooms'.
  for (int second = 0; second < 75; ++second) {
    bob.Advance(1000);
    alice.Advance(1000);
    service->AdvanceRooms(std::chrono::milliseconds(1000));
  }
  EXPECT_TRUE(alice.Hears("Bobby ran out of time")) << alice.Tree() << RoomRequests();
  const std::string heard = alice.Spoken();
  size_t told = 0;
  for (size_t at = heard.find("ran out of time"); at != std::string::npos;
       at = heard.find("ran out of time", at + 1))
    ++told;
  EXPECT_EQ(told, 1u) << heard;
  EXPECT_TRUE(alice.Sees("Button role=43 \"Hurry\"")) << alice.Tree();
}

// The status line that tells the last roll ("Alice rolled three and four: 7", in the roller's
// own window "you rolled ..."); empty without one.
std::string RollTold(const std::string& tree) {
  const size_t rolled = tree.find(" rolled ");
  const size_t status = tree.rfind("status \"", rolled);
  if (rolled == std::string::npos || status == std::string::npos)
    return "";
  return tree.substr(status + 8, tree.find('"', status + 8) - status - 8);
}

// What a window shows of the dice: the faces and the sum the status line tells (without whose
// turn it tells after them, which differs from window to window).
std::string DiceShown(const std::string& tree) {
  static const std::regex roll(" rolled [a-z]+ and [a-z]+: [0-9]+");
  const size_t dice = tree.find("role=20 \"Dice\"");
  const std::string told = RollTold(tree);
  std::smatch rolled;
  if (dice == std::string::npos || !std::regex_search(told, rolled, roll))
    return "";
  return tree.substr(dice, tree.find("msctls_statusbar32", dice) - dice) + rolled.str();
}

// Two roll the dice in turn: the service rolls for the player whose turn it is, both windows
// show the same faces and sum, and both hear each roll: who rolled, the faces and their sum, the
// roller's points so far, and whose turn it is now (the one who rolls next hears "Your turn",
// not only at the start).
TEST_F(GameRoomsEndToEnd, TwoRollTheDiceInTurnAndBothHearEachRoll) {
  User& alice = SignIn(Alice);
  User& bob = SignIn(Bob);
  ASSERT_TRUE(StartGame(alice, ThirtyRow, "rgam/thirty", {&bob})) << alice.Tree() << RoomRequests();
  const uint32_t room = OnlyRoom("rgam/thirty");
  const auto step = [&] { return RoomStep(room); };
  for (User* user : {&alice, &bob}) {
    user->Advance(500);
    ASSERT_TRUE(user->Sees("role=20 \"Dice\"")) << user->Name() << "\n" << user->Tree();
    // A player who waited with his chat on has the focus in its edit: he Tabs to a die.
    ASSERT_TRUE(user->TabUntil([&] { return user->FocusIsOnRole("role=34"); }))
        << user->Name() << "\n" << user->Tree();
    user->Spoken();
  }
  User* roller = &alice;
  User* other = &bob;
  std::string previous;
  std::map<const User*, int> points;
  for (int turn = 0; turn < 4; ++turn) {
    SCOPED_TRACE(roller->Name() + " rolls, turn " + std::to_string(turn));
    const uint64_t before = step();
    roller->Press("R");
    ASSERT_TRUE(WaitFor([&] { return step() > before; })) << "the service rolled\n"
                                                          << roller->Tree() << RoomRequests();
    // Both windows show the roll: new faces, unless the same came again (then they stay for
    // the two seconds looked).
    std::string shown;
    const auto same = [&] {
      shown = DiceShown(roller->Tree());
      return !shown.empty() && shown == DiceShown(other->Tree());
    };
    for (int look = 0; look < 100 && !(same() && shown != previous); ++look)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(same()) << roller->Tree() << other->Tree();
    previous = shown;
    // The status is told a moment after it changes.
    roller->Advance(1000);
    other->Advance(1000);
    const int rolled = LastRoll(shown);
    EXPECT_GE(rolled, 2);
    EXPECT_LE(rolled, 12);
    // The roller is told "You rolled ...", the other the roller's name, then the roller's
    // points so far, then each whose turn.
    const std::string faces = shown.substr(shown.find(" rolled "));
    const std::string total = std::to_string(points[roller] += rolled) + " points. ";
    EXPECT_TRUE(roller->Hears("You" + faces + ". You: " + total + other->Name() + "'s turn"))
        << roller->Tree();
    EXPECT_TRUE(other->Hears(roller->Name() + faces + ". " + roller->Name() + ": " + total +
                             "Your turn"))
        << other->Tree();
    roller->Spoken();
    other->Spoken();
    std::swap(roller, other);
  }
}

// Alice asks for the rules in her new dice room (F1, the room menu's "Rules"): the main window
// opens the service's rules dialog for the room, whose text holds them for her screen reader to
// read (focused on a display: the keys' Orca test); they are not announced as well (she heard
// them twice).
TEST_F(GameRoomsEndToEnd, TheRulesOfTheDiceGameAreTold) {
  User& alice = SignIn(Alice);
  ASSERT_TRUE(OpenNewRoom(alice, ThirtyRow, "row of \"Players\": \"you\"")) << alice.Tree();
  alice.Spoken();
  alice.Press("F1");
  EXPECT_TRUE(alice.Sees("\"Rules\" value=\"Press R to roll two dice when it is your turn"))
      << alice.Tree() << alice.Process().Diagnostics();
  EXPECT_EQ(alice.Spoken().find("Press R to roll"), std::string::npos);
}

// Alice rolls at once after she started the game while Bobby's line is slow: the start and the
// roll reach his window together, in one push. His window shows the roll and tells it, and the
// name of the game view, which the start's switch shows after it, neither covers the roll's
// status nor cuts its speech off.
TEST_F(GameRoomsEndToEnd, ARollRightAfterTheStartReachesTheOtherWindow) {
  User& alice = SignIn(Alice);
  User& bob = SignIn(Bob);
  ASSERT_TRUE(StartGame(alice, ThirtyRow, "rgam/thirty", {&bob}, "",
                        [&] { service->HoldRoomPushesTo(Bob.Number); }))
      << alice.Tree() << RoomRequests();
  const uint32_t room = OnlyRoom("rgam/thirty");
  const auto step = [&] { return RoomStep(room); };
  alice.Advance(500);
  ASSERT_TRUE(alice.Sees("role=20 \"Dice\"")) << alice.Tree();
  const uint64_t before = step();
  alice.Press("R");
  ASSERT_TRUE(WaitFor([&] { return step() > before; })) << alice.Tree() << RoomRequests();
  ASSERT_TRUE(WaitFor([&] { return !DiceShown(alice.Tree()).empty(); })) << alice.Tree();
  bob.Spoken();
  ASSERT_GT(service->ReleaseRoomPushesTo(Bob.Number), 1u);
  // Less than the second a view's name stays on the status line.
  bob.Advance(500);
  std::string shown;
  EXPECT_TRUE(WaitFor([&] {
    shown = DiceShown(bob.Tree());
    return !shown.empty() && shown == DiceShown(alice.Tree());
  })) << alice.Tree()
      << bob.Tree();
  EXPECT_GE(LastRoll(shown), 2) << shown;
  bob.Advance(1000);
  const std::string heard = bob.Spoken();
  const size_t roll = heard.find("Alice rolled ");
  ASSERT_NE(roll, std::string::npos) << heard;
  EXPECT_EQ(heard.find("\"Game\"", roll), std::string::npos) << "the roll was cut off\n" << heard;
}

// Bobby enters Alice's dice room by its number and presses "Ready to play" as soon as it shows,
// within the moment after his entry in which a role is not toggled: the press is kept, not
// dropped with the button, and once the moment has passed he is a player on Alice's list.
TEST_F(GameRoomsEndToEnd, ReadyPressedAtOnceAfterTheEntryMakesAPlayer) {
  User& alice = SignIn(Alice);
  User& bob = SignIn(Bob);
  ASSERT_TRUE(OpenNewRoom(alice, ThirtyRow, "row of \"Players\": \"you\"")) << alice.Tree();
  OpenRoom(bob, ThirtyRow, std::to_string(OnlyRoom("rgam/thirty")));
  ASSERT_TRUE(bob.Sees("Button role=43 \"Ready to play\"")) << bob.Tree();
  ASSERT_TRUE(bob.TabTo("Button role=43 \"Ready to play\"")) << bob.Tree();
  bob.Press("Space");
  EXPECT_TRUE(bob.Sees("Button role=43 \"Ready to play\"", 1000))
      << "the button went" << bob.Tree();
  bob.Advance(1000);
  EXPECT_TRUE(alice.Sees("row of \"Players\": \"Bobby\"")) << alice.Tree() << bob.Tree();
}

// Alice gives up the running dice game and leaves (the first close warns, the second closes):
// she is told her outcome as her window goes. The game is over, and Bobby's window, which the room
// hands the management to, stays in front on the game's result, without a message box about a
// room parameter, and offers him the next game, whose players he chooses once he takes it. He is
// told that she left.
TEST_F(GameRoomsEndToEnd, APlayerWhoGivesUpAndLeavesLeavesTheOtherInHisRoom) {
  User& alice = SignIn(Alice);
  User& bob = SignIn(Bob);
  ASSERT_TRUE(StartGame(alice, ThirtyRow, "rgam/thirty", {&bob})) << alice.Tree() << RoomRequests();
  const uint32_t room = OnlyRoom("rgam/thirty");
  for (User* user : {&alice, &bob}) {
    user->Advance(500);
    ASSERT_TRUE(user->Sees("role=20 \"Dice\"")) << user->Name() << "\n" << user->Tree();
  }
  alice.Press("Alt+F4");
  alice.Advance(100);
  alice.Press("Alt+F4");
  ASSERT_TRUE(WaitFor([&] { return UsersOf(room) == std::vector<uint32_t>{Bob.Id}; }))
      << RoomRequests();
  EXPECT_TRUE(alice.Hears("You give up! The winner is Bobby! Game over!")) << alice.Spoken();
  for (int step = 0; step < 10; ++step)
    bob.Advance(500);
  EXPECT_TRUE(bob.Hears("Alice gives up! You win! Game over!")) << bob.Spoken();
  EXPECT_TRUE(bob.Hears("Alice leaves…")) << bob.Spoken();
  EXPECT_TRUE(bob.Sees("Button role=43 \"Ready to play\" focused")) << bob.Tree();
  EXPECT_FALSE(bob.Hears("Select the players to invite", 1000)) << bob.Spoken();
  bob.Press("Space");
  bob.Advance(500);
  EXPECT_TRUE(bob.Sees("row of \"Players\": \"you\"")) << bob.Tree();
  EXPECT_TRUE(bob.Hears("Select the players to invite")) << bob.Spoken();
  const std::string told = bob.Process().Diagnostics();
  EXPECT_EQ(told.find("don't registered"), std::string::npos) << told;
}

// The manager of a dice room bets 20 units on its settings panel (typed after the box's "0"): the
// start asks the service to take a game of each player, the bet from each, and to start the game
// with it.
TEST_F(GameRoomsEndToEnd, ABetsStartRecordsItsThreeAccountingCommands) {
  User& alice = SignIn(Alice);
  User& bob = SignIn(Bob);
  ASSERT_TRUE(StartGame(alice, ThirtyRow, "rgam/thirty", {&bob}, "Tab End 2 0"))
      << alice.Tree() << RoomRequests();
  const uint32_t room = OnlyRoom("rgam/thirty");
  const std::string id = std::to_string(room);
  const std::string players = std::to_string(Alice.Id) + "," + std::to_string(Bob.Id);
  const std::vector<AccountingCommand> expected{
      {Alice.Number, "rgam/thirty", "decriment_resource=" + players + "|game|" + id},
      {Alice.Number, "rgam/thirty",
       "createpointtransfer=" + players + "|-20|betgame|" + id + "|thirty"},
      {Alice.Number, "rgam/thirty", "start_game=" + id + "|20|0|0|" + players},
  };
  EXPECT_EQ(service->Commands(), expected) << CommandsOf("rgam/thirty") << RoomRequests();
}

} // namespace
} // namespace qev::sim::rooms_e2e
