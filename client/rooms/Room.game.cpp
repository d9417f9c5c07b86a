// The game room data: the seats and their players, teams, the turn order and who moves next,
// counting, the start and end of a game, and the status with its bit groups.
#include "client/rooms/Room.game.h"

#include "client/cross_controls/funcs.h"
#include "client/rooms/Ctrl.customroom.h"
#include "client/rooms/RoomHost.h"
#include "client/services/config_manager.rooms.h"
#include "client/services/userinfo.h"

#include <algorithm>
#include <array>

namespace qev::client {

namespace {

// A seat count from the room's data is trusted only this far: a value sent by a faulty or
// hostile participant must not make the client build millions of seats.
constexpr int MaxSeats = 256;


} // namespace

// The parameter of that name, compared as stored (lower case), without building a key: the
// seats' parameters are read on every turn.
TConfigParam* FindSeatParam(const TConfigSection* section, std::u16string_view key) {
  // A missing section counts as an empty one, so callers can pass the result of a section lookup
  // without testing it. The search is linear and compares exactly, so the key has to be in lower
  // case.
  if (!section)
    return nullptr;
  for (int i = 0; i < section->Count(); ++i) {
    TConfigParam& param = section->Param(i);
    if (param.Name() == key)
      return &param;
  }
  return nullptr;
}

namespace {

// A missing parameter reads as 0. The callers depend on that: a seat without an "id" counts as a
// bot, and a room without "countteams" as one without teams.
int64_t SeatInt(const TConfigParam* param) {
  return param ? param->GetValue().AsInt64() : 0;
}

bool SeatBool(const TConfigParam* param) {
  return param && param->GetValue().AsBoolean();
}

// Joins prefix and seat number, so "p__" with 3 gives "p__3". Seat creation, seat removal and
// needPrivateSection share it and therefore agree on the names.
std::u16string SeatSectionName(std::u16string_view prefix, int n) {
  return std::u16string(prefix) + UIntToText(static_cast<uint64_t>(n));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TPlayer

TPlayer::TPlayer(TGameRoomConfig* aRoom, TConfigSection* aPublic, TConfigSection* aPrivate)
    : fPublicSection(aPublic), fPrivateSection(aPrivate), fRoom(aRoom) {
  // The link runs both ways: the player keeps the section pointer and the section points back to
  // its player. The destructor undoes the second half.
  if (fPublicSection)
    fPublicSection->setPlayer(this);
  if (fPrivateSection)
    fPrivateSection->setPlayer(this);
}

TPlayer::~TPlayer() {
  // The back pointer is cleared only while it still names this player; a section that has since
  // been given to another player keeps its new link.
  if (fPublicSection && fPublicSection->GetPlayer() == this)
    fPublicSection->setPlayer(nullptr);
  if (fPrivateSection && fPrivateSection->GetPlayer() == this)
    fPrivateSection->setPlayer(nullptr);
}

void TPlayer::BindPrivateSection(TConfigSection* section) {
  if (fPrivateSection || !section)
    return;
  fPrivateSection = section;
  fPrivateSection->setPlayer(this);
}

TConfigParam* TPlayer::Param(std::u16string_view name) const {
  return FindSeatParam(fPublicSection, name);
}

void TPlayer::SetParam(std::u16string_view name, const Variant& value) {
  // A seat that lacks the parameter ignores the write; none is created here.
  if (TConfigParam* param = Param(name))
    param->SetValue(value);
}

uint32_t TPlayer::ID() const {
  return static_cast<uint32_t>(SeatInt(Param(u"id")));
}

int TPlayer::Index() const {
  return static_cast<int>(SeatInt(Param(u"index")));
}

int TPlayer::team() const {
  return static_cast<int>(SeatInt(Param(u"team")));
}

bool TPlayer::isLoser() const {
  return SeatBool(Param(u"loss"));
}

bool TPlayer::isWinner() const {
  return SeatBool(Param(u"winn"));
}

bool TPlayer::draw() const {
  return SeatBool(Param(u"draw"));
}

uint32_t TPlayer::hurry() const {
  return static_cast<uint32_t>(SeatInt(Param(u"hurry")));
}

bool TPlayer::isSuspend() const {
  // The turn order holds the places from 0 to activeCount() - 1, and suspended seats lie behind
  // them. With 3 active players, index 2 is in play order and index 3 is suspended. A player
  // without a room counts as suspended.
  return !fRoom || Index() >= fRoom->activeCount();
}

bool TPlayer::isMe() const {
  return fRoom && fRoom->myPlayer() == this;
}

bool TPlayer::isPresent() const {
  // Tested first because a bot has id 0 and no user to look for. For others a missing room or
  // control means absent.
  if (isBot())
    return true;
  TCustomRoomCtrl* control = fRoom ? fRoom->Control() : nullptr;
  return control && control->findUserByID(ID()) != nullptr;
}

int TPlayer::gender() const {
  const int code = static_cast<int>(SeatInt(Param(u"gender")));
  // The added 4 selects the forms for the local user's own player: code 1 becomes 5 for oneself
  // and stays 1 for others.
  return code + (isMe() ? 4 : 0);
}

int TPlayer::teamGender() const {
  // Needs both several teams in the room and a team number for this player; a player whose team is
  // still 0 keeps the personal form.
  if (fRoom && fRoom->IntParam(u"i__", u"countteams") > 1 && team() > 0)
    return 3;
  return gender();
}

std::u16string TPlayer::Name() const {
  TConfigParam* name = Param(u"name");
  const std::u16string text = name ? name->GetValue().AsString() : std::u16string();
  TGameRoomHost* host = fRoom ? fRoom->GameHost() : nullptr;
  // Without a game window there are no language texts, so the stored name is returned unchanged,
  // even for the local user's own player.
  if (!host)
    return text;
  if (isMe())
    return host->GameText(u"personal_pronoun", gender());
  return host->Translit(text);
}

TPlayer* TPlayer::teamPlayer() {
  if (!fRoom || fRoom->IntParam(u"i__", u"countteams") <= 1)
    return this;
  const int own = team();
  if (own <= 0)
    return this;
  // Seat order decides, not the turn order, so all members of a team get the same player whoever
  // asks and whoever moves. That player may be this one.
  for (const auto& p : fRoom->fPlayers)
    if (p->team() == own)
      return p.get();
  return this;
}

std::u16string TPlayer::formattedParams(int16_t aMode) {
  if (!fPublicSection)
    return {};
  const bool marks = AppSettingBool(u"games", u"use_punctuation_marks_for_params");
  std::u16string joined;
  std::u16string previous;
  bool first = true;
  for (int i = 0; i < fPublicSection->Count(); ++i) {
    TConfigParam& param = fPublicSection->Param(i);
    if (!param.Visible() || !param.onFormatValue.Assigned())
      continue;
    const std::u16string text = param.formattedValue(aMode, false);
    // Skipped before previous is updated, so an empty text neither adds a separator nor breaks the
    // comparison between its neighbours.
    if (text.empty())
      continue;
    std::u16string part = text;
    if (!first) {
      // Parameters that say the same opening words once: "3 cards, 2 of them hearts".
      const int shared = SentencePrefixLength(previous, text, true);
      if (shared > 0)
        part = TrimStr(std::u16string_view(text).substr(static_cast<size_t>(shared)));
      joined += marks ? u", " : u" ";
    }
    joined += part;
    // Keeps the full text, not the shortened part. The next parameter is compared with what this
    // one says in full, so a run of several texts with the same opening loses it from the second
    // one on.
    previous = text;
    first = false;
  }
  return joined;
}

// Tries four places in a fixed order. For "_cards" they are private "_cards", private "cards",
// public "_cards" and public "cards"; the second and fourth set asObject. A private match thus
// wins over a public one, even when it needs the underscore removed.
TConfigParam* TPlayer::SeatParam(std::u16string_view name, bool& asObject) const {
  asObject = false;
  const std::u16string key = LowerAscii(name);
  auto inPrivate = [this](std::u16string_view k) -> TConfigParam* {
    TConfigParam* param = FindSeatParam(fPrivateSection, k);
    if (!param)
      return nullptr;
    // A game data item's private part answers to its public item.
    if (param->ParamType() == cpDynArr) {
      // The public item is preferred only when it really holds a game data object. Otherwise the
      // private array itself is returned.
      TConfigParam* pub = FindSeatParam(fPublicSection, k);
      if (pub && pub->ParamType() == cpExData && pub->Obj())
        return pub;
    }
    return param;
  };
  if (TConfigParam* param = inPrivate(key))
    return param;
  // A lone "_" is not treated as a prefix, which would leave an empty name to search for.
  const bool underscored = key.size() > 1 && key[0] == u'_';
  const std::u16string_view rest = underscored ? std::u16string_view(key).substr(1) : u"";
  if (underscored) {
    if (TConfigParam* param = inPrivate(rest)) {
      asObject = true;
      return param;
    }
  }
  if (TConfigParam* param = FindSeatParam(fPublicSection, key))
    return param;
  if (underscored) {
    if (TConfigParam* param = FindSeatParam(fPublicSection, rest)) {
      asObject = true;
      return param;
    }
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// TPlayerEnumerator

bool TPlayerEnumerator::Next() {
  // The position starts at -1, so Next has to be called before the first Current. The count is
  // read again at each step, so a player suspended during the walk shortens it.
  return ++fPosition < fRoom->countPlayers(false, 0);
}

TPlayer* TPlayerEnumerator::Current() const {
  return fRoom->pGetPlayer(fPosition);
}

void TPlayerEnumerator::GetCurrent(Variant& value) {
  value = ObjectToVar(Current());
}

// ---------------------------------------------------------------------------------------------
// TGameRoomConfig: seats and players

TGameRoomConfig::TGameRoomConfig(TObject* aOwner, std::u16string_view aStrID)
    : TChatRoomConfig(aOwner, aStrID) {}

TGameRoomConfig::~TGameRoomConfig() {
  // Runs while the base class parts still exist, since each player's destructor reaches into its
  // sections to clear their back pointers.
  clearPlayers();
}

TGameRoomReferee* TGameRoomConfig::Referee() const {
  // The cast gives nil both for a missing control and for one that does not referee, so callers
  // need a single test. GameHost works the same way for the window.
  return dynamic_cast<TGameRoomReferee*>(fControl);
}

TGameRoomHost* TGameRoomConfig::GameHost() const {
  return dynamic_cast<TGameRoomHost*>(fInterf);
}

TConfigParam* TGameRoomConfig::FindParam(std::u16string_view section,
                                         std::u16string_view name) const {
  return FindSeatParam(Find(section), name);
}

int64_t TGameRoomConfig::IntParam(std::u16string_view section, std::u16string_view name) const {
  return SeatInt(FindParam(section, name));
}

void TGameRoomConfig::SetIntParam(std::u16string_view section, std::u16string_view name,
                                  int64_t value) {
  TConfigParam* param = FindParam(section, name);
  if (!param)
    return;
  // The value takes the parameter's own type. For an unsigned one it is cut to 32 bits, so -1 is
  // stored as 4294967295. A 64-bit one, as the game status may need, keeps its full width.
  switch (param->ParamType()) {
  case cpUint:
    param->SetValue(Variant::OfInt(varLongWord, static_cast<uint32_t>(value)));
    break;
  case cpInt64:
    param->SetValue(Variant(value));
    break;
  default:
    param->SetValue(Variant(static_cast<int32_t>(value)));
    break;
  }
}

int TGameRoomConfig::activeCount() const {
  // The length of the turn order from "c__", which shrinks as players are suspended. seatCount
  // reads the parameter of the same name in "i__", the number of seats; Start copies that one into
  // this.
  return static_cast<int>(IntParam(u"c__", u"countplayers"));
}

int TGameRoomConfig::seatCount() const {
  return static_cast<int>(IntParam(u"i__", u"countplayers"));
}

TPlayer* TGameRoomConfig::PlayerByID(uint32_t aID) const {
  // Bots share id 0, so asking for 0 gives the first bot in seat order, not a particular one.
  // myPlayer rules out id 0 before calling.
  for (const auto& p : fPlayers)
    if (p->ID() == aID)
      return p.get();
  return nullptr;
}

TPlayer* TGameRoomConfig::PlayerByRealIndex(int i) const {
  if (i < 0 || i >= static_cast<int>(fPlayers.size()))
    return nullptr;
  return fPlayers[static_cast<size_t>(i)].get();
}

TPlayer* TGameRoomConfig::pGetPlayer(int i) const {
  if (i < 0 || i >= static_cast<int>(fPlayers.size()))
    return nullptr;
  const auto at = static_cast<size_t>(i);
  // A remembered player is used only if its own "index" still says i. Changes of "index" therefore
  // need no notice to this table: a stale entry fails the test and the table is rebuilt.
  if (fByIndex.size() == fPlayers.size() && fByIndex[at] && fByIndex[at]->Index() == i)
    return fByIndex[at];
  fByIndex.assign(fPlayers.size(), nullptr);
  for (const auto& p : fPlayers) {
    const int index = p->Index();
    // Indexes outside the seat range are left out, and when two players claim the same place the
    // first in seat order keeps it. A place that nobody claims stays nil, so callers have to
    // expect nil for a valid i as well.
    if (index >= 0 && index < static_cast<int>(fByIndex.size()) &&
        !fByIndex[static_cast<size_t>(index)])
      fByIndex[static_cast<size_t>(index)] = p.get();
  }
  return fByIndex[at];
}

TPlayer* TGameRoomConfig::playerByTeamIndex(int i) const {
  for (const auto& p : fPlayers)
    if (p->team() == i + 1)
      return p.get();
  return nullptr;
}

TPlayer* TGameRoomConfig::myPlayer() const {
  TUser* me = fInterf ? fInterf->RoomUser() : nullptr;
  // Bots have id 0; a window without a signed-in user has no seat.
  if (!me || me->ID() == 0)
    return nullptr;
  return PlayerByID(me->ID());
}

void TGameRoomConfig::clearPlayers() {
  // These are plain pointers into fPlayers, so they are dropped before the players are destroyed.
  fLastSuspendedPlayer = nullptr;
  fByIndex.clear();
  fPlayers.clear();
}

TConfigSection& TGameRoomConfig::needPrivateSection(TPlayer& player) {
  if (!player.PrivateSection())
    player.BindPrivateSection(&get(SeatSectionName(u"t__", player.realIndex())));
  return *player.PrivateSection();
}

void TGameRoomConfig::registerPrivateExData(TPlayer& player, int /*n*/) {
  TConfigSection& pub = *player.PublicSection();
  for (int i = 0; i < pub.Count(); ++i) {
    TConfigParam& param = pub.Param(i);
    if (param.ParamType() != cpExData)
      continue;
    auto* part = dynamic_cast<TSeatPrivatePart*>(param.Obj());
    // A part that already has its parameter is passed over, so a second run for the same seat does
    // not replace it.
    if (!part || !part->HasPrivatePart() || part->PrivatePartParam())
      continue;
    // Reached only for an item that needs it, so a seat without private data gets no "t__" section
    // from here.
    TConfigSection& priv = needPrivateSection(player);
    TConfigParam& own = priv.addGlobalParam(param.Name(), cpDynArr, std::vector<Variant>{});
    part->SetPrivatePartParam(own);
  }
  // Comes after the loop, so the section already holds the parameters just added.
  if (player.PrivateSection())
    DefaultQuery(*player.PrivateSection(), TRoomQuery::owner);
}

void TGameRoomConfig::SeatsChanged(int o, int k) {
  k = std::clamp(k, 0, MaxSeats);
  o = static_cast<int>(fPlayers.size());
  // Seats go from the back, so n names both the last player and its sections. Going from 4 seats
  // to 2 removes 3 and then 2, and the real indexes of the remaining seats stay valid.
  for (int n = o - 1; n >= k; --n) {
    TPlayer* gone = fPlayers.back().get();
    if (fLastSuspendedPlayer == gone)
      fLastSuspendedPlayer = nullptr;
    // The player goes before its sections: its destructor still writes to them, so deleting them
    // first would leave it with dangling pointers.
    fPlayers.pop_back();
    DeleteSection(SeatSectionName(u"p__", n));
    DeleteSection(SeatSectionName(u"t__", n));
  }
  TGameRoomHost* host = GameHost();
  for (int n = o; n < k; ++n) {
    TConfigSection& pub = get(SeatSectionName(u"p__", n));
    TConfigSection* priv = host && host->PlayerPrivateExists()
                               ? &get(SeatSectionName(u"t__", n))
                               : nullptr;
    auto player = std::make_unique<TPlayer>(this, &pub, priv);
    // Set before the registration, because needPrivateSection builds the section name from the
    // real index; with the default 0 a later seat would be bound to "t__0".
    player->fRealIndex = n;
    registerPlayerParams(*player, n);
    fPlayers.push_back(std::move(player));
  }
  // The table may still point to players destroyed above, so it is emptied even when the method
  // returns early below.
  fByIndex.clear();
  // An unchanged count returns here and keeps the current turn order; the indexes are dealt anew
  // only when seats were added or removed.
  if (k == o)
    return;
  // The turn order starts again from the seat order; the seats' own rules do not apply to it.
  TChangeModeScope trusted(*this, ChangeModeTrusted);
  for (int i = 0; i < k; ++i)
    fPlayers[static_cast<size_t>(i)]->SetParam(u"index", Variant(int32_t{i}));
}

void TGameRoomConfig::TeamsChanged(int k) {
  if (k <= 0)
    return;
  TGameRoomHost* host = GameHost();
  const bool visible = !(host && host->ParamsInsideTeams());
  TChangeModeScope trusted(*this, ChangeModeTrusted);
  // Teams are dealt in rotation by seat order: 5 seats and k = 2 give 1, 2, 1, 2, 1. A seat
  // without a "team" parameter is passed over without using up a number.
  int t = 1;
  for (const auto& p : fPlayers) {
    TConfigParam* team = p->Param(u"team");
    if (!team)
      continue;
    team->SetValue(Variant(int32_t{t}));
    team->setVisible(visible);
    if (++t > k)
      t = 1;
  }
}

// ---------------------------------------------------------------------------------------------
// The turn order

namespace {

// Applies one step `skip` more times. The steps from any player run into a cycle no longer than
// the number of players, so a huge skip from a script costs at most that many steps.
template <typename TStep> TPlayer* SkipSteps(TPlayer* first, int skip, TStep step) {
  // The first step is already taken by the caller, so a skip of 0 or less returns its result.
  if (!first || skip <= 0)
    return first;
  std::vector<TPlayer*> seen{first};
  for (int k = 1; k <= skip; ++k) {
    TPlayer* next = step(seen.back());
    if (!next)
      return nullptr;
    // After k steps seen holds k players. When the next one is already at position j, the players
    // from j on repeat with length k - j, and the rest of the skip is worked out by remainder. For
    // A, B, C, B with skip 10, j is 1 and the cycle is 2, so 1 + 9 % 2 = 2 gives C.
    auto at = std::find(seen.begin(), seen.end(), next);
    if (at != seen.end()) {
      const int j = static_cast<int>(at - seen.begin());
      const int cycle = k - j;
      return seen[static_cast<size_t>(j + (skip - j) % cycle)];
    }
    seen.push_back(next);
  }
  return seen.back();
}

} // namespace

// Takes one step plus aSkip more. With places 0 to 3 in teams 1, 2, 1, 2, a step from place 0
// gives place 1 by default or for a negative aInsideTeam, and place 2 for a positive one.
TPlayer* TGameRoomConfig::nextPlayer(TPlayer* aFrom, int aSkip, int8_t aInsideTeam) const {
  auto step = [this, aInsideTeam](TPlayer* from) -> TPlayer* {
    const int n = activeCount();
    if (!from) {
      // "activeplayer" holds the seat number plus 1, so 0 means that nobody is active. It refers
      // to the seat, not to the place in the turn order, hence the lookup by real index.
      const int64_t active = IntParam(u"c__", u"activeplayer");
      if (active > 0)
        from = PlayerByRealIndex(static_cast<int>(active - 1));
    }
    const int t = from ? from->team() : 0;
    // A missing or suspended player has no place to step from. Starting at -1 makes the first step
    // land on place 0.
    const int s = from && !from->isSuspend() ? from->Index() : -1;
    // The team filter needs at least two teams, a player with a team and a place in the turn
    // order. If one of these is missing, the plain next player is taken.
    const bool byTeam =
        aInsideTeam != 0 && t != 0 && s >= 0 && IntParam(u"i__", u"countteams") >= 2;
    int i = s;
    if (n > 0) {
      for (;;) {
        ++i;
        if (i >= n) {
          if (s == -1)
            break;
          i = 0;
        }
        if (!byTeam)
          break;
        TPlayer* p = pGetPlayer(i);
        const int pt = p ? p->team() : 0;
        // A positive aInsideTeam stops at the same team, a negative one at a different team. A
        // place with no player or no team counts as team 0, so it passes as an opponent.
        if (aInsideTeam > 0 ? pt == t : pt != t)
          break;
        // A full round without a match ends at the starting place, so a player with no opponent
        // left gets himself back. Without this test the loop would not end.
        if (i == s)
          break;
      }
    }
    if (i >= 0 && i < n)
      return pGetPlayer(i);
    if (s >= 0 && s < n)
      return pGetPlayer(s);
    // With no active places the loop is skipped and the answer is nil, which SkipSteps passes on.
    return n > 0 ? pGetPlayer(0) : nullptr;
  };
  return SkipSteps(step(aFrom), aSkip, step);
}

// The mirror of nextPlayer, with the same defaults and team filter, walking down. From place 0 of
// 4 it wraps to place 3.
TPlayer* TGameRoomConfig::prevPlayer(TPlayer* aFrom, int aSkip, int8_t aInsideTeam) const {
  auto step = [this, aInsideTeam](TPlayer* from) -> TPlayer* {
    const int n = activeCount();
    if (!from) {
      const int64_t active = IntParam(u"c__", u"activeplayer");
      if (active > 0)
        from = PlayerByRealIndex(static_cast<int>(active - 1));
    }
    const int t = from ? from->team() : 0;
    // Here n, one past the last place, stands for a missing or suspended player, so the first step
    // down lands on the last active place.
    const int s = from && !from->isSuspend() ? from->Index() : n;
    const bool byTeam =
        aInsideTeam != 0 && t != 0 && s >= 0 && IntParam(u"i__", u"countteams") >= 2;
    int i = s;
    if (n > 0) {
      for (;;) {
        --i;
        if (i < 0) {
          if (s == n)
            break;
          i = n - 1;
        }
        if (!byTeam)
          break;
        TPlayer* p = pGetPlayer(i);
        const int pt = p ? p->team() : 0;
        if (aInsideTeam > 0 ? pt == t : pt != t)
          break;
        if (i == s)
          break;
      }
    }
    if (i >= 0 && i < n)
      return pGetPlayer(i);
    if (s >= 0 && s < n)
      return pGetPlayer(s);
    return n > 0 ? pGetPlayer(n - 1) : nullptr;
  };
  return SkipSteps(step(aFrom), aSkip, step);
}

// ---------------------------------------------------------------------------------------------
// Counting, start and end

int TGameRoomConfig::countPlayers(bool onlyReal, int onlyTeam) const {
  // The unfiltered count is the length of the turn order. The filtered one below looks at results
  // instead: it takes players who have neither lost nor won, wherever they stand in the order.
  if (!onlyReal && onlyTeam == 0)
    return activeCount();
  // With fewer than two teams onlyTeam has no effect, and players are not turned away for their
  // team number.
  const bool byTeam = onlyTeam != 0 && IntParam(u"i__", u"countteams") >= 2;
  int count = 0;
  for (const auto& p : fPlayers) {
    if (!p->inPlay() || (onlyReal && p->isBot()) || (byTeam && p->team() != onlyTeam))
      continue;
    ++count;
  }
  return count;
}

int TGameRoomConfig::countTeams(bool withoutSuspend, bool withoutLoss) const {
  const int teams = static_cast<int>(IntParam(u"i__", u"countteams"));
  // Without a filter this is the configured number of teams, whether or not they still have
  // players.
  if ((!withoutSuspend && !withoutLoss) || teams <= 0)
    return teams;
  std::vector<int> seen;
  for (const auto& p : fPlayers) {
    // A team is counted once, at its first player who is in play and in the turn order, so a team
    // whose players have all dropped out no longer counts.
    if (!p->inPlay() || p->isSuspend())
      continue;
    const int t = p->team();
    if (std::find(seen.begin(), seen.end(), t) == seen.end())
      seen.push_back(t);
  }
  return static_cast<int>(seen.size());
}

void TGameRoomConfig::resetResults() {
  // With both marks cleared inPlay() is true again for the seats. The "draw" mark is not touched.
  for (const auto& p : fPlayers) {
    p->SetParam(u"loss", Variant(false));
    p->SetParam(u"winn", Variant(false));
  }
}

bool TGameRoomConfig::isStarted() const {
  return SeatBool(FindParam(u"i__", u"started"));
}

void TGameRoomConfig::setStarted(bool value) {
  if (TConfigParam* started = FindParam(u"i__", u"started"))
    started->SetValue(Variant(value));
}

bool TGameRoomConfig::Start() {
  if (isStarted())
    return false;
  // All seats enter the turn order before the game is marked as started, so code that reacts to
  // "started" already finds the full count.
  SetIntParam(u"c__", u"countplayers", seatCount());
  setStarted(true);
  return true;
}

bool TGameRoomConfig::Over() {
  // False tells the caller that there was no running game to end, just as Start returns false when
  // one is already running.
  if (!isStarted())
    return false;
  setStarted(false);
  return true;
}

bool TGameRoomConfig::canTurn() const {
  if (!isStarted())
    return false;
  // Asks whether the local user has a seat that is still in play, not whether it is that seat's
  // move.
  TPlayer* me = myPlayer();
  return me && me->inPlay();
}

bool TGameRoomConfig::isFee() const {
  return SeatBool(FindParam(u"i__", u"fee"));
}

bool TGameRoomConfig::offline() const {
  return SeatBool(FindParam(u"i__", u"offline"));
}

bool TGameRoomConfig::chat() const {
  TUser* me = fInterf ? fInterf->RoomUser() : nullptr;
  // Read from the local user's own public section, not from the room's, so it is a choice per
  // user; without a user it is false.
  return me && SeatBool(FindSeatParam(me->PublicSection(), u"chat"));
}

bool TGameRoomConfig::betAllowed() const {
  TGameRoomHost* host = GameHost();
  return host && host->MainBetAllowed() && AppSettingBool(u"games", u"bet_allowed");
}

void TGameRoomConfig::setAllowedCountPlayers(std::vector<uint32_t> counts) {
  fAllowedCountPlayers = std::move(counts);
}

uint32_t TGameRoomConfig::maxCountPlayers() const {
  // Starting from 2 makes an empty list give 2; a list of 3 and 6 gives 6.
  uint32_t most = 2;
  for (uint32_t count : fAllowedCountPlayers)
    most = std::max(most, count);
  return most;
}

// ---------------------------------------------------------------------------------------------
// The status

int64_t TGameRoomConfig::Status() const {
  return IntParam(u"c__", u"status");
}

void TGameRoomConfig::SetStatus(int64_t value) {
  SetIntParam(u"c__", u"status", value);
}

void TGameRoomConfig::setStatusNumBits(int32_t v) {
  // A width outside 0 to 64 is stored as 0, meaning an undivided status.
  fStatusNumBits = v < 0 || v > 64 ? 0 : v;
  // A width of 8 gives the mask 255. Widths 0 and 64 take the full mask instead, because shifting
  // a 64-bit value by 64 is undefined.
  fStatusMask = fStatusNumBits >= 1 && fStatusNumBits <= 63
                    ? (uint64_t{1} << fStatusNumBits) - 1
                    : ~uint64_t{0};
}

void TGameRoomConfig::doStatusChanged() {
  const auto status = static_cast<uint64_t>(Status());
  // While no handler is assigned fLastStatus is not moved on, so a handler assigned later is
  // compared with the last status that was reported.
  if (!onStatusChanged.Assigned() || status == fLastStatus)
    return;
  const int32_t w = fStatusNumBits;
  // An undivided status is reported whole in a single call, marked true as the last one.
  if (w <= 0 || w >= 64) {
    fLastStatus = status;
    onStatusChanged.Call({Variant(static_cast<int64_t>(status)), Variant(true)});
    return;
  }
  // Each group of the new status is compared with the lowest group of the old one: programs
  // report a change of their lowest group and read the rest from the callback's order.
  const int groups = 64 / w;
  const uint64_t lastLow = fLastStatus & fStatusMask;
  std::vector<uint64_t> changed;
  uint64_t v = status;
  // With groups of 4 bits, an old status 0x21 and a new one 0x321, the lowest old group is 1. The
  // new groups 1, 2 and 3 are compared with it, and 2 and 3 are kept as changed.
  for (int k = 0; k < groups; ++k) {
    if ((v & fStatusMask) != lastLow)
      changed.push_back(v & fStatusMask);
    v >>= w;
    // The first empty group above the lowest ends the scan, so in 0x301 with 4-bit groups the 3 is
    // not reached. The lowest group is compared even when it is 0.
    if ((v & fStatusMask) == 0)
      break;
  }
  // Stored before the calls, so a handler that changes the status again is compared with the new
  // value and not told of the same change twice.
  fLastStatus = status;
  // Runs from the highest changed group down to the lowest and marks the final call with true. In
  // the example above the handler gets 3 with false, then 2 with true. If no group differs, it is
  // not called.
  for (size_t i = changed.size(); i-- > 0;)
    onStatusChanged.Call({Variant(static_cast<int64_t>(changed[i])), Variant(i == 0)});
}

} // namespace qev::client
