// The referee of a game served in this process: the step that starts a game, the game requests
// from participants, the hurry credits on the virtual clock, a leaving player, the room state
// across a restart and the game log's bytes.
#include "client/rooms/Ctrl.gameroom.h"
#include "client/shell/glob.h"
#include "tests/client/rooms/served_game_fixture.h"
#include "tests/common/temp_folder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace qev::client {
namespace {

using namespace std::chrono_literals;
using testing::TBetParams;
using testing::TServedGame;
using testing::U8;

// The routine reports success and returns true without touching any room value, so a change of
// step id or active player seen after a bot's move comes from the referee itself.
constexpr const char16_t* Moves = u"function Bot(var bot: TPlayer; var ok: boolean): boolean;\n"
                                  u"begin\n  ok := true;\n  result := true;\nend;\n";

// Users 2 and 3 at seats 0 and 2, a bot at seat 1; user 4 watches.
struct TStartedGame : TServedGame {
  // The index in seats is the seat number and the value its user id, with 0 for a bot. An id that
  // did not enter the room, such as 9 in the bets test, gives a seat without a present user.
  explicit TStartedGame(TControlRequestMode crm = crmOffline, TBetParams bets = {},
                        std::vector<uint32_t> seats = {2, 0, 3}, bool privateSeats = false)
      : TServedGame(crm, u"rgam_table", bets, privateSeats) {
    for (uint32_t id : {2u, 3u, 4u})
      Enter(id);
    Seat(seats);
  }
};

// A push reads "2 <- gamestart=...", so cutting it at " <- " leaves the receiver, here "2". Order
// and repeats are kept, so a start sent twice to one user would fail the comparison.
std::vector<std::string> GameStarts(const std::vector<std::string>& pushes) {
  std::vector<std::string> starts;
  for (const std::string& push : pushes)
    if (push.find("<- gamestart=") != std::string::npos)
      starts.push_back(push.substr(0, push.find(" <- ")));
  return starts;
}

TEST(GameRoomStart, TheStartingStepTellsEveryoneOnceAndBooksTheGame) {
  TStartedGame game;
  // Flushed hands over the pushes gathered so far and empties the queue. Without this call the
  // pushes from entering and seating would be mixed with those of the start.
  game.Flushed();
  EXPECT_EQ(U8(game.StartBy(2)).substr(0, 2), "ok");
  EXPECT_TRUE(game.Room->IsStartDone());
  // One push per player and one per viewer, each to that user alone.
  EXPECT_EQ(GameStarts(game.Flushed()), (std::vector<std::string>{"2", "3", "4"}));
  // The resource is taken from the humans alone, while start_game lists each seat in order, with 0
  // for the bot. The 7 in both is the number of the game, which also ends the name of its log
  // file.
  EXPECT_EQ(game.Commands(), (std::vector<std::string>{"decriment_resource=2,3|game|7",
                                                       "start_game=7|0|0|3|2,0,3"}));

  // A later step is a move, not a start.
  game.Host.Calls.clear();
  EXPECT_EQ(U8(game.Step(3)).substr(0, 2), "ok");
  EXPECT_TRUE(GameStarts(game.Flushed()).empty());
  EXPECT_TRUE(game.Commands().empty());
}

// A transfer takes the bet times 1000 to the power of the rank from each human: 10 at rank 1 gives
// 10000, and 10 at rank 7 gives 1 followed by 22 zeros, which no 64-bit integer holds. The bank
// counts unscaled bets, so two humans betting 10 make 20 at either rank. User 9 is not in the
// room, so he is not charged and his seat is booked as 0. With bots alone, start_game reports bet
// and rank as 0 although 10 and 1 were set.
TEST(GameRoomStart, BetsAndFeesBookTheirTransfers) {
  struct TCase {
    const char* Name;
    bool Fee;
    uint32_t Bet, Rank;
    std::vector<uint32_t> Seats;
    std::vector<std::string> Commands;
    uint32_t Bank;
  };
  const TCase cases[] = {
      {"bet 10 at rank 1, two humans and a bot",
       false,
       10,
       1,
       {2, 0, 3},
       {"decriment_resource=2,3|game|7", "createpointtransfer=2,3|-10000|betgame|7|table",
        "start_game=7|10|1|3|2,0,3"},
       20},
      {"bet 5 at rank 0, a seat whose user left",
       false,
       5,
       0,
       {2, 9},
       {"decriment_resource=2|game|7", "createpointtransfer=2|-5|betgame|7|table",
        "start_game=7|5|0|3|2,0"},
       5},
      {"no bet in a fee game",
       true,
       0,
       0,
       {2, 3},
       {"decriment_resource=2,3|game|7", "createpointtransfer=2,3|-1|feegame|7|table",
        "start_game=7|0|0|3|2,3"},
       0},
      {"a transfer beyond 64 bits",
       false,
       10,
       7,
       {2, 3},
       {"decriment_resource=2,3|game|7",
        "createpointtransfer=2,3|-10000000000000000000000|betgame|7|table",
        "start_game=7|10|7|3|2,3"},
       20},
      {"bots only: nothing to book", false, 10, 1, {0, 0}, {"start_game=7|0|0|3|0,0"}, 0},
  };
  for (const TCase& c : cases) {
    TStartedGame game(crmOffline, {true, c.Fee}, c.Seats);
    {
      // Bet and rank must be in the room before StartBy, because the starting step books the
      // transfers from them.
      TForcedMode forced(*game.Room);
      game.Room->get(u"i__").Get(u"bet").SetValue(Variant::OfInt(varLongWord, c.Bet));
      game.Room->get(u"i__").Get(u"rank").SetValue(Variant::OfInt(varLongWord, c.Rank));
      // In the bots-only case user 2 has no seat, so he is made the manager before he sends the
      // starting step.
      if (c.Seats[0] == 0)
        game.Room->SetManager(2);
      forced.End();
    }
    game.StartBy(2);
    // The whole list is compared, so the order counts too: the resource first, then the transfer,
    // then start_game.
    EXPECT_EQ(game.Commands(), c.Commands) << c.Name;
    EXPECT_EQ(game.Room->get(u"i__").Get(u"bank").GetValue().AsInt64(), c.Bank) << c.Name;
  }
}

TEST(GameRoomRequests, DrawIsRefusedUntilAPlayerInAGameOffersIt) {
  TStartedGame game;
  // User 2 does hold a seat, so the refusal comes from the game not having started.
  EXPECT_EQ(U8(game.Request(2, u"draw")), "err:game_not_start");
  game.StartBy(2);
  // User 9 never entered the room, while user 4 below is present but has no seat; the two get
  // different errors.
  EXPECT_EQ(U8(game.Request(9, u"draw")), "err:user_not_found");
  EXPECT_EQ(U8(game.Request(4, u"draw")), "err:invalid_request");
  game.Flushed();
  EXPECT_EQ(U8(game.Request(2, u"draw")).substr(0, 2), "ok");
  EXPECT_TRUE(game.SeatFlag(0, u"draw"));
  // The serving side's step, sent to every window, the offering one too: a draw that ends the
  // game is an end that every window takes.
  std::vector<std::string> steps;
  for (const std::string& push : game.Flushed())
    if (push.find("<- synch=") != std::string::npos)
      steps.push_back(push);
  ASSERT_FALSE(steps.empty());
  for (const std::string& step : steps)
    EXPECT_NE(step.find("|*|"), std::string::npos) << step;
  // User 3 sits at seat 2. Once that seat has lost, he has no game left in which to offer a draw.
  game.SetSeat(2, u"loss", Variant(true));
  EXPECT_EQ(U8(game.Request(3, u"draw")), "err:invalid_operation");
}

// Active players are numbered from 1 and seats from 0. User 2 at seat 1 is therefore active player
// 2, and the bots at seats 0 and 2 are players 1 and 3.
TEST(GameRoomRequests, BotsMoveOnlyAfterAPauseAndInTurn) {
  TStartedGame game(crmOffline, {}, {0, 2, 0});
  EXPECT_EQ(U8(game.Request(2, u"bot")), "off"); // no bot routine yet
  game.Program(Moves, u"Bot");
  game.Control->setBotWorkMode(bwmPeriodicallyOne);
  game.StartBy(2);
  // The request is accepted, but no time has passed since the starting step, so no bot moves and
  // the active player stays 2.
  EXPECT_EQ(U8(game.Request(2, u"bot")), "ok");
  EXPECT_EQ(game.Custom(u"activeplayer"), 2) << "the start was the last step: nothing moved";
  std::vector<int64_t> moved;
  for (int i = 0; i < 3; ++i) {
    // Each bot move is itself a step, so the pause has to run again before the next one. One
    // request then moves one bot, and the step id rises by exactly 1.
    game.Pass(3s);
    const uint64_t before = CustomStepId(*game.Room);
    EXPECT_EQ(U8(game.Request(2, u"bot")).substr(0, 2), "ok");
    EXPECT_EQ(CustomStepId(*game.Room), before + 1);
    moved.push_back(game.Custom(u"activeplayer"));
  }
  // The turn goes from player 2 to the bots alone, 1, 3 and 1 again, passing over the human's
  // number 2.
  EXPECT_EQ(moved, (std::vector<int64_t>{1, 3, 1}));

  // When activated, the bot that is the active player moves, and no other.
  game.Control->setBotWorkMode(bwmWhenActivated);
  // The pause is over here, so the "no" below comes from the active player being a human and not
  // from too early a request.
  game.Pass(3s);
  {
    TForcedMode forced(*game.Room);
    game.Room->get(u"c__").Get(u"activeplayer").SetValue(Variant(int32_t{2}));
    forced.End();
  }
  EXPECT_EQ(U8(game.Request(2, u"bot")), "no");
}

// The bot routine accepts its move, but the Turn routine bound to onPlayerTurn returns false. The
// move is then dropped, and the step id stays as it was.
TEST(GameRoomRequests, ABotsMoveThatThePackagesTurnRoutineRefusesIsNoStep) {
  TStartedGame game(crmOffline, {}, {0, 2});
  game.Program(std::u16string(Moves) +
                   u"function Turn(player: TPlayer): boolean;\nbegin result := false; end;\n",
               u"Bot");
  game.Room->onPlayerTurn.Set(game.Script->FindFunction(u"Turn"), game.Script.get());
  game.Host.TurnRoutine = true;
  game.Control->setBotWorkMode(bwmPeriodicallyAll);
  game.StartBy(2);
  game.Pass(3s);
  const uint64_t before = CustomStepId(*game.Room);
  EXPECT_EQ(U8(game.Request(2, u"bot")), "no");
  EXPECT_EQ(CustomStepId(*game.Room), before);
  // The script and its Turn routine stay bound; just the host's flag changes. No further time
  // passes before the next request, so the refused move did not start a new pause.
  game.Host.TurnRoutine = false; // a package without the routine: the move stands
  EXPECT_EQ(U8(game.Request(2, u"bot")).substr(0, 2), "ok");
  EXPECT_EQ(CustomStepId(*game.Room), before + 1);
}

// A turn lasts 60 seconds here. At 59 the wake gets an empty reply and the credits stay at 5; at
// 60 it succeeds and takes one, leaving 4. As credits remain, nobody gives up.
TEST(GameRoomRequests, WakeUsesACreditOnlyOnceTheTurnTimedOut) {
  TStartedGame game;
  game.StartBy(2);
  game.Step(3); // a step makes its sender the active player: user 3 is awaited
  game.Pass(59s);
  EXPECT_EQ(U8(game.Request(2, u"wake")), "");
  EXPECT_EQ(game.SeatValue(2, u"hurry"), 5);
  game.Pass(1s);
  EXPECT_EQ(U8(game.Request(2, u"wake")).substr(0, 2), "ok");
  EXPECT_EQ(game.SeatValue(2, u"hurry"), 4);
  EXPECT_EQ(game.Custom(u"giveup"), 0);
  // Rights come before the state of the game.
  EXPECT_EQ(U8(game.Request(4, u"wake")), "err:not_enough_rights");
}

TEST(GameRoomRequests, TheLastCreditMakesTheSleeperGiveUpAndClearsEveryDraw) {
  TStartedGame game(crmOffline, {}, {2, 3, 4});
  game.StartBy(2);
  game.Step(3);
  // The value packs the credits with an upper count in steps of 16: 1 + 16 * 3 = 49 is one credit
  // and a count of 3. Taking the last credit must leave 0, not 48.
  game.SetSeat(1, u"hurry", Variant::OfInt(varLongWord, 1 + 16 * 3));
  game.SetSeat(2, u"draw", Variant(true)); // user 4 offers; the requester does not
  game.Pass(60s);
  const std::string reply = U8(game.Request(2, u"wake"));
  EXPECT_EQ(reply.substr(0, 2), "ok") << reply;
  EXPECT_EQ(game.SeatValue(1, u"hurry"), 0) << "the upper count goes with the credit";
  EXPECT_TRUE(game.SeatFlag(1, u"loss"));
  EXPECT_FALSE(game.SeatFlag(2, u"draw"));
  // Losing players are listed by number from 1, so user 3 at seat 1 appears as 2.
  EXPECT_EQ(game.Control->LosingPlayers(), (std::vector<uint32_t>{2}));
}

TEST(GameRoomRequests, AnAbsentSleeperIsWaitedForSixtySecondsWhateverTheRoomSays) {
  TStartedGame game;
  // The room's own routine answers a time-out of 0, which switches waking off for a player who is
  // present. The fixed 60 seconds for an absent player do not depend on it.
  game.Program(u"function ___get_timeout_num(t: cardinal): cardinal;\nbegin result := 0; end;\n");
  game.StartBy(2);
  game.Step(3);
  game.Pass(60s);
  EXPECT_EQ(U8(game.Request(2, u"wake")), "") << "a time-out of 0 never wakes a present player";
  // Leaving with "other" keeps the seat in the game, whereas leaving with "user", as in the
  // leaving tests, marks it as lost.
  game.Request(3, u"out", {Variant(u"other")}); // left, but did not give up
  EXPECT_EQ(game.Custom(u"giveup"), 0);
  game.Pass(60s);
  EXPECT_EQ(U8(game.Request(2, u"wake")).substr(0, 2), "ok");
  EXPECT_EQ(game.SeatValue(2, u"hurry"), 4);
}

// The player to move earns a credit back with ten quick moves (each within half the turn), up to
// five. His draw offers and re-entries are no moves and earn nothing, and neither do they restart
// his time: they neither refill his credits nor keep the other from calling time.
TEST(GameRoomCredits, OnlyTheMoversQuickMovesEarnHimACreditBack) {
  TStartedGame game;
  game.Host.TurnRoutine = true;
  game.Program(u"function Turn(player: TPlayer): boolean;\nbegin result := true; end;\n");
  game.Room->onPlayerTurn.Set(game.Script->FindFunction(u"Turn"), game.Script.get());
  game.StartBy(2);
  game.Step(3); // user 3 takes the turn: awaited
  game.SetSeat(2, u"hurry", Variant::OfInt(varLongWord, 3));
  // Ten draw offers 5 seconds apart use 50 seconds of the turn. They match the ten quick moves
  // that would earn a credit, so counting them as moves would raise the 3.
  for (int i = 0; i < 10; ++i) {
    game.Pass(5s);
    game.Request(3, u"draw");
  }
  for (int i = 0; i < 12; ++i)
    game.Enter(3);
  EXPECT_EQ(game.SeatValue(2, u"hurry"), 3);
  // 50 seconds from the loop and 10 here make the full 60, so the wake succeeds only if neither
  // the offers nor the re-entries restarted the clock.
  game.Pass(10s);
  EXPECT_EQ(U8(game.Request(2, u"wake")).substr(0, 2), "ok") << "his time ran all along";
  EXPECT_EQ(game.SeatValue(2, u"hurry"), 2);
  // 30 seconds is exactly half of the 60-second turn and still counts as quick. The tenth such
  // move brings the credits from 2 back to 3.
  for (int i = 0; i < 10; ++i) {
    game.Pass(30s);
    game.Step(3);
  }
  EXPECT_EQ(game.SeatValue(2, u"hurry"), 3);
  game.Pass(31s);
  game.Step(3);
  EXPECT_EQ(game.SeatValue(2, u"hurry"), 3) << "a move after half the turn earns nothing";
  game.SetSeat(2, u"hurry", Variant::OfInt(varLongWord, 5));
  game.Step(3);
  EXPECT_EQ(game.SeatValue(2, u"hurry"), 5) << "five credits are the most";
}

// In the first game user 2 is still present when user 3 gives up, so the game is over but the room
// stays open. In the second both other users leave before the start, and the bot at seat 1 does
// not keep the room open once user 2 goes.
TEST(GameRoomLeaving, ALeavingPlayerGivesUpAndTheLastOneClosesTheRoom) {
  TStartedGame game(crmOffline, {}, {2, 3});
  game.Request(4, u"out", {Variant(u"user")});
  game.StartBy(2);
  game.Request(3, u"out", {Variant(u"user")});
  EXPECT_TRUE(game.SeatFlag(1, u"loss"));
  EXPECT_TRUE(game.Room->isOver());
  EXPECT_NE(game.Room->Mode(), rmClosed);

  TStartedGame alone(crmOffline, {}, {2, 0});
  alone.Request(3, u"out", {Variant(u"user")});
  alone.Request(4, u"out", {Variant(u"user")});
  alone.StartBy(2);
  alone.Request(2, u"out", {Variant(u"user")});
  EXPECT_EQ(alone.Room->Mode(), rmClosed);
  EXPECT_TRUE(alone.SeatFlag(0, u"loss"));
}

// Reads the user's role from his public section: 0 is a watcher, while 1 and 2 both let him play.
// The user must be in the room's configuration.
int64_t Role(TServedGame& game, uint32_t user) {
  return game.Room->get(TUserRoomConfig::PublicSectionName(user))
      .Get(u"player")
      .GetValue()
      .AsInt64();
}

// The search starts after the given user and runs in the order 2, 3, 4. From 2 it skips 3, whose
// role is 0, and takes 4; from 4 it wraps to 2. In the last call user 4 still has role 1, but the
// one being replaced is not a candidate, so the manager becomes 0.
TEST(GameRoomUsers, TheManagerPassesToTheNextUserWhoMayPlay) {
  TStartedGame game(crmOffline, {}, {2, 3});
  auto setRole = [&](uint32_t user, int32_t role) {
    TForcedMode forced(*game.Room);
    game.Room->get(TUserRoomConfig::PublicSectionName(user)).Get(u"player").SetValue(Variant(role));
    forced.End();
  };
  setRole(2, 2);
  setRole(3, 0);
  setRole(4, 1);
  game.Control->ChooseNextManager(*game.Control->findUserByID(2));
  EXPECT_EQ(game.Room->Manager(), 4u) << "a watcher only is passed over";
  game.Control->ChooseNextManager(*game.Control->findUserByID(4));
  EXPECT_EQ(game.Room->Manager(), 2u) << "the walk wraps around";
  setRole(2, 0);
  game.Control->ChooseNextManager(*game.Control->findUserByID(4));
  EXPECT_EQ(game.Room->Manager(), 0u) << "nobody else may play";
}

TEST(GameRoomUsers, APlayerComingBackToARunningGameIsAPlayerAgain) {
  TStartedGame game;
  int starts = 0;
  // The counter must end at 2, one for the start and one for the Done call below. A player coming
  // back adds none.
  game.Control->onStart.SetNative([&] { ++starts; });
  game.StartBy(2);
  game.Request(3, u"out", {Variant(u"other")});
  // His user record is gone after leaving, so the role 2 he gets on return follows from the seat
  // the running game still holds for him.
  EXPECT_EQ(game.Control->findUserByID(3), nullptr);
  game.Enter(3);
  game.Enter(5);
  EXPECT_EQ(Role(game, 3), 2);
  EXPECT_EQ(Role(game, 5), 0) << "a newcomer without a seat watches";
  // A restarted room program hears of the running game again.
  game.Control->Done(true, true);
  EXPECT_EQ(starts, 2);
}

TEST(GameRoomState, ARestoredGameKeepsTheTimeItsTurnHadUsed) {
  std::u16string state;
  {
    TStartedGame game;
    game.StartBy(2);
    game.Step(3);
    game.Pass(30s);
    game.Enter(2); // the time is read, not reset
    EXPECT_EQ(game.Custom(u"timeout"), 30);
    state = game.Control->serializeData();
  }
  // Nobody enters or sits down here: the users, seats and turn that the wake request needs come
  // from the serialized state. The 30 seconds used before plus 29 give 59, still too early, and
  // one more second reaches 60.
  TServedGame restored;
  restored.Control->unserializeData(state);
  EXPECT_EQ(restored.Control->SecondsSinceLastSynch(), 30);
  restored.Pass(29s);
  EXPECT_EQ(U8(restored.Request(2, u"wake")), "");
  restored.Pass(1s);
  EXPECT_EQ(U8(restored.Request(2, u"wake")).substr(0, 2), "ok");
}

// TDirs.Log is global to the process, so the fixture points it at a folder of its own for one test
// and puts the old value back afterwards. Tests that write a log must use this fixture, or their
// files land in whatever folder was set.
class GameRoomLog : public ::testing::Test {
protected:
  GameRoomLog() {
    fSavedLog = TDirs.Log;
    // The process tag keeps test processes running at the same time out of each other's folder.
    // Clearing it first removes what an aborted run left behind.
    fFolder = std::filesystem::temp_directory_path() /
              ("qev-game-log-" + qev::common::testing::ProcessTag());
    std::filesystem::remove_all(fFolder);
    TDirs.Log = (fFolder / "logs").u16string();
  }
  ~GameRoomLog() override {
    TDirs.Log = fSavedLog;
    std::filesystem::remove_all(fFolder);
  }
  // Binary mode keeps the bytes as written, with no line-end translation. A file that cannot be
  // opened gives an empty string, so callers check the size or look for expected text.
  std::string Bytes(const std::u16string& name) {
    std::ifstream in(std::filesystem::path(TDirs.Log) / std::filesystem::path(name),
                     std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::filesystem::path fFolder;
  std::u16string fSavedLog;
};

TEST_F(GameRoomLog, TheLogIsUtf16WithCarriageReturnsAndNoByteOrderMark) {
  TStartedGame game(crmDevel);
  game.StartBy(2);
  const std::string bytes = Bytes(u"rgam_table7.log");
  // Checked with ASSERT because size() - 2 below would wrap around on an empty log and make substr
  // throw.
  ASSERT_GE(bytes.size(), 8u);
  // The text "sc 3" in UTF-16 with the low byte first. The length 8 is given because the string
  // would otherwise end at its first zero byte, and the literal is split because "\03" would be
  // read as a single octal escape.
  EXPECT_EQ(bytes.substr(0, 8), std::string("s\0c\0 \0"
                                            "3\0",
                                            8));
  EXPECT_EQ(bytes.substr(bytes.size() - 2), std::string("\r\0", 2));
  // Every record is text: no byte pair past the records ends in anything but CR.
  size_t records = 0;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    records += bytes[i] == '\r' && bytes[i + 1] == '\0';
  EXPECT_GE(records, 1u);

  // An offline game writes none.
  TDirs.Log = (fFolder / "offline").u16string();
  TStartedGame offline;
  offline.StartBy(2);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(TDirs.Log)));
}

TEST_F(GameRoomLog, EachSeatsPrivateTermGoesToItsPlayerTheLogAndTheRoomState) {
  TStartedGame game(crmDevel, {}, {2, 0, 3}, true);
  auto hand = [](TServedGame& g, int seat) -> TConfigParam& {
    return g.Player(seat).PrivateSection()->Get(u"hand");
  };
  {
    TForcedMode forced(*game.Room);
    hand(game, 0).SetValue(Variant(u"ace"));
    hand(game, 1).SetValue(Variant(u"king"));
    forced.End();
  }
  game.Flushed();
  game.StartBy(2);
  std::vector<std::string> starts;
  // Keeps the receiver and, if there is one, the name of the first private term. Skipping the two
  // characters "|{" and taking four yields "t__0" for seat 0. Viewer 4 gets no term, and the bot's
  // seat 1 shows up in no push.
  for (const std::string& push : game.Flushed())
    if (push.find("<- gamestart=") != std::string::npos)
      starts.push_back(push.substr(0, push.find(" <- ")) +
                       (push.find("|{t__") != std::string::npos
                            ? " " + push.substr(push.find("|{t__") + 2, 4)
                            : ""));
  EXPECT_EQ(starts, (std::vector<std::string>{"2 t__0", "3 t__2", "4"}));

  std::u16string log;
  const std::string bytes = Bytes(u"rgam_table7.log");
  // Joins two bytes into one character, low byte first. The shift binds tighter than the "or", and
  // the casts to unsigned keep a byte above 127 from spreading its sign into the upper half.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    log += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1])
                                                                      << 8);
  const std::string text = U8(log);
  // Searching from the carriage return that ends the previous record ties the match to the
  // beginning of a record.
  EXPECT_NE(text.find("\rsp 0 "), std::string::npos) << text;
  EXPECT_NE(text.find("\rsp 1 "), std::string::npos) << "a bot's hand is logged too";
  EXPECT_NE(text.find("king"), std::string::npos);

