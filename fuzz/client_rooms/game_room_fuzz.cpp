// Drives a served game room with steps and game requests ("bot", "draw", "wake", leaving,
// entering) from random participants, on the virtual clock, with a room program that moves its
// bots. After every request: nothing escaped, the seats' turn order is still a permutation of the
// seats, c__.id never went down, and no participant's step set a seat's "loss", "winn" or
// "hurry" (only the serving side's own rules change them: a give-up, a credit earned, the
// forfeit of a manager who stops a game under way).
#include "client/cross_controls/funcs.h"
#include "fuzz/client_rooms/room_fuzz_input.h"
#include "fuzz/fuzz_target.h"
#include "tests/client/rooms/served_game_fixture.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace game_room_fuzz {

using namespace qev::client;
using qev::client::fuzzing::FuzzRoomTerm;
using qev::client::fuzzing::RunWithoutEscape;
using qev::client::fuzzing::TFuzzInput;
using qev::client::testing::TServedGame;

namespace {

const char16_t* const Users[] = {u"2", u"3", u"4", u"5", u"6", u"*", u""};
const char16_t* const Requests[] = {u"synch", u"synch", u"bot", u"draw",  u"wake",
                                    u"out",   u"get",   u"BOT", u"msgtxt"};
const char16_t* const Sections[] = {u"i__",  u"c__",  u"p__0", u"p__1", u"p__2",
                                    u"t__0", u"u__2", u"s__",  u"zz"};
const char16_t* const Names[] = {u"started", u"activeplayer", u"giveup", u"countplayers",
                                 u"status",  u"timeout",      u"loss",   u"winn",
                                 u"hurry",   u"draw",         u"index",  u"id",
                                 u"manager", u"player",       u"team",   u"countteams"};
const char16_t* const Values[] = {u"0",     u"1",          u"2",     u"3",   u"5", u"-1",  u"true",
                                  u"false", u"4294967297", u"\"x\"", u"1.5", u"",  u"{a}", u"99"};
const char16_t* const Ends[] = {u"synchd", u"nosynchd", u""};
const char16_t* const Bot = u"function Bot(var bot: TPlayer; var ok: boolean): boolean;\n"
                            u"begin\n  ok := true;\n  result := bot.index > 0;\nend;\n";

struct TSeatResults {
  bool Loss, Winn;
  int64_t Hurry;
};

[[noreturn]] void Fail(const char* what, const std::u16string& detail) {
  fprintf(stderr, "%s: %s\n", what, qev::common::Utf16ToUtf8(detail).c_str());
  abort();
}

std::vector<TSeatResults> Results(TServedGame& game) {
  std::vector<TSeatResults> results;
  for (const auto& player : game.Room->Players())
    results.push_back({player->isLoser(), player->isWinner(), player->hurry()});
  return results;
}

int64_t Earned(int64_t hurry) {
  if ((hurry & 0xF) > 4)
    return hurry;
  hurry += 16;
  return (hurry / 16) % 256 > 9 ? (hurry + 1) % 16 : hurry;
}

// What the serving side itself may do to a seat's hurry in a step: nothing, or a tenth of a
// credit earned (twice in the step that starts a game, which is two steps of the serving side).
bool EarnedOrKept(int64_t before, int64_t after) {
  return after == before || after == Earned(before) || after == Earned(Earned(before));
}

void CheckTurnOrder(TServedGame& game, const std::u16string& reply) {
  const auto& players = game.Room->Players();
  std::vector<bool> seen(players.size(), false);
  for (const auto& player : players) {
    const int index = player->Index();
    if (index < 0 || index >= static_cast<int>(players.size()) || seen[static_cast<size_t>(index)])
      Fail("the turn order is no permutation of the seats", reply);
    seen[static_cast<size_t>(index)] = true;
  }
}

void Run(TFuzzInput& in) {
  TServedGame game;
  std::vector<uint32_t> seats;
  for (int n = 2 + in.Byte() % 3; n > 0; --n) {
    const uint8_t pick = in.Byte() % 5;
    seats.push_back(pick == 0 ? 0 : 1 + pick);
  }
  for (uint32_t id : {2u, 3u, 4u, 5u})
    if (in.Byte() % 4 != 0)
      game.Enter(id);
  game.Seat(seats);
  game.Program(Bot, u"Bot");
  game.Control->setBotWorkMode(static_cast<TBotWorkMode>(in.Byte() % 5));
  if (in.Byte() % 4 != 0)
    game.StartBy(seats[0] != 0 ? seats[0] : 2);
  uint64_t highest = CustomStepId(*game.Room);
  for (int steps = 0; in.More() && steps < 64; ++steps) {
    const uint8_t op = in.Byte() % 8;
    if (op == 7) {
      game.Pass(std::chrono::seconds(in.Byte() % 91));
      continue;
    }
    const std::u16string user = in.Pick(Users);
    const std::u16string request = in.Pick(Requests);
    std::vector<Variant> params;
    if (request == u"synch") {
      params = {Variant(FuzzRoomTerm(in, u"rgam_table", {Sections, Names, Values})),
                Variant(in.Pick(Ends)), Variant(UIntToText(CustomStepId(*game.Room)))};
    } else if (request == u"get") {
      const auto id = TryTextToInt64(user);
      params = {Variant(qev::client::testing::UserRecord(id ? static_cast<uint32_t>(*id) : 9)),
                Variant(u"open")};
    } else if (in.Byte() % 2 == 0) {
      params = {Variant(in.Byte() % 2 ? u"user" : u"x")};
    }
    const std::vector<TSeatResults> before = Results(game);
    const bool wasStarted = game.Room->isStarted();
    const std::u16string reply = game.Request(user, request, params);
    const uint64_t step = CustomStepId(*game.Room);
    if (step < highest)
      Fail("c__.id went down", reply);
    highest = step;
    CheckTurnOrder(game, reply);
    if (request == u"synch") {
      const std::vector<TSeatResults> after = Results(game);
      const int64_t gaveUp = game.Custom(u"giveup");
      // A game that this step stopped was settled by the serving side: its manager forfeited.
      const bool settled = wasStarted && !game.Room->isStarted();
      for (size_t n = 0; n < before.size() && n < after.size(); ++n) {
        const bool givenUp = gaveUp == static_cast<int64_t>(n) + 1;
        const bool resultsKept = settled || (after[n].Winn == before[n].Winn &&
                                             (after[n].Loss == before[n].Loss || givenUp));
        if (!resultsKept || !EarnedOrKept(before[n].Hurry, after[n].Hurry))
          Fail("a participant's step set a seat's result", reply + u" / " + params[0].ToText());
      }
    }
    game.Control->FlushNotifications();
    game.Host.Pushes.clear();
    game.Host.Calls.clear();
  }
}

} // namespace

QEV_FUZZ_TARGET(fuzz_client_game_room, const uint8_t* data, size_t size) {
  TFuzzInput in(data, size);
  RunWithoutEscape([&] { Run(in); });
  return 0;
}

} // namespace game_room_fuzz
