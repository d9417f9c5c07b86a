// Game rooms hosted by the service (the race and pile packages of the client's room tests, the
// example dice and card games): the start and its accounting, bets, moves refereed by the
// package's serving side, dice rolled and hands dealt there, a refused move put back at its sender
// alone, time-outs that rush a sleeper and then defeat him, and a bot that moves on the rooms'
// virtual clock.
#include "client/cross_controls/funcs.codec.h"
#include "client/cross_controls/funcs.h"
#include "client/games/exData.cards.h"
#include "common/utf.h"
#include "tests/sim/rooms/service_rooms_fixture.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace qev::sim {
namespace {

using namespace std::chrono_literals;
using testing::Pushes;
using testing::Readable;

// A step of a user's before a game's start, and the start of its reply.
struct Setting {
  uint32_t By;
  std::string Changes;
  std::string Reply;
};

class GameRooms : public testing::ServiceRoomsTest {
protected:
  // The rooms serve the example game package `name` ("chess" for "rgam/chess"); false when it
  // cannot be read.
  bool UseExample(const std::string& name) {
    path = "rgam/" + name;
    room = "rgam_" + name;
    std::optional<RoomPackage> example = testing::FolderPackage(path, QEV_EXAMPLE_PACKAGES);
    if (!example)
      return false;
    packages[path] = *example;
    return true;
  }
  uint64_t Cid() {
    const HostedRoomView* view = Room(id);
    return view ? view->ConfigId : 0;
  }
  // The term travels as a window writes a request's parameter: its quotes as "&#34;".
  RoomAnswer Step(uint32_t user, const std::string& changes, const std::string& mark = "synchd") {
    const std::string term = common::Utf16ToUtf8(client::VarToParamStr(
        client::Variant(common::Utf8ToUtf16("{" + room + ",[" + changes + "]}.")), false));
    return Send(user, path, id, "synch", {term, mark, std::to_string(Cid())});
  }
  // The manager `seats[0]` opens the room, the other users enter (each with the fixture's
  // `rating` in the record), every user is ready, the manager makes the `settings` steps, and
  // starts a game of these seats (0: a bot).
  RoomAnswer StartGame(const std::vector<uint32_t>& seats,
                       const std::vector<Setting>& settings = {}) {
    const uint32_t manager = seats.front();
    const auto enter = [&](uint32_t user, std::vector<std::string> params) {
      return rooms.Request(RoomCaller{user, testing::Record(user, rating), "en", false}, path,
                           "get", std::move(params));
    };
    EXPECT_EQ(enter(manager, {"hello", "new"}).Reply.substr(0, 1), "{");
    for (uint32_t user : seats) {
      if (user != 0 && user != manager) {
        EXPECT_EQ(enter(user, {"hello", "open", std::to_string(id)}).Reply.substr(0, 1), "{");
      }
    }
    EXPECT_EQ(Step(manager, "{i__,[{done,true}]}", "nosynchd").Reply, "ok");
    for (const Setting& setting : settings) {
      const std::string reply = Readable(Step(setting.By, setting.Changes, "nosynchd").Reply);
      EXPECT_EQ(reply.substr(0, setting.Reply.size()), setting.Reply) << setting.Changes;
    }
    for (uint32_t user : seats) {
      if (user != 0) {
        EXPECT_EQ(Step(user, "{u__" + std::to_string(user) + ",[{player,2}]}", "nosynchd").Reply,
                  "ok");
      }
    }
    const std::string count = std::to_string(seats.size());
    EXPECT_EQ(Step(manager,
                   "{i__,[{countplayers," + count + "}]},{c__,[{countplayers," + count + "}]}",
                   "nosynchd")
                  .Reply,
              "ok");
    std::string changes = "{i__,[{started,true},{mode,4}]}";
    for (size_t seat = 0; seat < seats.size(); ++seat)
      changes += ",{p__" + std::to_string(seat) + ",[{index," + std::to_string(seat) + "},{id," +
                 std::to_string(seats[seat]) + "}" +
                 (seat < names.size() ? ",{name,\"" + names[seat] + "\"}" : std::string()) + "]}";
    return Step(manager, changes);
  }
  // The count of the race as the last push to `user` tells it; -1 without one.
  static int CountTold(const RoomAnswer& answer, uint32_t user) {
    int count = -1;
    for (const RoomPush& push : answer.Pushes) {
      const size_t at = push.Line.find("{count,");
      if (at != std::string::npos &&
          std::find(push.To.begin(), push.To.end(), user) != push.To.end())
        count = std::stoi(push.Line.substr(at + 7));
    }
    return count;
  }