  const std::u16string state = game.Control->serializeData();
  TServedGame restored(crmOffline, u"rgam_table", {}, true);
  restored.Control->unserializeData(state);
  // The seats are indexed below, so a restored room without its three players has to stop the test
  // here.
  ASSERT_EQ(restored.Room->Players().size(), 3u);
  EXPECT_EQ(U8(hand(restored, 0).GetValue().ToText()), "ace");
  EXPECT_EQ(U8(hand(restored, 1).GetValue().ToText()), "king");
}

TEST_F(GameRoomLog, ARoomNameNeverLeadsOutOfTheLogsFolder) {
  // Slashes, backslashes, colons and control characters each become an underscore. Dots inside the
  // name stay, as they are harmless without a separator, but a name that begins with them gets an
  // underscore in front: ".." with game 7 gives "_..7.log".
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"rgam_../../x", u"rgam_.._.._x7.log"},
      {u"rgam_a\\b:c", u"rgam_a_b_c7.log"},
      {u"..", u"_..7.log"},
      {u"rgam_t\r", u"rgam_t_7.log"},
  };
  for (const auto& [id, file] : cases)
    EXPECT_EQ(U8(GameLogFileName(id, 7)), U8(file));
}

// Outside a forced mode adding a result throws. Inside one it is accepted, and adding the same
// player twice lists him once, as number 3 for seat 2.
TEST(GameRoomResults, AProgramSetsResultsOnlyWhileTheServingSideChangesTheRoom) {
  TStartedGame game;
  const Variant player = ObjectToVar(&game.Player(2));
  EXPECT_THROW(game.Control->AddResultPlayers(TGameRoomCtrl::TResultList::Winning, player),
               std::exception);
  TForcedMode forced(*game.Room);
  game.Control->AddResultPlayers(TGameRoomCtrl::TResultList::Winning, player);
  game.Control->AddResultPlayers(TGameRoomCtrl::TResultList::Winning, player);
  EXPECT_EQ(game.Control->WinningPlayers(), (std::vector<uint32_t>{3}));
  EXPECT_FALSE(game.Control->ResultsEmpty());
}

} // namespace
} // namespace qev::client
