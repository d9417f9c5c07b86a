// The game room's rules: which participant may change which parameter (on the serving side these
// queries referee every request), what follows a change (a start, a game over, a give-up, draw
// offers, hurry alerts) and the seat operations room programs call on players.
#include "client/cross_controls/CC.combobox.h"
#include "client/cross_controls/CC.textedit.h"
#include "client/cross_controls/CC.widget.h"
#include "client/cross_controls/funcs.h"
#include "client/rooms/Ctrl.customroom.h"
#include "client/rooms/Room.game.h"
#include "client/rooms/RoomHost.h"
#include "client/services/config_manager.rooms.h"
#include "client/services/userinfo.h"
#include "client/shell/glob.session.h"
#include "common/utf.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace qev::client {

namespace {

enum TGameQuery : uint8_t {
  gqStarted,
  gqBet,
  gqManagerBeforeStart, // a seat's id, name and gender
  gqRank,
  gqAllow,
  gqSeats,
  gqTeams,
  gqStatus,
  gqTurnOrder, // c__.countplayers and a seat's index
  gqActivePlayer,
  gqGiveUp,
  gqDraw,
  gqNever,
  gqServing, // written by the serving side only: a participant never
  gqRole,
  gqChat,
  gqCount
};

constexpr std::array<char, gqCount> GameQueryTags{};
constexpr std::array<char, 12> GameHandlerTags{};

// A bet of `bet` units of rank `rank` that the service takes and the user's rating covers: none,
// or below 1000 in a rank the rating has.
bool BetCovered(TUser* user, int64_t bet, int64_t rank) {
  if (bet == 0)
    return true;
  if (bet < 0 || bet >= 1000 || rank < 0 || rank >= TRating::GroupCount || user == nullptr)
    return false;
  return user->Rating().AtLeast(static_cast<uint16_t>(bet), static_cast<uint8_t>(rank));
}

// Values of a user's role in the game.
constexpr int64_t RoleViewerOnly = 0;

TParamNotifyEvent GameChangeHandler(size_t tag, std::function<void(TConfigParam&)> handler) {
  return {std::move(handler), &GameHandlerTags[tag], {}};
}

int64_t GameIntOf(const TConfigParam* param) {
  return param ? param->GetValue().AsInt64() : 0;
}

// A query given once and never replaced: a room program must not loosen the referee's rules.
void LockQuery(TConfigParam& param, TParamNotifyEvent event) {
  if (!param.OnChangeQuery() && !param.availableChangeQueryEvent())
    param.setAvailableChangeQueryEvent(true);
  param.SetOnChangeQuery(std::move(event));
  param.setAvailableChangeQueryEvent(false);
}

// Change queries off and a batch open for a handler that changes several parameters; both come
// back as they were also when the handler raises.
class TForcedScope {
public:
  explicit TForcedScope(TCustomRoomConfig& room)
      : fTrusted(room, ChangeModeTrusted), fBatch(room) {}
  void End() { fBatch.End(); }

private:
  TChangeModeScope fTrusted;
  TBatchScope fBatch;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// TGameRoomChanger

TGameRoomConfig* TGameRoomChanger::Game() const {
  return dynamic_cast<TGameRoomConfig*>(Config());
}

TPlayer* TGameRoomChanger::UserPlayer() const {
  TGameRoomConfig* game = Game();
  if (!game || !User() || User()->ID() == 0)
    return nullptr;
  return game->PlayerByID(User()->ID());
}

TPlayer* TGameRoomChanger::ParamPlayer() const {
  TConfigParam* param = GetParam();
  TConfigSection* section = param ? param->Owner() : nullptr;
  return section ? dynamic_cast<TPlayer*>(section->GetPlayer()) : nullptr;
}

bool TGameRoomChanger::isOwner() const {
  if (TPlayer* player = ParamPlayer()) {
    if (User() && User()->ID() == player->ID())
      return true;
    if (player->isBot())
      return true;
  }
  return TChatRoomChanger::isOwner();
}

bool TGameRoomChanger::isActive() const {
  if (!User())
    return true;
  TPlayer* own = UserPlayer();
  if (!own)
    return false;
  return own->Room()->IntParam(u"c__", u"activeplayer") == own->realIndex() + 1;
}

bool TGameRoomChanger::isSuspend() const {
  TPlayer* own = User() ? UserPlayer() : nullptr;
  return !own || own->isSuspend();
}

bool TGameRoomChanger::playeris(const TPlayer* aPlayer) const {
  TPlayer* own = aPlayer ? UserPlayer() : nullptr;
  return own && own->realIndex() == aPlayer->realIndex();
}

// ---------------------------------------------------------------------------------------------
// Registration

// Clients take such a parameter and never send it. The serving side itself keeps it fully
// synchronised, so that what a participant sends of it still meets its change query there: a
// half-synchronised parameter is taken without asking one.
void TGameRoomConfig::ServerOnly(TConfigParam& param) {
  if (!isServer())
    param.halfSynch();
}

void TGameRoomConfig::SetGameQuery(TConfigParam& param, int kind) {
  LockQuery(param, ChangerQuery(&GameQueryTags[static_cast<size_t>(kind)],
                                [this, kind](TCustomRoomChanger& c) {
                                  if (auto* changer = dynamic_cast<TGameRoomChanger*>(&c))
                                    RunGameQuery(kind, *changer);
                                  else
                                    c.allow = false;
                                }));
}

void TGameRoomConfig::ChangeQuery(TConfigParam& param, bool& allow) {
  // What no query guards (a parameter a room program added after the room's registration) is
  // the program's own business.
  if (!param.OnChangeQuery())
    allow = true;
  else
    ChangeQueryWith<TGameRoomChanger>(param, allow);
  // A participant's own sections (its role, its chat switch) are no part of the game.
  const TConfigSection* section = param.Owner();
  const bool ownSections =
      section && (section->Name().starts_with(u"u__") || section->Name().starts_with(u"r__"));
  if (allow && fChangeMode == ChangeModeRequest && !ownSections)
    ++fGameChangesTaken;
}

void TGameRoomConfig::registerBaseParams(bool aNoPrepare) {
  dropStalePlayers();
  TChatRoomConfig::registerBaseParams(true);
  TConfigSection& base = get(u"i__");
  const bool offlineControl = fControl && fControl->CRM() == crmOffline;
  // A room at the service has what its participants' windows have: the bet, its rank and the
  // bank. The service serves it as a development room's managing window serves one, but without
  // a development package.
  const bool servedOnline = fControl && fControl->CRM() == crmDevel && isServer() &&
                            !(fInterf && fInterf->HasDevelopmentPackage());
  const bool internet = fControl && (fControl->CRM() == crmInternet || servedOnline);
  if (offlineControl)
    base.addGlobalParam(u"offline", cpBool, true);
  TConfigParam& started = base.addGlobalParam(u"started", cpBool, false);
  SetGameQuery(started, gqStarted);
  started.OnChanged = GameChangeHandler(0, [this](TConfigParam& p) { startedChanged(p); });
  if (internet) {
    TConfigParam& bet = base.addGlobalParam(u"bet", cpUint, uint32_t{0});
    bet.setVisible(!isBeta());
    SetGameQuery(bet, gqBet);
    bet.OnVisualization = [this](TConfigParam&, TObject& sender) { ShowBetPanel(sender); };
    SetGameQuery(base.addGlobalParam(u"rank", cpUint, uint32_t{0}), gqRank);
    TConfigParam& bank = base.addGlobalParam(u"bank", cpUint, uint32_t{0});
    ServerOnly(bank);
    SetGameQuery(bank, gqServing);
    TGameRoomHost* host = GameHost();
    if (host && host->MainGameIsFee())
      base.addGlobalParam(u"fee", cpBool, true);
  }
  TConfigParam& seats = base.addGlobalParam(u"countplayers", cpInt, int32_t{0});
  seats.setChangeImmediately(true);
  SetGameQuery(seats, gqSeats);
  seats.OnChanged = GameChangeHandler(1, [this](TConfigParam& p) {
    SeatsChanged(static_cast<int>(std::clamp<int64_t>(p.GetValue().AsInt64(), -1, INT32_MAX)));
  });
  TConfigParam& teams = base.addGlobalParam(u"countteams", cpInt, int32_t{0});
  SetGameQuery(teams, gqTeams);
  teams.OnChanged = GameChangeHandler(
      2, [this](TConfigParam& p) { TeamsChanged(static_cast<int>(p.GetValue().AsInt64())); });
  if (!aNoPrepare)
    prepareBaseParams();
}

void TGameRoomConfig::registerCustomParams(bool aNoPrepare) {
  TConfigSection& custom = get(u"c__");
  TGameRoomReferee* referee = Referee();
  const bool serverMoves = referee && referee->BotsWhenActivated();
  TConfigParam& status = custom.addGlobalParam(u"status", cpInt64, int64_t{0});
  SetGameQuery(status, gqStatus);
  TConfigParam& active = custom.addGlobalParam(u"countplayers", cpInt, int32_t{0});
  SetGameQuery(active, gqTurnOrder);
  active.OnChanged = GameChangeHandler(3, [this](TConfigParam& p) { activeCountChanged(p); });
  TConfigParam& activePlayer = custom.addGlobalParam(u"activeplayer", cpPlayer, int32_t{0});
  SetGameQuery(activePlayer, gqActivePlayer);
  if (serverMoves) {
    ServerOnly(status);
    ServerOnly(activePlayer);
  }
  TConfigParam& giveup = custom.addGlobalParam(u"giveup", cpPlayer, int32_t{0});
  ServerOnly(giveup);
  SetGameQuery(giveup, gqGiveUp);
  giveup.OnChanged = GameChangeHandler(4, [this](TConfigParam& p) { giveupChanged(p); });
  TConfigParam& timeout = custom.addGlobalParam(u"timeout", cpUint, uint32_t{0});
  ServerOnly(timeout);
  SetGameQuery(timeout, gqAllow);
  timeout.OnChanged = GameChangeHandler(5, [this](TConfigParam& p) {
    if (TGameRoomHost* host = GameHost())
      host->RestartTurnTimer(static_cast<uint32_t>(p.GetValue().AsInt64()));
  });
  TChatRoomConfig::registerCustomParams(aNoPrepare);
}

TConfigSection& TGameRoomConfig::registerUserPublicParams(TUser& u) {
  TConfigSection& section = get(PublicSectionName(u.ID()));
  const bool development = fInterf && fInterf->HasDevelopmentPackage();
  const int32_t role = development ? (isStarted() ? 1 : 2) : 0;
  TConfigParam& player = section.addGlobalParam(u"player", cpEnum, role);
  if (player.Enums() && player.Enums()->empty())
    for (const char16_t* name : {u"viewer_only", u"viewer", u"player"})
      player.addEnum(name);
  SetGameQuery(player, gqRole);
  const uint32_t id = u.ID();
  player.OnChanged = GameChangeHandler(6, [this, id](TConfigParam&) {
    if (TGameRoomHost* host = GameHost())
      host->UserRoleChanged(id);
  });
  if (!offline()) {
    bool byDefault = true;
    if (u.isMe() || IsSignedInUser(&u)) {
      TGameRoomHost* host = GameHost();
      byDefault = host != nullptr ? host->DefaultChat()
                                  : AppSettingBool(u"games", u"default_chat_enabled");
    }
    TConfigParam& chat = section.addGlobalParam(u"chat", cpBool, byDefault);
    chat.setVisible(true);
    SetGameQuery(chat, gqChat);
    chat.OnChanged = GameChangeHandler(7, [this, id](TConfigParam&) {
      if (TGameRoomHost* host = GameHost())
        host->UserChatChanged(id);
    });
  }
  return TChatRoomConfig::registerUserPublicParams(u);
}

void TGameRoomConfig::registerPlayerParams(TPlayer& player, int n) {
  TConfigSection& pub = *player.PublicSection();
  SetGameQuery(pub.addGlobalParam(u"id", cpUint, uint32_t{0}), gqManagerBeforeStart);
  SetGameQuery(pub.addGlobalParam(u"index", cpInt, int32_t{0}), gqTurnOrder);
  SetGameQuery(pub.addGlobalParam(u"name", cpUStr, u""), gqManagerBeforeStart);
  TConfigParam& gender = pub.addGlobalParam(u"gender", cpEnum, int32_t{0});
  if (gender.Enums() && gender.Enums()->empty())
    for (const char16_t* name : {u"male", u"female", u"neuter"})
      gender.addEnum(name);
  SetGameQuery(gender, gqManagerBeforeStart);
  TConfigParam& draw = pub.addGlobalParam(u"draw", cpBool, false);
  ServerOnly(draw);
  SetGameQuery(draw, gqDraw);
  draw.OnChanged = GameChangeHandler(8, [this](TConfigParam& p) { drawChanged(p); });
  for (const char16_t* name : {u"loss", u"winn"}) {
    TConfigParam& result = pub.addGlobalParam(name, cpBool, false);
    ServerOnly(result);
    SetGameQuery(result, gqNever);
  }
  TConfigParam& hurry = pub.addGlobalParam(u"hurry", cpUint, uint32_t{5});
  ServerOnly(hurry);
  SetGameQuery(hurry, gqNever);
  hurry.OnChanged = GameChangeHandler(9, [this](TConfigParam& p) { hurryChanged(p); });
  OnPreparePlayerPublicParams.AsNotifyEvent(pub);
  SetQuery(pub.addGlobalParam(u"team", cpInt, int32_t{0}), TRoomQuery::manager, TQueryLock::Locked);
  registerPrivateExData(player, n);
  DefaultQuery(pub, TRoomQuery::owner);
  if (TConfigSection* priv = player.PrivateSection()) {
    OnPreparePlayerPrivateParams.AsNotifyEvent(*priv);
    DefaultQuery(*priv, TRoomQuery::owner);
  }
}

void TGameRoomConfig::SetFromPanel(std::u16string_view name, int64_t value) {
  // A refusal (a bet too big for the user's rating) reaches the user as the room's error, not
  // the toolkit as an exception.
  try {
    SetIntParam(u"i__", name, value);
  } catch (const std::exception& e) {
    Log(common::Utf8ToUtf16(e.what()));
  }
}

void TGameRoomConfig::ShowBetPanel(TObject& sender) {
  auto* panel = dynamic_cast<TContainer*>(&sender);
  if (!panel)
    return;
  auto* edit = dynamic_cast<TTextEdit*>(panel->find(u"edit"));
  if (edit)
    edit->SetmaxLength(3);
  TGameRoomHost* host = GameHost();
  const std::u16string units = host ? host->GameNumText(u"runits", 0, 0) : u"runits";
  std::vector<std::u16string> items{units};
  // Only the groups the local user's rating holds a unit of, and none after the first it lacks.
  TUser* me = fInterf ? fInterf->RoomUser() : nullptr;
  for (int group = 1; group <= 10 && me && me->Rating().ApproximatedValue(group) >= 1; ++group) {
    const std::u16string key = u"rank" + UIntToText(static_cast<uint64_t>(group));
    items.push_back(host ? host->GameNumFormat(key, 1, units) : key);
  }
  auto& rank = AppendWidget(*panel, std::make_unique<TComboBox>(panel, u"rank"));
  rank.SetfontSize(8);
  rank.SetEnabled(false);
  rank.addItems(items);
  // Selected before the handler is set: showing the first entry is no choice of the user's.
  rank.SetItemIndex(0);
  // The controls may outlive the room's data or go before it: the handlers find both by handle.
  const uint32_t roomHandle = HandleOfObject(this);
  const uint32_t rankHandle = HandleOfObject(&rank);
  rank.onChanged.SetNative([roomHandle, rankHandle] {
    auto* room = dynamic_cast<TGameRoomConfig*>(ObjectOfHandle(roomHandle));
    auto* box = dynamic_cast<TComboBox*>(ObjectOfHandle(rankHandle));
    if (room && box)
      room->SetFromPanel(u"rank", box->ItemIndex());
  });
  if (!edit)
    return;
  const uint32_t editHandle = HandleOfObject(edit);
  edit->onChanged.SetNative([roomHandle, rankHandle, editHandle] {
    auto* room = dynamic_cast<TGameRoomConfig*>(ObjectOfHandle(roomHandle));
    auto* text = dynamic_cast<TTextEdit*>(ObjectOfHandle(editHandle));
    if (!room || !text)
      return;
    const std::optional<int64_t> bet = TryTextToInt64(TrimStr(text->Text()));
    if (!bet)
      return;
    room->SetFromPanel(u"bet", *bet);
    if (auto* box = dynamic_cast<TComboBox*>(ObjectOfHandle(rankHandle)))
      box->SetEnabled(*bet != 0);
  });
}

// ---------------------------------------------------------------------------------------------
// Change queries

void TGameRoomConfig::managerChangeQuery(TCustomRoomChanger& changer) {
  const int64_t old = changer.oldVal().AsInt64();
  if (old == 0 || changer.isManager()) {
    changer.allow = true;
    return;
  }
  // A manager or team taken from someone who cannot take part any more may be handed on.
  TUser* holder =
      fControl && old > 0 ? fControl->findUserByID(static_cast<uint32_t>(old)) : nullptr;
  TConfigParam* role = holder ? FindSeatParam(holder->PublicSection(), u"player") : nullptr;
  changer.allow = !role || GameIntOf(role) == RoleViewerOnly;
}

void TGameRoomConfig::RunGameQuery(int kind, TGameRoomChanger& changer) {
  const bool started = isStarted();
  TGameRoomReferee* referee = Referee();
  switch (static_cast<TGameQuery>(kind)) {
  case gqStarted:
    StartQuery(changer);
    return;
  case gqBet:
    BetQuery(changer);
    return;
  case gqManagerBeforeStart:
    changer.allow = !started && changer.isManager();
    return;
  case gqRank: {
    // The bet stays one its maker's rating covers in the units of the rank it is played at, and
    // the rank one of the rating's groups (the start reports it to the accounting as it is).
    const int64_t rank = changer.newVal().AsInt64();
    if (started || !changer.isManager())
      changer.allow = false;
    else if (!BetCovered(changer.User(), IntParam(u"i__", u"bet"), rank))
      changer.SetError(u"bet_too_big");
    else
      changer.allow = rank >= 0 && rank < TRating::GroupCount;
    return;
  }
  case gqAllow:
    changer.allow = true;
    return;
  case gqSeats:
    changer.allow = (!started && changer.isManager()) || changer.oldVal().AsInt64() == 0;
    return;
  case gqTeams: {
    const int64_t k = changer.newVal().AsInt64();
    changer.allow = changer.oldVal().AsInt64() == 0 && k > 0 && seatCount() % k == 0;
    return;
  }
  case gqStatus:
    // The spoken status tells who won: where the serving side plays the moves it is the serving
    // side's alone, or any participant could announce its own win.
    if (onStatusChangeQuery.Assigned())
      onStatusChangeQuery.AsNotifyEvent(changer);
    else
      changer.allow =
          (started || fIsOver) && referee && referee->BotsWhenActivated() && !changer.User();
    if (!changer.allow && changer.Error().empty())
      changer.SetError(u"error_synchronize_data");
    return;
  case gqTurnOrder:
    if (started && !fIsOver) {
      changer.allow = false;
      if (onPlayerSuspendQuery.Assigned())
        onPlayerSuspendQuery.AsNotifyEvent(changer);
    } else {
      changer.allow = changer.isManager();
    }
    return;
  case gqActivePlayer:
    if (!started && !fIsOver) {
      changer.allow = false;
    } else if (onActivePlayerChangeQuery.Assigned()) {
      onActivePlayerChangeQuery.AsNotifyEvent(changer);
    } else if (!changer.User()) {
      changer.allow = true;
    } else if (referee && referee->BotsWhenActivated()) {
      // The serving side plays the moves and hands the turn on with each: a participant handing
      // it back without a move could make the other side's moves.
      changer.allow = false;
    } else {
      // A participant's move hands the turn on: only the player whose turn it is moves.
      TPlayer* own = changer.UserPlayer();
      changer.allow = own && changer.oldVal().AsInt64() == own->realIndex() + 1;
    }
    if (!changer.allow && changer.Error().empty())
      changer.SetError(u"error_synchronize_data");
    return;
  case gqGiveUp: {
    const int64_t given = changer.newVal().AsInt64();
    TPlayer* own = changer.UserPlayer();
    changer.allow = given == 0 || (own && given == own->realIndex() + 1);
    return;
  }
  case gqDraw:
    // An offer is made from one's own seat: a flag set on another's would end the game as a draw
    // its player never offered.
    changer.allow =
        !changer.newVal().AsBoolean() || (started && (!changer.User() || changer.isOwner()));
    return;
  case gqNever:
    changer.allow = false;
    return;
  case gqServing:
    changer.allow = !changer.User();
    return;
  case gqRole:
    RoleQuery(changer);
    return;
  case gqChat:
    changer.allow = changer.isOwner() || (changer.User() && changer.User()->Role() > 3);
    return;
  case gqCount:
    break;
  }
  changer.allow = false;
}

void TGameRoomConfig::StartQuery(TGameRoomChanger& changer) {
  if (!changer.isManager()) {
    changer.SetError(u"available_to_manager_only");
    return;
  }
  if (!changer.newVal().AsBoolean()) {
    // A game under way ends with a result: its manager stops it only as a player who forfeits
    // (startedChanged), never from a seat out of play or from none.
    changer.allow = !isServer() || !changer.User() || !isStarted() || fIsOver ||
                    ForfeitingPlayer(changer.User()) != nullptr;
    return;
  }
  if (!fControl) {
    changer.allow = false;
    return;
  }
  const int seats = static_cast<int>(fPlayers.size());
  const bool online = !offline() && !(fInterf && fInterf->HasDevelopmentPackage());
  TUser* user = changer.User();
  if (online && seats > 1 && user && user->ID() > 2) {
    int humans = 0;
    for (const auto& p : fPlayers)
      if (!p->isBot())
        ++humans;
    if (humans < 2) {
      changer.SetError(u"choose_an_offline_game_mode");
      return;
    }
  }
  TConfigParam* bet = FindParam(u"i__", u"bet");
  if (user && IsSignedInUser(user) && isFee() && bet && GameIntOf(bet) == 0 && user->Rank() == 0 &&
      user->Rating().Negative()) {
    changer.SetError(u"not_enough_runits");
    return;
  }
  // Every player's rating still covers the bet where the room is served: a bet raised after the
  // others sat down would take from them what their ratings do not hold.
  if (isServer() && online && bet && GameIntOf(bet) != 0)
    for (const auto& p : fPlayers)
      if (TUser* seated = p->isBot() ? nullptr : fControl->findUserByID(p->ID());
          seated && !canPlay(*seated, false)) {
        changer.SetError(u"not_enough_runits");
        return;
      }
  const auto count = static_cast<uint32_t>(seatCount());
  if (std::find(fAllowedCountPlayers.begin(), fAllowedCountPlayers.end(), count) ==
      fAllowedCountPlayers.end()) {
    changer.SetError(u"unacceptable_count_players");
    return;
  }
  TGameRoomReferee* referee = Referee();
  if (referee && referee->HasStartQuery()) {
    changer.allow = false;
    referee->StartQuery(changer);
    return;
  }
  changer.allow = true;
}

void TGameRoomConfig::BetQuery(TGameRoomChanger& changer) {
  if (isStarted() || !changer.isManager()) {
    changer.allow = false;
    return;
  }
  // Checked on the value as it will be stored, whole: the bank and the transfer are computed from
  // it (its low 16 bits once passed for a bet of 65536).
  const int64_t bet = changer.newVal().AsInt64();
  const int64_t rank = IntParam(u"i__", u"rank");
  if (bet == 1 && rank == 0) {
    changer.SetError(u"bet_too_small");
    return;
  }
  if (!BetCovered(changer.User(), bet, rank)) {
    changer.SetError(u"bet_too_big");
    return;
  }
  changer.allow = true;
}

void TGameRoomConfig::RoleQuery(TGameRoomChanger& changer) {
  TConfigParam* param = changer.GetParam();
  TConfigSection* section = param ? param->Owner() : nullptr;
  auto* target = section ? dynamic_cast<TUser*>(section->GetUser()) : nullptr;
  TUser* user = changer.User();
  const int64_t old = changer.oldVal().AsInt64();
  const int64_t wanted = changer.newVal().AsInt64();
  const bool byOwner = changer.isOwner() || (user && user->Role() > 3);
  if (!(byOwner && target) && !(changer.isManager() && old != 0 && wanted != 0 && !isStarted())) {
    changer.allow = false;
    return;
  }
  const bool online = !offline() && !(fInterf && fInterf->HasDevelopmentPackage());
  if ((isServer() || changer.isOwner()) && online && wanted > 0 && target) {
    const TResources& left = target->Resources();
    if (!isBeta() && (left.dailyGames() == 0 || left.monthlyGames() == 0)) {
      changer.SetError(u"no_resources_available");
      return;
    }
    if (!canPlay(*target, false)) {
      changer.SetError(u"not_enough_runits");
      return;
    }
  }
  if (wanted > 0 && IntParam(u"i__", u"bet") > 999) {
    changer.SetError(u"bet_too_big");
    return;
  }
  if (isStarted() && wanted == 0 && old > 0 && changer.UserPlayer()) {
    changer.SetError(u"error_viewer_only_for_player");
    return;
  }
  changer.allow = true;
}

bool TGameRoomConfig::canPlay(TUser& u, bool checkresourceonly) const {
  if (fPaid && (u.isMe() || IsSignedInUser(&u)))
    return true;
  if ((fInterf && fInterf->HasDevelopmentPackage()) || offline())
    return true;
  const auto bet = static_cast<uint16_t>(IntParam(u"i__", u"bet"));
  const auto rank = static_cast<uint8_t>(IntParam(u"i__", u"rank"));
  if (!isBeta() && (u.Resources().dailyGames() == 0 || u.Resources().monthlyGames() == 0))
    return false;
  if (checkresourceonly)
    return true;
  if (isFee() && u.Rating().Negative())
    return false;
  return bet == 0 || u.Rating().AtLeast(bet, rank);
}

bool TGameRoomConfig::isAllDraw() const {
  bool any = false;
  for (const auto& p : fPlayers) {
    if (!p->inPlay() || p->isBot())
      continue;
    any = true;
    // A player out of hurries cannot refuse a draw any more.
    if (!p->draw() && p->hurryCount() > 1)
      return false;
  }
  return any;
}

// ---------------------------------------------------------------------------------------------
// What follows a change

void TGameRoomConfig::startedChanged(TConfigParam& param) {
  TGameRoomHost* host = GameHost();
  if (param.GetValue().AsBoolean()) {
    fLastSuspendedPlayer = nullptr;
    fIsOver = false;
    if (host)
      host->QueueGameStart();
  } else if (!fIsOver) {
    fIsOver = true;
    TPlayer* forfeiting = isServer() && ChangeMode() == ChangeModeRequest
                              ? ForfeitingPlayer(ChangingUser())
                              : nullptr;
    {
      TChangeModeScope trusted(*this, ChangeModeTrusted);
      TGameRoomReferee* referee = Referee();
      if (forfeiting) {
        if (referee) {
          referee->ClearResults();
          referee->AddLosingPlayer(*forfeiting);
        }
        forfeiting->suspend(true);
      }
      if (referee && referee->HasOverHandler() && referee->ResultsEmpty())
        referee->RunOver();
    }
    fPaid = false;
    if (host)
      host->RefreshTitle();
  }
  if (TShellSession* session = fInterf ? fInterf->Session() : nullptr)
    session->QueueUpdatePresence();
}

TPlayer* TGameRoomConfig::ForfeitingPlayer(TUser* user) const {
  TPlayer* player = user && user->ID() != 0 ? PlayerByID(user->ID()) : nullptr;
  return player && player->inPlay() && !player->isSuspend() ? player : nullptr;
}

void TGameRoomConfig::activeCountChanged(TConfigParam& param) {
  const int64_t n = param.GetValue().AsInt64();
  if (!isStarted() || n >= param.oldValue().AsInt64() || n < 0 || n > seatCount())
    return;
  fLastSuspendedPlayer = pGetPlayer(static_cast<int>(n));
  if (fLastSuspendedPlayer)
    onPlayerSuspended.AsNotifyEvent(*fLastSuspendedPlayer);
}

void TGameRoomConfig::giveupChanged(TConfigParam& param) {
  const int64_t g = param.GetValue().AsInt64();
  TPlayer* player = g > 0 ? PlayerByRealIndex(static_cast<int>(g - 1)) : nullptr;
  if (!player)
    return;
  TGameRoomHost* host = GameHost();
  if (host)
    host->PlaySound(u"games/giveup.ogg");
  TForcedScope forced(*this);
  onPlayerGiveUp.AsNotifyEvent(*player);
  if (host && host->GiveUpHookExists())
    return;
  if (TGameRoomReferee* referee = Referee()) {
    referee->ClearResults();
    referee->AddLosingPlayer(*player);
  }
  if (isServer()) {
    player->suspend(true);
    Over();
  }
  forced.End();
}

void TGameRoomConfig::drawChanged(TConfigParam& param) {
  TGameRoomHost* host = GameHost();
  if (isAllDraw()) {
    {
      TForcedScope forced(*this);
      if (TGameRoomReferee* referee = Referee()) {
        referee->ClearResults();
        for (const auto& p : fPlayers)
          if (p->inPlay() && !p->isBot())
            referee->AddEliminatedPlayer(*p);
      }
      if (isServer())
        Over();
      forced.End();
    }
    if (host) {
      if (!isServer())
        host->Announce(host->GameText(u"game_over_after_draw", 0), 10000, 500);
      host->PlaySound(u"games/draw.ogg");
    }
    return;
  }
  auto* p = dynamic_cast<TPlayer*>(param.Owner() ? param.Owner()->GetPlayer() : nullptr);
  if (!p)
    return;
  bool othersOffered = false;
  for (const auto& other : fPlayers)
    if (other.get() != p && other->inPlay() && !other->isBot() && other->draw())
      othersOffered = true;
  TPlayer* me = myPlayer();
  const bool offered = p->draw();
  if (offered && host) {
    std::u16string text = host->GameFormat(
        othersOffered ? u"user_accept_draw" : u"user_offer_draw_of", p->gender(), p->Name());
    if (me && !me->draw() && p != me)
      text += u". " + host->GameFormat(u"draw_details_", 0, u"Shift+Esc");
    else
      text += u"!";
    host->Announce(text, 10000, 500);
    host->PlaySound(u"games/draw.ogg");
  }
  if (!host)
    return;
  if (p == me)
    host->RefreshDrawCommand();
  if (me)
    host->OfferAcceptDraw(!me->draw() && (othersOffered || offered));
}

void TGameRoomConfig::hurryChanged(TConfigParam& param) {
  TGameRoomHost* host = GameHost();
  if (!host || !fInterf || !fInterf->SoundsActive())
    return;
  auto* p = dynamic_cast<TPlayer*>(param.Owner() ? param.Owner()->GetPlayer() : nullptr);
  if (!p || p != myPlayer())
    return;
  const int64_t left = param.GetValue().AsInt64() & 0xF;
  const int64_t before = param.oldValue().AsInt64() & 0xF;
  if (left >= before || left == 0)
    return;
  host->PlaySound(u"games/wake.ogg");
  host->Announce(host->GameText(u"hurry_alert", 0) + u" " +
                     host->GameNumText(u"hurry_warning", 0, static_cast<int>(left)),
                 3000, 150);
}

void TGameRoomConfig::modeChanged() {
  TUser* me = fInterf ? fInterf->RoomUser() : nullptr;
  TGameRoomHost* host = GameHost();
  if (host && me && !offline() && Manager() == me->ID() && fInterf->HasMainInterface() &&
      Mode() == rmWaiting && ChangeMode() != ChangeModeTrusted)
    host->PlaySound(u"friend_wait.ogg");
  TChatRoomConfig::modeChanged();
}

// ---------------------------------------------------------------------------------------------
// Seat operations

namespace {

// The writes of one change of the turn order. Each is checked as it is made; when one is refused
// the ones made are put back, so that the indexes stay a permutation of the seats.
class TTurnOrderChange {
public:
  explicit TTurnOrderChange(TGameRoomConfig& room) : fRoom(room) {}
  bool Set(TConfigParam* param, int64_t value) {
    if (!param)
      return false;
    const Variant before = param->GetValue();
    try {
      param->SetValue(Variant(static_cast<int32_t>(value)));
    } catch (...) {
      Undo();
      throw;
    }
    if (param->GetValue().AsInt64() != value) {
      Undo();
      return false;
    }
    fDone.push_back({param, before});
    return true;
  }

private:
  void Undo() {
    TChangeModeScope trusted(fRoom, ChangeModeTrusted);
    for (auto it = fDone.rbegin(); it != fDone.rend(); ++it)
      it->first->SetValue(it->second);
    fDone.clear();
  }
  TGameRoomConfig& fRoom;
  std::vector<std::pair<TConfigParam*, Variant>> fDone;
};

} // namespace

bool TPlayer::Leave(bool aTeam, std::u16string_view mark) {
  if (!fRoom)
    return false;
  if (aTeam && fRoom->countTeams(false, false) > 1) {
    const int own = team();
    bool result = true;
    for (const auto& p : fRoom->fPlayers) {
      if (p->team() != own || !p->inPlay())
        continue;
      if (!p->isSuspend()) {
        // Teammates after the first failure stay in the turn order.
        if (result)
          result = p->Leave(false, mark);
      } else if (!mark.empty()) {
        p->SetParam(mark, Variant(true));
      }
    }
    return result;
  }
  const bool marked = mark == u"winn" ? isLoser() : isWinner();
  if (!mark.empty() && !marked)
    SetParam(mark, Variant(true));
  const int n = fRoom->activeCount();
  const int i = Index();
  if (n <= 0 || i < 0 || i >= n)
    return false;
  // The indexes move before the count, so that whoever hears of the shorter turn order finds
  // this player at its end.
  TTurnOrderChange change(*fRoom);
  for (const auto& p : fRoom->fPlayers) {
    const int other = p->Index();
    if (p.get() != this && other > i && other < n && !change.Set(p->Param(u"index"), other - 1))
      return false;
  }
  if (!change.Set(Param(u"index"), n - 1))
    return false;
  return change.Set(fRoom->FindParam(u"c__", u"countplayers"), n - 1);
}

bool TPlayer::suspend(bool aLoss, bool aTeam) {
  return Leave(aTeam, aLoss ? u"loss" : u"");
}

bool TPlayer::winner(bool aTeam) {
  return Leave(aTeam, u"winn");
}

bool TPlayer::restore(int aIndex) {
  if (!fRoom || !inPlay() || !isSuspend())
    return false;
  const int n = fRoom->activeCount();
  if (n < 0 || n >= fRoom->seatCount())
    return false;
  const int i = Index();
  if (aIndex < 0)
    aIndex = fRealIndex;
  aIndex = std::min(aIndex, n);
  // The count grows first: the player's new place lies inside the turn order it joins.
  TTurnOrderChange change(*fRoom);
  if (!change.Set(fRoom->FindParam(u"c__", u"countplayers"), n + 1))
    return false;
  for (const auto& p : fRoom->fPlayers) {
    const int other = p->Index();
    if (p.get() != this && other >= aIndex && other < i &&
        !change.Set(p->Param(u"index"), other + 1))
      return false;
  }
  return change.Set(Param(u"index"), aIndex);
}

bool TPlayer::makebot(bool aLoss) {
  if (isBot() || !inPlay())
    return false;
  if (aLoss)
    SetParam(u"loss", Variant(true));
  SetParam(u"id", Variant::OfInt(varLongWord, 0));
  return true;
}

bool TPlayer::giveup() {
  if (!fRoom || !inPlay())
    return false;
  TConfigParam* given = fRoom->FindParam(u"c__", u"giveup");
  if (!given || given->GetValue().AsInt64() == fRealIndex + 1)
    return false;
  given->SetValue(Variant(int32_t{fRealIndex + 1}));
  if (fRoom->isServer())
    if (TCustomRoomCtrl* control = fRoom->Control())
      control->updateLastSynch(true, false);
  return true;
}

// ---------------------------------------------------------------------------------------------
// A new game in the same room

void TGameRoomConfig::resetToDefaultValues() {
  fLastSuspendedPlayer = nullptr;
  ResetInBatch([this] {
    if (TConfigParam* teams = FindParam(u"i__", u"countteams"))
      teams->ResetToDefaultValue();
    if (TConfigSection* custom = Find(u"c__"))
      custom->ResetToDefaultValues({Variant(u"id"), Variant(u"countplayers")});
    if (TConfigSection* server = Find(u"s__"))
      server->ResetToDefaultValues();
    for (const auto& p : fPlayers) {
      p->PublicSection()->ResetToDefaultValues(
          {Variant(u"id"), Variant(u"name"), Variant(u"gender"), Variant(u"index")});
      if (TConfigSection* priv = p->PrivateSection())
        priv->ResetToDefaultValues();
    }
  });
  fIsOver = false;
}

} // namespace qev::client
