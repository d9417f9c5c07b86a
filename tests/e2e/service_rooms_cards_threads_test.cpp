// Users playing the card game and the dice game in rooms of the test service, each in a client
// process of its own, and the accounting a bet's start asks of the service.
#include "tests/e2e/service_rooms_e2e.h"

#include <regex>
#include <set>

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
                 const std::string& settings = "") {
    OpenRoom(manager, row, "");
    if (!manager.Sees("\"Done\""))
      return false;
    if (!settings.empty())
      manager.Press(settings);
    manager.Press("Enter");
    if (!manager.Sees("row of \"Players\": \"you\""))
      return false;
    const uint32_t room = OnlyRoom(path);
    for (User* player : players) {
      OpenRoom(*player, row, std::to_string(room));
      if (!player->Sees("Button role=43 \"Ready to play\""))
        return false;
      // A role is not toggled twice within a moment of the entry.
      player->Advance(2000);
      player->Press("Tab Space");
      if (!manager.Sees("row of \"Players\": \"" + player->Name() + "\""))
        return false;
    }
    // The rows come in the order of the entries, the manager's first: each is marked ready.
    for (size_t marked = 1; marked <= players.size(); ++marked) {
      manager.Press("Down Space");
      if (!manager.Sees("\"Start [" + std::to_string(marked + 1) + "]\""))
        return false;
    }
    // From the list back to the start button: past "Invite friends" ("Add a bot" is off).
    manager.Press("Shift+Tab Shift+Tab Space");
    return WaitFor([&] { return Started(path); });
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

// The sum of the last roll a text tells ("Rolled 7"); -1 without one.
int LastRoll(const std::string& text) {
  static const std::regex rolled("Rolled ([0-9]+)");
  int last = -1;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), rolled);
       it != std::sregex_iterator(); ++it)
    last = std::stoi((*it)[1].str());
  return last;
}

// Three play the card game, dealt at the service onto the standard table: each reads the faces
// of the own hand and of the card on the table, and no face of another's hand; a card laid is
// heard by the others.
TEST_F(GameRoomsEndToEnd, DISABLED_ThreePlayTheCardGameEachSeeingOnlyTheOwnHand) {
  User& alice = SignIn(Alice);
  User& bob = SignIn(Bob);
  User& carol = SignIn(Carol);
  ASSERT_TRUE(StartGame(alice, MatchRow, "rgam/match", {&bob, &carol}))
      << alice.Tree() << RoomRequests();
  std::vector<User*> all{&alice, &bob, &carol};
  for (User* user : all) {
    user->Advance(500);
    EXPECT_TRUE(user->Sees("\"My cards\"")) << user->Name() << "\n" << user->TreeAll();
  }
  std::vector<std::set<std::string>> seen;
  for (User* user : all)
    seen.push_back(CardsNamed(user->TreeAll()));
  // Five cards of the own hand and the card on the table, which everyone sees.
  std::set<std::string> table = seen[0];
  for (const auto& cards : seen) {
    std::set<std::string> common;
    std::set_intersection(table.begin(), table.end(), cards.begin(), cards.end(),
                          std::inserter(common, common.end()));
    table = common;
  }
  EXPECT_EQ(table.size(), 1u) << "the card on the table";
  for (size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(all[i]->Name());
    EXPECT_EQ(seen[i].size(), 6u) << all[i]->TreeAll();
  }
  // The cards are told apart by the hands: no two players share a card but the table's.
  std::set<std::string> everyone;
  for (const auto& cards : seen)
    everyone.insert(cards.begin(), cards.end());
  EXPECT_EQ(everyone.size(), 16u);

  // Alice moves first: a card of her hand that fits, laid with Enter in her hand; else she
  // draws. Bobby and Carol hear it.
  bob.Spoken();
  carol.Spoken();
  alice.Press("Enter");
  alice.Advance(500);
  alice.Press("D");
  for (User* other : {&bob, &carol}) {
    other->Advance(500);
    const std::string heard = other->Spoken();
    EXPECT_NE(heard, "") << other->Name();
  }
}

// Two roll the dice in turn: the service rolls, both hear the sum of every roll.
TEST_F(GameRoomsEndToEnd, TwoRollTheDiceInTurnAndBothHearEachRoll) {
  User& alice = SignIn(Alice);
  User& bob = SignIn(Bob);
  ASSERT_TRUE(StartGame(alice, ThirtyRow, "rgam/thirty", {&bob})) << alice.Tree() << RoomRequests();
  alice.Advance(500);
  bob.Advance(500);
  alice.Spoken();
  bob.Spoken();
  User* roller = &alice;
  User* other = &bob;
  for (int turn = 0; turn < 4; ++turn) {
    SCOPED_TRACE(roller->Name() + " rolls, turn " + std::to_string(turn));
    roller->Press("R");
    ASSERT_TRUE(other->Hears("Rolled"))
        << other->Tree() << RoomRequests() << roller->Tree() << roller->Spoken();
    ASSERT_TRUE(roller->Hears("Rolled")) << roller->Tree();
    const int told = LastRoll(other->Spoken());
    EXPECT_GE(told, 2);
    EXPECT_LE(told, 12);
    EXPECT_EQ(LastRoll(roller->Spoken()), told);
    std::swap(roller, other);
    roller->Advance(1000);
    other->Advance(1000);
  }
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
