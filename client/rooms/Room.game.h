// The data of a game room: a chat room's data with seats ("p__<n>" public, "t__<n>" private), a
// turn order kept in the seats' "index" parameters, the active player, a 64-bit game status that
// may be split into bit groups, bets and fees. The change queries here are the referee's rules:
// on the serving side they decide every change a participant sends, so a client can never set a
// result, skip another player's turn or start a game that may not start.
#pragma once

#include "client/rooms/Room.chat.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qev::client {

class TGameRoomConfig;
class TGameRoomChanger;
class TPlayer;

// What the game room data asks of the control that referees its games. The game room control
// implements it; a room whose control does not (or that has none) starts without a start query,
// has no results to keep and treats bots as moved by request.
class TGameRoomReferee {
public:
  virtual ~TGameRoomReferee() = default;
  // Bots move when they become the active player; the active player and status are then the
  // serving side's alone.
  virtual bool BotsWhenActivated() const = 0;
  // The start query is set; it decides a start through the changer's allow flag.
  virtual bool HasStartQuery() const = 0;
  virtual void StartQuery(TGameRoomChanger& changer) = 0;
  // The game-over handler is set; run with no result.
  virtual bool HasOverHandler() const = 0;
  virtual void RunOver() = 0;
  // The winning, losing and eliminated players of the last game; the data changes them only
  // with change queries off.
  virtual bool ResultsEmpty() const = 0;
  virtual void ClearResults() = 0;
  virtual void AddLosingPlayer(TPlayer& player) = 0;
  virtual void AddEliminatedPlayer(TPlayer& player) = 0;
};

// What the game room data asks of the game room window beyond what every room window gives. The
// game room window implements it next to TRoomHost; a window without it gives these defaults:
// no texts, no sounds, nothing to queue.
class TGameRoomHost {
public:
  virtual ~TGameRoomHost() = default;
  // The room language's text of key in a gender form, and in the plural form for number.
  virtual std::u16string GameText(std::u16string_view key, int /*gender*/) {
    return std::u16string(key);
  }
  virtual std::u16string GameNumText(std::u16string_view key, int /*gender*/, int /*number*/) {
    return std::u16string(key);
  }
  // The number form of key's text for number, formatted with one argument.
  virtual std::u16string GameNumFormat(std::u16string_view key, int number,
                                       const std::u16string& arg) {
    return GameNumText(key, 0, number) + u" " + arg;
  }
  // The text of key in a gender form, formatted with one argument.
  virtual std::u16string GameFormat(std::u16string_view key, int /*gender*/,
                                    const std::u16string& arg) {
    return std::u16string(key) + u" " + arg;
  }
  // A text through the room language's transliteration.
  virtual std::u16string Translit(const std::u16string& text) { return text; }
  // The window's default for taking part in the chat, the user's setting included.
  virtual bool DefaultChat() { return true; }
  // The package defines private player parameters.
  virtual bool PlayerPrivateExists() { return false; }
  // The window shows the players' own parameters inside their teams: "team" stays hidden.
  virtual bool ParamsInsideTeams() { return false; }
  // The package has its own give-up handling.
  virtual bool GiveUpHookExists() { return false; }
  // The main interface's fee and bet switches.
  virtual bool MainGameIsFee() { return false; }
  virtual bool MainBetAllowed() { return false; }
  // Work queued to the UI thread: the window's start processing.
  virtual void QueueGameStart() {}
  virtual void RefreshTitle() {}
  virtual void PlaySound(std::u16string_view /*name*/) {}
  virtual void Announce(const std::u16string& /*text*/, int /*displayMs*/, int /*speechDelayMs*/) {}
  virtual void RestartTurnTimer(uint32_t /*timeout*/) {}
  virtual void UserRoleChanged(uint32_t /*userId*/) {}
  virtual void UserChatChanged(uint32_t /*userId*/) {}
  // The local player's draw offer command, and the offer to accept another's draw.
  virtual void RefreshDrawCommand() {}
  virtual void OfferAcceptDraw(bool /*offered*/) {}
};

