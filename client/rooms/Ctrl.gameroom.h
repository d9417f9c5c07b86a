// The referee of a game room served in this client (offline, or the managing window of a
// development room): it notices the step that starts a game and tells every player, books the
// accounting commands, keeps the game log, moves the bots, takes draw offers and wake calls,
// keeps the players' hurry credits and makes a leaving player give up. Every window of a game
// room keeps its game state here too.
#pragma once

#include "client/rooms/Ctrl.chatroom.h"
#include "client/rooms/Room.game.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qev::client {

// How bots are moved by the "bot" request.
enum TBotWorkMode : uint8_t {
  bwmNone,
  bwmPeriodicallyOne,
  bwmPeriodicallyRandom,
  bwmPeriodicallyAll,
  bwmWhenActivated
};

// What the game control asks of a game room window beyond what every room window gives. The game
// room window implements it next to TRoomHost; a window without it has no turn routine and keeps
// no list of users.
class TGameRoomCtrlHost {
public:
  virtual ~TGameRoomCtrlHost() = default;
  // The package's turn routine has control or server code: the data's onPlayerTurn then decides
  // whether a step stands.
  virtual bool TurnRoutineExists() { return false; }
  // The game's state is spoken, after a step the control made itself (bots).
  virtual void AnnounceGameState() {}
  // The window's own onSynchronized, which an offline room fires after the bots' step.
  virtual void OfflineSynchronized() {}
  // The window's list of the room's users.
  virtual void GameUserAdded(TUser& /*u*/) {}
  virtual void GameUserRemoved(TUser& /*u*/) {}
};

// The room's data changed with every change allowed, as one batch: the serving side's own step.
class TForcedMode {
public:
  explicit TForcedMode(TCustomRoomConfig& room) : fMode(room, ChangeModeTrusted), fBatch(room) {}
  // Ends the batch, its deferred changes going to their handlers.
  void End() { fBatch.End(); }

private:
  TChangeModeScope fMode;
  TBatchScope fBatch;
};

class TGameRoomCtrl : public TChatRoomCtrl, public TGameRoomReferee {
public:
  // Without room data of its own making it makes a game room's.
  TGameRoomCtrl(TControlRequestMode aCRM, std::u16string_view aName, uint32_t aServerID,
                TCustomRoomConfig* aRoom);
  ~TGameRoomCtrl() override;
  std::u16string ClassName() const override { return u"TGameRoomCtrl"; }

  // TCustomRoomCtrl
  void Done(bool afterrestart, bool started) override;
  bool deinitUserParams(TUser& u) override;
  std::u16string requestProcessing(const std::u16string& aLang, const std::u16string& aName,
                                   const std::vector<Variant>& aParams, const std::u16string& aUser,
                                   const std::u16string& aData) override;
  void userDone(TUser& u) override;
  TUser* UserSynchronized(const std::u16string& aUser, bool aProhibitUpdateLastSynch) override;
  void doneSynchronized(bool aParam) override;
  void Log(const std::u16string& s) override;
  void updateLastSynch(bool aUpdate, bool aProhibit) override;
  bool checkDowntime() override;
  void RestoreExtraState(std::vector<std::u16string>& lines) override;
  std::u16string SaveExtraState() override;
  void Init(std::u16string_view aName, uint32_t aServerID, TCustomRoomConfig* aRoom) override;
  void Finalize() override;
  void synchRequest(const std::u16string& aUser, const std::vector<Variant>& aParams,
                    std::u16string& result) override;
  std::u16string outRequestExtra(TUser& u, const std::vector<Variant>& aParams) override;
  std::u16string userExtraText(TUser& u, bool aOnlychanged) override;
  uint32_t nextManager(TUser& u, bool flag) override;
  void afterConfigNotification() override;
  void userSynchd(const std::u16string& aUser) override;

  // TGameRoomReferee
  bool BotsWhenActivated() const override { return fBotWorkMode == bwmWhenActivated; }
  bool HasStartQuery() const override { return OnStartQuery.Assigned(); }
  void StartQuery(TGameRoomChanger& changer) override;
  bool HasOverHandler() const override { return onOver.Assigned(); }
  void RunOver() override;
  bool ResultsEmpty() const override;
  void ClearResults() override;
  void AddLosingPlayer(TPlayer& player) override;
  void AddEliminatedPlayer(TPlayer& player) override;

  // The game requests.
  std::u16string BotRequest(const std::u16string& aUser);
  std::u16string DrawRequest(const std::u16string& aUser);
  std::u16string WakeRequest(const std::u16string& aUser);

