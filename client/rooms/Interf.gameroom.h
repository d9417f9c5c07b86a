// The window of a game room: a chat room's window whose program is assembled from the game
// package's hook files, whose users are players or viewers, whose manager picks the players on a
// candidate screen and starts the game, and which then follows the game's turns, time-outs, bots,
// draw offers and end, speaks the game's status and keeps an offline game across window switches.
#pragma once

#include "client/rooms/Ctrl.gameroom.h"
#include "client/rooms/Dev.gameroom.h"
#include "client/rooms/GameWindowHost.h"
#include "client/rooms/Interf.chatroom.h"
#include "client/rooms/Room.game.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qev::client {

class TButton;
class TControlTimer;
class TGameRoomForm;
class TListView;
class TMenuItem;
class TMenuItemList;
struct TRosterInfo;

// The standard card-table layouts a room program may ask for.
enum TStandardGameInterface : uint8_t { sgiCardsDefault, sgiCardsCompact };

// The intervals of the two timers a game window starts with.
inline constexpr int BotTimerIntervalMs = 3000;
inline constexpr int DefaultTurnTimeoutMs = 60000;
// A toggle of the own role, a chat switch or a room request within this of the last is ignored.
inline constexpr std::chrono::milliseconds RoleToggleDebounce{1000};

// The roles of a room's users (the public param "player").
inline constexpr int RoleViewerOnly = 0;
inline constexpr int RoleViewer = 1;
inline constexpr int RoleReady = 2;

// --- The hook units, as pure text work (the test service's room host reuses them) -------------

// Where a game room's program is assembled: served here (offline, or the managing window of a
// development room) or as a participant of a room served elsewhere.
enum class TGameServing : uint8_t { Participant, ServedHere };

// Which hooks of the package had a body when their units were built.
struct TGameHookFlags {
  bool StatusStrExists = false;
  bool PlayerPrivateExists = false;
  bool PlayerPublicExists = false;
  bool StartExists = false;
  bool OverExists = false;
  bool GiveUpExists = false;
  bool TurnExists = false;
  // The control's bot routine has a body ("bot.server.pas" or its script-named form).
  bool BotExists = false;
};

// The text of a hook unit named in the program's uses clause: true when the name is one of the
// game room's (the text is set, possibly empty, and the unit's flags in `flags`); false for any
// other name. `scriptName` is the package's script name, `texts` reads the package's top level.
bool GameHookUnitText(const std::u16string& unitName, const std::u16string& scriptName,
                      const TRoomTextLookup& texts, TGameServing serving, TGameHookFlags& flags,
                      std::u16string& text);
// The room program of a game room: the user room's, with the game's hook units and handlers in
// place of the first two "$2" markers ("%" is left for the script name, as the room fills it).
std::u16string GameRoomProgramText(std::u16string programText);

// --- The candidate screen's numbers and texts, free of the window -----------------------------

// How many bots pre-fill a candidate list of `entries` entries in a room allowing these counts (in
// the room's order): the smallest count the list does not reach yet, taken in that order; 0 when
// every count is reached or the counts leave none.
int PrefilledBotCount(const std::vector<uint32_t>& allowedCounts, int entries);

// The language texts of the player-count requirement: "count_players_requires_etc" in the plural
// form for a number, formatted with a text; "count_players_requires_from_x_to_y" in the form for
// a number, formatted with two numbers; and the word "or".
struct TCountTexts {
  std::function<std::u16string(uint32_t form, const std::u16string& text)> Etc;
  std::function<std::u16string(uint32_t form, uint32_t min, uint32_t max)> FromTo;
  std::function<std::u16string()> Or;
};
// The requirement of the allowed counts: two counts "min or max"; one count; consecutive counts
// "from min to max"; otherwise the list with "or" before the last; empty without counts.
std::u16string PlayerCountRequirement(std::vector<uint32_t> counts, const TCountTexts& texts);

// --- The window --------------------------------------------------------------------------------

