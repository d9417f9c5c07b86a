// The game requests a served game room answers: "bot" (the room program moves its bots), "draw"
// (a player offers or withdraws a draw) and "wake" (a player calls time on a sleeping one), and
// the hurry credits that decide whether a sleeper is rushed or defeated.
#include "client/cross_controls/funcs.h"
#include "client/rooms/Ctrl.gameroom.h"
#include "client/scripter/htscriptparse.h"
#include "client/services/userinfo.h"
#include "client/shell/Interf.custom.globals.h"
#include "common/scoped_flag.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace qev::client {

namespace {

// Seconds a turn may last when the room program gives no number or its function fails; a wake call
// on absent players uses it whatever the program says.
constexpr uint32_t DefaultTurnTimeout = 60;
// A bot request this soon after a step finds the bots still answering it.
constexpr int64_t BotPauseSeconds = 3;
// Compared with a strict "greater than" on whole seconds, so the downtime begins at 3600.
constexpr int64_t DowntimeSeconds = 3599;

// The number is one-based: 3 means real index 2. A missing section or parameter gives 0, which
// callers take as nobody's turn after subtracting one.
int64_t ActivePlayerNumber(const TConfigManager& room) {
  TConfigSection* custom = room.Find(u"c__");
  TConfigParam* active = custom ? custom->Find(u"activeplayer") : nullptr;
  return active ? active->GetValue().AsInt64() : 0;
}

bool AwaitsNothing(const TPlayer& player) {
  return player.isBot() || player.isSuspend() || !player.inPlay();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Time

int64_t TGameRoomCtrl::SecondsSinceLastSynch() const {
  const double days = RoomDateTimeNow(Interf()) - lastSynch;
  // Whole milliseconds first: a day fraction of exactly 60 s must not read 59.999.
  const int64_t ms = std::llround(days * 86400000.0);
  // A clock that stands before the last step counts as no time passed. The division drops the
  // fraction, so 59999 ms reads as 59 seconds.
  return ms <= 0 ? 0 : ms / 1000;
}

// Asks the program's ___get_timeout_num, handing it the default as its argument. A failing
// function is reported and the default used, so callers need not expect its exception.
uint32_t TGameRoomCtrl::TurnTimeout() {
  TRoomHost* host = Interf();
  THtScriptParser* program = host ? host->RoomScript() : nullptr;
  if (!program || !program->FindFunction(u"___get_timeout_num"))
    return DefaultTurnTimeout;
  try {
    const int64_t seconds =
        program->RunFunction(u"___get_timeout_num", {Variant(int32_t{DefaultTurnTimeout})})
            .AsInt64();
    // A negative answer becomes 0 rather than wrapping into a huge limit. Zero means no time-out:
    // UpdateTurnClock then grants no credits, and a wake call does nothing unless somebody is
    // absent.
    return static_cast<uint32_t>(
        std::clamp<int64_t>(seconds, 0, std::numeric_limits<uint32_t>::max()));
  } catch (const std::exception& error) {
    host->ReportScriptError(u"timeout", RoomErrorText(error));
    return DefaultTurnTimeout;
  }
}

// hasQuery tells "the program has no such function" from "it says no", as both return false. An
// exception of the program passes through to the caller.
bool TGameRoomCtrl::TimeoutApplies(TPlayer& player, bool& hasQuery) {
  TRoomHost* host = Interf();
  THtScriptParser* program = host ? host->RoomScript() : nullptr;
  hasQuery = program && program->FindFunction(u"___get_timeout_bool");
  if (!hasQuery)
    return false;
  return program->RunFunction(u"___get_timeout_bool", {ObjectToVar(&player)}).AsBoolean();
}

// The program's ___get_timeout_bool is asked about each candidate; without that function the one
// player named by "activeplayer" is taken. Exceptions pass through, so callers that must go on use
// AwaitedPlayersReported.
std::vector<TPlayer*> TGameRoomCtrl::AwaitedPlayers(const TPlayer* requester) {
  std::vector<TPlayer*> awaited;
  TGameRoomConfig* game = Game();
  if (!game)
    return awaited;
  for (const auto& player : game->Players()) {
    if (player.get() == requester || AwaitsNothing(*player))
      continue;
    bool hasQuery = false;
    const bool applies = TimeoutApplies(*player, hasQuery);
    // The function is missing for the whole program, so asking about further players is pointless.
    if (!hasQuery)
      break;
    if (applies)
      awaited.push_back(player.get());
  }
  if (!awaited.empty())
    return awaited;
  TRoomHost* host = Interf();
  THtScriptParser* program = host ? host->RoomScript() : nullptr;
  // An empty list from a program that has the function is its answer: nobody is awaited. Falling
  // back to the active player here would overrule it.
  if (program && program->FindFunction(u"___get_timeout_bool"))
    return awaited;
  const int64_t active = ActivePlayerNumber(*game);
  TPlayer* player = active > 0 ? game->PlayerByRealIndex(static_cast<int>(active - 1)) : nullptr;
  if (player && player != requester && !AwaitsNothing(*player))
    awaited.push_back(player);
  return awaited;
}

std::vector<TPlayer*> TGameRoomCtrl::AwaitedPlayersReported() {
  try {
    return AwaitedPlayers(nullptr);
  } catch (const std::exception& error) {
    if (TRoomHost* host = Interf())
      host->ReportScriptError(u"timeout", RoomErrorText(error));
    return {};
  }
}

void TGameRoomCtrl::updateLastSynch(bool aUpdate, bool aProhibit) {
  UpdateTurnClock(aUpdate, aProhibit, nullptr);
}

// Quick steps are credited first, then the time is renewed, then the elapsed seconds are
// published. The credits must come first: once the base class has renewed the time, the length of
// the wait is lost.
void TGameRoomCtrl::UpdateTurnClock(bool aUpdate, bool aProhibit,
                                    const std::vector<TPlayer*>* awaitedBefore) {
  TGameRoomConfig* game = Game();
  // Credits are earned by steps only: a request that leaves the time as it is ("get") earns
  // nothing, or a sleeper could refill his own credits by asking again and again.
  const bool stepped = !aProhibit && (aUpdate || autoUpdateLastSynch) && !fCreditsHeld;
  if (game && stepped) {
    const uint32_t timeout = TurnTimeout();
    // Quick means within half the time-out, the border included: with 60 seconds, 30 still earns
    // and 31 does not.
    if (timeout != 0 && SecondsSinceLastSynch() <= static_cast<int64_t>(timeout / 2)) {
      // A caller whose step has already changed the game passes the list taken beforehand; asking
      // now could name the players awaited next instead of those who just answered.
      const std::vector<TPlayer*> awaited =
          awaitedBefore ? *awaitedBefore : AwaitedPlayersReported();
      TChangeModeScope trusted(*fRoom, ChangeModeTrusted);
      for (TPlayer* player : awaited) {
        // One number holds two counters: the low four bits are the credits, the bits above count
        // quick answers towards the next credit. At 5 credits a player earns no more.
        uint32_t hurry = player->hurry();
        if ((hurry & 0xF) > 4)
          continue;
        hurry += 16;
        // The tenth quick answer becomes a credit and clears the count. With 2 credits and 9
        // answers the value is 146; adding 16 gives 162, whose upper part is 10, and 163 % 16
        // leaves 3 credits.
        if ((hurry / 16) % 256 > 9)
          hurry = (hurry + 1) % 16;
        if (TConfigParam* param = player->PublicSection()->Find(u"hurry"))
          param->SetValue(Variant::OfInt(varLongWord, hurry));
      }
    }
  }
  TChatRoomCtrl::updateLastSynch(aUpdate, aProhibit);
  if (!game)
    return;
  if (TConfigSection* custom = fRoom->Find(u"c__"))
    if (TConfigParam* timeout = custom->Find(u"timeout")) {
      TChangeModeScope trusted(*fRoom, ChangeModeTrusted);
      // Despite its name the parameter holds the seconds elapsed, not the limit. It is written
      // after the base class call, so a renewed time shows here at once, and also when the time
      // was left alone.
      timeout->SetValue(Variant::OfInt(varLongWord, SecondsSinceLastSynch()));
    }
}

bool TGameRoomCtrl::checkDowntime() {
  return SecondsSinceLastSynch() > DowntimeSeconds;
}

// ---------------------------------------------------------------------------------------------
// Requests

std::u16string TGameRoomCtrl::requestProcessing(const std::u16string& aLang,
                                                const std::u16string& aName,
                                                const std::vector<Variant>& aParams,
                                                const std::u16string& aUser,
                                                const std::u16string& aData) {
  if (aName != u"bot" && aName != u"draw" && aName != u"wake")
    return TChatRoomCtrl::requestProcessing(aLang, aName, aParams, aUser, aData);
  return ServeOwnRequest(aLang, aName, aParams, aUser, aData, [&] {
    return aName == u"bot"    ? BotRequest(aUser)
           : aName == u"draw" ? DrawRequest(aUser)
                              : WakeRequest(aUser);
  });
}

// The program gets the bot and a "moved" flag and may change both. Returns true when it put
// another player in the bot's place; `bot` then names that player, and the caller asks no further
// bots.
bool TGameRoomCtrl::RunOnBot(TPlayer*& bot, bool& moved) {
  TScriptFunc* func = onBot.Func();
  if (!func || !func->Owner)
    return false;
  std::vector<Variant> params{ObjectToVar(bot), Variant(false)};
  const Variant result = func->Owner->RunVarFunction(*func, params);
  // Clearing the bot parameter means no move, whatever the flag or the result says.
  if (params[0].IsEmptyOrNull()) {
    moved = false;
    return false;
  }
  auto* player = params[0].IsObject() ? dynamic_cast<TPlayer*>(VarToObject(params[0])) : nullptr;
  if (!player) {
    // With something other than a player left in the parameter, either the flag or the function's
    // result can report the move; `bot` stays as it was.
    moved = params[1].AsBoolean() || result.AsBoolean();
    return false;
  }
  moved = params[1].AsBoolean();
  const bool switched = player != bot;
  bot = player;
  return switched;
}

// Picks the bots by work mode, runs onBot for them in one forced batch, then sends the changes as
// a step of the serving side. Answers "off" when bots are not set up, "ok" alone when it is too
// soon, and "no" when nothing moved or the turn was refused.
std::u16string TGameRoomCtrl::BotRequest(const std::u16string&) {
  TGameRoomConfig* game = Game();
  if (!game || !fRoom->isServer())
    return u"%ignore%";
  if (!onBot.Assigned() || !fBotScript || fBotWorkMode == bwmNone)
    return u"off";
  if (SecondsSinceLastSynch() < BotPauseSeconds)
    return u"ok";

  const int count =
      fBotWorkMode == bwmWhenActivated ? game->seatCount() : game->countPlayers(false, 0);
  std::vector<TPlayer*> bots;
  for (int i = 0; i < count; ++i)
    if (TPlayer* player = game->PlayerByRealIndex(i); player && player->isBot())
      bots.push_back(player);
  std::vector<TPlayer*> moving;
  if (!bots.empty()) {
    const int botCount = static_cast<int>(bots.size());
    switch (fBotWorkMode) {
    case bwmPeriodicallyOne:
      // Takes the bots in turn, starting from -1: three bots give 0, 1, 2, 0. The check against
      // the current count also restarts the round when bots have left since the last request.
      fBotIndex = fBotIndex + 1 >= botCount || fBotIndex + 1 < 0 ? 0 : fBotIndex + 1;
      moving.push_back(bots[static_cast<size_t>(fBotIndex)]);
      break;
    case bwmPeriodicallyRandom:
      fBotIndex = static_cast<int>(ProcessRandom().Below(static_cast<uint32_t>(botCount)));
      moving.push_back(bots[static_cast<size_t>(fBotIndex)]);
      break;
    case bwmWhenActivated: {
      // Back to a zero-based index; -1 stands for nobody's turn and must match no bot.
      const int64_t active = ActivePlayerNumber(*game) - 1;
      for (TPlayer* bot : bots)
        if (active >= 0 && bot->realIndex() == active)
          moving.push_back(bot);
      break;
    }
    case bwmPeriodicallyAll:
      moving = bots;
      break;
    case bwmNone:
      break;
    }
  }
  if (moving.empty())
    return u"no";

  // Taken before the bots move, so that the timers are cleared only when this request ended the
  // game.
  const bool wasOver = game->isOver();
  TRoomHost* host = Interf();
  bool changed = false;
  {
    TForcedMode forced(*fRoom);
    if (host)
      host->ResetGameDataStatus();
    TPlayer* moved = nullptr;
    for (TPlayer* bot : moving) {
      bool botMoved = false;
      const bool switched = RunOnBot(bot, botMoved);
      if (botMoved) {
        changed = true;
        // With several movers the last one is kept, and the turn routine is asked about that one
        // alone.
        moved = bot;
        // In the other modes the mover becomes the active player, one-based, before the turn
        // routine is asked. When bots move on activation, this value has already chosen the bot.
        if (fBotWorkMode != bwmWhenActivated)
          SetCustom(u"activeplayer", Variant(int32_t{bot->realIndex() + 1}));
      }
      if (switched)
        break;
    }
    if (changed) {
      bool asked = false;
      if (!PlayerTurn(ObjectToVar(moved), asked)) {
        // The moves stay, unsent: they go with the next step.
        forced.End();
        return u"no";
      }
      UserSynchronized(u"", false);
      onSynchronized.AsNotifyEvent(*this);
      doneSynchronized(true);
    }
    // The batch must end before the notification is built, so that its deferred changes have
    // reached their handlers by then.
    forced.End();
  }
  if (!changed)
    return u"no";
  const std::u16string reply = TrimStr(u"ok\r" + sendRoomConfigNotification(nullptr, true, true));
  if (TGameRoomCtrlHost* window = GameWindow())
    window->AnnounceGameState();
  if (host)
    host->ResetGameDataStatus();
  if (fCRM == crmOffline)
    if (TGameRoomCtrlHost* window = GameWindow())
      window->OfflineSynchronized();
  if (!wasOver && game->isOver())
    ClearTimers();
  return reply;
}

// The same request offers and withdraws, since it flips the player's flag. Only a living player of
// a running game may do so; users without a seat are refused.
std::u16string TGameRoomCtrl::DrawRequest(const std::u16string& aUser) {
  TGameRoomConfig* game = Game();
  if (!game || !fRoom->isServer())
    return u"%ignore%";
  if (game->isOver() || !game->isStarted())
    return u"err:game_not_start";
  TUser* u = findUserByName(aUser);
  if (!u)
    return u"err:user_not_found";
  TPlayer* player = UserPlayer(u);
  if (!player)
    return u"err:invalid_request";
  if (!player->inPlay() || player->isBot())
    return u"err:invalid_operation";
  {
    TForcedMode forced(*fRoom);
    // An offer is no move: the turn's time runs on (a sleeper offering every minute would keep
    // the other from ever calling time).
    UserSynchronized(u"", true);
    SetPlayerParam(*player, u"draw", Variant(!player->draw()));
    doneSynchronized(false);
    forced.End();
  }
  // The serving side's step, as the bots' is: a draw that ends the game must reach every window,
  // the offering one too, as a step whose end of the game they take.
  const std::u16string reply = TrimStr(u"ok\r" + sendRoomConfigNotification(nullptr, true, true));
  if (game->isOver())
    ClearTimers();
  return reply;
}

// Each accepted call costs the awaited players a hurry credit, and one who has none left gives up.
// An empty answer means there is nobody to rush or the time is not up yet.
std::u16string TGameRoomCtrl::WakeRequest(const std::u16string& aUser) {
  TGameRoomConfig* game = Game();
  if (!game || !fRoom->isServer())
    return u"%ignore%";
  TUser* u = findUserByName(aUser);
  TPlayer* requester = UserPlayer(u);
  if (!requester || requester->isSuspend() || !requester->inPlay() || requester->isBot())
    return u"err:not_enough_rights";
  if (game->isOver() || !game->isStarted())
    return u"err:game_not_start";

  std::vector<TPlayer*> awaited = AwaitedPlayers(requester);
  if (awaited.empty())
    return {};
  uint32_t limit = TurnTimeout();
  auto absent = [](const TPlayer* player) { return !player->isPresent(); };
  // One absent player changes the whole call: the limit becomes 60 seconds and only the absent are
  // charged. If the program allows 300 seconds, an absent player can be called after 60 while a
  // present one is left alone.
  if (std::any_of(awaited.begin(), awaited.end(), absent)) {
    limit = DefaultTurnTimeout;
    std::erase_if(awaited, [&](const TPlayer* player) { return !absent(player); });
  }
  if (limit == 0 || SecondsSinceLastSynch() < static_cast<int64_t>(limit))
    return {};

  bool gaveUp = false;
  {
    // The sleeper's give-up updates the time again: that is no quick answer of his.
    const common::ScopedFlag held(fCreditsHeld, true);
    TForcedMode forced(*fRoom);
    UserSynchronized(u"", false);
    for (TPlayer* player : awaited) {
      // Only the credits are kept; writing them back drops the count of quick answers. A value of
      // 82 (2 credits, 5 answers) becomes 1 and the player stays. With 1 credit or none he gives
      // up in this very call.
      uint32_t credits = player->hurry() & 0xF;
      if (credits != 0) {
        --credits;
        if (TConfigParam* hurry = player->PublicSection()->Find(u"hurry"))
          hurry->SetValue(Variant::OfInt(varLongWord, credits));
      }
      if (credits == 0) {
        player->giveup();
        gaveUp = true;
        // One defeat per call: the players after him in the list lose no credit.
        break;
      }
    }
    // Names the base class on purpose, which skips the credit pass; the sleepers' wait is counted
    // anew from here.
    TChatRoomCtrl::updateLastSynch(true, false);
    doneSynchronized(false);
    // A defeat withdraws the draw offers; a mere rush withdraws only the caller's own.
    if (gaveUp)
      ClearDraws();
    else
      SetPlayerParam(*requester, u"draw", Variant(false));
    forced.End();
  }
  // A defeat ends the game: like a draw, the serving side's step.
  const std::u16string reply = TrimStr(u"ok\r" + sendRoomConfigNotification(nullptr, true, true));
  // Finished games were refused above, so a game that is over here was ended by this call. The
  // check is needed, as a call may merely cost credits.
  if (game->isOver())
    ClearTimers();
  return reply;
}

} // namespace qev::client
