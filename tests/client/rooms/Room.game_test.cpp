/*
 * Checks the referee's side of a game room: seats and teams, turn order, who may change which
 * parameter, the start and end of a game, bets, and the room as a script sees it. A fixture builds
 * the room with its seats, control, users and recording host. Trusted writes prepare a state, and
 * Change offers a participant's request and returns an empty text when it was taken or the reason
 * when it was not. Seats are counted from 0, but the parameters that name a player, and the
 * control's lists of losers, count from 1 so that 0 can mean nobody. Order() prints the seats in
 * turn order, then a bar and the suspended ones.
 */
#include "client/cross_controls/CC.combobox.h"
#include "client/cross_controls/CC.textedit.h"
#include "client/rooms/Room.game.h"
#include "common/utf.h"
#include "tests/client/cross_controls/toolkit_stubs.h"
#include "tests/client/rooms/game_room_fixture.h"

#include <gtest/gtest.h>

namespace qev::client {
namespace {

using testing::TGameDataRoom;
using testing::U8;

Variant Int(int32_t v) {
  return Variant(v);
}

// Gives an unsigned 32-bit value, the type in which these cases offer user ids, hurries, bets and
// ranks; counts, places and roles go through Int.
Variant UInt(uint32_t v) {
  return Variant::OfInt(varLongWord, v);
}

// Seats come and go with the seat count; every change of the count starts the turn order again
// from the seat order, and a count no room could hold is not built.
TEST(GameRoomSeats, GrowAndShrinkWithTheirSectionsAndRenumberTheTurnOrder) {
  TGameDataRoom game(2, crmOffline, /*privatePlayers=*/true);
  ASSERT_EQ(game.Room->Players().size(), 2u);
  game.SetSeats(3);
  ASSERT_EQ(game.Room->Players().size(), 3u);
  EXPECT_TRUE(game.Room->SectionExists(u"p__2"));
  EXPECT_TRUE(game.Room->SectionExists(u"t__2"));
  // Both sections of a seat lead to the same player object, so it can be reached from either of
  // them.
  EXPECT_EQ(game.Room->get(u"p__2").GetPlayer(), &game.P(2));
  EXPECT_EQ(game.Room->get(u"t__2").GetPlayer(), &game.P(2));

  // Shuffle the turn order, then shrink: the third seat goes, the rest count from 0 again.
  game.Trusted(u"p__0", u"index", Int(2));
  game.Trusted(u"p__2", u"index", Int(0));
  // Before the shrink seat 0 stands at index 2 and seat 2 at index 0. Dropping seat 2 alone would
  // leave seat 0 at 2 in a room of two seats, so the indexes are dealt again from the seat order.
  game.SetSeats(2);
  EXPECT_EQ(game.Room->Players().size(), 2u);
  EXPECT_FALSE(game.Room->SectionExists(u"p__2"));
  EXPECT_FALSE(game.Room->SectionExists(u"t__2"));
  EXPECT_EQ(game.P(0).Index(), 0);
  EXPECT_EQ(game.P(1).Index(), 1);

  const std::vector<std::string> names{"id",   "index", "name",  "gender", "draw",
                                       "loss", "winn",  "hurry", "team"};
  TConfigSection& seat = game.Room->get(u"p__1");
  // The sizes are compared first, since the loop reads names by the section's count and would
  // otherwise run past the list.
  ASSERT_EQ(seat.Count(), static_cast<int>(names.size()));
  for (int i = 0; i < seat.Count(); ++i)
    EXPECT_EQ(U8(seat.Param(i).Name()), names[static_cast<size_t>(i)]);

  // A negative count is taken as no seats at all, and a huge one is cut to 256, so neither can
  // drive the room into an absurd allocation.
  game.SetSeats(-5);
  EXPECT_TRUE(game.Room->Players().empty());
  game.SetSeats(1 << 30);
  EXPECT_EQ(game.Room->Players().size(), 256u);
}

TEST(GameRoomSeats, TeamsAlternateInSeatOrderAndTheTeamPlayerIsTheFirstOfTheTeam) {
  TGameDataRoom game(4);
  EXPECT_EQ(game.Change(u"i__", u"countteams", Int(3), 1), "refused") << "3 does not divide 4";
  EXPECT_EQ(game.Change(u"i__", u"countteams", Int(2), 1), "");
  std::vector<int> teams;
  for (const auto& p : game.Room->Players())
    teams.push_back(p->team());
  // Seat i gets team i % 2 + 1, which spreads each team evenly round the table. This is why the
  // number of teams has to divide the number of seats.
  EXPECT_EQ(teams, (std::vector<int>{1, 2, 1, 2}));
  EXPECT_TRUE(game.Room->get(u"p__0").Get(u"team").Visible());
  EXPECT_EQ(game.P(2).teamPlayer(), &game.P(0));
  EXPECT_EQ(game.P(1).teamPlayer(), &game.P(1));
  EXPECT_EQ(game.P(3).teamGender(), 3);
  EXPECT_EQ(game.Room->playerByTeamIndex(1), &game.P(1));
  // Four would divide the four seats, so this refusal comes from the teams being set already.
  EXPECT_EQ(game.Change(u"i__", u"countteams", Int(4), 1), "refused") << "set once";
  EXPECT_EQ(game.Room->countTeams(false, false), 2);
}

// The turn order from the Parts' cases: 4 seats, players of seats 0..3 at indexes 0..3 unless a
// case reorders them; teams 1, 2, 1, 2.
TEST(GameRoomTurns, NextAndPreviousPlayer) {
  TGameDataRoom game(4);
  game.Trusted(u"i__", u"countteams", Int(2));
  game.StartGame();
  TGameRoomConfig& room = *game.Room;
  // Gives -1 for no player, so a missing result shows up as a failed comparison and not as a
  // crash.
  auto seatOf = [](TPlayer* p) { return p ? p->realIndex() : -1; };

  EXPECT_EQ(seatOf(room.nextPlayer()), 0) << "nil with no active player: index 0";
  // The active player is named by its place from 1, so 2 is seat 1 and 0 would be nobody.
  game.Trusted(u"c__", u"activeplayer", Int(2));
  EXPECT_EQ(seatOf(room.nextPlayer()), 2) << "nil: from the active player (seat 1)";
  EXPECT_EQ(seatOf(room.prevPlayer()), 0);
  EXPECT_EQ(seatOf(room.nextPlayer(&game.P(3))), 0) << "the last wraps";
  EXPECT_EQ(seatOf(room.prevPlayer(&game.P(0))), 3);
  EXPECT_EQ(seatOf(room.nextPlayer(&game.P(0), 2)), 3) << "two skipped";
  // Skipping n players means moving n + 1 places: 1000000002 % 4 is 2, which from seat 0 gives
  // seat 2. The result has to come from the remainder, as walking the places one by one would take
  // a billion steps.
  EXPECT_EQ(seatOf(room.nextPlayer(&game.P(0), 1000000001)), 2) << "a huge skip goes round";
  // The third argument narrows the search: 1 looks for the same team, -1 for another team, 0 takes
  // whoever comes.
  EXPECT_EQ(seatOf(room.nextPlayer(&game.P(0), 0, 1)), 2) << "the next teammate";
  EXPECT_EQ(seatOf(room.nextPlayer(&game.P(2), 0, 1)), 0);
  EXPECT_EQ(seatOf(room.nextPlayer(&game.P(0), 0, -1)), 1) << "the next opponent";
  EXPECT_EQ(seatOf(room.prevPlayer(&game.P(0), 0, -1)), 3);

  // Seat 2 leaves the turn order: seat 0 has no teammate left in it, and a suspended player's
  // next is the first of the order.
  {
    // Trusted, because a running game without a suspend query refuses changes of the turn order.
    TChangeModeScope trusted(room, ChangeModeTrusted);
    ASSERT_TRUE(game.P(2).suspend());
  }
  EXPECT_EQ(game.Order(), "013|2");
  EXPECT_EQ(seatOf(room.nextPlayer(&game.P(0), 0, 1)), 0) << "no other teammate: itself";
  EXPECT_EQ(seatOf(room.nextPlayer(&game.P(2))), 0) << "from a suspended player";
  // A suspended player has no place to step from, so going back from it gives the last of the
  // order, as going forward gives the first.
  EXPECT_EQ(seatOf(room.prevPlayer(&game.P(2))), 3);
  EXPECT_EQ(seatOf(room.nextPlayer(&game.P(3))), 0);

  // With no seats there is nobody to return, and both directions have to give null without
  // dividing by the empty order.
  game.SetSeats(0);
  EXPECT_EQ(room.nextPlayer(), nullptr);
  EXPECT_EQ(room.prevPlayer(), nullptr);
}

TEST(GameRoomTurns, ScriptsWalkThePlayersInTurnOrderWithoutTheSuspended) {
  TGameDataRoom game(3);
  game.StartGame();
  {
    TChangeModeScope trusted(*game.Room, ChangeModeTrusted);
    ASSERT_TRUE(game.P(0).suspend());
  }
  std::vector<int> seen;
  TPlayerEnumerator walk(*game.Room);
  // The enumerator starts before the first player, so Next has to succeed before Current is read.
  while (walk.Next())
    seen.push_back(walk.Current()->realIndex());
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST(GameRoomCounts, TheTurnOrderOrThePlayersStillInPlay) {
  TGameDataRoom game(4);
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
  // The turn order is down to seats 0 and 3: seat 1 is suspended and seat 2 has won.
  EXPECT_EQ(room.countPlayers(false, 0), 2) << "the turn order";
  EXPECT_EQ(room.countPlayers(true, 0), 2) << "humans in play, the suspended included";
  // Giving a team switches the count from the turn order to the players still in play, which is
  // why the suspended seat 1 is counted here.
  EXPECT_EQ(room.countPlayers(false, 2), 2) << "team 2: seats 1 and 3";
  // Seat 0 alone: seat 2 is a human of team 1 too, but it has won and is out of play.
  EXPECT_EQ(room.countPlayers(true, 1), 1);
  EXPECT_EQ(room.countTeams(false, false), 2);
  EXPECT_EQ(room.countTeams(true, false), 2) << "seats 0 and 3 remain, teams 1 and 2";
  {
    TChangeModeScope trusted(room, ChangeModeTrusted);
    ASSERT_TRUE(game.P(3).suspend(true));
  }
  // Seat 3 has now lost and left, so the turn order holds seat 0 alone and with it a single team.
  EXPECT_EQ(room.countTeams(false, true), 1);
}

TEST(GameRoomStatus, GroupWidthsAndTheCallbackOrder) {
  TGameDataRoom game(2);
  TGameRoomConfig& room = *game.Room;
  // Widths outside the range fall back to 64 bits, both above it (70) and below it (-1). A full
  // width needs its own mask, since shifting a 64-bit one by 64 places is undefined in C++; a
  // width of 8 gives 255.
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
  // The place in the turn order to come back to. -1 means the place that the seat's own number
  // gives, and a place past the end is cut to the end.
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
    TGameDataRoom game(4);
    game.StartGame();
    TChangeModeScope trusted(*game.Room, ChangeModeTrusted);
    EXPECT_TRUE(game.P(c.seat).suspend());
    EXPECT_EQ(game.Order(), c.suspended);
    EXPECT_EQ(game.Room->lastSuspendedPlayer(), &game.P(c.seat));
    EXPECT_FALSE(game.P(c.seat).suspend()) << "already out";
    // The others close up or make room, so the indexes have no gap and no duplicate. From "123|0",
    // place 9 puts seat 0 behind the three others, "1230"; from "012|3", place 0 pushes them all
    // back by one, "3012".
    EXPECT_TRUE(game.P(c.seat).restore(c.restoreAt));
    EXPECT_EQ(game.Order(), c.restored);
    EXPECT_FALSE(game.P(c.seat).restore()) << "already in";
  }
}

TEST(GameRoomSeatOperations, ARefusedWriteLeavesTheTurnOrderAsItWas) {
  TGameDataRoom game(4);
  game.StartGame();
  // A running game without a suspend query: the turn order is refused to everyone.
  EXPECT_FALSE(game.P(1).suspend());
  // The operation writes several indexes; a refusal must not leave some of them renumbered and
  // others not.
  EXPECT_EQ(game.Order(), "0123");
}

TEST(GameRoomSeatOperations, ResultsMakebotAndGiveUp) {
  TGameDataRoom game(3);
  game.Seat(0, 1);
  game.Seat(1, 12);
  game.StartGame();
  TChangeModeScope trusted(*game.Room, ChangeModeTrusted);
  // With true the player also takes the loss as it hands its seat to a bot.
  EXPECT_TRUE(game.P(1).makebot(true));
  EXPECT_TRUE(game.P(1).isBot());
  EXPECT_TRUE(game.P(1).isLoser());
  EXPECT_FALSE(game.P(1).makebot()) << "a bot already";
  // The result tells that the player left the turn order, not that it won: the loss marked by
  // makebot stays and outweighs the win.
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
  // The control is told the place from 1, so this is seat 0. The loss of seat 1 was marked by
  // makebot and is not in the list.
  EXPECT_EQ(game.Control->Losing, (std::vector<int>{1}));
  EXPECT_NE(std::find(game.Host.Calls.begin(), game.Host.Calls.end(), "sound games/giveup.ogg"),
            game.Host.Calls.end());
}

TEST(GameRoomSeatOperations, ATeamLeavesTogether) {
  TGameDataRoom game(4);
  game.Trusted(u"i__", u"countteams", Int(2));
  game.StartGame();
  TChangeModeScope trusted(*game.Room, ChangeModeTrusted);
  // The first flag marks the loss, the second takes the whole team along. Seat 3 shares team 2
  // with seat 1, so both lose and the order keeps seats 0 and 2.
  EXPECT_TRUE(game.P(1).suspend(true, true));
  EXPECT_EQ(game.Order(), "02|31");
  EXPECT_TRUE(game.P(1).isLoser());
  EXPECT_TRUE(game.P(3).isLoser());
  // The flag of winner() does the same for a win: seat 2 goes out with seat 0, and nobody is left
  // in the turn order.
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
  // User 12 sits at seat 1, user 1 is the manager and has no seat in these rooms.
  uint32_t user;
  bool started;
  // An empty text means that the change was taken; otherwise it is the refusal as the fixture's
  // Change reports it.
  const char* verdict;
};

TEST(GameRoomRules, ChangeQueries) {
  // Giving up names a place from 1, so 2 is user 12's own seat and 1 is somebody else's. The two
  // countplayers differ: in i__ it is the number of seats, in c__ the length of the turn order,
  // and a running game refuses both even to the manager.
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
      {"the active player in a game, out of turn", u"c__", u"activeplayer", Int(1), 12, true,
       "error_synchronize_data"},
      {"the timeout", u"c__", u"timeout", UInt(30), 12, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TGameDataRoom game(2);
    game.Seat(1, 12);
    if (c.started)
      game.StartGame();
    EXPECT_EQ(game.Change(c.section, c.name, c.value, c.user), c.verdict);
  }
}

TEST(GameRoomRules, TheChangerKnowsTheUsersSeatAndTheQueriesStayLocked) {
  TGameDataRoom game(3);
  game.Seat(1, 12);
  game.StartGame();
  game.Trusted(u"c__", u"activeplayer", Int(2));
  TConfigParam& botDraw = game.Room->get(u"p__2").Get(u"draw");
  TGameRoomChanger changer(game.Room.get(), &botDraw);
  EXPECT_TRUE(changer.isActive()) << "no user: the serving side";
  // Without a user both questions are answered with yes, so a rule cannot take a positive
  // isSuspend as proof that some seat was suspended.
  EXPECT_TRUE(changer.isSuspend());
  changer.SetUser(&game.User(12));
  EXPECT_TRUE(changer.isActive());
  // User 12 sits at seat 1, which the active place 2 names, so the answers now follow that seat.
  EXPECT_FALSE(changer.isSuspend());
  EXPECT_TRUE(changer.playeris(&game.P(1)));
  EXPECT_FALSE(changer.playeris(&game.P(0)));
  EXPECT_FALSE(changer.playeris(nullptr));
  EXPECT_TRUE(changer.isOwner()) << "anyone moves for a bot";
  // The parameter belongs to seat 1, which has a user, so user 13 gets no right over it as it
  // would over a bot's.
  TGameRoomChanger other(game.Room.get(), &game.Room->get(u"p__1").Get(u"draw"));
  other.SetUser(&game.User(13));
  EXPECT_FALSE(other.isOwner());
  EXPECT_FALSE(other.isActive()) << "no seat";
  EXPECT_TRUE(other.isSuspend());

  // A room program cannot loosen the referee's rules.
  TConfigParam& loss = game.Room->get(u"p__1").Get(u"loss");
  EXPECT_THROW(loss.SetOnChangeQuery(TParamNotifyEvent([](TConfigParam&) {})), EConfigError);
}

// The turn passes by a move: where participants move, only the one whose turn it is hands it on;
// where the serving side plays the moves (bots move on activation), the serving side alone hands
// it on and speaks the status, so a participant cannot give itself the other side's moves.
TEST(GameRoomRules, TheTurnPassesByAMoveOrByTheServingSide) {
  for (const bool served : {false, true}) {
    SCOPED_TRACE(served ? "the serving side moves" : "participants move");
    TGameDataRoom game(3);
    game.Control->WhenActivated = served;
    game.Seat(1, 12);
    game.StartGame();
    game.Trusted(u"c__", u"activeplayer", Int(1));
    // It is the turn of seat 0. User 12 asks for the turn itself, place 2, and may not take it in
    // either kind of room.
    EXPECT_EQ(game.Change(u"c__", u"activeplayer", Int(2), 12), "error_synchronize_data");
    game.Trusted(u"c__", u"activeplayer", Int(2));
    // User 12 is now the active player and passes the turn on to seat 2. That is a move where
    // participants play them, and a refusal where the serving side does.
    EXPECT_EQ(game.Change(u"c__", u"activeplayer", Int(3), 12),
              served ? "error_synchronize_data" : "");
    EXPECT_EQ(game.Change(u"c__", u"status", Variant(int64_t{4}), 12), "error_synchronize_data");
    // A change without a user still goes through the queries, but counts as the serving side's
    // own.
    EXPECT_EQ(game.Change(u"c__", u"activeplayer", Int(1), 0), "") << "the serving side";
    EXPECT_EQ(game.Change(u"c__", u"status", Variant(int64_t{4}), 0),
              served ? "" : "error_synchronize_data")
        << "the serving side";
  }
}

TEST(GameRoomRules, TheStartRule) {
  struct TCase {
    const char* what;
    int seats;
    int humans; // seats 0.. given users 3, 4, ...
    // The counts are single values and not the ends of a range: with {2, 4} three seats are
    // refused, although 3 lies between them.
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
    TGameDataRoom game(c.seats, crmInternet);
    // User 3 is both the manager and the user of seat 0, so a refusal in these cases cannot come
    // from a missing right to start.
    game.Trusted(u"i__", u"manager", UInt(3));
    for (int i = 0; i < c.humans; ++i)
      game.Seat(i, static_cast<uint32_t>(3 + i));
    game.Room->setAllowedCountPlayers(c.allowed);
    EXPECT_EQ(game.Change(u"i__", u"started", Variant(true), 3), c.verdict);
    EXPECT_EQ(game.Room->isStarted(), std::string(c.verdict).empty());
  }

  // The control's own start query has the last word; stopping is the manager's, and a game under
  // way ends with a result: the manager stops it only as a player in play, who loses it.
  TGameDataRoom game(2);
  game.Seat(0, 1);
  // The query is called with the changer of the attempted start; its text comes back as the
  // verdict, and the next query has to allow the start itself.
  game.Control->OnStartQuery = [](TGameRoomChanger& c) { c.SetError(u"not_yet"); };
  EXPECT_EQ(game.Change(u"i__", u"started", Variant(true), 1), "not_yet");
  game.Control->OnStartQuery = [](TGameRoomChanger& c) { c.allow = true; };
  EXPECT_EQ(game.Change(u"i__", u"started", Variant(true), 1), "");
  game.Trusted(u"c__", u"countplayers", Int(2)); // both seats in play, as the start makes them
  EXPECT_EQ(game.Change(u"i__", u"started", Variant(false), 12), "available_to_manager_only");
  // The manager's own seat is in play, so stopping is treated as its defeat: seat 0 gets the loss
  // and the control is told place 1, while seat 1 keeps a clean result.
  EXPECT_EQ(game.Change(u"i__", u"started", Variant(false), 1), "");
  EXPECT_TRUE(game.P(0).isLoser());
  EXPECT_FALSE(game.P(1).isLoser());
  EXPECT_EQ(game.Control->Losing, (std::vector<int>{1}));

  // Nobody is seated here, so there is no player who could take the loss for stopping the game.
  TGameDataRoom watched(2);
  watched.StartGame();
  EXPECT_EQ(watched.Change(u"i__", u"started", Variant(false), 1), "refused")
      << "a manager with no seat in play";
  EXPECT_TRUE(watched.Room->isStarted());
}

TEST(GameRoomRules, AFeeGameRefusesAManagerOfNegativeRating) {
  TGameDataRoom game(2, crmInternet, false, /*fee=*/true);
  game.Trusted(u"i__", u"manager", UInt(1));
  game.Seat(0, 1);
  game.Seat(1, 12);
  const uint16_t groups[] = {5};
  game.User(1).SetRatingGroups(groups, 0);
  game.User(1).Rating().SetFromText(u"-5");
  ASSERT_TRUE(game.User(1).Rating().Negative());
  // Both counters hold a game, so the refusal has to come from the rating. The check of resources
  // alone, at the end, passes with the same user.
  game.User(1).Resources().SetCounter(rcDailyGames, 1);
  game.User(1).Resources().SetCounter(rcMonthlyGames, 1);
  EXPECT_EQ(game.Change(u"i__", u"started", Variant(true), 1), "not_enough_runits");
  EXPECT_FALSE(game.Room->canPlay(game.User(1), false));
  EXPECT_TRUE(game.Room->canPlay(game.User(1), true)) << "resources only";
}

// A bet is checked on the value stored, whole, at the rank stored: the bank and the transfer are
// computed from them. A rank set after the bet is checked with it.
TEST(GameRoomRules, Bets) {
  struct TCase {
    const char16_t* rating; // the manager's
    // Offered one after another to the same room, so a later change is judged with those already
    // taken; verdicts[i] belongs to changes[i].
    std::vector<std::pair<const char16_t*, uint32_t>> changes;
    std::vector<const char*> verdicts;
  };
  // Each rank multiplies the unit by 1000. With a rating of 4000 a bet of 5 passes at rank 0, but
  // at rank 1 it is worth 5000 and is refused, whichever of the two is set last; a rating of 50000
  // covers it. Rank 256 would look like 0 if it were cut to a byte, and the bet would wrongly
  // pass.
  const TCase cases[] = {
      {u"50", {{u"bet", 0}}, {""}},
      {u"50", {{u"bet", 1}}, {"bet_too_small"}},
      {u"50", {{u"bet", 20}}, {""}},
      {u"50", {{u"bet", 60}}, {"bet_too_big"}},
      {u"5000000", {{u"bet", 1000}}, {"bet_too_big"}},
      // Their low 16 bits are 0 and 1.
      {u"5000000", {{u"bet", 65536}}, {"bet_too_big"}},
      {u"5000000", {{u"bet", 65537}}, {"bet_too_big"}},
      {u"4000", {{u"rank", 1}, {u"bet", 5}}, {"", "bet_too_big"}},
      {u"4000", {{u"bet", 5}, {u"rank", 1}}, {"", "bet_too_big"}},
      {u"4000", {{u"bet", 5}, {u"rank", 256}}, {"", "bet_too_big"}},
      {u"50000", {{u"bet", 5}, {u"rank", 1}}, {"", ""}},
  };
  for (const auto& c : cases) {
    TGameDataRoom game(2, crmInternet);
    game.User(1).Rating().SetFromText(c.rating);
    for (size_t i = 0; i < c.changes.size(); ++i) {
      const auto& [name, value] = c.changes[i];
      SCOPED_TRACE(common::Utf16ToUtf8(c.rating) + " " + common::Utf16ToUtf8(name) + " " +
                   std::to_string(value));
      EXPECT_EQ(game.Change(u"i__", name, UInt(value), 1), c.verdicts[i]);
    }
  }
  TGameDataRoom game(2, crmInternet);
  EXPECT_EQ(game.Change(u"i__", u"bet", UInt(5), 12), "refused") << "the manager's alone";
}

TEST(GameRoomRules, DrawOffersAndTheDrawnGame) {
  TGameDataRoom game(3);
  game.Seat(0, 1);
  game.Seat(1, 12);
  game.Seat(2, 13);
  game.Trusted(u"p__1", u"name", Variant(u"Bo"));
  game.StartGame();
  // Seating and starting made calls of their own; they are dropped so that the list below holds
  // those of the offer alone.
  game.Host.Calls.clear();
  EXPECT_EQ(game.Change(u"p__1", u"draw", Variant(true), 12), "");
  EXPECT_EQ(game.Host.Calls,
            (std::vector<std::string>{
                "say user_offer_draw_of/0(Bo). draw_details_/0(Shift+Esc) 10000/500",
                "sound games/draw.ogg", "offer accept"}));
  game.Host.Calls.clear();
  EXPECT_EQ(game.Change(u"p__2", u"draw", Variant(true), 13), "");
  // Reading the front of an empty list is undefined, so the test stops here if nothing was called.
  ASSERT_FALSE(game.Host.Calls.empty());
  EXPECT_EQ(game.Host.Calls.front().substr(0, 21), "say user_accept_draw/");
  EXPECT_FALSE(game.Room->isAllDraw());

  // The last one with one hurry left counts as offering: the game ends in a draw.
  game.Trusted(u"p__0", u"hurry", UInt(1));
  EXPECT_TRUE(game.Room->isAllDraw());
  // With two hurries left the local player no longer counts as offering, so the end of the game
  // below comes from its real offer.
  game.Trusted(u"p__0", u"hurry", UInt(2));
  EXPECT_EQ(game.Change(u"p__0", u"draw", Variant(true), 1), "");
  EXPECT_FALSE(game.Room->isStarted());
  // A draw takes every seat out, listed by place from 1.
  EXPECT_EQ(game.Control->Eliminated, (std::vector<int>{1, 2, 3}));

  // Without a human there is nobody to agree, and an empty "all agree" must not count as yes, or a
  // game of bots would be drawn at once.
  TGameDataRoom bots(2);
  EXPECT_FALSE(bots.Room->isAllDraw()) << "nobody in play who is not a bot";
}

TEST(GameRoomRules, TheGameOverHandlerRunsOnceAndOnlyWithoutResults) {
  TGameDataRoom game(2);
  game.Control->OverHandler = true;
  game.StartGame();
  game.Trusted(u"i__", u"started", Variant(false));
  // The game is stopped already, so this second write ends nothing and must not run the handler
  // again.
  game.Trusted(u"i__", u"started", Variant(false));
  EXPECT_EQ(game.Control->OverRuns, 1);
  game.StartGame();
  // A loser is known before the stop this time. The game has its result, so the handler stays at
  // its single run.
  game.Control->Losing = {1};
  game.Trusted(u"i__", u"started", Variant(false));
  EXPECT_EQ(game.Control->OverRuns, 1);
}

TEST(GameRoomRules, HurriesWarnTheLocalPlayerWhileAnyAreLeft) {
  TGameDataRoom game(2);
  game.Seat(0, 1);
  game.Host.Calls.clear();
  // Three writes give one warning: with 0 left there is nothing more to warn of, and seat 1 is not
  // the local player's.
  game.Trusted(u"p__0", u"hurry", UInt(4));
  game.Trusted(u"p__0", u"hurry", UInt(0));
  game.Trusted(u"p__1", u"hurry", UInt(3));
  EXPECT_EQ(game.Host.Calls,
            (std::vector<std::string>{"sound games/wake.ogg",
                                      "say hurry_alert/0 hurry_warning:4 3000/150"}));
}

// A user's role in the game (u__<id>.player: 0 viewer only, 1 viewer, 2 player). User 12 has a
// section, user 13 is another participant, user 1 the manager, user 40 a developer.
TEST(GameRoomRules, TheRoleRule) {
  struct TCase {
    const char* what;
    TControlRequestMode crm;
    // Who asks; the section is user 12's in every case.
    uint32_t by;
    // The role is first put to `from` by a trusted write, then `to` is asked for.
    int32_t from, to;
    bool started;
    const char* verdict;
  };
  const TCase cases[] = {
      {"one's own", crmOffline, 12, 0, 2, false, ""},
      {"not another's", crmOffline, 13, 0, 2, false, "refused"},
      {"a developer's", crmOffline, 40, 0, 2, false, ""},
      {"the manager between two roles", crmOffline, 1, 1, 2, false, ""},
      {"not from viewer only", crmOffline, 1, 0, 2, false, "refused"},
      {"not in a game", crmOffline, 1, 1, 2, true, "refused"},
      {"a seated player stays", crmOffline, 12, 2, 0, true, "error_viewer_only_for_player"},
      {"online, without games left", crmInternet, 12, 0, 2, false, "no_resources_available"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TGameDataRoom game(2, c.crm);
    game.Seat(1, 12);
    game.User(40).SetRole(ROLE_DEVEL);
    // The section is made for user 12 before the start, and its own name is used to address it
    // afterwards.
    TConfigSection& section = game.Room->registerUserPublicParams(game.User(12));
    EXPECT_EQ(section.paramExists(u"chat"), c.crm == crmInternet) << "no chat offline";
    game.Trusted(section.Name(), u"player", Int(c.from));
    if (c.started)
      game.StartGame();
    EXPECT_EQ(game.Change(section.Name(), u"player", Int(c.to), c.by), c.verdict);
  }

  // A development room skips the accounting, but a bet above 999 keeps everyone from playing.
  TGameDataRoom game(2, crmInternet);
  // The same request online, by a user without games left, passes because a development room does
  // not count them.
  game.Host.Development = true;
  TConfigSection& section = game.Room->registerUserPublicParams(game.User(12));
  EXPECT_EQ(game.Change(section.Name(), u"player", Int(1), 12), "");
  // The bet's own query would refuse 1000, so it has to be put there by a trusted write.
  game.Trusted(u"i__", u"bet", UInt(1000));
  // Puts the role back first; otherwise asking for 1 again would be no change and would prove
  // nothing about the bet.
  game.Trusted(section.Name(), u"player", Int(0));
  EXPECT_EQ(game.Change(section.Name(), u"player", Int(1), 12), "bet_too_big");
}

// The bet's settings control offers the rank units the local user's rating holds, up to the
// first it lacks, and the rank only once a bet is made; a refused bet is the room's error.
TEST(GameRoomRules, TheBetPanel) {
  TGameDataRoom game(2, crmInternet);
  const uint16_t groups[] = {0, 5, 2}; // 2 005 of group 1, 2 of group 2, none of group 3
  // The panel is filled from the local user's rating, so it has to be set before the control is
  // built.
  game.Host.Me->SetRatingGroups(groups, 2);
  testing::TStubWindow window;
  testing::TStubInterf parent(window);
  TConfigParam& bet = game.Room->get(u"i__").Get(u"bet");
  ASSERT_NE(bet.Visualization(&parent), nullptr);
  auto* panel = dynamic_cast<TContainer*>(parent.find(u"bet"));
  ASSERT_NE(panel, nullptr);
  auto* edit = dynamic_cast<TTextEdit*>(panel->find(u"edit"));
  auto* rank = dynamic_cast<TComboBox*>(panel->find(u"rank"));
  ASSERT_NE(edit, nullptr);
  ASSERT_NE(rank, nullptr);
  // Ranks 0, 1 and 2: the rating reaches 2 units of rank 2 but none of the next, where the list
  // stops.
  EXPECT_EQ(rank->Count(), 3);
  EXPECT_EQ(rank->ItemIndex(), 0);
  EXPECT_FALSE(rank->Enabled());

  TChangeModeScope asManager(*game.Room, ChangeModeLocal, &game.User(1));
  // The offers are judged by the rating of the user who makes the change, so the manager gets the
  // same one as the local user.
  game.User(1).SetRatingGroups(groups, 2);
  edit->SetText(u"12");
  EXPECT_EQ(bet.GetValue().AsInteger(), 12);
  EXPECT_TRUE(rank->Enabled());
  edit->SetText(u"x");
  EXPECT_EQ(bet.GetValue().AsInteger(), 12) << "not a number: ignored";
  // 12 units of rank 2 are 12 000 000 against a rating of 2 005 000, so the stored rank stays 0.
  rank->SetItemIndex(2);
  EXPECT_EQ(game.Room->get(u"i__").Get(u"rank").GetValue().AsInteger(), 0)
      << "12 of group 2: more than the rating";
  // A bet of 2 is worth 2 000 000 at rank 2, just within the rating.
  edit->SetText(u"2");
  rank->SetItemIndex(2);
  EXPECT_EQ(game.Room->get(u"i__").Get(u"rank").GetValue().AsInteger(), 2);
  edit->SetText(u"999");
  EXPECT_EQ(bet.GetValue().AsInteger(), 2) << "999 of group 2: more than the rating";
  // The refusals above do not throw out of the controls but arrive at the host as errors.
  EXPECT_FALSE(game.Host.Errors.empty());
}

TEST(GameRoomPlayers, TextsAndPresence) {
  TGameDataRoom game(3);
  game.Seat(0, 1);
  game.Seat(1, 12);
  game.Trusted(u"p__0", u"gender", Int(1));
  game.Trusted(u"p__1", u"name", Variant(u"Bo"));
  EXPECT_EQ(game.Room->myPlayer(), &game.P(0));
  // The stored gender is 1, yet the player reports 5 because the seat is the local user's. The
  // text key for its name follows from this, so the local user is spoken of by a pronoun and the
  // others by name.
  EXPECT_EQ(game.P(0).gender(), 5) << "female, and the local user's";
  EXPECT_EQ(U8(game.P(0).Name()), "personal_pronoun/5");
  EXPECT_EQ(U8(game.P(1).Name()), "Bo");
  EXPECT_TRUE(game.P(2).isPresent()) << "a bot";
  EXPECT_FALSE(game.P(1).isPresent()) << "user 12 is not in the room";
  EXPECT_FALSE(game.Room->canTurn()) << "no game";
  game.StartGame();
  // No active player has been named yet, and the local player may still move.
  EXPECT_TRUE(game.Room->canTurn());
  TChangeModeScope trusted(*game.Room, ChangeModeTrusted);
  game.P(0).suspend(true);
  EXPECT_FALSE(game.Room->canTurn()) << "lost";
}

TEST(GameRoomReset, ANewGameKeepsTheSeatsAndClearsTheRest) {
  TGameDataRoom game(3);
  game.Seat(1, 12);
  game.Trusted(u"i__", u"countteams", Int(3));
  game.StartGame();
  game.Trusted(u"p__1", u"loss", Variant(true));
  game.Trusted(u"c__", u"status", Variant(int64_t{9}));
  game.Trusted(u"i__", u"started", Variant(false));
  // Makes sure there is an ended game to reset, since a room that was never over would pass the
  // check below anyway.
  ASSERT_TRUE(game.Room->isOver());
  // The seats keep their users and their turn order, while losses, teams and the status go back to
  // their defaults. The number of teams does too, so it can be set anew although it is refused
  // once set.
  game.Room->resetToDefaultValues();
  EXPECT_FALSE(game.Room->isOver());
  EXPECT_EQ(game.P(1).ID(), 12u);
  EXPECT_FALSE(game.P(1).isLoser());
  EXPECT_EQ(game.P(1).team(), 0);
  EXPECT_EQ(game.Room->Status(), 0);
  EXPECT_EQ(game.Room->countPlayers(false, 0), 3) << "the turn order stays";
  EXPECT_EQ(game.Room->get(u"i__").Get(u"countteams").GetValue().AsInteger(), 0);
}

TEST(GameRoomSeats, ARestartOfTheRoomMakesTheSeatsAgain) {
  TGameDataRoom game(3);
  {
    TChangeModeScope trusted(*game.Room, ChangeModeTrusted);
    // Starting the control again drops the seat sections. The players have to go with them, as
    // they would otherwise refer to sections that no longer exist.
    game.Control->start();
  }
  EXPECT_TRUE(game.Room->Players().empty()) << "their sections went";
  // The new seats are numbered from 0 again and tied to the new sections.
  game.SetSeats(2);
  ASSERT_EQ(game.Room->Players().size(), 2u);
  EXPECT_EQ(game.Room->get(u"p__1").GetPlayer(), &game.P(1));
  EXPECT_EQ(game.P(1).Index(), 1);
}

// The room program's view: the room's members, the players' seat parameters and the status
// callback, run by the script engine as a room program runs.
struct TGameScript : ::testing::Test {
  TGameScript() { testing::RegisterGameRoomScripts(); }
  Variant Run(const std::u16string& source, const char16_t* var = u"r") {
    // The parser is kept after the run, because a script may leave callbacks with the room that
    // are called later and need their parser alive.
    scripts.push_back(std::make_unique<THtScriptParser>(source));
    THtScriptParser& parser = *scripts.back();
    // The name has to be known before the run, as the script uses `room` from its first
    // statements.
    RegisterObject(parser, u"room", game.Room.get());
    parser.Run();
    return parser.GetVar(var);
  }
  TGameDataRoom game{4};
  // Declared after the game and therefore destroyed before it, so no parser outlives the room it
  // was given.
  std::vector<std::unique_ptr<THtScriptParser>> scripts;
};

TEST_F(TGameScript, RoomMembersWalkTheTurnOrder) {
  game.Trusted(u"i__", u"countteams", Int(2));
  game.StartGame();
  // The script's own query allows the suspension, which a running game would otherwise refuse. The
  // walk then gives 0, 2, 3; the counts are 3 in the turn order and 0 humans; the teammate after
  // seat 0 is seat 2, and the first of that team is seat 0.
  EXPECT_EQ(U8(Run(u"procedure Q(c: TGameRoomChanger); begin c.allow := true; end;\n"
                   u"r := ''; room.onPlayerSuspendQuery := @Q;\n"
                   u"room.players(1).suspend();\n"
                   u"for p in room do r := r + IntToStr(p.realIndex);\n"
                   u"r := r + ' ' + IntToStr(room.countplayers) + IntToStr(room.countplayers(true))"
                   u" + ' ' + IntToStr(room.nextplayer(room.playerbyrealindex(0), 0, 1).realIndex)"
                   u" + ' ' + IntToStr(room.playerbyrealindex(2).teamplayer.realIndex);")
                   .ToText()),
            "023 30 2 0");
}

TEST_F(TGameScript, StatusGroupsReachTheCallbackHighestFirst) {
  // Each call appends its value and a 1 for the last call to a number: 3 then 2 (last) reads
  // 030 021.
  Run(u"var got: Int64;\n"
      u"procedure St(v: Int64; last: Boolean);\n"
      u"begin got := got * 1000 + v * 10; if last then got := got + 1; end;\n"
      u"got := 0; room.statusnumbits := 8; room.onStatusChanged := @St;",
      u"got");
  THtScriptParser& parser = *scripts.back();
  // The callback keeps adding to one number, so each result carries the digits of all earlier
  // calls before its own. With 8-bit groups 0x0302 gives 3 and then 2 as the last: 30 * 1000 + 21
  // = 30021.
  auto report = [&](int64_t status) {
    game.Trusted(u"c__", u"status", Variant(status));
    game.Room->doStatusChanged();
    return parser.GetVar(u"got").AsInt64();
  };
  EXPECT_EQ(report(0x0302), 30021);
  EXPECT_EQ(report(0x0302), 30021) << "unchanged: no call";
  // Each group is compared with the lowest group of the old status (2): both differ.
  EXPECT_EQ(report(0x0303), 30021'030031);
  // Group 0 equals the old lowest (3) and is passed over; group 1 (2) differs and, the only one
  // collected, comes as the last.
  EXPECT_EQ(report(0x0203), 30021'030031'021);
  game.Room->setStatusNumBits(0);
  // With width 0 the status is not split: 0x0102 is 258, so 258 * 10 + 1 = 2581 is added. That is
  // more than three digits and carries into the previous call's: 021 000 + 2581 = 023 581.
  EXPECT_EQ(report(0x0102), 30021'030031'023'581) << "one value, the whole status";
}

TEST_F(TGameScript, SeatParametersWithAValueWaitForTheLocalPlayersTurn) {
  // User 1 is the local user, so seat 1 is the local player here.
  game.Seat(1, 1);
  game.Room->get(u"p__1").addGlobalParam(u"score", cpInt, int32_t{3});
  // Not started: the local player may not move, so the call leaves the value.
  EXPECT_EQ(Run(u"r := room.players(1).score(5);").AsInteger(), 3);
  // A plain assignment does not wait for the turn, unlike the call with a value.
  EXPECT_EQ(Run(u"room.players(1).score := 6; r := room.players(1).score;").AsInteger(), 6);
  // The leading underscore gives the parameter itself and not its value.
  EXPECT_EQ(U8(Run(u"r := room.players(1)._score.Name;").ToText()), "score");
  game.StartGame();
  // The game is running and the local player may move, so the call now replaces the 6 assigned
  // before.
  EXPECT_EQ(Run(u"r := room.players(1).score(5, true);").AsInteger(), 5);
}

} // namespace
} // namespace qev::client