// A game data item that keeps a part of its value per seat that only the seat's player sees (the
// game data implements it). The seat gives the part a parameter of its private section.
class TSeatPrivatePart {
public:
  virtual ~TSeatPrivatePart() = default;
  virtual bool HasPrivatePart() const = 0;
  virtual TConfigParam* PrivatePartParam() const = 0;
  virtual void SetPrivatePartParam(TConfigParam& param) = 0;
};

// One seat of a game room over its sections "p__<n>" and, when it has one, "t__<n>".
class TPlayer : public TSettingsPlayer {
public:
  TPlayer(TGameRoomConfig* aRoom, TConfigSection* aPublic, TConfigSection* aPrivate);
  ~TPlayer() override;
  std::u16string ClassName() const override { return u"TPlayer"; }

  // TSettingsPlayer
  int realIndex() const override { return fRealIndex; }
  std::u16string PlayerName() const override { return Name(); }
  TConfigSection* PublicSection() const override { return fPublicSection; }

  TConfigSection* PrivateSection() const { return fPrivateSection; }
  TGameRoomConfig* Room() const { return fRoom; }
  // Binds the private section once; a bound one is never replaced.
  void BindPrivateSection(TConfigSection* section);

  // Read from the parameters each time.
  uint32_t ID() const;
  int Index() const;
  int team() const;
  bool isBot() const { return ID() == 0; }
  bool isLoser() const;
  bool isWinner() const;
  bool isSuspend() const;
  bool isMe() const;
  bool inPlay() const { return !isLoser() && !isWinner(); }
  bool draw() const;
  // A bot, or a player whose user is connected to the room's control.
  bool isPresent() const;
  uint32_t hurry() const;
  uint32_t hurryCount() const { return hurry() & 0xF; }
  uint32_t hurrySteps() const { return (hurry() >> 4) & 0xFF; }

  // 0 male, 1 female, 2 neuter, plus 4 for the local user's own player.
  int gender() const;
  // 3 when the player is in a team of several teams, else gender().
  int teamGender() const;
  // The local user's own player is the personal pronoun; others their transliterated name.
  std::u16string Name() const;
  // The first player in seat order of the same team, or this one without teams.
  TPlayer* teamPlayer();
  // The visible formatted parameters of the public section, their shared starts cut.
  std::u16string formattedParams(int16_t aMode);

  // Seat operations; each tells whether it changed anything.
  bool suspend(bool aLoss = false, bool aTeam = false);
  bool winner(bool aTeam = false);
  bool restore(int aIndex = -1);
  bool makebot(bool aLoss = false);
  bool giveup();

  // A parameter of the seat as scripts name it ("x" or "_x"): the private section first; nil
  // when neither section has it. asObject tells the "_" form.
  TConfigParam* SeatParam(std::u16string_view name, bool& asObject) const;

private:
  friend class TGameRoomConfig;
  TConfigParam* Param(std::u16string_view name) const;
  void SetParam(std::u16string_view name, const Variant& value);
  // Out of the turn order (to its end), marked with `mark` unless empty; with aTeam the whole
  // team.
  bool Leave(bool aTeam, std::u16string_view mark);

  TConfigSection* fPublicSection;
  TConfigSection* fPrivateSection;
  TGameRoomConfig* fRoom;
  int fRealIndex = 0;
};

// Walks the players in turn order, suspended ones left out.
class TPlayerEnumerator : public THtScriptEnumerator {
public:
  explicit TPlayerEnumerator(TGameRoomConfig& aRoom) : fRoom(&aRoom) {}
  bool Next() override;
  void GetCurrent(Variant& value) override;
  TPlayer* Current() const;

private:
  TGameRoomConfig* fRoom;
  int fPosition = -1;
};

// A change of a game room: the owner of a seat's parameters is its player's user, or anyone for
// a bot's seat.
class TGameRoomChanger : public TChatRoomChanger {
public:
  using TChatRoomChanger::TChatRoomChanger;
  std::u16string ClassName() const override { return u"TGameRoomChanger"; }