  TBotWorkMode botWorkMode() const { return fBotWorkMode; }
  void setBotWorkMode(TBotWorkMode aMode);
  bool BotScript() const { return fBotScript; }
  void SetBotScript(bool value) { fBotScript = value; }
  int BotIndex() const { return fBotIndex; }

  // The results of a game as the room program sets them: a player or an array of players, taken
  // only while the room's data is in change mode 2 (else "not_enough_rights").
  enum class TResultList : uint8_t { Winning, Losing, Eliminated };
  void AddResultPlayers(TResultList list, const Variant& players);
  const std::vector<uint32_t>& WinningPlayers() const { return fWinningPlayers; }
  const std::vector<uint32_t>& LosingPlayers() const { return fLosingPlayers; }
  const std::vector<uint32_t>& EliminatedPlayers() const { return fEliminatedPlayers; }

  // The room's manager becomes the next user after `u` who may play.
  void ChooseNextManager(TUser& u);
  // Removes every pending timer of the room program.
  void ClearTimers();
  // The turn time-out in seconds: the room program's, else 60.
  uint32_t TurnTimeout();
  // Whole seconds since the last synchronisation, on the window's clock.
  int64_t SecondsSinceLastSynch() const;
  // Records of the game log are written while it is on (a development room's start turns it on).
  void SetLogging(bool value) { fLogging = value; }
  // The game log's file (empty until the log was opened).
  const std::u16string& LogFileName() const { return fLogFileName; }

  TScriptEvent OnStartQuery, onStart, onOver, onBot;

protected:
  // Every user of a game room has a role: its public section is made whatever the program says.
  bool EveryUserPublic() const override { return true; }
  TGameRoomConfig* Game() const;
  TGameRoomCtrlHost* GameWindow() const;
  // A user's seat; a bot's seat (id 0) is nobody's.
  TPlayer* UserPlayer(const TUser* u) const;

private:
  void InitGame();
  void CloseLog();
  bool OpenLog();
  // The players that are being waited for: never `requester`, a bot, a suspended player, a loser
  // or a winner.
  std::vector<TPlayer*> AwaitedPlayers(const TPlayer* requester);
  // Those awaited now, with none requesting; a failing hook of the program is reported and
  // awaits nobody.
  std::vector<TPlayer*> AwaitedPlayersReported();
  bool TimeoutApplies(TPlayer& player, bool& hasQuery);
  // The room's update of the last step's time, with the hurry credits of the players who were
  // awaited until then (`awaitedBefore`; none given: those awaited now).
  void UpdateTurnClock(bool aUpdate, bool aProhibit, const std::vector<TPlayer*>* awaitedBefore);
  // The start of a game the step of `aUser` made: pushes, log, accounting.
  void StartGame(const std::u16string& aUser);
  // The room data's onPlayerTurn, when the package has a turn routine; true without one.
  bool PlayerTurn(const Variant& player, bool& asked);
  bool RunOnBot(TPlayer*& bot, bool& moved);
  void ResourcesChanged(TUser& u);
  void Demote(TUser& u);
  void ClearDraws();
  void SetPlayerParam(TPlayer& player, std::u16string_view name, const Variant& value);
  void SetCustom(std::u16string_view name, const Variant& value);

  // Set while a wake call is served: the time it updates is no quick answer of the sleeper.
  bool fCreditsHeld = false;
  // The last participant's step changed the game (anything but the sender's own user sections):
  // what its end ("synchd") asks when the package has no turn routine to say it was a move.
  bool fStepChangedGame = false;
  bool fBotScript = false;
  TBotWorkMode fBotWorkMode = bwmNone;
  int fBotIndex = -1;
  std::vector<uint32_t> fWinningPlayers, fLosingPlayers, fEliminatedPlayers;
  bool fLogging = false;
  std::ofstream fLogFile;
  bool fLogOpen = false;
  // The log is opened once per game room: a file that failed is not emptied again.
  bool fLogTried = false;
  std::u16string fLogFileName;
};

// The log's file name for an interface id and server id: characters that could lead out of the
// logs folder or that a file name cannot hold become "_".
std::u16string GameLogFileName(std::u16string_view interfId, uint32_t serverId);

class THtScriptParser;
// TBotWorkMode's constants and TGameRoomCtrl; the chat room's control must be registered before.
void RegisterGameRoomCtrlScript(THtScriptParser& engine);

} // namespace qev::client
