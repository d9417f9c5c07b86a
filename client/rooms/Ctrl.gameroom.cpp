// The game room control's life, its users and its steps: the step that starts a game (pushes,
// accounting, log), a leaving player's give-up, the players' private sections in replies, in the
// log and in the room state, and the choice of a new manager.
#include "client/rooms/Ctrl.gameroom.h"

#include "client/cross_controls/funcs.h"
#include "client/cross_controls/funcs.iou.h"
#include "client/scripter/htscriptparse.async.h"
#include "client/scripter/htscriptparse.h"
#include "client/services/userinfo.h"
#include "client/services/userres.h"
#include "client/shell/glob.h"
#include "common/utf.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <stdexcept>

namespace qev::client {

namespace {

// A missing section or parameter reads as 0, so callers cannot tell it from a stored 0.
int64_t CtrlParamInt(const TConfigManager& room, std::u16string_view section,
                     std::u16string_view name) {
  TConfigSection* s = room.Find(section);
  TConfigParam* p = s ? s->Find(name) : nullptr;
  return p ? p->GetValue().AsInt64() : 0;
}

// A private section's term as the change mode 2 writes it.
std::u16string PrivateTerm(TCustomRoomConfig& room, TConfigSection& section, bool onlychanged,
                           bool resetchanged, bool ignorsynchmode) {
  // The raised mode lasts only while this one term is written; callers need not hold it
  // themselves.
  TChangeModeScope trusted(room, ChangeModeTrusted);
  return section.SerializeErlang(onlychanged, resetchanged, ignorsynchmode);
}

// bet × 1000^rank, truncated and written without decimals: exact while it fits 64 bits.
std::u16string BetAmount(int64_t bet, int64_t rank) {
  // Zero and negative amounts go out unscaled, whatever the rank, which also keeps the unsigned
  // cast below free of negative values.
  if (bet <= 0)
    return IntToText(bet);
  uint64_t amount = static_cast<uint64_t>(bet);
  for (int64_t r = 0; r < rank; ++r) {
    // The limit is tested before multiplying, so the product cannot wrap. A bet of 5 at rank 2
    // goes 5, 5000, 5000000. A bet of 1 is exact up to rank 6; at rank 7 the next factor would not
    // fit, and the amount is computed afresh from the bet as a double, not from the partial
    // product. The largest finite double has 309 digits, so the buffer holds it.
    if (amount > std::numeric_limits<uint64_t>::max() / 1000) {
      char text[400];
      std::snprintf(
          text, sizeof text, "%.0f",
          std::trunc(static_cast<double>(bet) * std::pow(1000.0, static_cast<double>(rank))));
      return common::Utf8ToUtf16(text);
    }
    amount *= 1000;
  }
  return UIntToText(amount);
}

// The variable holds its own address, a constant that no other object shares; it serves as the
// code part of the handler bound in userDone.
const void* const ResourcesHandlerCode = &ResourcesHandlerCode;

} // namespace

// Control characters and those with a meaning in paths become "_", so id "a/b" on server 12 gives
// "a_b12.log". An empty id also passes the test for dots alone and gives "_12.log".
std::u16string GameLogFileName(std::u16string_view interfId, uint32_t serverId) {
  std::u16string name(interfId);
  for (char16_t& c : name)
    if (c < u' ' || std::u16string_view(u"/\\:*?\"<>|").find(c) != std::u16string_view::npos)
      c = u'_';
  // A name of dots alone would be no file of the folder.
  if (name.find_first_not_of(u'.') == std::u16string::npos)
    name = u"_" + name;
  return name + UIntToText(serverId) + u".log";
}

// ---------------------------------------------------------------------------------------------
// Construction and lifetime

TGameRoomCtrl::TGameRoomCtrl(TControlRequestMode aCRM, std::u16string_view aName,
                             uint32_t aServerID, TCustomRoomConfig* aRoom)
    : TChatRoomCtrl(aCRM, aName, aServerID, aRoom) {
  // A room owned by the control is replaced by a game room, since Game() finds only that type. The
  // old room is detached first; the assignment destroys it, so fRoom must be pointed at the new
  // one before anything uses it.
  if (fOwnRoom) {
    fOwnRoom->ClearControl(this);
    fOwnRoom = std::make_unique<TGameRoomConfig>(this, aName);
    fRoom = fOwnRoom.get();
    fRoom->SetControl(this);
  }
  InitGame();
}

TGameRoomCtrl::~TGameRoomCtrl() {
  ClearResults();
  CloseLog();
}

// The control can be set up again for another room; InitGame then drops the results, handlers and
// log state of the previous one.
void TGameRoomCtrl::Init(std::u16string_view aName, uint32_t aServerID, TCustomRoomConfig* aRoom) {
  TChatRoomCtrl::Init(aName, aServerID, aRoom);
  InitGame();
}

// Brings the control back to the state without a game. Clearing fLogTried gives OpenLog one new
// attempt, while fLogging stays off until StartGame turns it on, so steps before a start are not
// logged.
void TGameRoomCtrl::InitGame() {
  ClearResults();
  for (TScriptEvent* event : {&OnStartQuery, &onStart, &onOver, &onBot})
    event->Clear();
  fBotWorkMode = bwmNone;
  fBotIndex = -1;
  relatedRooms = {3};
  CloseLog();
  fLogTried = false;
  fLogging = false;
}

void TGameRoomCtrl::Finalize() {
  TChatRoomCtrl::Finalize();
  CloseLog();
}

// Gives null both without a room and for a room of another type, which is why the methods here
// test the result before using it.
TGameRoomConfig* TGameRoomCtrl::Game() const {
  return dynamic_cast<TGameRoomConfig*>(fRoom);
}

TGameRoomCtrlHost* TGameRoomCtrl::GameWindow() const {
  return dynamic_cast<TGameRoomCtrlHost*>(Interf());
}

// Id 0 is never looked up, so a user without an id cannot match a seat that carries 0.
TPlayer* TGameRoomCtrl::UserPlayer(const TUser* u) const {
  TGameRoomConfig* game = Game();
  if (!game || !u || u->ID() == 0)
    return nullptr;
  return game->PlayerByID(u->ID());
}

// The start event fires here as well as in StartGame, so its handlers also run for a game that was
// already going when the control came back.
void TGameRoomCtrl::Done(bool afterrestart, bool started) {
  TChatRoomCtrl::Done(afterrestart, started);
  if (afterrestart && started)
    onStart.AsNotifyEvent(*this);
}

// Once the mode is bwmWhenActivated, UserSynchronized no longer writes "activeplayer". The two
// parameters are half-synched only on the change into that mode; setting the same mode again does
// nothing.
void TGameRoomCtrl::setBotWorkMode(TBotWorkMode aMode) {
  if (aMode == fBotWorkMode)
    return;
  fBotWorkMode = aMode;
  if (aMode != bwmWhenActivated || !fRoom)
    return;
  if (TConfigSection* custom = fRoom->Find(u"c__"))
    for (const char16_t* name : {u"activeplayer", u"status"})
      if (TConfigParam* param = custom->Find(name))
        param->halfSynch();
}

// Empties the queue of the room program's pending timers. It is called when a game goes over, so
// that none of them fires into a finished game; without a host or program there is nothing to
// clear.
void TGameRoomCtrl::ClearTimers() {
  TRoomHost* host = Interf();
  if (THtScriptParser* program = host ? host->RoomScript() : nullptr)
    AsyncQueueOf(*program).ClearAll();
}

// ---------------------------------------------------------------------------------------------
// Results

void TGameRoomCtrl::StartQuery(TGameRoomChanger& changer) {
  OnStartQuery.AsNotifyEvent(changer);
}

void TGameRoomCtrl::RunOver() {
  onOver.AsNotifyEvent(*this);
}

bool TGameRoomCtrl::ResultsEmpty() const {
  return fWinningPlayers.empty() && fLosingPlayers.empty() && fEliminatedPlayers.empty();
}

void TGameRoomCtrl::ClearResults() {
  fWinningPlayers.clear();
  fLosingPlayers.clear();
  fEliminatedPlayers.clear();
}

namespace {
// Results hold seat numbers from 1, so the player with real index 0 is listed as 1. A repeated
// player is ignored, and the order of first adding is kept.
void AddNumber(std::vector<uint32_t>& list, const TPlayer& player) {
  const uint32_t number = static_cast<uint32_t>(player.realIndex() + 1);
  if (std::find(list.begin(), list.end(), number) == list.end())
    list.push_back(number);
}
} // namespace

void TGameRoomCtrl::AddLosingPlayer(TPlayer& player) {
  AddNumber(fLosingPlayers, player);
}

void TGameRoomCtrl::AddEliminatedPlayer(TPlayer& player) {
  AddNumber(fEliminatedPlayers, player);
}

// Takes one player or an array of them. The mode is checked before any list is touched, and values
// that are not player objects are passed over silently.
void TGameRoomCtrl::AddResultPlayers(TResultList list, const Variant& players) {
  if (!fRoom || fRoom->ChangeMode() != ChangeModeTrusted)
    throw std::runtime_error("not_enough_rights");
  // Any list other than Winning and Losing falls to the eliminated players.
  std::vector<uint32_t>& target = list == TResultList::Winning  ? fWinningPlayers
                                  : list == TResultList::Losing ? fLosingPlayers
                                                                : fEliminatedPlayers;
  auto add = [&](const Variant& value) {
    if (!value.IsObject())
      return;
    if (auto* player = dynamic_cast<TPlayer*>(VarToObject(value)))
      AddNumber(target, *player);
  };
  if (!players.IsArray()) {
    add(players);
    return;
  }
  for (const Variant& item : players.RawArray().Items)
    add(item);
}

// ---------------------------------------------------------------------------------------------
// Users

void TGameRoomCtrl::userDone(TUser& u) {
  // The base class finishes the user first. If the user holds a seat in a game already started,
  // the public "player" value is then set to 2, which nextManager counts as a player because it is
  // above 0.
  TChatRoomCtrl::userDone(u);
  TGameRoomConfig* game = Game();
  if (game && game->isStarted() && UserPlayer(&u))
    if (TConfigSection* section = u.PublicSection())
      if (TConfigParam* player = section->Find(u"player")) {
        TChangeModeScope trusted(*fRoom, ChangeModeTrusted);
        player->SetValue(Variant(int32_t{2}));
      }
  if (TGameRoomCtrlHost* window = GameWindow())
    window->GameUserAdded(u);
  // The user's games and rating may fall below what the room asks while it waits to start.
  const uint32_t self = Handle();
  // The handler keeps handles instead of pointers because it can run long after this call. Both
  // objects are looked up again each time, and if either is not found nothing happens.
  const uint32_t user = HandleOfObject(&u);
  TUserNotifyEvent handler{[self, user](TObject&) {
                             auto* control = dynamic_cast<TGameRoomCtrl*>(ObjectOfHandle(self));
                             auto* listed = dynamic_cast<TUser*>(ObjectOfHandle(user));
                             if (control && listed)
                               control->ResourcesChanged(*listed);
                           },
                           ResourcesHandlerCode};
  // Both bindings share one try, so a refusal of the first leaves the second unbound too.
  try {
    u.Resources().SetEvent(rcDailyGames, handler);
    u.SetOnRatingChanged(handler);
  } catch (const ENoRights&) {
    // The room program bound its own handler; it decides then.
  }
}

// Counterpart of GameUserAdded in userDone. The window is told before the base class takes the
// user's parameters down, while the user can still be read.
bool TGameRoomCtrl::deinitUserParams(TUser& u) {
  if (interfInitialized() && u.IsDone())
    if (TGameRoomCtrlHost* window = GameWindow())
      window->GameUserRemoved(u);
  return TChatRoomCtrl::deinitUserParams(u);
}

// Matters only before the start: a seated participant who no longer meets the room's conditions
// loses the seat. Once the game has started, changes in games or rating have no effect here.
void TGameRoomCtrl::ResourcesChanged(TUser& u) {
  TGameRoomConfig* game = Game();
  if (!game || game->isStarted())
    return;
  TConfigSection* section = u.PublicSection();
  TConfigParam* player = section ? section->Find(u"player") : nullptr;
  if (player && player->GetValue().AsInt64() >= 1 && !game->canPlay(u, false))
    Demote(u);
}

// Takes the seat away and, if the user was the manager, passes that role on. The user cannot be
// chosen again, because nextManager stops before reaching the one it is given; with no other
// candidate the manager becomes 0.
void TGameRoomCtrl::Demote(TUser& u) {
  TForcedMode forced(*fRoom);
  if (TConfigSection* section = u.PublicSection())
    if (TConfigParam* player = section->Find(u"player"))
      player->SetValue(Variant(int32_t{0}));
  if (fRoom->Manager() == u.ID())
    fRoom->SetManager(nextManager(u, false));
  forced.End();
}

// Gives the id of the next seated user who can play, or 0 if there is none. The second argument is
// not used.
uint32_t TGameRoomCtrl::nextManager(TUser& u, bool) {
  TGameRoomConfig* game = Game();
  if (!game)
    return 0;
  const int count = countUsers();
  const int at = indexOfUser(&u, false);
  // With four users and `u` at index 2, the indexes tried are 3, 0 and 1; the fourth step comes
  // back to 2 and ends the search. When `u` is not listed, 0 to 3 are tried in order.
  for (int step = 1; step <= count; ++step) {
    // From the one after `u`, wrapping, stopping before `u`; from the first when `u` is not here.
    const int i = at < 0 ? step - 1 : (at + step) % count;
    if (i == at)
      break;
    TUser* candidate = getUser(i);
    TConfigSection* section = candidate ? candidate->PublicSection() : nullptr;
    TConfigParam* player = section ? section->Find(u"player") : nullptr;
    if (player && player->GetValue().AsInt64() > 0 && game->canPlay(*candidate, false))
      return candidate->ID();
  }
  return 0;
}

void TGameRoomCtrl::ChooseNextManager(TUser& u) {
  if (!fRoom)
    return;
  // The serving side's choice: no participant's query stands in its way.
  TChangeModeScope trusted(*fRoom, ChangeModeTrusted);
  fRoom->SetManager(nextManager(u, false));
}

// ---------------------------------------------------------------------------------------------
// Steps

void TGameRoomCtrl::SetPlayerParam(TPlayer& player, std::u16string_view name,
                                   const Variant& value) {
  // Writes only a parameter that already exists; a missing section or name is skipped without a
  // word. The caller must hold a change mode that permits the write.
  if (TConfigSection* section = player.PublicSection())
    if (TConfigParam* param = section->Find(name))
      param->SetValue(value);
}

void TGameRoomCtrl::SetCustom(std::u16string_view name, const Variant& value) {
  if (TConfigSection* custom = fRoom ? fRoom->Find(u"c__") : nullptr)
    if (TConfigParam* param = custom->Find(name))
      param->SetValue(value);
}

// Opens its own trusted scope, so it can be called outside a forced one, and writes only to the
// seats whose draw flag is set.
void TGameRoomCtrl::ClearDraws() {
  TGameRoomConfig* game = Game();
  if (!game)
    return;
  TChangeModeScope trusted(*fRoom, ChangeModeTrusted);
  for (const auto& player : game->Players())
    if (player->draw())
      SetPlayerParam(*player, u"draw", Variant(false));
}

// Any step takes back a pending give-up mark, and a player's step also withdraws that player's own
// draw offer. With a name given, "activeplayer" becomes the mover's seat from 1 (real index 0
// gives 1), or 0 for someone without a seat. An empty name, as in outRequestExtra, leaves it as it
// was.
TUser* TGameRoomCtrl::UserSynchronized(const std::u16string& aUser, bool aProhibitUpdateLastSynch) {
  TUser* u = TChatRoomCtrl::UserSynchronized(aUser, aProhibitUpdateLastSynch);
  TGameRoomConfig* game = Game();
  if (!game)
    return u;
  SetCustom(u"giveup", Variant(int32_t{0}));
  const bool given = !aUser.empty();
  if (TPlayer* player = UserPlayer(u)) {
    SetPlayerParam(*player, u"draw", Variant(false));
    if (given && fBotWorkMode != bwmWhenActivated)
      SetCustom(u"activeplayer", Variant(int32_t{player->realIndex() + 1}));
  } else if (given && fBotWorkMode != bwmWhenActivated) {
    SetCustom(u"activeplayer", Variant(int32_t{0}));
  }
  return u;
}

// Draw offers are dropped here only if the caller passes true and the step ended the game;
// outRequestExtra passes false and clears them itself.
void TGameRoomCtrl::doneSynchronized(bool aParam) {
  TChatRoomCtrl::doneSynchronized(aParam);
  TGameRoomConfig* game = Game();
  if (aParam && game && game->isOver())
    ClearDraws();
}

// Without a window, a turn routine or a function with an owner, the answer is true and `asked`
// stays false. userSynchd needs that difference: a default true is not proof of a move.
bool TGameRoomCtrl::PlayerTurn(const Variant& player, bool& asked) {
  asked = false;
  TGameRoomCtrlHost* window = GameWindow();
  TGameRoomConfig* game = Game();
  if (!window || !game || !window->TurnRoutineExists())
    return true;
  TScriptFunc* func = game->onPlayerTurn.Func();
  if (!func || !func->Owner)
    return true;
  asked = true;
  return func->Owner->RunFunction(*func, {player}).AsBoolean();
}

// Handles a step made during a started game on the serving side. Before the start the chat room's
// own handling applies, and a control that does not serve the room does nothing.
void TGameRoomCtrl::userSynchd(const std::u16string& aUser) {
  TGameRoomConfig* game = Game();
  if (!game || !game->isStarted()) {
    TChatRoomCtrl::userSynchd(aUser);
    return;
  }
  if (!fRoom->isServer())
    return;
  // Taken before the step, so that the timers are cleared only by the step that ends the game, not
  // by later ones.
  const bool wasOver = game->isOver();
  {
    TForcedMode forced(*fRoom);
    // The turn's time restarts with the mover's own move or when the turn goes to others: the
    // players awaited until this step are taken before it hands the turn on.
    const std::vector<TPlayer*> awaited = AwaitedPlayersReported();
    TUser* u = UserSynchronized(aUser, true);
    if (TRoomHost* host = Interf())
      host->ResetGameDataStatus();
    bool moved = false;
    // The synchronized event fires only for steps of a seated player, and only if the turn routine
    // accepts the step or there is none to ask. Steps of onlookers do not reach it.
    if (TPlayer* player = UserPlayer(u)) {
      bool asked = false;
      const bool passed = PlayerTurn(Variant(int32_t{0}), asked);
      if (passed)
        onSynchronized.AsNotifyEvent(*this);
      // The package's turn routine says what a move is; without one a step that changed the
      // game is. A draw offer, a chat switch or any other step of the player to move is none.
      moved = std::find(awaited.begin(), awaited.end(), player) != awaited.end() &&
              (asked ? passed : fStepChangedGame);
    }
    // A quick move earns its mover credits; a turn that merely went to others earns nobody any.
    const std::vector<TPlayer*> nobody;
    // There are three outcomes: a move updates the clock with the players awaited before the step,
    // a turn handed on without a move updates it with an empty list, and if the awaited players
    // are the same the clock is left alone.
    if (moved)
      UpdateTurnClock(false, false, &awaited);
    else if (AwaitedPlayersReported() != awaited)
      UpdateTurnClock(false, false, &nobody);
    doneSynchronized(true);
    // Reached only when every step above has completed; an exception leaves the scope through its
    // destructor alone.
    forced.End();
  }
  // Sent after the forced scope has closed, so the notification is not built under the raised
  // mode.
  sendRoomConfigNotification(nullptr, true, true);
  if (!wasOver && game->isOver())
    ClearTimers();
}

void TGameRoomCtrl::synchRequest(const std::u16string& aUser, const std::vector<Variant>& aParams,
                                 std::u16string& result) {
  TGameRoomConfig* game = Game();
  // A game that is over is none under way, wherever the room is served: a window takes its
  // start flag down at the end, a room served without one (the service's) must still take the
  // next start as a start.
  const bool started = game && game->IsStartDone() && !game->isOver();
  // Compared with the count after the request to learn whether the step changed the game;
  // userSynchd falls back on that answer when no turn routine was asked.
  const uint64_t changesBefore = game ? game->GameChangesTaken() : 0;
  TChatRoomCtrl::synchRequest(aUser, aParams, result);
  // The request may have put another room in place, and then `game` must not be used any more.
  if (!game || Game() != game)
    return;
  fStepChangedGame = game->GameChangesTaken() != changesBefore;
  const bool ok = result.starts_with(u"ok");
  // A request that ended the running game stops here, so it cannot also be taken for a start.
  if (started && ok && game->isOver()) {
    ClearTimers();
    return;
  }
  // A start is a successful request that finds no game under way and leaves one started. The
  // results are cleared on every side, while StartGame runs only where the room is served.
  if (started || !ok || !game->isStarted())
    return;
  ClearResults();
  if (fRoom->isServer())
    StartGame(aUser);
}

// Game and room are used without a test, so a caller must have checked them, as synchRequest does.
// The order matters: reset the seats, run the start event, send the state, then the accounting.
void TGameRoomCtrl::StartGame(const std::u16string& aUser) {
  TGameRoomConfig& game = *Game();
  TCustomRoomConfig& room = *fRoom;
  {
    TForcedMode forced(room);
    // The last game is behind this one: its start processing, and the results, offers and
    // hurries only the serving side writes (a window resets them with the room; a room served
    // without one keeps them). The package's start routine sees a game not yet started.
    game.SetIsStartDone(false);
    // Only parameters that a seat really has are reset; FindSeatParam giving null skips the name.
    for (const auto& player : game.Players())
      for (const char16_t* name : {u"hurry", u"draw", u"loss", u"winn"})
        if (TConfigParam* param = FindSeatParam(player->PublicSection(), name))
          param->ResetToDefaultValue();
    // The mover is recorded before the start handlers run, and the start is marked done only after
    // them. Until then userExtraText gives out no private terms.
    UserSynchronized(aUser, false);
    onStart.AsNotifyEvent(*this);
    game.SetIsStartDone(true);
    forced.End();
  }
  std::u16string startText;
  {
    // Written after the start event, so the text sent and logged already holds what its handlers
    // set up.
    TChangeModeScope trusted(room, ChangeModeTrusted);
    startText = room.Serialize(false, false, false, false, false);
  }
  // Must come before the first Log call, which would otherwise return at once. The "sc" line opens
  // the log with the number of players and the starting state.
  fLogging = true;
  Log(u"sc " + IntToText(static_cast<int64_t>(game.Players().size())) + u" " + startText);

  std::u16string playerList, seatList;
  std::vector<TUser*> seated;
  int humans = 0;
  auto join = [](std::u16string& list, const std::u16string& item) {
    list += (list.empty() ? u"" : u",") + item;
  };
  // seatList keeps one entry per seat, with 0 for a bot or a user who is not here, while
  // playerList names only the humans present. Seats of user 5, a bot and user 9 give "5,0,9" and
  // "5,9", with two humans.
  for (const auto& player : game.Players()) {
    const std::u16string seat = IntToText(player->realIndex());
    TConfigSection* privateSection = player->PrivateSection();
    const std::u16string term =
        privateSection ? PrivateTerm(room, *privateSection, false, false, false) : u"";
    if (player->isBot()) {
      join(seatList, u"0");
      if (!term.empty())
        Log(u"sp " + seat + u" " + term);
      continue;
    }
    TUser* u = findUserByID(player->ID());
    if (!u) {
      join(seatList, u"0");
      continue;
    }
    ++humans;
    seated.push_back(u);
    join(playerList, UIntToText(u->ID()));
    join(seatList, UIntToText(u->ID()));
    // A player gets the common text plus "|" and only their own private term. Terms of other seats
    // go to the log and never into this message.
    sendNotification(getUserName(u), u"gamestart",
                     privateSection ? startText + u"|" + term : startText);
    if (!term.empty())
      Log(u"sp " + seat + u" " + term);
  }
  // Everyone else who has finished entering gets the common text without any private term.
  for (const auto& [key, u] : fUsers)
    if (u->IsDone() && std::find(seated.begin(), seated.end(), u.get()) == seated.end())
      sendNotification(key, u"gamestart", startText);

  // No game is counted against anybody in a beta room or when only bots play.
  if (humans > 0 && !room.isBeta())
    commandExecute(u"decriment_resource=" + playerList + u"|game|" + UIntToText(serverID()));
  TConfigSection* base = room.Find(u"i__");
  TConfigParam* betParam = base ? base->Find(u"bet") : nullptr;
  // Without humans the bet counts as 0, so neither the bank nor a bet transfer is made.
  const int64_t bet = humans == 0 || !betParam ? 0 : betParam->GetValue().AsInt64();
  const int64_t rank = CtrlParamInt(room, u"i__", u"rank");
  const std::u16string roomId = UIntToText(room.ID());
  if (bet != 0) {
    // A bet other than 0 means betParam was found, so `base` is not null here. The bank holds the
    // bet without its rank, while the transfer is scaled: three humans with bet 5 at rank 1 give a
    // bank of 15 and a transfer of -5000.
    if (TConfigParam* bank = base->Find(u"bank")) {
      TForcedMode forced(room);
      bank->SetValue(Variant::OfInt(varLongWord, humans * bet));
      forced.End();
    }
    commandExecute(u"createpointtransfer=" + playerList + u"|-" + BetAmount(bet, rank) +
                   u"|betgame|" + roomId + u"|" + Name());
  } else if (betParam && game.isFee()) {
    commandExecute(u"createpointtransfer=" + playerList + u"|-1|feegame|" + roomId + u"|" + Name());
  }
  TRoomHost* host = Interf();
  const std::u16string config = UIntToText(host ? host->ConfigVersion() : 0);
  // A bet of 0 or less is reported as "0|0", rank included. Otherwise the bet goes unscaled with
  // the rank beside it. Without a host the config version is 0.
  if (bet <= 0)
    commandExecute(u"start_game=" + UIntToText(serverID()) + u"|0|0|" + config + u"|" + seatList);
  else
    commandExecute(u"start_game=" + UIntToText(serverID()) + u"|" + IntToText(bet) + u"|" +
                   IntToText(rank) + u"|" + config + u"|" + seatList);
}

// When a player leaves a running game through a "user" request, the seat is given up on their
// behalf before they go. The text from the base class is returned unchanged in all other cases.
std::u16string TGameRoomCtrl::outRequestExtra(TUser& u, const std::vector<Variant>& aParams) {
  std::u16string result = TChatRoomCtrl::outRequestExtra(u, aParams);
  TGameRoomConfig* game = Game();
  if (!game || !fRoom->isServer() || !game->isStarted() || game->isOver())
    return result;
  if (aParams.empty() || aParams[0].ToText() != u"user")
    return result;
  TPlayer* player = UserPlayer(&u);
  // A seat that is out of play, or whose number is already in "giveup", is not given up a second
  // time.
  if (!player || !player->inPlay() ||
      CtrlParamInt(*fRoom, u"c__", u"giveup") == player->realIndex() + 1)
    return result;
  {
    TForcedMode forced(*fRoom);
    // Must precede the give-up, because it sets "giveup" to 0 and would wipe a mark made before
    // it. The empty name keeps "activeplayer" as it is.
    UserSynchronized(u"", true);
    // If the leaving user is the last one here, the room is closed before the give-up is carried
    // out.
    if (countUsers() == 1 && getUser(0) == &u)
      fRoom->SetMode(rmClosed);
    player->giveup();
    // False skips the clearing tied to the end of a game, so ClearDraws follows and drops the
    // offers whether or not the game is over.
    doneSynchronized(false);
    ClearDraws();
    forced.End();
  }
  // The give-up is the service's own step, not one the leaving user asked for: the others take
  // it as they take the service's steps, the end of the game and its result with it.
  result = sendRoomConfigNotification(nullptr, true, true);
  if (game->isOver())
    ClearTimers();
  return result;
}

// ---------------------------------------------------------------------------------------------
// The players' private sections

std::u16string TGameRoomCtrl::userExtraText(TUser& u, bool aOnlychanged) {
  // Gives one user's reply the private term of that user's own seat and logs the same term. The
  // test is for the start being done, not merely the game being started, so nothing is given out
  // while the start handlers are still at work.
  TGameRoomConfig* game = Game();
  if (!game || !game->IsStartDone())
    return {};
  TPlayer* player = UserPlayer(&u);
  TConfigSection* section = player ? player->PrivateSection() : nullptr;
  if (!section)
    return {};
  const std::u16string term = PrivateTerm(*fRoom, *section, aOnlychanged, true, false);
  if (!term.empty())
    Log(u"p " + IntToText(player->realIndex()) + u" " + term);
  return term;
}

void TGameRoomCtrl::afterConfigNotification() {
  TChatRoomCtrl::afterConfigNotification();
  TGameRoomConfig* game = Game();
  if (!game || !game->isStarted())
    return;
  // Goes over every seat, bots included, which userExtraText does not reach for want of a user.
  // Asking for changes only, with their marks reset, keeps full sections from being logged at each
  // notification.
  for (const auto& player : game->Players()) {
    TConfigSection* section = player->PrivateSection();
    if (!section)
      continue;
    const std::u16string term = PrivateTerm(*fRoom, *section, true, true, false);
    if (!term.empty())
      Log(u"p " + IntToText(player->realIndex()) + u" " + term);
  }
}

// Adds one line per seat after the timers' line, in seat order, with "*" for a seat without a
// private section. With three players, the second lacking one, the text is timers, A, "*", C.
// RestoreExtraState depends on this count and order.
std::u16string TGameRoomCtrl::SaveExtraState() {
  std::u16string text = TChatRoomCtrl::SaveExtraState();
  TGameRoomConfig* game = Game();
  if (!game || !game->isStarted())
    return text;
  // The timers' line stays a line of its own even when no timer is pending: the players' lines
  // are read by their place.
  if (text.empty())
    text = u"*";
  for (const auto& player : game->Players()) {
    text += u'\r';
    TConfigSection* section = player->PrivateSection();
    text += section ? PrivateTerm(*fRoom, *section, false, false, true) : u"*";
  }
  return TrimRightSpaces(text);
}

// The base class must run first, as it removes the timers' line. The room's data has to be
// restored before this call too, since isStarted decides whether seat lines are expected.
void TGameRoomCtrl::RestoreExtraState(std::vector<std::u16string>& lines) {
  TChatRoomCtrl::RestoreExtraState(lines);
  TGameRoomConfig* game = Game();
  if (!game || !game->isStarted())
    return;
  for (const auto& player : game->Players()) {
    if (lines.empty())
      break;
    // The line is removed even if it is then skipped, so that the next seat gets its own line and
    // only the participants' lines are left for the caller.
    const std::u16string line = std::move(lines.front());
    lines.erase(lines.begin());
    if (TConfigSection* section = player->PrivateSection(); section && line != u"*") {
      TChangeModeScope trusted(*fRoom, ChangeModeTrusted);
      section->UnserializeErlang(line, true);
    }
  }
  // The time is counted in days, hence the division by the 86400 seconds of one. A timeout of
  // 21600 puts the last step a quarter of a day back, so the whole timeout counts as already
  // elapsed.
  lastSynch = RoomDateTimeNow(Interf()) -
              static_cast<double>(CtrlParamInt(*fRoom, u"c__", u"timeout")) / 86400.0;
}

// ---------------------------------------------------------------------------------------------
// The game log

void TGameRoomCtrl::CloseLog() {
  // fLogTried is left as it is, so a closed log is not reopened, and thereby emptied, until
  // InitGame allows a new attempt.
  if (fLogFile.is_open())
    fLogFile.close();
  fLogOpen = false;
}

// Makes one attempt per InitGame; after a failure later calls return false without touching the
// disk.
bool TGameRoomCtrl::OpenLog() {
  if (fLogOpen)
    return true;
  if (fLogTried)
    return false;
  fLogTried = true;
  std::error_code ignored;
  const std::filesystem::path folder = ToFsPath(TDirs.Log);
  // An error here is ignored because a folder that could not be made shows itself when the file
  // fails to open.
  std::filesystem::create_directories(folder, ignored);
  fLogFileName = GameLogFileName(InterfIDStr(), serverID());
  // Opening empties an existing file of the same name. Binary mode keeps the two-byte characters
  // from being altered by line-end translation.
  fLogFile.open(folder / ToFsPath(fLogFileName), std::ios::binary | std::ios::trunc);
  fLogOpen = fLogFile.is_open();
  return fLogOpen;
}

void TGameRoomCtrl::Log(const std::u16string& s) {
  if (!fLogging)
    return;
  TGameRoomConfig* game = Game();
  const bool started = game && (game->isStarted() || game->IsStartDone());
  // Serving the room in a control that is not offline is required only to open the file; once
  // open, it is written to without this test.
  const bool inProcess = fRoom && fRoom->isServer() && CRM() != crmOffline;
  if (started && !s.empty() && (fLogOpen || (inProcess && OpenLog()))) {
    std::string bytes;
    bytes.reserve((s.size() + 1) * 2);
    // Each character is written low byte first, whatever the machine's own order, so "A" becomes
    // 41 00. The line ends with a carriage return in the same form.
    for (char16_t c : s) {
      bytes += static_cast<char>(c & 0xFF);
      bytes += static_cast<char>(c >> 8);
    }
    bytes += '\r';
    bytes += '\0';
    fLogFile.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    fLogFile.flush();
    // After a failed write the file is closed, and since the attempt has been used up, nothing
    // more is logged until InitGame.
    if (!fLogFile)
      CloseLog();
  }
  // Decided after writing: the first call made once the game is no longer started can still write
  // its line if the start is marked done, and then logging goes off.
  fLogging = game && game->isStarted();
}

} // namespace qev::client