  bool isOwner() const override;
  bool isActive() const;
  bool isSuspend() const;
  bool playeris(const TPlayer* aPlayer) const;
  // The changing user's seat; nil without a user or seat.
  TPlayer* UserPlayer() const;
  // The player whose section holds the parameter; nil outside the seats.
  TPlayer* ParamPlayer() const;

private:
  TGameRoomConfig* Game() const;
};

class TGameRoomConfig : public TChatRoomConfig {
public:
  TGameRoomConfig(TObject* aOwner, std::u16string_view aStrID);
  ~TGameRoomConfig() override;
  std::u16string ClassName() const override { return u"TGameRoomConfig"; }

  // TConfigManager
  bool IsGameRoomStore() const override { return true; }
  bool isStart() const override { return isStarted(); }
  int countPlayers() const override { return static_cast<int>(fPlayers.size()); }
  TSettingsPlayer* PlayerAt(int index) const override { return PlayerByRealIndex(index); }

  // TCustomRoomConfig
  void ChangeQuery(TConfigParam& param, bool& allow) override;
  void registerBaseParams(bool aNoPrepare) override;
  void registerCustomParams(bool aNoPrepare) override;
  void resetToDefaultValues() override;
  void modeChanged() override;
  void managerChangeQuery(TCustomRoomChanger& changer) override;
  TConfigSection& registerUserPublicParams(TUser& u) override;

  // Seats and players.
  TPlayer* PlayerByID(uint32_t aID) const;
  TPlayer* PlayerByRealIndex(int i) const;
  TPlayer* pGetPlayer(int i) const;
  TPlayer* playerByTeamIndex(int i) const;
  TPlayer* myPlayer() const;
  void clearPlayers();
  const std::vector<std::unique_ptr<TPlayer>>& Players() const { return fPlayers; }
  // The seat's private section, made and bound the first time a game data item of the seat
  // needs one.
  TConfigSection& needPrivateSection(TPlayer& player);
  // i__.countplayers: the number of seats.
  int seatCount() const;

  // The turn order; aInsideTeam > 0 the next teammate, < 0 the next opponent.
  TPlayer* nextPlayer(TPlayer* aFrom = nullptr, int aSkip = 0, int8_t aInsideTeam = 0) const;
  TPlayer* prevPlayer(TPlayer* aFrom = nullptr, int aSkip = 0, int8_t aInsideTeam = 0) const;

  int countPlayers(bool onlyReal, int onlyTeam) const;
  int countTeams(bool withoutSuspend, bool withoutLoss) const;
  void resetResults();

  // A game: started from i__.started becoming true to its becoming false.
  bool Start();
  bool Over();
  bool isStarted() const;
  void setStarted(bool value);
  bool canTurn() const;
  bool isFee() const;
  bool offline() const;
  bool chat() const;
  bool betAllowed() const;
  bool isAllDraw() const;
  bool canPlay(TUser& u, bool checkresourceonly) const;

  // The status and its bit groups.
  int64_t Status() const;
  void SetStatus(int64_t value);
  void setStatusNumBits(int32_t v);
  int32_t statusNumBits() const { return fStatusNumBits <= 0 ? 64 : fStatusNumBits; }
  uint64_t statusMask() const { return fStatusMask; }
  void doStatusChanged();

  // Seat counts a game may start with; at least 2 is the largest.
  void setAllowedCountPlayers(std::vector<uint32_t> counts);
  const std::vector<uint32_t>& allowedCountPlayers() const { return fAllowedCountPlayers; }
  uint32_t maxCountPlayers() const;

  // How many changes of the game (not of a participant's own sections) participants' steps have
  // made: a step that made none is no move.
  uint64_t GameChangesTaken() const { return fGameChangesTaken; }