class TGameRoomInterf : public TChatRoomInterf,
                        public TGameRoomHost,
                        public TGameRoomCtrlHost,
                        public TDevGameStart,
                        public TGameActivity,
                        public TExPanelHost {
public:
  TGameRoomInterf(TControlRequestMode aCRM, const std::u16string& aName, TMirelForm& aForm,
                  TObject* aOwner, uint32_t aServerID, TGuiInterf* aDeferredDestruction);
  ~TGameRoomInterf() override;
  std::u16string ClassName() const override { return u"TGameRoomInterf"; }
  bool InheritsFrom(std::u16string_view className) const override;
  TRoomKind RoomKind() const override { return TRoomKind::Game; }
  TChatRoomKind ChatRoomKind() override { return TChatRoomKind::Game; }

  // --- Overridden operations (in the order of the base's table) ---
  void Announcement(const std::u16string& aText, int32_t aLifetime, bool aInterupt) override;
  void Clear() override;
  void Realign() override;
  void statusExDataReset() override;
  void BindScriptGlobals(THtScriptParser& aParser) override;
  void RestartScript() override;
  void ClearEvents() override;
  bool GetScriptUnit(const std::u16string& unitName, std::u16string& text) override;
  void Deactivate() override;
  void Activate() override;
  void ResetMenuItems() override;
  void PackageReceived() override;
  void CreateAnnounceMenu() override;
  std::u16string GetuniqueID() const override;
  std::u16string GetCaptionText() override;
  std::u16string GetSubtitle() override;
  bool synchPrepare(bool resetchangeflag) override;
  bool synchDone(bool synchd) override;
  void roomSynchronize(const std::u16string& aID, const std::u16string& aSender,
                       const std::u16string& aConf, const std::u16string& aUserPrivate,
                       const std::u16string& aPlayerPrivate, bool aInternal) override;
  using TCustomRoomInterf::roomSynchronize;
  void Downtime(const std::u16string& aParam) override;
  void Done() override;
  void changeManager() override;
  void changeRoomMode() override;
  void BuildMenus() override;
  void Connected() override;
  void Disconnected() override;
  TRoomMode GetShowMode() override;
  void SetStatusText(const std::u16string& aText) override;
  void ReapplyReceivedConfig() override;
  bool Syncing() const override;
  std::u16string GetDescription() override;
  std::u16string BuildProgramText() override;
  void start(TControlRequestMode aCRM, const std::u16string& aKind, int aCntGenParams,
             const TVariantDynArray& aParams, uint32_t aServerID,
             const std::u16string& aName) override;
  void FreeRoom() override;
  void AnnounceStatusBar() override;
  bool ProcessReplyLines(std::vector<std::u16string>& lines, bool aApply) override;
  void ReplyError(const std::u16string& aMsg, const std::u16string& aConf,
                  const std::u16string& aPlayer, const std::u16string& aPrivate) override;
  void RequestInfo(bool aSound) override;
  bool SaveOfflineGame() override;
  // Run by the destructor: a running offline game is saved unless a save exists.
  void SaveAtDestruction();
  void ToggleChat(TUser& user) override;
  void TellOwnChatSwitch() override;
  using TChatRoomInterf::ToggleChat;
  void UpdateInvisible(bool aAnnounce) override;
  void GameStarted(const std::u16string& aConf, const std::u16string& aPrivate) override;
  // The main window's view of a game room.
  bool IsOfflineGame() const override;
  bool IsGameStarted() const override;
  bool IsMePlaying() const override;
  bool IsMeManager() const override { return fIsManager; }

  // --- Players and viewers ---
  // The role param "player" of a user: 0 viewer only, 1 viewer, 2 ready (or playing).
  int Role(const TUser& user) const;
  bool SetReady(TUser& user, bool ready);
  void TogglePlayer(TUser& user);
  void ReadyAction();
  // Takes the ready action again once `wait` has passed.
  void DeferReadyAction(platform::Duration wait);
  void HandOverManagement();
  void RoleChanged(TUser& user, int oldRole);
  // The subtitle and action of a room that finished loading.
  void DoneSubtitle();
  // The action button: its text (a language key, translated; empty hides it), its handler and
  // its current text.
  void SetAction(std::u16string_view key);
  // Gives the focus a place in the window after the action button went while it had it.
  // The chat's controls show (the chat may live in a view that is hidden).
  bool ChatInSight() const;
  // Whether the chat panel is laid out in the form's chat view (not in the game view's layout).
  bool ChatInChatView(TGameRoomForm& form) const;
  void FocusAfterAction();
  // The focus where a waiting player waits: the chat's edit (its history with `atEdit` false),
  // else a control the window shows.
  void FocusWhereThePlayerWaits(bool atEdit = true);
  // The manager has turned the room back from a finished game to the choice of the next game's
  // players: the others are told who prepares it, and their focus, gone with the game's view,
  // comes back where they wait.
  void NextGamePrepared();
  void FocusFirstShownControl(TGameRoomForm& form);
  void SetActionHandler(std::function<void()> handler);
  void ClearAction();
  std::u16string ActionText() const;
  // The button's click, and the keyboard focus moved to it while it shows.
  void ActionClick();
  void FocusAction();
  // The display name of a user: the personal pronoun for the local user, else the user's name.
  std::u16string DisplayName(const TUser& user) const;
  // A kept private text of my player applied to its private section (and cleared with `clear`)
  // when my player has one.
  void ApplyPlayerPrivateConf(bool clear);

  // --- The candidate screen and the start ---
  void BuildCandidates();
  void AddCandidate(TUser& user);
  void RemoveCandidate(TUser& user);
  void CandidateMarked(int row);
  void CandidateClick();
  void SelectAllCandidates();
  void MoveCandidate(int step);
  // Pops up the user's friends on the "invite_friends" button; the one chosen gets the
  // invitation (SendInvitation). Without friends (or offline) the user hears why.
  void InviteFriends();
  void SendInvitation(const std::string& jid, const std::u16string& name);
  // Whether the friend is one of the room's users already.
  bool InThisRoom(const TRosterInfo& entry);
  // The chat message that invites a friend: who invites, to which game, in which room.
  std::u16string InvitationText();
  void AddBot();
  void UpdateStartButton();
  // The manager's room whose last game has ended waits for the next one: the mode the start
  // made "playing" becomes "waiting" again (a hidden room stays hidden).
  void WaitForTheNextGame();
  void StartGame() override;
  void RebuildWaitingView();
  // The texts of the requirements: how many players the game needs, and its fee.
  std::u16string PlayerCountText();
  std::u16string FeeText();
  // The start announcement of the candidate screen: fee, "select_candidate_players" and counts.
  std::u16string CandidatesPrompt();
  // A bot's name and gender for the seat made from the list's entry k.
  void MakeBotUser(int k, std::u16string& name, int& gender);

  // --- Turns, time-outs, bots and draw offers (implemented with the turns) ---
  uint32_t TimeoutSeconds();
  void StartTurnTimer(uint32_t elapsed, bool announce);
  void TurnTimeout();
  std::u16string TimeoutText(bool mode, bool& defeat);
  void Rush();
  void BotTimerTick();
  void BotReply(const std::u16string& reply);
  // The bot timer is enabled exactly when the bot timer rule holds.
  void ApplyBotTimerRule();
  void OfferDraw(TObject* sender);
  void ShowDrawAcceptance(bool offered);
  void UpdateDrawItem();
  // Installed as the interface's close query.
  void GameCloseQuery(bool& canClose);

  // --- Game start, results and status (implemented with the status) ---
  bool isGameActive() const override;
  // The start of a game switched on; `announceView`: the game view's name is told as it shows.
  void StartedSwitchedOn();
  void UpdateGameStatus(int delay);
  std::u16string getGameStatusStr(int64_t s = -1);
  void ResetRoom();

  // --- Menus, the chat switch and information keys (implemented with the menus) ---
  void UpdateGameMenus();
  // `announce`: the view's name is said (not when a guest's entry switches to it). `fromEntry`:
  // asked by the chat entry (its key), which keeps the game view when the chat is laid out there.
  void ShowChatView(bool announce = true, bool fromEntry = false);
  void ShowGameView(bool announce = true);
  void CreateChatPanel();
  // Frees the chat panel this window made (the room is freed).
  void FreeChatPanel(TChatPanel& panel);
  void Rules();
  void AnnounceBet();
  void InfoKey(int aMode, bool aForward);
  void announcementInfoAboutPlayers(int aMode = -1, bool aForward = true,
                                    const std::u16string& aIfEmpty = {});
  void buildStandardGameInterface(uint8_t aSGI);

  // --- The room data's host ---
  std::u16string GameText(std::u16string_view key, int gender) override;
  std::u16string GameNumText(std::u16string_view key, int gender, int number) override;
  std::u16string GameNumFormat(std::u16string_view key, int number,
                               const std::u16string& arg) override;
  std::u16string GameFormat(std::u16string_view key, int gender,
                            const std::u16string& arg) override;
  std::u16string Translit(const std::u16string& text) override;
  bool DefaultChat() override;
  bool PlayerPrivateExists() override { return fPlayerPrivateExists; }
  bool ParamsInsideTeams() override { return fIndividualTeamParams; }
  bool GiveUpHookExists() override { return fGiveUpExists; }
  bool MainGameIsFee() override;
  bool MainBetAllowed() override;
  void QueueGameStart() override;
  void RefreshTitle() override { titleUpdate(); }
  void PlaySound(std::u16string_view name) override;
  using TChatRoomInterf::PlaySound;
  void Announce(const std::u16string& text, int displayMs, int speechDelayMs) override;
  void RestartTurnTimer(uint32_t timeout) override { StartTurnTimer(timeout, true); }
  void UserRoleChanged(uint32_t userId) override;
  void UserChatChanged(uint32_t userId) override;
  void RefreshDrawCommand() override { UpdateDrawItem(); }
  void OfferAcceptDraw(bool offered) override { ShowDrawAcceptance(offered); }

  // --- The control's host ---
  bool TurnRoutineExists() override { return fTurnExists; }
  void AnnounceGameState() override { UpdateGameStatus(0); }
  void OfflineSynchronized() override;
  void GameUserAdded(TUser& u) override { AddCandidate(u); }
  void GameUserRemoved(TUser& u) override { RemoveCandidate(u); }

  // --- The development package's "start" ---
  bool isStart() override;

  // --- The game data panels' host ---
  void Beep() override;
  TControl* ShownActionButton() override;
  void StartInterfaceAnimations() override;
  THtScriptParser* InterfScript() override { return Scripter(); }

  // --- The chat panel's host ---
  bool IsRoomManager(uint32_t aUserID) override;
  bool CanPlay(uint32_t aUserID, bool aResourcesOnly) override;
  void ToggleViewerOnly(uint32_t aUserID) override;
  bool GameStartedWithOwnPlayer() override;
  void CloseRoom() override { Close(false); }

  // --- Properties ---
  TGameRoomConfig* Game() const;
  TGameRoomCtrl* GameControl() const;
  TGameRoomForm* GameForm() const;
  bool IndividualTeamParams() const { return fIndividualTeamParams; }
  void SetIndividualTeamParams(bool value) { fIndividualTeamParams = value; }
  const std::u16string& PlayerPrivateConf() const { return fPlayerPrivateConf; }
  TListView* Candidates() const { return fCandidates; }
  TButton* StartButton() const { return fStartButton; }
  TButton* AddBotButton() const { return fAddBotButton; }
  TButton* InviteButton() const { return fInviteButton; }
  TControlTimer* BotTimer() const { return fBotTimer.get(); }
  TControlTimer* TurnTimer() const { return fTurnTimer.get(); }
  bool TimedOut() const { return fTimedOut; }
  TGameHookFlags HookFlags() const;
  TMenuItem* ChatItem() const { return fChatItem; }
  TMenuItem* GameItem() const { return fGameItem; }
  TMenuItem* DrawItem() const { return fDrawItem; }
  TMenuItem* CloseItem() const { return fCloseItem; }
  TMenuItem* UpdateItem() const { return fUpdateItem; }
  int InfoIndex() const { return fInfoIndex; }
  int InfoMode() const { return fInfoMode; }

  TScriptEvent OnStart, OnOver;

protected:
  // --- Turns ---
  // Whether the package's time-out routine subjects the player to time-outs (true without one).
  bool TimeoutApplies(TPlayer& player, bool& hasQuery);
  // The action button offers to rush or defeat a sleeper; DropRush clears such an offer and
  // speaks the status again.
  bool ActionIsRush() const;
  void DropRush();
  bool BotTimerRuleHolds() const;

  // --- Start, results and status ---
  // The texts of the start push applied with every change allowed (the private one kept for my
  // player, or applied at once).
  void ApplyStartTexts(const std::u16string& aConf, const std::u16string& aPrivate,
                       bool applyPrivateNow);
  // A development room's game log gets the room and the players' private params at the start.
  void LogGameStart();
  void DoneOnce(TGameRoomConfig& game);
  void DoneStarted(TGameRoomConfig& game);
  void DoneWaiting();
  // True when it offered the next game on the action button (the focus goes there next).
  bool GameOver(TGameRoomConfig& game, TGameRoomCtrl& control);
  // The action button of the manager at a game's end: the next game, its players chosen after
  // the press. Whether it is offered.
  bool OfferNextGame(TGameRoomConfig& game);
  // The one sound of a game's end for the local user.
  std::u16string_view GameOverSound(TGameRoomConfig& game, const TGameRoomCtrl& control) const;
  void QueueViewerReset();
  void RefreshStatusAfterStep(TGameRoomConfig& game);
  void FollowStep(TGameRoomConfig& game);
  // The status to show: sleepers, a give-up or defeat, the game's own status, its end.
  std::u16string GameStatusText();
  // Who won a game that ended by a give-up ("You win", "The winner is Bobby"); empty when no
  // player is left to name.
  std::u16string GiveUpWinnersText(TGameRoomConfig& game, TPlayer& quitter);
  // What the player who gives up hears as his window goes: the service's step that ends the
  // game reaches the others, not him.
  std::u16string OwnGiveUpText(TGameRoomConfig& game, TPlayer& me);
  // The status bar takes the text, also as what it returns to after a timed text.
  void ShowGameStatus(const std::u16string& text);
  // " (<bet at rank>)" when the room has a bet; empty otherwise.
  std::u16string BetSuffix();

  // --- Saves ---
  // An offline game runs with my player in play: the state a save keeps.
  bool OfflineGameRunning() const;

  // --- Menus and the chat ---
  // The account the administrator's entries serve: the setting games/administrator_id (0: none).
  static uint32_t AdministratorID();
  void UpdateChatItemCaption();
  bool RulesAvailable();
  std::u16string RulesDialogID() const;
  // Moves the information cursor for a key of that mode; false without room data.
  bool MoveInfoCursor(int mode, bool forward);
  // The player the information keys reach and the heading naming them; nil: nothing to say.
  TPlayer* InfoPlayer(int mode, bool forward, std::u16string& heading);
  TChatPanel* MakeGameChatPanel(platform::ui::Control& host);

  std::unique_ptr<TCustomRoomConfig> NewRoom(const std::u16string& aStrID) override;
  std::unique_ptr<TCustomRoomCtrl> NewControl(TControlRequestMode aCRM,
                                              const std::u16string& aStrID, uint32_t aServerID,
                                              TCustomRoomConfig* aRoom) override;

  // The candidate entry of a user, -1 without one; whether an entry is a bot's; entries' marks.
  int CandidateRow(const TUser& user) const;
  bool CandidateIsBot(int row) const;
  bool CandidateMark(int row) const;
  void SetCandidateMark(int row, bool mark);
  int AddCandidateRow(const std::u16string& text, TUser* user, bool mark);
  void DeleteCandidateRow(int row);
  // Whether a bot may join the list: the package has one, the room no bet, and the list holds
  // fewer entries than the most players the game takes. The button follows it.
  bool BotFits();
  void UpdateAddBotButton();
  // An integer of the i__ section; 0 without it. The bet of the room.
  int64_t BaseInt(std::u16string_view name) const;
  int64_t BetValue() const { return BaseInt(u"bet"); }
  // A language text formatted with values; the text itself when they do not fit it.
  static std::u16string FormatText(const std::u16string& format, std::vector<Variant> args);
  // The c__ param "timeout" (seconds of the turn gone); 0 without it.
  uint32_t CustomTimeout() const;
  int MyGender() const;
  bool IsMe(const TUser& user) const;
  // The user's role set as my request (throws when refused).
  void SetRole(TUser& user, int role);
  // The dialog that lets the user extend the service's rating units.
  void OpenSubscription();
  // A private term applied to my player's private section; false without one.
  bool ApplyToMyPlayer(const std::u16string& term);
  // Whether the window's chat is on (the "chat" param of my public params).
  bool MyChatOn() const;
  // The window is served here: offline, or the managing window of a development room.
  bool Served() const { return ServedHere(); }
  bool Offline() const { return fCRM == crmOffline; }
  // The game panel and the form are showing.
  bool GameShowing() const;

  bool fStatusStrExists = false;
  bool fPlayerPrivateExists = false;
  bool fPlayerPublicExists = false;
  bool fStartExists = false;
  bool fOverExists = false;
  bool fGiveUpExists = false;
  bool fTurnExists = false;
  std::u16string fPlayerPrivateConf;
  TListView* fCandidates = nullptr;
  TMenuItem* fChatItem = nullptr;
  TMenuItem* fGameItem = nullptr;
  TMenuItem* fDrawItem = nullptr;
  TMenuItem* fCloseItem = nullptr;
  TMenuItem* fUpdateItem = nullptr;
  int fInfoIndex = -1;
  int fInfoMode = -1;
  TButton* fStartButton = nullptr;
  TButton* fAddBotButton = nullptr;
  TButton* fInviteButton = nullptr;
  std::unique_ptr<TControlTimer> fBotTimer;
  std::unique_ptr<TControlTimer> fTurnTimer;
  bool fTimedOut = false;
  // When the player was warned that closing gives the game up: a close soon after that closes,
  // whatever the status line has shown since.
  std::optional<platform::TimePoint> fGiveUpWarnedAt;
  bool fIndividualTeamParams = false;
  TPlayer* fSeenSuspended = nullptr;
  // A viewer's room goes back to waiting a while after the end of a game.
  std::unique_ptr<TControlTimer> fResetTimer;
  // A press of the ready button that came too soon after a request, taken when it may be.
  std::unique_ptr<TControlTimer> fReadyTimer;
  // Counts the game starts this window applied: a reset's clearing, deferred from before a start,
  // must not take away the view the start built.
  uint64_t fStartsApplied = 0;
  // The player who got ready waits in the game view, where the chat lives, before the game's
  // start: the start still shows the game view, as it does from the chat view.
  bool fWaitsInGameView = false;
  // The own chat switch as last told in the chat: the room's data tells it too, at once where the
  // room is served here and not at all where the service serves it.
  std::optional<bool> fOwnChatTold;
  // The chat panel the window made (room done); it lives apart from the game view's controls.
  std::unique_ptr<TChatPanel> fGameChatPanel;

  // The action button's handler, and the toolkit's view of the button (the game data panels
  // move the focus to it).
  std::function<void()> fActionHandler;
  std::unique_ptr<TControl> fActionControl;
  // The package's bot routine has a body (the control's has-bot flag follows it).
  bool fBotExists = false;
  // Hook flags are kept while a freshly received package is being prepared.
  bool fPreparingPackage = false;
  // The users of the candidate entries (nil for a bot's), in list order.
  std::vector<TUser*> fCandidateUsers;
  // Set while a mark of the candidate list is handled: the marks that handling sets itself come
  // back from the list as new ones, and taking them so would mark and unmark a player who is not
  // ready yet without end.
  bool fHandlingCandidateMark = false;
  std::shared_ptr<bool> fGameAlive = std::make_shared<bool>(true);
};

// What builds the standard card tables of buildStandardGameInterface: the games set it at
// start-up, since the rooms cannot name card panels. Without one the method does nothing.
using TStandardTableBuilder = std::function<void(TGameRoomInterf& interf, uint8_t aSGI)>;
void SetStandardTableBuilder(TStandardTableBuilder builder);

// The script side (TStandardGameInterface, TGameRoomInterf); the main window opens game rooms
// from then on.
void RegisterGameRoomInterfScript(THtScriptParser& engine);
void RegisterGameRoomConstructor();

} // namespace qev::client
