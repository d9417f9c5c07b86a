#include "client/rooms/Room.game.h"
#include "tests/client/rooms/game_room_fixture.h"

#include <gtest/gtest.h>

namespace qev::client {
namespace {

using testing::TGameRoom;
using testing::U8;

Variant Int(int32_t v) {
  return Variant(v);
}

Variant UInt(uint32_t v) {
  return Variant::OfInt(varLongWord, v);
}

// Seats come and go with the seat count; every change of the count starts the turn order again
// from the seat order, and a count no room could hold is not built.
TEST(GameRoomSeats, GrowAndShrinkWithTheirSectionsAndRenumberTheTurnOrder) {
  TGameRoom game(2, crmOffline, /*privatePlayers=*/true);
  ASSERT_EQ(game.Room->Players().size(), 2u);
  game.SetSeats(3);
  ASSERT_EQ(game.Room->Players().size(), 3u);
  EXPECT_TRUE(game.Room->SectionExists(u"p__2"));
  EXPECT_TRUE(game.Room->SectionExists(u"t__2"));
  EXPECT_EQ(game.Room->get(u"p__2").GetPlayer(), &game.P(2));
  EXPECT_EQ(game.Room->get(u"t__2").GetPlayer(), &game.P(2));

  // Shuffle the turn order, then shrink: the third seat goes, the rest count from 0 again.
  game.Trusted(u"p__0", u"index", Int(2));
  game.Trusted(u"p__2", u"index", Int(0));
  game.SetSeats(2);
  EXPECT_EQ(game.Room->Players().size(), 2u);
  EXPECT_FALSE(game.Room->SectionExists(u"p__2"));
  EXPECT_FALSE(game.Room->SectionExists(u"t__2"));
  EXPECT_EQ(game.P(0).Index(), 0);
  EXPECT_EQ(game.P(1).Index(), 1);

  const std::vector<std::string> names{"id",   "index", "name",  "gender",
                                       "draw", "loss",  "winn",  "hurry", "team"};
  TConfigSection& seat = game.Room->get(u"p__1");
  ASSERT_EQ(seat.Count(), static_cast<int>(names.size()));
  for (int i = 0; i < seat.Count(); ++i)
    EXPECT_EQ(U8(seat.Param(i).Name()), names[static_cast<size_t>(i)]);

  game.SetSeats(-5);
  EXPECT_TRUE(game.Room->Players().empty());
  game.SetSeats(1 << 30);
  EXPECT_EQ(game.Room->Players().size(), 256u);
}

TEST(GameRoomSeats, TeamsAlternateInSeatOrderAndTheTeamPlayerIsTheFirstOfTheTeam) {
  TGameRoom game(4);
  EXPECT_EQ(game.Change(u"i__", u"countteams", Int(3), 1), "refused") << "3 does not divide 4";
  EXPECT_EQ(game.Change(u"i__", u"countteams", Int(2), 1), "");
  std::vector<int> teams;
  for (const auto& p : game.Room->Players())
    teams.push_back(p->team());
  EXPECT_EQ(teams, (std::vector<int>{1, 2, 1, 2}));
  EXPECT_TRUE(game.Room->get(u"p__0").Get(u"team").Visible());
  EXPECT_EQ(game.P(2).teamPlayer(), &game.P(0));
  EXPECT_EQ(game.P(1).teamPlayer(), &game.P(1));
  EXPECT_EQ(game.P(3).teamGender(), 3);
  EXPECT_EQ(game.Room->playerByTeamIndex(1), &game.P(1));
  EXPECT_EQ(game.Change(u"i__", u"countteams", Int(4), 1), "refused") << "set once";
  EXPECT_EQ(game.Room->countTeams(false, false), 2);
}

// The turn order from the Parts' cases: 4 seats, players of seats 0..3 at indexes 0..3 unless a
// case reorders them; teams 1, 2, 1, 2.
TEST(GameRoomTurns, NextAndPreviousPlayer) {
  TGameRoom game(4);
  game.Trusted(u"i__", u"countteams", Int(2));
  game.StartGame();
  TGameRoomConfig& room = *game.Room;
  auto seatOf = [](TPlayer* p) { return p ? p->realIndex() : -1; };

  EXPECT_EQ(seatOf(room.nextPlayer()), 0) << "nil with no active player: index 0";
  game.Trusted(u"c__", u"activeplayer", Int(2));
  EXPECT_EQ(seatOf(room.nextPlayer()), 2) << "nil: from the active player (seat 1)";
  EXPECT_EQ(seatOf(room.prevPlayer()), 0);
  EXPECT_EQ(seatOf(room.nextPlayer(&game.P(3))), 0) << "the last wraps";
  EXPECT_EQ(seatOf(room.prevPlayer(&game.P(0))), 3);
  EXPECT_EQ(seatOf(room.nextPlayer(&game.P(0), 2)), 3) << "two skipped";
  EXPECT_EQ(seatOf(room.nextPlayer(&game.P(0), 1000000001)), 2) << "a huge skip goes round";
  EXPECT_EQ(seatOf(room.nextPlayer(&game.P(0), 0, 1)), 2) << "the next teammate";
  EXPECT_EQ(seatOf(room.nextPlayer(&game.P(2), 0, 1)), 0);
  EXPECT_EQ(seatOf(room.nextPlayer(&game.P(0), 0, -1)), 1) << "the next opponent";
  EXPECT_EQ(seatOf(room.prevPlayer(&game.P(0), 0, -1)), 3);

  // Seat 2 leaves the turn order: seat 0 has no teammate left in it, and a suspended player's
  // next is the first of the order.
  {
    TChangeModeScope trusted(room, ChangeModeTrusted);
    ASSERT_TRUE(game.P(2).suspend());
  }
  EXPECT_EQ(game.Order(), "013|2");
  EXPECT_EQ(seatOf(room.nextPlayer(&game.P(0), 0, 1)), 0) << "no other teammate: itself";
  EXPECT_EQ(seatOf(room.nextPlayer(&game.P(2))), 0) << "from a suspended player";
  EXPECT_EQ(seatOf(room.prevPlayer(&game.P(2))), 3);
  EXPECT_EQ(seatOf(room.nextPlayer(&game.P(3))), 0);

  game.SetSeats(0);
  EXPECT_EQ(room.nextPlayer(), nullptr);
  EXPECT_EQ(room.prevPlayer(), nullptr);
}

TEST(GameRoomTurns, ScriptsWalkThePlayersInTurnOrderWithoutTheSuspended) {
  TGameRoom game(3);
  game.StartGame();
  {
    TChangeModeScope trusted(*game.Room, ChangeModeTrusted);
    ASSERT_TRUE(game.P(0).suspend());
  }
  std::vector<int> seen;
  TPlayerEnumerator walk(*game.Room);
  while (walk.Next())
    seen.push_back(walk.Current()->realIndex());
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST(GameRoomCounts, TheTurnOrderOrThePlayersStillInPlay) {
  TGameRoom game(4);
  game.Trusted(u"i__", u"countteams", Int(2));
  game.Seat(0, 11);
  game.Seat(1, 12);
  game.Seat(2, 13); // seat 3 stays a bot
  game.StartGame();
  {
    TChangeModeScope trusted(*game.Room, ChangeModeTrusted);
    ASSERT_TRUE(game.P(1).suspend()); // still in play, out of the turn order
    ASSERT_TRUE(game.P(2).winner());  // out of play
  }
  TGameRoomConfig& room = *game.Room;
  EXPECT_EQ(room.countPlayers(false, 0), 2) << "the turn order";
  EXPECT_EQ(room.countPlayers(true, 0), 2) << "humans in play, the suspended included";
  EXPECT_EQ(room.countPlayers(false, 2), 2) << "team 2: seats 1 and 3";
  EXPECT_EQ(room.countPlayers(true, 1), 1);
  EXPECT_EQ(room.countTeams(false, false), 2);
  EXPECT_EQ(room.countTeams(true, false), 2) << "seats 0 and 3 remain, teams 1 and 2";
  {
    TChangeModeScope trusted(room, ChangeModeTrusted);
    ASSERT_TRUE(game.P(3).suspend(true));
  }
  EXPECT_EQ(room.countTeams(false, true), 1);
}

TEST(GameRoomStatus, GroupWidthsAndTheCallbackOrder) {
  TGameRoom game(2);
  TGameRoomConfig& room = *game.Room;
  room.setStatusNumBits(70);
  EXPECT_EQ(room.statusNumBits(), 64);
  EXPECT_EQ(room.statusMask(), ~uint64_t{0});
  room.setStatusNumBits(8);
  EXPECT_EQ(room.statusNumBits(), 8);
  EXPECT_EQ(room.statusMask(), 255u);
  room.setStatusNumBits(64);
  EXPECT_EQ(room.statusMask(), ~uint64_t{0});
  room.setStatusNumBits(-1);
  EXPECT_EQ(room.statusNumBits(), 64);
}

// A seat operation from a room program (change queries on, no user): the loss and win marks and
// the turn order's writes each pass their queries.
struct TSuspendCase {
  const char* what;
  int seat;
  int restoreAt;
  const char* suspended;
  const char* restored;
};

TEST(GameRoomSeatOperations, SuspendAndRestoreKeepTheIndexesAPermutation) {
  const TSuspendCase cases[] = {
      {"the second player, back to its seat", 1, -1, "023|1", "0123"},
      {"the first player, back at the end", 0, 9, "123|0", "1230"},
      {"the last player, back at the front", 3, 0, "012|3", "3012"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TGameRoom game(4);
    game.StartGame();
    TChangeModeScope trusted(*game.Room, ChangeModeTrusted);
    EXPECT_TRUE(game.P(c.seat).suspend());
    EXPECT_EQ(game.Order(), c.suspended);
    EXPECT_EQ(game.Room->lastSuspendedPlayer(), &game.P(c.seat));
    EXPECT_FALSE(game.P(c.seat).suspend()) << "already out";
    EXPECT_TRUE(game.P(c.seat).restore(c.restoreAt));
    EXPECT_EQ(game.Order(), c.restored);
    EXPECT_FALSE(game.P(c.seat).restore()) << "already in";
  }
}

TEST(GameRoomSeatOperations, ARefusedWriteLeavesTheTurnOrderAsItWas) {
  TGameRoom game(4);
  game.StartGame();
  // A running game without a suspend query: the turn order is refused to everyone.
  EXPECT_FALSE(game.P(1).suspend());
  EXPECT_EQ(game.Order(), "0123");
}

TEST(GameRoomSeatOperations, ResultsMakebotAndGiveUp) {
  TGameRoom game(3);
  game.Seat(0, 1);
  game.Seat(1, 12);
  game.StartGame();
  TChangeModeScope trusted(*game.Room, ChangeModeTrusted);
  EXPECT_TRUE(game.P(1).makebot(true));
  EXPECT_TRUE(game.P(1).isBot());
  EXPECT_TRUE(game.P(1).isLoser());
  EXPECT_FALSE(game.P(1).makebot()) << "a bot already";
  EXPECT_TRUE(game.P(1).winner()) << "out of the turn order";
  EXPECT_FALSE(game.P(1).isWinner()) << "but a loser is no winner";
  EXPECT_FALSE(game.P(1).giveup());

  // The local player gives up: on the serving side it loses, leaves the turn order and the game
  // is over.
  ASSERT_TRUE(game.P(0).giveup());
  EXPECT_FALSE(game.P(0).giveup()) << "named already, or lost";
  EXPECT_TRUE(game.P(0).isLoser());
  EXPECT_TRUE(game.P(0).isSuspend());
  EXPECT_FALSE(game.Room->isStarted());
  EXPECT_TRUE(game.Room->isOver());
  EXPECT_EQ(game.Control->Losing, (std::vector<int>{1}));
  EXPECT_NE(std::find(game.Host.Calls.begin(), game.Host.Calls.end(), "sound games/giveup.ogg"),
            game.Host.Calls.end());
}

TEST(GameRoomSeatOperations, ATeamLeavesTogether) {
  TGameRoom game(4);
  game.Trusted(u"i__", u"countteams", Int(2));
  game.StartGame();
  TChangeModeScope trusted(*game.Room, ChangeModeTrusted);
  EXPECT_TRUE(game.P(1).suspend(true, true));
  EXPECT_EQ(game.Order(), "02|31");
  EXPECT_TRUE(game.P(1).isLoser());
  EXPECT_TRUE(game.P(3).isLoser());
  EXPECT_TRUE(game.P(0).winner(true));
  EXPECT_TRUE(game.P(2).isWinner());
  EXPECT_EQ(game.Room->countPlayers(false, 0), 0);
}

// Who may change what: a participant's request, offered to the parameter's query.
struct TQueryCase {
  const char* what;
  const char16_t* section;
  const char16_t* name;
  Variant value;
  uint32_t user;
  bool started;
  const char* verdict;
};

TEST(GameRoomRules, ChangeQueries) {
  const TQueryCase cases[] = {
      {"clients never set a loss", u"p__1", u"loss", Variant(true), 12, true, "refused"},
      {"nor a win", u"p__1", u"winn", Variant(true), 12, true, "refused"},
      {"nor hurries", u"p__1", u"hurry", UInt(9), 12, true, "refused"},
      {"not even the manager", u"p__0", u"loss", Variant(true), 1, true, "refused"},
      {"a draw offer in a game", u"p__1", u"draw", Variant(true), 12, true, ""},
      {"no draw offer before it", u"p__1", u"draw", Variant(true), 12, false, "refused"},
      {"seats before the start", u"i__", u"countplayers", Int(3), 1, false, ""},
      {"not by others", u"i__", u"countplayers", Int(3), 12, false, "refused"},
      {"not in a game", u"i__", u"countplayers", Int(3), 1, true, "refused"},
      {"a seat's user by the manager", u"p__1", u"id", UInt(13), 1, false, ""},
      {"not by the seated", u"p__1", u"id", UInt(13), 12, false, "refused"},
      {"giving up for oneself", u"c__", u"giveup", Int(2), 12, true, ""},
      {"not for another", u"c__", u"giveup", Int(1), 12, true, "refused"},
      {"the turn order in a game", u"c__", u"countplayers", Int(1), 1, true, "refused"},
      {"before it, the manager's", u"c__", u"countplayers", Int(1), 1, false, ""},
      {"the start by others", u"i__", u"started", Variant(true), 12, false,
       "available_to_manager_only"},
      {"the status by a client", u"c__", u"status", Variant(int64_t{5}), 12, true,
       "error_synchronize_data"},
      {"the active player outside a game", u"c__", u"activeplayer", Int(1), 1, false,
       "error_synchronize_data"},
      {"the active player in a game", u"c__", u"activeplayer", Int(1), 12, true, ""},
      {"the timeout", u"c__", u"timeout", UInt(30), 12, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TGameRoom game(2);
    game.Seat(1, 12);
    if (c.started)
      game.StartGame();
    EXPECT_EQ(game.Change(c.section, c.name, c.value, c.user), c.verdict);
  }
}

TEST(GameRoomRules, TheActivePlayerHandsOnOnlyItsOwnTurnWhenBotsMoveOnActivation) {
  TGameRoom game(3);
  game.Control->WhenActivated = true;
  game.Seat(1, 12);
  game.StartGame();
  game.Trusted(u"c__", u"activeplayer", Int(1));
  EXPECT_EQ(game.Change(u"c__", u"activeplayer", Int(2), 12), "error_synchronize_data");
  game.Trusted(u"c__", u"activeplayer", Int(2));
  EXPECT_EQ(game.Change(u"c__", u"activeplayer", Int(3), 12), "");
  EXPECT_EQ(game.Change(u"c__", u"status", Variant(int64_t{4}), 0), "") << "the serving side";
}

TEST(GameRoomRules, TheStartRule) {
  struct TCase {
    const char* what;
    int seats;
    int humans; // seats 0.. given users 3, 4, ...
    std::vector<uint32_t> allowed;
    const char* verdict;
  };
  const TCase cases[] = {
      {"online with a bot of two seats", 2, 1, {2}, "choose_an_offline_game_mode"},
      {"three seats, one bot", 3, 2, {2, 3}, ""},
      {"3 seats of [2, 4]", 3, 3, {2, 4}, "unacceptable_count_players"},
      {"4 seats of [2, 4]", 4, 4, {2, 4}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TGameRoom game(c.seats, crmInternet);
    game.Trusted(u"i__", u"manager", UInt(3));
    for (int i = 0; i < c.humans; ++i)
      game.Seat(i, static_cast<uint32_t>(3 + i));
    game.Room->setAllowedCountPlayers(c.allowed);
    EXPECT_EQ(game.Change(u"i__", u"started", Variant(true), 3), c.verdict);
    EXPECT_EQ(game.Room->isStarted(), std::string(c.verdict).empty());
  }

  // The control's own start query has the last word; stopping is always the manager's.
  TGameRoom game(2);
  game.Control->OnStartQuery = [](TGameRoomChanger& c) { c.SetError(u"not_yet"); };
  EXPECT_EQ(game.Change(u"i__", u"started", Variant(true), 1), "not_yet");
  game.Control->OnStartQuery = [](TGameRoomChanger& c) { c.allow = true; };
  EXPECT_EQ(game.Change(u"i__", u"started", Variant(true), 1), "");
  EXPECT_EQ(game.Change(u"i__", u"started", Variant(false), 1), "");
}

TEST(GameRoomRules, AFeeGameRefusesAManagerOfNegativeRating) {
  TGameRoom game(2, crmInternet, false, /*fee=*/true);
  game.Trusted(u"i__", u"manager", UInt(1));
  game.Seat(0, 1);
  game.Seat(1, 12);
  const uint16_t groups[] = {5};
  game.User(1).SetRatingGroups(groups, 0);
  game.User(1).Rating().SetFromText(u"-5");
  ASSERT_TRUE(game.User(1).Rating().Negative());
  game.User(1).Resources().SetCounter(rcDailyGames, 1);
  game.User(1).Resources().SetCounter(rcMonthlyGames, 1);
  EXPECT_EQ(game.Change(u"i__", u"started", Variant(true), 1), "not_enough_runits");
  EXPECT_FALSE(game.Room->canPlay(game.User(1), false));
  EXPECT_TRUE(game.Room->canPlay(game.User(1), true)) << "resources only";
}

TEST(GameRoomRules, Bets) {
  struct TCase {
    uint32_t bet;
    const char* verdict;
  };
  const TCase cases[] = {
      {0, ""}, {1, "bet_too_small"}, {1000, "bet_too_big"}, {65537, "bet_too_small"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bet);
    TGameRoom game(2, crmInternet);
    EXPECT_EQ(game.Change(u"i__", u"bet", UInt(c.bet), 1), c.verdict);
  }
  TGameRoom game(2, crmInternet);
  EXPECT_EQ(game.Change(u"i__", u"bet", UInt(5), 12), "refused") << "the manager's alone";
}

TEST(GameRoomRules, DrawOffersAndTheDrawnGame) {
  TGameRoom game(3);
  game.Seat(0, 1);
  game.Seat(1, 12);
  game.Seat(2, 13);
  game.Trusted(u"p__1", u"name", Variant(u"Bo"));
  game.StartGame();
  game.Host.Calls.clear();
  EXPECT_EQ(game.Change(u"p__1", u"draw", Variant(true), 12), "");
  EXPECT_EQ(game.Host.Calls,
            (std::vector<std::string>{
                "say user_offer_draw_of/0(Bo). draw_details_/0(Shift+Esc) 10000/500",
                "sound games/draw.ogg", "offer accept"}));
  game.Host.Calls.clear();
  EXPECT_EQ(game.Change(u"p__2", u"draw", Variant(true), 13), "");
  ASSERT_FALSE(game.Host.Calls.empty());
  EXPECT_EQ(game.Host.Calls.front().substr(0, 21), "say user_accept_draw/");
  EXPECT_FALSE(game.Room->isAllDraw());

  // The last one with one hurry left counts as offering: the game ends in a draw.
  game.Trusted(u"p__0", u"hurry", UInt(1));
  EXPECT_TRUE(game.Room->isAllDraw());
  game.Trusted(u"p__0", u"hurry", UInt(2));
  EXPECT_EQ(game.Change(u"p__0", u"draw", Variant(true), 1), "");
  EXPECT_FALSE(game.Room->isStarted());
  EXPECT_EQ(game.Control->Eliminated, (std::vector<int>{1, 2, 3}));

  TGameRoom bots(2);
  EXPECT_FALSE(bots.Room->isAllDraw()) << "nobody in play who is not a bot";
}

TEST(GameRoomRules, TheGameOverHandlerRunsOnceAndOnlyWithoutResults) {
  TGameRoom game(2);
  game.Control->OverHandler = true;
  game.StartGame();
  game.Trusted(u"i__", u"started", Variant(false));
  game.Trusted(u"i__", u"started", Variant(false));
  EXPECT_EQ(game.Control->OverRuns, 1);
  game.StartGame();
  game.Control->Losing = {1};
  game.Trusted(u"i__", u"started", Variant(false));
  EXPECT_EQ(game.Control->OverRuns, 1);
}

TEST(GameRoomRules, HurriesWarnTheLocalPlayerWhileAnyAreLeft) {
  TGameRoom game(2);
  game.Seat(0, 1);
  game.Host.Calls.clear();
  game.Trusted(u"p__0", u"hurry", UInt(4));
  game.Trusted(u"p__0", u"hurry", UInt(0));
  game.Trusted(u"p__1", u"hurry", UInt(3));
  EXPECT_EQ(game.Host.Calls, (std::vector<std::string>{"sound games/wake.ogg",
                                                       "say hurry_alert/0 hurry_warning:4 3000/150"}));
}

TEST(GameRoomReset, ANewGameKeepsTheSeatsAndClearsTheRest) {
  TGameRoom game(3);
  game.Seat(1, 12);
  game.Trusted(u"i__", u"countteams", Int(3));
  game.StartGame();
  game.Trusted(u"p__1", u"loss", Variant(true));
  game.Trusted(u"c__", u"status", Variant(int64_t{9}));
  game.Trusted(u"i__", u"started", Variant(false));
  ASSERT_TRUE(game.Room->isOver());
  game.Room->resetToDefaultValues();
  EXPECT_FALSE(game.Room->isOver());
  EXPECT_EQ(game.P(1).ID(), 12u);
  EXPECT_FALSE(game.P(1).isLoser());
  EXPECT_EQ(game.P(1).team(), 0);
  EXPECT_EQ(game.Room->Status(), 0);
  EXPECT_EQ(game.Room->countPlayers(false, 0), 3) << "the turn order stays";
  EXPECT_EQ(game.Room->get(u"i__").Get(u"countteams").GetValue().AsInteger(), 0);
}

} // namespace
} // namespace qev::client