  bool IsStartDone() const { return fIsStart; }
  void SetIsStartDone(bool v) { fIsStart = v; }
  bool isOver() const { return fIsOver; }
  TPlayer* lastSuspendedPlayer() const { return fLastSuspendedPlayer; }
  void clearLastSuspendedPlayer() { fLastSuspendedPlayer = nullptr; }
  // Set by the main interface's push for this room: the local user has paid for the game.
  void SetPaid(bool v) { fPaid = v; }
  bool Paid() const { return fPaid; }

  // Marks a parameter that only the serving side sets: half-synchronised on a client, fully
  // synchronised (so refereed by its change query) on the serving side.
  void ServerOnly(TConfigParam& param);

  // The control and window, when they referee and show the game.
  TGameRoomReferee* Referee() const;
  TGameRoomHost* GameHost() const;

  TScriptEvent OnPreparePlayerPrivateParams, OnPreparePlayerPublicParams;
  TScriptEvent onStatusChangeQuery, onActivePlayerChangeQuery, onPlayerSuspendQuery;
  TScriptEvent onPlayerSuspended, onPlayerRestored, onPlayerGiveUp;
  TScriptEvent onPlayerTurn, onStatusChanged;

protected:
  // i__.countplayers changed to k seats.
  void SeatsChanged(int k);
  void TeamsChanged(int k);
  // A seat's registration of its parameters.
  void registerPlayerParams(TPlayer& player, int n);
  // The private part of every game data item of the seat gets its parameter in "t__<n>".
  void registerPrivateExData(TPlayer& player, int n);

private:
  friend class TPlayer;
  friend class TGameRoomChanger;
  // A restart of the room clears its sections and registers them again: the seats over the
  // sections that went are dropped, to be made again from the new seat count.
  void dropStalePlayers();
  void startedChanged(TConfigParam& param);
  void activeCountChanged(TConfigParam& param);
  // The player of `user` who would forfeit by stopping the game: in play and not suspended.
  TPlayer* ForfeitingPlayer(TUser* user) const;
  void giveupChanged(TConfigParam& param);
  void drawChanged(TConfigParam& param);
  void hurryChanged(TConfigParam& param);
  // The bet's settings control: its edit and a box of the rank units the local user can bet in.
  void ShowBetPanel(TObject& sender);
  void SetFromPanel(std::u16string_view name, int64_t value);
  void RunGameQuery(int kind, TGameRoomChanger& changer);
  void SetGameQuery(TConfigParam& param, int kind);
  void StartQuery(TGameRoomChanger& changer);
  void RoleQuery(TGameRoomChanger& changer);
  void BetQuery(TGameRoomChanger& changer);
  TConfigParam* FindParam(std::u16string_view section, std::u16string_view name) const;
  int64_t IntParam(std::u16string_view section, std::u16string_view name) const;
  void SetIntParam(std::u16string_view section, std::u16string_view name, int64_t value);
  int activeCount() const;
  TPlayer* turnStep(TPlayer* from, int8_t aInsideTeam, bool forward) const;

  bool fIsStart = false;
  TPlayer* fLastSuspendedPlayer = nullptr;
  int32_t fStatusNumBits = 0;
  uint64_t fLastStatus = 0;
  uint64_t fStatusMask = ~uint64_t{0};
  bool fIsOver = false;
  std::vector<uint32_t> fAllowedCountPlayers{2};
  std::vector<std::unique_ptr<TPlayer>> fPlayers;
  bool fPaid = false;
  uint64_t fGameChangesTaken = 0;
  // Who holds each place of the turn order, checked against the place at every lookup and
  // rebuilt when a place changed hands.
  mutable std::vector<TPlayer*> fByIndex;
};

// A section's parameter by its stored (lower-case) name, without building a key; nil when the
// section or parameter is missing.
TConfigParam* FindSeatParam(const TConfigSection* section, std::u16string_view key);

class THtScriptParser;
// TPlayer, TGameRoomConfig with its enumerator, and TGameRoomChanger; the chat room's data must
// be registered before.
void RegisterGameRoomConfigScript(THtScriptParser& engine);

} // namespace qev::client