  std::string path = "rgam/race";
  std::string room = "rgam_race";
  // The room the steps go to: the first made, unless a test opens more.
  uint32_t id = 1;
  std::u16string rating;
  // The seats' names as the start sends them (base64, as the parameter's type carries text).
  std::vector<std::string> names;
};

// The example chess room: its serving side referees a move against the position it holds from
// the start of the game. A move against the rules and a move out of turn are refused; a legal
// move of the player whose turn it is is taken and hands the turn on, from the game's very first
// move and for both colours in turn.
TEST_F(GameRooms, TheChessRefereeTakesALegalMoveOfThePlayerToMoveOnly) {
  ASSERT_TRUE(UseExample("chess"));
  ASSERT_EQ(StartGame({3, 4}).Reply, "ok");
  const auto move = [&](uint32_t user, const std::string& text) {
    const std::string reply = Step(user, "{c__,[{move,\"" + text + "\"}]}").Reply;
    return reply.substr(0, reply.find('\r'));
  };
  const struct {
    uint32_t user;
    const char* move;
    std::string reply;
  } moves[] = {
      {3, "e2e4", "ok"},
      {3, "d2d4", "err:chess_not_your_turn"},
      {4, "e7e4", "err:chess_illegal_move"},
      {4, "e7e5", "ok"},
      {4, "d7d5", "err:chess_not_your_turn"},
      {3, "g1f3", "ok"},
      {4, "b8c6", "ok"},
      {3, "f1b5", "ok"},
      {3, "e1g1", "err:chess_not_your_turn"},
      {4, "a7a6", "ok"},
  };
  for (const auto& m : moves)
    EXPECT_EQ(move(m.user, m.move), m.reply) << m.user << " " << m.move;
}

// The board's status (the side to move, the castling rights) is the serving side's: a step that
// would set it is refused to a player whose turn it is not (and who does not manage the room),
// and a move's new status reaches the other player.
TEST_F(GameRooms, TheChessBoardsStatusIsNotTakenFromAPlayerOutOfTurnAndReachesThePlayers) {
  ASSERT_TRUE(UseExample("chess"));
  ASSERT_EQ(StartGame({3, 4}).Reply, "ok");
  const auto status = [&] {
    const std::string state = Readable(Open(4, path, 1).Reply);
    const size_t at = state.find("{e__chess,");
    return at == std::string::npos ? state : state.substr(at, state.find('}', at) - at + 1);
  };
  const std::string before = status();
  ASSERT_NE(before.find("e__chess"), std::string::npos) << before;
  // Black, whose turn it is not, would take white's castling rights away.
  EXPECT_EQ(Step(4, "{c__,[{e__chess,1}]}").Reply.substr(0, 4), "err:");
  EXPECT_EQ(status(), before);

  const RoomAnswer moved = Step(3, "{c__,[{move,\"e2e4\"}]}");
  ASSERT_EQ(moved.Reply.substr(0, 2), "ok");
  bool told = false;
  for (const std::string& push : Pushes(moved))
    told = told || (push.starts_with("4 <- ") && push.find("{e__chess,") != std::string::npos);
  EXPECT_TRUE(told) << ::testing::PrintToString(Pushes(moved));
  EXPECT_NE(status(), before);
}

// A step as a participant's raw client sends it.
struct RawStep {
  uint32_t By;
  std::string Changes;
};

std::string ChessMove(const std::string& text) {
  return "{c__,[{move,\"" + text + "\"}]}";
}

// The chess room's record of the moves played holding the one move, as a step carries it.
std::string ChessPlayed(const std::u16string& move) {
  return common::Utf16ToUtf8(
      client::EncodeBase64Line(client::EncodeTypedList({client::Variant(move)})));
}

// What a cheating participant's raw client tries in a running game of two (users 3 and 4, 3 at
// the first seat and to move first), against the serving side itself: each try is refused, the
// value it wrote is nowhere in the room's state afterwards, and the honest step after it is
// still taken.
struct Cheat {
  const char* Name;
  const char* Game;
  std::vector<RawStep> Before; // steps before the try, their replies not checked
  RawStep Try;
  std::string Refusal; // the start of the reply
  std::string Written; // what the try wrote, as the state would hold it
  RawStep Next;        // an honest step, taken
};

void PrintTo(const Cheat& cheat, std::ostream* out) {
  *out << cheat.Name;
}

class GameRoomCheats : public GameRooms, public ::testing::WithParamInterface<Cheat> {};

TEST_P(GameRoomCheats, TheServingSideRefusesTheTryAndTakesTheHonestStepAfterIt) {
  const Cheat& cheat = GetParam();
  ASSERT_TRUE(UseExample(cheat.Game));
  ASSERT_EQ(StartGame({3, 4}).Reply, "ok");
  for (const RawStep& step : cheat.Before)
    Step(step.By, step.Changes);
  const RoomAnswer tried = Step(cheat.Try.By, cheat.Try.Changes);
  EXPECT_EQ(Readable(tried.Reply).substr(0, cheat.Refusal.size()), cheat.Refusal);
  for (const RoomPush& push : tried.Pushes)
    EXPECT_EQ(push.Line.find(cheat.Written), std::string::npos) << Readable(push.Line);
  const std::string state = rooms.Request(Caller(3), path, "get", {"hello", "info", "1"}).Reply;
  EXPECT_NE(state.find("{started,true}"), std::string::npos) << Readable(state);
  EXPECT_EQ(state.find(cheat.Written), std::string::npos) << Readable(state);
  EXPECT_EQ(Step(cheat.Next.By, cheat.Next.Changes).Reply.substr(0, 2), "ok");
}

INSTANTIATE_TEST_SUITE_P(
    RawParticipants, GameRoomCheats,
    ::testing::Values(Cheat{"TurnHandedBackWithoutAMove",
                            "chess",
                            {{3, ChessMove("e2e4")}},
                            {4, "{c__,[{activeplayer,1}]}"},
                            "err:",
                            "{activeplayer,1}",
                            {4, ChessMove("e7e5")}},
                      Cheat{"WhiteMovesABlackPawnAfterTheTurnWasHandedBack",
                            "chess",
                            {{3, ChessMove("e2e4")}, {4, "{c__,[{activeplayer,1}]}"}},
                            {3, ChessMove("e7e5")},
                            "err:chess_not_your_turn",
                            "{move,\"e7e5\"}",
                            {4, ChessMove("e7e5")}},
                      Cheat{"PawnLeftUnpromotedOnTheLastRank",
                            "chess",
                            {{3, ChessMove("h2h4")},
                             {4, ChessMove("g7g5")},
                             {3, ChessMove("h4g5")},
                             {4, ChessMove("h7h6")},
                             {3, ChessMove("g5h6")},
                             {4, ChessMove("a7a6")},
                             {3, ChessMove("h6h7")},
                             {4, ChessMove("a6a5")}},
                            {3, ChessMove("h7g8")},
                            "err:chess_promotion_needed",
                            "{move,\"h7g8\"}",
                            {3, ChessMove("h7g8q")}},
                      // The computer's search reads it: only the serving side's engine writes
                      // it, and the manager's step does not either.
                      Cheat{"MovesPlayedRewrittenByTheManager",
                            "chess",
                            {{3, ChessMove("e2e4")}},
                            {3, "{c__,[{history,\"" + ChessPlayed(u"d2d4") + "\"}]}"},
                            "err:",
                            ChessPlayed(u"d2d4"),
                            {4, ChessMove("e7e5")}},
                      Cheat{"StatusSpokenByThePlayerToMove",
                            "chess",
                            {},
                            {3, "{c__,[{status,5}]}"},
                            "err:",
                            "{status,5}",
                            {3, ChessMove("e2e4")}},
                      Cheat{"StatusSpokenOutOfTurn",
                            "chess",
                            {},
                            {4, "{c__,[{status,5}]}"},
                            "err:",
                            "{status,5}",
                            {3, ChessMove("e2e4")}},
                      Cheat{"BankFilled",
                            "chess",
                            {},
                            {3, "{i__,[{bank,1000}]}"},
                            "err:",
                            "{bank,1000}",
                            {3, ChessMove("e2e4")}},
                      Cheat{"OwnWin",
                            "chess",
                            {},
                            {3, "{p__0,[{winn,true}]}"},
                            "err:",
                            "{winn,true}",
                            {3, ChessMove("e2e4")}},
                      Cheat{"OthersGiveUp",
                            "chess",
                            {},
                            {3, "{c__,[{giveup,2}]}"},
                            "err:",
                            "{giveup,2}",
                            {3, ChessMove("e2e4")}},
                      Cheat{"GameStoppedByAPlayerNotManagingIt",
                            "chess",
                            {},
                            {4, "{i__,[{started,false}]}"},
                            "err:",
                            "{started,false}",
                            {3, ChessMove("e2e4")}},
                      Cheat{"OwnPointsSet",
                            "thirty",
                            {},
                            {3, "{p__0,[{points,29}]}"},
                            "err:",
                            "{points,29}",
                            {3, "{c__,[{roll,1}]}"}},
                      Cheat{"OthersPointsSet",
                            "thirty",
                            {},
                            {4, "{p__0,[{points,29}]}"},
                            "err:",
                            "{points,29}",
                            {3, "{c__,[{roll,1}]}"}}),
    [](const ::testing::TestParamInfo<Cheat>& info) { return std::string(info.param.Name); });

// A game under way ends with a result: its manager, playing, may stop it, and loses it by that;
// the other player is no loser.
TEST_F(GameRooms, AManagerWhoStopsAGameUnderWayForfeitsIt) {
  ASSERT_TRUE(UseExample("chess"));
  ASSERT_EQ(StartGame({3, 4}).Reply, "ok");
  ASSERT_EQ(Step(3, ChessMove("e2e4")).Reply.substr(0, 2), "ok");
  EXPECT_EQ(Step(3, "{i__,[{started,false}]}").Reply.substr(0, 2), "ok");
  const std::string state = rooms.Request(Caller(4), path, "get", {"hello", "info", "1"}).Reply;
  EXPECT_NE(state.find("{started,false}"), std::string::npos) << Readable(state);
  const size_t first = state.find("{p__0,");
  const size_t second = state.find("{p__1,");
  ASSERT_NE(first, std::string::npos) << Readable(state);
  ASSERT_NE(second, std::string::npos) << Readable(state);
  const auto seat = [&](size_t at) { return state.substr(at, state.find("]}", at) - at); };
  EXPECT_NE(seat(first).find("{loss,true}"), std::string::npos) << seat(first);
  EXPECT_EQ(seat(second).find("{loss,true}"), std::string::npos) << seat(second);
}

TEST_F(GameRooms, AGameIsStartedRefereedAndWonWithEachPrivatePartToItsOwner) {
  const RoomAnswer start = StartGame({3, 4});
  EXPECT_EQ(start.Reply, "ok");
  EXPECT_EQ(start.Commands,
            (std::vector<std::string>{"decriment_resource=3,4|game|1", "start_game=1|0|0|0|3,4"}));
  // Each player's start carries its own seat's private part, and no other's.
  int starts = 0;
  for (const RoomPush& push : start.Pushes) {
    if (!push.Line.starts_with("gamestart="))
      continue;
    ASSERT_EQ(push.To.size(), 1u);
    const std::string own = push.To[0] == 3 ? "|{t__0," : "|{t__1,";
    const std::string other = push.To[0] == 3 ? "t__1" : "t__0";
    EXPECT_NE(push.Line.find(own), std::string::npos) << push.Line;
    EXPECT_EQ(push.Line.find(other), std::string::npos) << push.Line;
    ++starts;
  }
  EXPECT_EQ(starts, 2);

  const struct {
    uint32_t user;
    int add;
    std::string reply; // its start
    int count;         // as the other player hears it after the move (-1: nothing heard)
  } moves[] = {
      {4, 1, "err:race_not_your_turn", -1},
      {3, 3, "err:race_bad_add", -1},
      {3, 2, "ok", 2},
      {3, 2, "err:race_not_your_turn", -1},
      {4, 1, "ok", 3},
      {3, 2, "ok", 5},
      {4, 2, "ok", 7},
      {3, 1, "ok", 8},
      {4, 2, "ok", 10},
  };
  uint64_t cid = Cid();
  for (const auto& move : moves) {
    SCOPED_TRACE(std::to_string(move.user) + " adds " + std::to_string(move.add));
    const RoomAnswer answer = Step(move.user, "{c__,[{add," + std::to_string(move.add) + "}]}");
    EXPECT_EQ(Readable(answer.Reply).substr(0, move.reply.size()), move.reply);
    const uint32_t other = move.user == 3 ? 4 : 3;
    EXPECT_EQ(CountTold(answer, other), move.count);
    // A refused move goes back at its sender; nobody else ever hears of it.
    if (answer.Reply.starts_with("err:")) {
      EXPECT_EQ(Pushes(answer), std::vector<std::string>{});
    }
    EXPECT_GE(Cid(), cid);
    cid = Cid();
  }
  // Whoever reached ten won, and the game is over.
  const RoomAnswer info = Open(4, path, 1);
  EXPECT_NE(info.Reply.find("{started,false}"), std::string::npos) << Readable(info.Reply);
  EXPECT_NE(info.Reply.find("{id,4},{index,1},{name,\"\"},{gender,0},{draw,false},{loss,false},"
                            "{winn,true}"),
            std::string::npos)
      << Readable(info.Reply);
}

// The names the manager's start gives the seats reach every player as they were sent, and stay
// so in the state a later entry reads: the serving side decodes each once and encodes it again.
TEST_F(GameRooms, TheSeatsNamesReachEveryPlayerAsTheStartGaveThem) {
  names = {"QWxpY2U=", "0JHQvtCx"}; // "Alice", and a name beyond ASCII
  const RoomAnswer start = StartGame({3, 4});
  ASSERT_EQ(start.Reply, "ok");
  for (uint32_t user : {3u, 4u}) {
    std::string heard;
    for (const RoomPush& push : start.Pushes)
      if (std::find(push.To.begin(), push.To.end(), user) != push.To.end())
        heard += push.Line;
    for (const std::string& name : names)
      EXPECT_NE(heard.find("{name,\"" + name + "\"}"), std::string::npos)
          << user << ": " << Readable(heard);
  }
  const std::string state = Open(5, path, 1).Reply;
  for (const std::string& name : names)
    EXPECT_NE(state.find("{name,\"" + name + "\"}"), std::string::npos) << Readable(state);
}

// The manager's bet, made before the start, is the game's stake: the start asks the service
// for a game of each human player, the transfer of the bet (times a thousand per rank) from
// each, and the start with the bet. A bet its maker's rating does not cover, or one from a
// player who does not manage the room, is refused and the game starts without one.
struct BetCase {
  const char* Name;
  const char16_t* Rating;
  std::vector<Setting> Settings;
  std::vector<std::string> Commands;
};

class GameRoomsBets : public GameRooms, public ::testing::WithParamInterface<BetCase> {};

TEST_P(GameRoomsBets, TheStartAsksTheServiceForTheBetsAccounting) {
  rating = GetParam().Rating;
  const RoomAnswer start = StartGame({3, 4}, GetParam().Settings);
  EXPECT_EQ(start.Reply, "ok");
  EXPECT_EQ(start.Commands, GetParam().Commands);
}

INSTANTIATE_TEST_SUITE_P(
    Bets, GameRoomsBets,
    ::testing::Values(
        BetCase{"Units",
                u"50",
                {{3, "{i__,[{bet,20}]}", "ok"}},
                {"decriment_resource=3,4|game|1", "createpointtransfer=3,4|-20|betgame|1|race",
                 "start_game=1|20|0|0|3,4"}},
        // Five units of rank 1 cover two of them: two thousand units.
        BetCase{"ARank",
                u"5000",
                {{3, "{i__,[{rank,1}]}", "ok"}, {3, "{i__,[{bet,2}]}", "ok"}},
                {"decriment_resource=3,4|game|1", "createpointtransfer=3,4|-2000|betgame|1|race",
                 "start_game=1|2|1|0|3,4"}},
        BetCase{"Refused",
                u"50",
                {{3, "{i__,[{bet,60}]}", "err:bet_too_big"}, {4, "{i__,[{bet,10}]}", "err"}},
                {"decriment_resource=3,4|game|1", "start_game=1|0|0|0|3,4"}},
        // Its low 16 bits are 0: the bet is the whole value, as the bank and transfer take it.
        BetCase{"BeyondSixteenBits",
                u"5000000",
                {{3, "{i__,[{bet,65536}]}", "err:bet_too_big"}},
                {"decriment_resource=3,4|game|1", "start_game=1|0|0|0|3,4"}},
        // Five units covered, five thousand not: the rank raised after the bet is refused.
        BetCase{"RankRaisedPastTheRating",
                u"4000",
                {{3, "{i__,[{bet,5}]}", "ok"}, {3, "{i__,[{rank,1}]}", "err:bet_too_big"}},
                {"decriment_resource=3,4|game|1", "createpointtransfer=3,4|-5|betgame|1|race",
                 "start_game=1|5|0|0|3,4"}}),
    [](const ::testing::TestParamInfo<BetCase>& info) { return std::string(info.param.Name); });

// The dice game of the examples: a roll the player whose turn it is asks for is answered with
// faces, whose sum both players are told as the game's status; the other's roll out of turn is
// refused.
TEST_F(GameRooms, TheServiceRollsTheDiceWithFaces) {
  ASSERT_TRUE(UseExample("thirty"));
  ASSERT_EQ(StartGame({3, 4}).Reply, "ok");
  EXPECT_EQ(Readable(Step(4, "{c__,[{roll,1}]}").Reply).substr(0, 22), "err:dice_not_your_turn");
  rooms.TakeScriptErrors();
  const RoomAnswer roll = Step(3, "{c__,[{roll,1}]}");
  EXPECT_EQ(roll.Reply, "ok");
  EXPECT_EQ(rooms.TakeScriptErrors(), std::vector<std::string>{});
  for (uint32_t user : {3u, 4u}) {
    int status = -1;
    for (const RoomPush& push : roll.Pushes)
      if (const size_t at = push.Line.find("{status,");
          at != std::string::npos &&
          std::find(push.To.begin(), push.To.end(), user) != push.To.end())
        status = std::stoi(push.Line.substr(at + 8));
    EXPECT_GE(status, 2) << user;
    EXPECT_LE(status, 12) << user;
  }
}

// The codes of a set of the card game as a push line carries them after `marker` ("{center,\""),
// in the section that starts with `section` when one is given ("{p__0,"): each the card's global
// index (six bits for 52 cards), its face-up bit, value and suit.
std::vector<int64_t> CardCodes(const std::string& line, const std::string& marker,
                               const std::string& section = "") {
  const size_t in = section.empty() ? 0 : line.find(section);
  const size_t at = in == std::string::npos ? in : line.find(marker, in);
  if (at == std::string::npos)
    return {};
  const size_t from = at + marker.size();
  const std::u16string text = common::Utf8ToUtf16(line.substr(from, line.find('"', from) - from));
  std::vector<int64_t> codes;
  for (const client::Variant& entry : client::DecodeTypedList(client::DecodeBase64Line(text)))
    codes.push_back(client::CardCodeOf(entry));
  return codes;
}

int CardIndex(int64_t code) {
  return static_cast<int>(code & 63);
}

// A card of the match game fits on `top` when it has its value or its suit.
bool CardFits(int64_t card, int64_t top) {
  return ((card >> 7) & 15) == ((top >> 7) & 15) || ((card >> 11) & 3) == ((top >> 11) & 3);
}

// The card game of the examples: each player's start carries the faces of that player's own
// hand, which the service keeps beside the codes everyone has, and no other hand's.
TEST_F(GameRooms, TheServiceDealsEachHandsFacesToItsOwnerOnly) {
  ASSERT_TRUE(UseExample("match"));
  const RoomAnswer start = StartGame({3, 4, 5});
  ASSERT_EQ(start.Reply, "ok");
  EXPECT_EQ(rooms.TakeScriptErrors(), std::vector<std::string>{});
  int starts = 0;
  for (const RoomPush& push : start.Pushes) {
    if (!push.Line.starts_with("gamestart="))
      continue;
    ++starts;
    ASSERT_EQ(push.To.size(), 1u);
    // The card on the table lies face up: its code carries its face above the card's index (six
    // bits for 52) and the flag that it is known (the seventh). The face alone says nothing: the
    // ace of spades has none.
    const std::vector<int64_t> center = CardCodes(push.Line, "{center,\"");
    ASSERT_EQ(center.size(), 1u) << push.Line;
    EXPECT_EQ((center[0] >> 6) & 1, 1) << center[0];
    const uint32_t seat = push.To[0] - 3;
    EXPECT_NE(push.Line.find("|{t__" + std::to_string(seat) + ",[{cards,\""), std::string::npos)
        << push.Line;
    for (uint32_t other : {0u, 1u, 2u}) {
      if (other != seat) {
        EXPECT_EQ(push.Line.find("t__" + std::to_string(other)), std::string::npos) << push.Line;
      }
    }
  }
  EXPECT_EQ(starts, 3);
}

// The example card game: the hands the deal made, as each player's start tells them to the
// player, and the card on the table.
class CardRooms : public GameRooms {
protected:
  struct Deal {
    std::vector<std::vector<int64_t>> Hands; // by seat
    int64_t Top = -1;
  };
  // Starts a game of the seats' users in room `id`: the deal, each hand of five cards.
  Deal StartCards(const std::vector<uint32_t>& seats) {
    const RoomAnswer start = StartGame(seats);
    EXPECT_EQ(start.Reply, "ok");
    Deal deal;
    for (size_t seat = 0; seat < seats.size(); ++seat) {
      std::string started;
      for (const RoomPush& push : start.Pushes)
        if (push.Line.starts_with("gamestart=") && push.To == std::vector<uint32_t>{seats[seat]})
          started = push.Line;
      deal.Hands.push_back(CardCodes(started, "{t__" + std::to_string(seat) + ",[{cards,\""));
      EXPECT_EQ(deal.Hands.back().size(), 5u) << started;
      const std::vector<int64_t> center = CardCodes(started, "{center,\"");
      EXPECT_EQ(center.size(), 1u) << started;
      deal.Top = center.empty() ? -1 : center.back();
    }
    return deal;
  }
  // The user's move of the card `number` (its global index + 1, or Draw), as the reply starts.
  std::string Move(uint32_t user, int number) {
    const std::string reply = Step(user, "{c__,[{move," + std::to_string(number) + "}]}").Reply;
    return reply.substr(0, reply.find('\r'));
  }
  static constexpr int Draw = -1;
};

// The referee of the card game holds the hands the deal made while the room's data changes
// around it: the player whose turn it is lays a card of the own hand that fits, or draws when
// none does; a card of another hand, one that does not fit, a draw while a card fits and a move
// out of turn are refused. Two players move in turn, each against the card the other laid.
TEST_F(CardRooms, TheRefereeTakesACardOfTheMoversOwnHandThatFits) {
  ASSERT_TRUE(UseExample("match"));
  const Deal deal = StartCards({3, 4, 5});
  ASSERT_EQ(deal.Hands.size(), 3u);
  int64_t top = deal.Top;
  for (uint32_t seat : {0u, 1u}) {
    const uint32_t user = seat + 3;
    SCOPED_TRACE("user " + std::to_string(user));
    const std::vector<int64_t>& hand = deal.Hands[seat];
    const std::vector<int64_t>& others = deal.Hands[1 - seat];
    ASSERT_FALSE(hand.empty());
    ASSERT_FALSE(others.empty());
    const auto fitting =
        std::find_if(hand.begin(), hand.end(), [&](int64_t card) { return CardFits(card, top); });
    const auto misfit =
        std::find_if(hand.begin(), hand.end(), [&](int64_t card) { return !CardFits(card, top); });
    struct Try {
      uint32_t user;
      int number;
      std::string reply;
    };
    std::vector<Try> moves{{user == 3 ? 4u : 3u, CardIndex(hand[0]) + 1, "err:cards_not_your_turn"},
                           {user, CardIndex(others[0]) + 1, "err:cards_not_in_hand"}};
    if (misfit != hand.end())
      moves.push_back({user, CardIndex(*misfit) + 1, "err:cards_does_not_fit"});
    if (fitting != hand.end())
      moves.push_back({user, Draw, "err:cards_one_fits"});
    moves.push_back({user, fitting != hand.end() ? CardIndex(*fitting) + 1 : Draw, "ok"});
    for (const Try& m : moves)
      EXPECT_EQ(Move(m.user, m.number), m.reply) << m.user << " moves " << m.number;
    if (fitting != hand.end())
      top = *fitting;
  }
  // The table holds the cards laid, the last on top, as anyone entering reads it.
  const std::vector<int64_t> center = CardCodes(Open(6, path, 1).Reply, "{center,\"");
  ASSERT_FALSE(center.empty());
  EXPECT_EQ(CardIndex(center.back()), CardIndex(top));
}

// Only the table moves the cards: a player's own rewrite of a set, the own hand included, is
// refused whatever it names, and the sets stay as they were dealt.
TEST_F(CardRooms, APlayersRewriteOfASetIsRefusedAndChangesNothing) {
  ASSERT_TRUE(UseExample("match"));
  const Deal deal = StartCards({3, 4});
  ASSERT_EQ(deal.Hands.size(), 2u);
  const auto written = [](std::vector<int64_t> codes) {
    std::vector<client::Variant> entries;
    for (int64_t code : codes)
      entries.emplace_back(code);
    return "\"" + common::Utf16ToUtf8(client::EncodeBase64Line(client::EncodeTypedList(entries))) +
           "\"";
  };
  std::vector<int64_t> hand;
  for (int64_t code : deal.Hands[0])
    hand.push_back(CardIndex(code));
  const struct {
    const char* what;
    std::string changes;
  } cases[] = {
      {"a card of the hand dropped",
       "{p__0,[{cards," + written({hand.begin() + 1, hand.end()}) + "}]}"},
      {"the table's card taken",
       "{p__0,[{cards," +
           written({hand[0], hand[1], hand[2], hand[3], hand[4], CardIndex(deal.Top)}) +
           "}]},{c__,[{center," + written({}) + "}]}"},
      {"a card the pack does not have",
       "{p__0,[{cards," + written({hand[0], hand[1], hand[2], hand[3], hand[4], 60}) + "}]}"},
      {"a card from elsewhere in the pack",
       "{p__0,[{cards," + written({hand[0], hand[1], hand[2], hand[3], hand[4], 50}) + "}]}"},
      {"a card of the hand twice",
       "{p__0,[{cards," + written({hand[0], hand[1], hand[2], hand[3], hand[4], hand[0]}) + "}]}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Step(3, c.changes).Reply.substr(0, 4), "err:");
    const std::string state = Open(5, path, 1).Reply;
    EXPECT_EQ(CardCodes(state, "{cards,\"", "{p__0,").size(), 5u) << Readable(state);
    EXPECT_EQ(CardCodes(state, "{center,\"").size(), 1u) << Readable(state);
  }
}

// Two card games at once, each room's program with its own pack: each referee takes the first
// player's card from that room's hand (or the draw), whichever room was made last.
TEST_F(CardRooms, TwoRoomsEachRefereeTheirOwnPack) {
  ASSERT_TRUE(UseExample("match"));
  std::vector<Deal> deals;
  const std::vector<std::vector<uint32_t>> players{{3, 4}, {5, 6}};
  for (id = 1; id <= 2; ++id)
    deals.push_back(StartCards(players[id - 1]));
  for (id = 1; id <= 2; ++id) {
    SCOPED_TRACE("room " + std::to_string(id));
    const Deal& deal = deals[id - 1];
    ASSERT_FALSE(deal.Hands.empty());
    const std::vector<int64_t>& hand = deal.Hands[0];
    const auto fitting = std::find_if(hand.begin(), hand.end(),
                                      [&](int64_t card) { return CardFits(card, deal.Top); });
    EXPECT_EQ(Move(players[id - 1][0], fitting != hand.end() ? CardIndex(*fitting) + 1 : Draw),
              "ok");
  }
}

TEST_F(GameRooms, ASleepingPlayerIsRushedUntilHisHurriesRunOutThenDefeated) {
  ASSERT_EQ(StartGame({3, 4}).Reply, "ok");
  // Before the turn's time (half the default minute, the package says) nothing happens.
  rooms.Advance(29s);
  EXPECT_EQ(Send(4, path, 1, "wake").Reply, "");
  std::vector<std::string> hurries;
  for (int call = 0; call < 6 && Room(1) != nullptr; ++call) {
    rooms.Advance(31s);
    const RoomAnswer answer = Send(4, path, 1, "wake");
    ASSERT_EQ(answer.Reply, "ok");
    // Both players hear the sleeper's hurries go down, and then his defeat.
    std::string heard;
    for (const RoomPush& push : answer.Pushes)
      if (push.To == std::vector<uint32_t>{3} || push.To == std::vector<uint32_t>{4})
        heard += push.To[0] == 4 ? push.Line : "";
    if (heard.find("{started,false}") != std::string::npos) {
      hurries.push_back("over");
      EXPECT_NE(heard.find("{p__0,[{index,1},{loss,true},{hurry,0}]}"), std::string::npos)
          << Readable(heard);
      break;
    }
    const size_t at = heard.find("{p__0,[{hurry,");
    hurries.push_back(at == std::string::npos ? "-" : heard.substr(at + 14, 1));
  }
  // Five credits: four rushes, and the fifth time-out is a defeat.
  EXPECT_EQ(hurries, (std::vector<std::string>{"4", "3", "2", "1", "over"}));
}

// The turn's time is the mover's: what the player to move sends that is no move (a draw offer,
// his own chat switch) leaves it running, and the other calls time once it has run out. His move
// restarts it.
TEST_F(GameRooms, APlayerWhoNeverMovesCannotKeepTheTurnsTimeFromRunningOut) {
  ASSERT_EQ(StartGame({3, 4}).Reply, "ok"); // user 3 to move; the package's turn is 30 s
  rooms.Advance(20s);
  EXPECT_EQ(Send(3, path, 1, "draw").Reply.substr(0, 2), "ok");
  rooms.Advance(9s);
  EXPECT_EQ(Step(3, "{u__3,[{chat,false}]}").Reply.substr(0, 2), "ok");
  rooms.Advance(1s);
  const RoomAnswer woken = Send(4, path, 1, "wake");
  EXPECT_EQ(woken.Reply.substr(0, 2), "ok") << "30 s of the turn went by";
  bool rushed = false;
  for (const RoomPush& push : woken.Pushes)
    rushed = rushed || push.Line.find("{p__0,[{hurry,4}]}") != std::string::npos;
  EXPECT_TRUE(rushed) << ::testing::PrintToString(Pushes(woken));
  rooms.Advance(5s);
  EXPECT_EQ(Step(3, "{c__,[{add,1}]}").Reply.substr(0, 2), "ok");
  EXPECT_EQ(Step(4, "{c__,[{add,1}]}").Reply.substr(0, 2), "ok");
  rooms.Advance(29s);
  EXPECT_EQ(Send(4, path, 1, "wake").Reply, "") << "the move gave the turn its time again";
}

// A room's next game starts from its start at the service too, where no window takes the last
// game's end in: the manager's restart is a start (every player told, the results of the last
// game gone, the package's start run), and the next game is played from its first move.
struct NextGame {
  const char* Name;
  const char* Example; // none: the race of the room tests
  std::vector<RawStep> Game;
  std::vector<RawStep> Next;
};

void PrintTo(const NextGame& game, std::ostream* out) {
  *out << game.Name;
}

class GameRoomsNextGame : public GameRooms, public ::testing::WithParamInterface<NextGame> {};

TEST_P(GameRoomsNextGame, TheRestartIsAStartAndTheGameIsPlayedFromItsFirstMove) {
  const NextGame& game = GetParam();
  if (game.Example != nullptr) {
    ASSERT_TRUE(UseExample(game.Example));
  }
  ASSERT_EQ(StartGame({3, 4}).Reply, "ok");
  for (const RawStep& step : game.Game)
    ASSERT_EQ(Step(step.By, step.Changes).Reply.substr(0, 2), "ok") << step.Changes;
  ASSERT_NE(Open(5, path, 1).Reply.find("{started,false}"), std::string::npos) << "over";

  const RoomAnswer again = Step(3, "{i__,[{started,true}]},{c__,[{countplayers,2}]}");
  EXPECT_EQ(again.Reply.substr(0, 2), "ok");
  std::vector<uint32_t> told;
  for (const RoomPush& push : again.Pushes) {
    if (!push.Line.starts_with("gamestart="))
      continue;
    told.insert(told.end(), push.To.begin(), push.To.end());
    EXPECT_EQ(push.Line.find("{winn,true}"), std::string::npos) << Readable(push.Line);
  }
  std::sort(told.begin(), told.end());
  EXPECT_EQ(told, (std::vector<uint32_t>{3, 4, 5}));
  for (const RawStep& step : game.Next)
    EXPECT_EQ(Readable(Step(step.By, step.Changes).Reply).substr(0, 2), "ok") << step.Changes;
  EXPECT_NE(Open(5, path, 1).Reply.find("{started,true}"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    RawParticipants, GameRoomsNextGame,
    ::testing::Values(
        NextGame{"AfterARaceWon",
                 nullptr,
                 {{3, "{c__,[{add,2}]}"},
                  {4, "{c__,[{add,2}]}"},
                  {3, "{c__,[{add,2}]}"},
                  {4, "{c__,[{add,2}]}"},
                  {3, "{c__,[{add,2}]}"}},
                 {{3, "{c__,[{add,1}]}"}, {4, "{c__,[{add,1}]}"}, {3, "{c__,[{add,1}]}"}}},
        NextGame{"AfterAMate",
                 "chess",
                 {{3, ChessMove("f2f3")},
                  {4, ChessMove("e7e5")},
                  {3, ChessMove("g2g4")},
                  {4, ChessMove("d8h4")}},
                 {{3, ChessMove("e2e4")}, {4, ChessMove("e7e5")}, {3, ChessMove("g1f3")}}}),
    [](const ::testing::TestParamInfo<NextGame>& info) { return std::string(info.param.Name); });

TEST_F(GameRooms, GameRequestsPassTheControlsChecksAndTwoDrawOffersEndTheGame) {
  ASSERT_EQ(StartGame({3, 4}).Reply, "ok");
  Open(5, path, 1); // watches only
  const struct {
    uint32_t user;
    const char* request;
    std::string reply; // its start
  } requests[] = {
      {5, "draw", "err:invalid_request"},   // a viewer has no seat to offer a draw from
      {5, "wake", "err:not_enough_rights"}, // nor a turn to call time from
      {3, "draw", "ok"},
      {3, "bot", "ok"}, // too soon after the last step: the bots wait
  };
  for (const auto& r : requests) {
    SCOPED_TRACE(std::to_string(r.user) + " " + r.request);
    EXPECT_EQ(Send(r.user, path, 1, r.request).Reply.substr(0, r.reply.size()), r.reply);
  }
  EXPECT_EQ(Open(5, path, 1).Reply.find("{started,false}"), std::string::npos);
  const RoomAnswer second = Send(4, path, 1, "draw");
  EXPECT_EQ(second.Reply.substr(0, 2), "ok");
  bool over = false;
  for (const RoomPush& push : second.Pushes)
    over = over || push.Line.find("{started,false}") != std::string::npos;
  EXPECT_TRUE(over) << testing::Readable(second.Reply);
}

TEST_F(GameRooms, ABotMovesOnTheClockWhenItsTurnComes) {
  // Users 1 and 2 may play the service's bots alone (any other needs a second human).
  ASSERT_EQ(StartGame({1, 0}).Reply, "ok");
  const struct {
    int add;
    int afterBot; // the count the bot's move left
  } turns[] = {{1, 3}, {1, 6}, {1, 9}};
  for (const auto& turn : turns) {
    ASSERT_EQ(Step(1, "{c__,[{add," + std::to_string(turn.add) + "}]}").Reply, "ok");
    // The bot waits a little after a step, then moves.
    EXPECT_EQ(CountTold(rooms.Advance(1s), 1), -1);
    EXPECT_EQ(CountTold(rooms.Advance(3s), 1), turn.afterBot);
  }
  ASSERT_EQ(Step(1, "{c__,[{add,1}]}").Reply, "ok");
  EXPECT_NE(Open(1, path, 1).Reply.find("{started,false}"), std::string::npos);
}

TEST_F(GameRooms, AGameLeftAloneForAnHourClosesAfterItsDowntime) {
  ASSERT_EQ(StartGame({3, 4}).Reply, "ok");
  // The sleeper's opponent calls no time: nothing moves for an hour.
  EXPECT_TRUE(Pushes(rooms.Advance(3599s)).empty());
  EXPECT_NE(Room(1), nullptr);
  EXPECT_EQ(Pushes(rooms.Advance(1s)), (std::vector<std::string>{"3,4 <- downtime=1|downtime"}));
  EXPECT_TRUE(rooms.Rooms().empty());
}

TEST_F(GameRooms, TwoUsersNeedNoBotButOneUserAloneCannotStartAgainstOne) {
  const RoomAnswer refused = StartGame({3, 0});
  EXPECT_EQ(refused.Reply.substr(0, 32), "err:choose_an_offline_game_mode\r");
  EXPECT_TRUE(refused.Commands.empty());
}

TEST_F(GameRooms, AManagerLeavingAGameHandsItToTheNextPlayer) {
  New(3, path);
  Open(4, path, 1);
  Open(5, path, 1);
  Step(5, "{u__5,[{player,2}]}", "nosynchd");
  const RoomAnswer left = Send(3, path, 1, "out");
  EXPECT_EQ(left.Reply.substr(0, 2), "ok");
  const std::vector<std::string> pushes = Pushes(left);
  ASSERT_FALSE(pushes.empty());
  EXPECT_EQ(pushes.back(), "4,5 <- mngr=1|5");
  EXPECT_EQ(Room(1)->Manager, 5u);
}

TEST_F(GameRooms, TheServingSidesGameDataIsMadeByThePackage) {
  path = "rgam/pile";
  room = "rgam_pile";
  ASSERT_EQ(StartGame({3, 4}).Reply, "ok");
  const RoomAnswer take = Step(3, "{c__,[{take,3}]}");
  EXPECT_EQ(take.Reply.substr(0, 2), "ok");
  const std::string state = Open(4, path, 1).Reply;
  EXPECT_NE(state.find("{heap,"), std::string::npos) << Readable(state);
  EXPECT_NE(state.find("{left,4}"), std::string::npos) << Readable(state);
  EXPECT_EQ(Step(3, "{c__,[{take,1}]}").Reply.substr(0, 22), "err:pile_not_your_turn");
}

} // namespace
} // namespace qev::sim
