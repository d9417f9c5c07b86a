// The window of a room: a script-driven window that owns the room's data and control, enters the
// room at the service (or serves it here, offline and in development), runs the room program,
// shows the settings panel while the room is prepared and the running room after, keeps its copy
// of the room in step with the other participants, and takes the pushes meant for its room.
#pragma once

#include "client/rooms/Ctrl.customroom.h"
#include "client/rooms/Interf.customroom.program.h"
#include "client/rooms/Room.custom.h"
#include "client/rooms/RoomHost.h"
#include "client/services/config_manager.rooms.h"
#include "client/services/userinfo.h"
#include "client/shell/Interf.gui.h"
#include "client/shell/Interf.main.h"
#include "client/shell/Interf.main.pushes.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qev::client {

class TCustomRoomDev;
class TCustomRoomInterf;
class TMenuItem;
class TMirelForm;

enum TRoomState : uint8_t { rsNone, rsPrepare, rsDone };

// A push name the room program handles: the push's fields after the room id, and the handler.
class TNotificationIntercept : public TObject {
public:
  explicit TNotificationIntercept(TCustomRoomInterf* aInterf) : fInterf(aInterf) {}
  std::u16string ClassName() const override { return u"TNotificationIntercept"; }
  TCustomRoomInterf* Interface() const { return fInterf; }
  const std::vector<std::u16string>& Params() const { return fParams; }
  void SetParams(std::vector<std::u16string> params) { fParams = std::move(params); }
  std::u16string params(int aIndex) const;
  int countParams() const { return static_cast<int>(fParams.size()); }
  TScriptEvent onRequest;

private:
  std::vector<std::u16string> fParams;
  TCustomRoomInterf* fInterf;
};

// How long a room waits between two requests for its state that the user asked for.
inline constexpr std::chrono::milliseconds RoomInfoDebounce{1000};

// Gives game data its parameters in the room: its status in "c__" and, where the room is served
// and the data keeps private data, the serving side's master copy in "s__". Room windows and the
// hosts that serve a room without one both use it.
void PrepareExDataParams(TCustomRoomConfig& room, TInterfaceExData& data, bool servedPrivateData);

class TCustomRoomInterf : public TGuiInterf, public TRoomHost {
public:
  // `aName` may begin with "@" (a development package) and hold one "^" (enter invisible).
  TCustomRoomInterf(TControlRequestMode aCRM, const std::u16string& aName, TMirelForm& aForm,
                    TObject* aOwner, uint32_t aServerID, const TVariantDynArray& aParams,
                    int aCntGenParams, TGuiInterf* aDeferredDestruction);
  ~TCustomRoomInterf() override;
  // A room kind's own window: the base is made with the kind's code ("ruse") and the most derived
  // constructor calls EnterRoom, when the kind's operations are in place.
  struct TKindTag {};
  TCustomRoomInterf(TKindTag, std::u16string_view aKind, const std::u16string& aName,
                    TMirelForm& aForm, TObject* aOwner, uint32_t aServerID);
  std::u16string ClassName() const override { return u"TCustomRoomInterf"; }
  bool InheritsFrom(std::u16string_view className) const override;
  // The window was made for the room (or handed on to it by the room it replaces) by the main
  // window's constructors of rooms: it goes when the room goes.
  void OwnForm() { fOwnsForm = true; }

  // --- Its own operations ---
  virtual bool synchPrepare(bool resetchangeflag);
  virtual bool synchDone(bool synchd);
  virtual void roomSynchronize(const std::u16string& aID, const std::u16string& aSender,
                               const std::u16string& aConf, const std::u16string& aUserPrivate,
                               const std::u16string& aPlayerPrivate, bool aInternal);
  virtual void Done();
  virtual void ParseNameFlags(std::u16string& aName);
  virtual void Connected();
  virtual void Disconnected();
  virtual TRoomMode GetShowMode() { return rmWaiting; }
  virtual void ReapplyReceivedConfig();
  virtual bool Syncing() const { return fSyncing; }
  virtual std::u16string BuildProgramText();
  // The program's description hook once the room runs it, else the description the serving side
  // gave.
  virtual std::u16string GetDescription();
  virtual void start(TControlRequestMode aCRM, const std::u16string& aKind, int aCntGenParams,
                     const TVariantDynArray& aParams, uint32_t aServerID,
                     const std::u16string& aName);
  virtual void FreeRoom();
  virtual bool ProcessReplyLines(std::vector<std::u16string>& lines, bool aApply);
  virtual void ReplyError(const std::u16string& aMsg, const std::u16string& aConf,
                          const std::u16string& aPlayer, const std::u16string& aPrivate);
  virtual void RequestInfo(bool aSound);
  // Writes the offline save of a running room where the kind of room keeps one (none here).
  virtual bool SaveOfflineGame() { return false; }

  bool synchCancel(bool showerror = true);
  // The settings panel, shown while the room is prepared; its "done" button.
  void Prepare();
  void PanelDone();
  // Brings the room window up over the main window; `aSkipOnShow` leaves the program's OnShow
  // alone (the window was up already, or the program shows itself).
  void ShowRoomWindow(bool aSkipOnShow);
  void ShowInterface() override;
  // Tells the room's state the user asked for, once the window is up with it.
  void TellAskedState();
  void StartRoom();
  void ReadRoomHeader(const std::u16string& term);
  std::u16string EntryParam() const;
  TNotificationIntercept* notificationIntercept(const std::u16string& aSet);
  void managerChanged(uint32_t aID);
  bool ControlSendRequest(const std::u16string& aReq, const std::vector<Variant>& aParams,
                          TRoomReplyProc aProc, bool aReplyOnFail);
  void prepareParamsExData(TInterfaceExData& data, bool hasPrivateData);
  // The offline save of this window under the signed-in user's folder (made with `aCreate`).
  std::filesystem::path GetOfflineFileName(bool aCreate) const;
  // An offline room resumes its save, which is removed whatever it held; false: a new room.
  bool RestoreOfflineGame();
  // The cached data of the window keeps the room's settings for its next entry.
  void SaveConfigToData();
  // The script members "synchprepare" and "synchdone".
  bool ScriptSynchPrepare(bool resetchangeflag, bool updating);
  bool ScriptSynchDone(bool synchd);
  // Around a timer procedure of the room served here.
  void timeOutEvent(THtScriptParser& sender, bool before) override;

  // --- Menus, the status bar and the room's visibility ---
  virtual void BuildMenus();
  virtual void BuildManageMenu();
  virtual void UpdateManageMenu();
  virtual void AnnounceStatusBar();
  virtual void AnnouncePrevStatusBar();
  virtual void SetStatusText(const std::u16string& aText);
  void changeRoomMode() override;
  virtual void changeManager();
  void QueueChangeManager() override;
  void ToggleRoomVisibility();
  void RefuseVisibilityToggle();
  std::u16string GetstatusBar() const;
  std::u16string clearStatusBar();
  TMenuItemList* manageMenu() const { return fManageMenu; }
  TMenuItem* hideShowItem() const { return fMenuHideShowRoom; }
  TMenuItemList* Menu() override;
  void Announcement(const std::u16string& aText, int32_t aLifetime, bool aInterupt) override;
  void clearAnnouncement() override;
  void CreateAnnounceMenu() override;
  void ResetMenuItems() override;
  void StatusBarMouseUp() override;

  // --- What it overrides ---
  bool LoadSource(const std::u16string& aName, bool aReset) override;
  void BindScriptGlobals(THtScriptParser& aParser) override;
  void DoInitialized() override;
  bool GetinterfInitialized() const override;
  void FreeScript() override;
  void ClearEvents() override;
  void ClientDevelopmentStart() override;
  void DoRequestReply(TRequestStatus status, const std::u16string& method,
                      const std::u16string& data) override;
  void PackageReceived() override;
  std::u16string GetuniqueID() const override;
  void SetReplacing(bool value) override;
  bool GetScriptUnit(const std::u16string& unitName, std::u16string& text) override;
  // The room's program runs again: a running room keeps its state, participants and timers.
  void RestartScript() override;

  // --- Properties ---
  TRoomState roomState() const { return fRoomState; }
  TCustomRoomConfig* Room() override { return fRoom.get(); }
  TCustomRoomCtrl* Control() const { return fControl.get(); }
  TUser* User() const { return fUser; }
  uint32_t ServerID() const { return fServerID; }
  bool isManager() const { return fIsManager; }
  bool Restored() const { return fRestored; }
  const std::u16string& CommonConfText() const { return fCommonConf; }
  const std::u16string& PrivateConfText() const { return fPrivateConf; }
  bool shouldIncreaseID = false;
  bool DefInvisible() const { return fDefInvisible; }
  bool DefChat() const { return fDefChat; }
  bool Connection() const { return fConnected; }
  bool UserInvolved() const { return fUserInvolved; }

  TScriptEvent onDone, onSynchDone, onSynchronized;

  // --- The room host ---
  TUser* RoomUser() override { return fUser; }
  bool IsManager() override { return fIsManager; }
  TUserRoom* UserRoom() override;
  bool RestoredFromSave() override { return fRestored; }
  std::u16string Title() override { return TGuiInterf::Title(); }
  std::u16string Description() override { return GetDescription(); }
  using TGuiInterf::Title;
  std::u16string InterfIDStr() override { return TCustomInterf::InterfIDStr(); }
  uint64_t InterfaceNumber() override { return InterfIDNum(); }
  bool HasMainInterface() override { return LiveMainInterface() != nullptr; }
  bool HasDevelopmentPackage() override { return fDev != nullptr; }
  bool HasDevelopmentPackage() const override { return fDev != nullptr; }
  // An offline room is served by its window: the service sends it the serving texts too.
  bool ServesOwnRoom() const override { return fCRM == crmOffline; }
  std::u16string PackageTitle() override;
  std::u16string PackageDescription() override;
  TCustomRoomCtrl* ServingControl() override;
  bool UserPrivateExists() override { return fUserPrivateExists; }
  bool SoundsActive() override { return !Muted(); }
  void ReportScriptError(const std::u16string& tag, const std::u16string& text) override;
  THtScriptParser* RoomScript() override { return Scripter(); }
  bool TextExists(std::u16string_view name) override;
  std::vector<std::u16string> TextNamesStartingWith(std::u16string_view prefix) override;
  void GameDataLoaded() override { doneExData(); }
  void ResetGameDataStatus() override { statusExDataReset(); }
  void RegisterGameDataParams() override { registerExDataParams(); }
  void ClearGameData() override { exDataClearItems(); }
  std::u16string CommonConf() override { return fCommonConf; }
  std::u16string PrivateConf() override { return fPrivateConf; }
  void roomSynchronize(uint64_t cid, const std::u16string& sender, const std::u16string& conf,
                       const std::u16string& priv, const std::u16string& extra,
                       bool local) override;
  void QueueDone() override;
  void QueuePrepare() override;
  void Push(const std::u16string& line, const std::u16string& users,
            const std::u16string& sender) override;
  void CommandExecute(const std::u16string& command) override;
  platform::ui::UiRuntime* RoomUi() override { return &TCustomInterf::Ui(); }
  std::u16string Language() override;
  TShellSession* Session() override;
  std::string OpenedLogin() override;
  void Close(bool force) override { TGuiInterf::Close(force); }
  bool SendRequest(const std::u16string& request, const std::vector<std::u16string>& params,
                   TRoomReplyProc proc, bool replyOnFail) override;
  using TGuiInterf::SendRequest;

  // --- The main window's view ---
  virtual TRoomKind RoomKind() const { return TRoomKind::Custom; }
  TRoomMode RoomMode() const;
  int64_t ServerRoomId() const { return fServerID; }
  bool Development() const { return fDev != nullptr; }
  bool BaseParamsDone() const;
  bool OfflineParam() const;
  bool RestoredFromSave() const { return fRestored; }
  TUser* RoomMe() { return fUser; }
  TUser* ConnectedUser(uint32_t id);
  // Game rooms: an offline game, its game started, my player in play, me the manager.
  virtual bool IsOfflineGame() const { return false; }
  virtual bool IsGameStarted() const { return false; }
  virtual bool IsMePlaying() const { return false; }
  virtual bool IsMeManager() const { return false; }

  // --- The push dispatcher's view ---
  std::u16string InterfaceID() const { return TCustomInterf::InterfIDStr(); }
  void userConnect(const std::u16string& aKey, std::unique_ptr<TUser> aUser,
                   const std::u16string& aPrivate, const std::u16string& aPublic, bool aControl);
  void userDisconnect(const std::u16string& aKey);
  // The push "gamestart" of a game room (nothing in other rooms).
  virtual void GameStarted(const std::u16string&, const std::u16string&) {}
  virtual bool HasChatPanel() const { return false; }
  virtual void ChatText(const std::u16string&, const std::u16string&, const std::u16string&) {}
  virtual void ChatVoice(const std::u16string&, const std::u16string&, bool, bool,
                         const std::u16string&) {}
  virtual void Downtime(const std::u16string& aParam);
  TUser* UserByID(uint32_t aID);
  TUser* SignedInUser() { return fUser; }
  void AllowPlayWhateverQuota() {}
  bool HasIntercept(std::u16string_view aName) const;
  bool InterceptHandlerSet(std::u16string_view aName) const;
  void RunIntercept(std::u16string_view aName, std::span<const std::u16string_view> aParams);

  // What the main window and the push dispatcher see of this window.
  TMainRoomView* RoomView() const;

  // The number of room windows served in this process so far.
  static uint32_t RoomWindowCounter();

  // --- The development package (a name beginning with "@") ---
  TCustomRoomDev* DevPackage() const { return fDev.get(); }
  void SetDevelopmentMenu(TMenuItemList* menu) override;

protected:
  class TUserLink;
  // Errors of the program's routines that the room calls back (events, change queries, replies)
  // reach no script: the log keeps each with the routine that failed.
  void LogRoutineErrors(THtScriptParser& aParser);
  // Tells whoever serves the room that the user leaves it (as the window goes).
  void SendLeave();
  // Writes the running room's caption and state as its offline save; false when not written
  // (an older save then stays as it was).
  bool WriteOfflineGame();
  class TViewLink;
  // A menu item's key runs the command after the key's own message, as a click does.
  void RunOnMenuKey(TMenuItem* item, std::function<void()> run);
  // The room's data and control of the window's kind, for the room of that interface id.
  virtual std::unique_ptr<TCustomRoomConfig> NewRoom(const std::u16string& aStrID);
  virtual std::unique_ptr<TCustomRoomCtrl> NewControl(TControlRequestMode aCRM,
                                                      const std::u16string& aStrID,
                                                      uint32_t aServerID, TCustomRoomConfig* aRoom);
  // Reads the name's flags, makes the room's data and control and enters the room as `aKind`.
  void EnterRoom(TControlRequestMode aCRM, const std::u16string& aName, uint32_t aServerID,
                 const TVariantDynArray& aParams, int aCntGenParams,
                 TGuiInterf* aDeferredDestruction);
  void SynchReply(const TRoomReply& reply);
  void EntryReply(TRequestStatus status, const std::u16string& data, bool info);
  void InfoReply(TRequestStatus status, const std::u16string& data);
  // The reply's "title|description" line; each is taken only where the window has none.
  void TakeTitleAndDescription(std::u16string_view line);
  void TakeTitle(const std::u16string& title);
  void TakeDescription(const std::u16string& description);
  // The window's data is cached for the user signed in last, who is no guest.
  bool RoomDataMayBeCached();
  bool NewPackageUnprepared() const;
  // The entry request, naming the cached package by its digest (NoDigest: none).
  void SendEntry(const std::u16string& validator);
  // Hands a "get" reply to the window's package before its handler sees the rest.
  TRoomPackageProc PackageParser();
  // The room is done: the window hidden, its menus built again and its controls cleared for the
  // running room.
  void EnterDoneState();
  // The program's title and description hooks name the room.
  void TakeNamesFromProgram();
  // A pending deferred step of this window that runs only while the window lives.
  void DeferAlive(std::function<void()> step);
  void PlayError();
  // A sound of the main window's store (nothing without a main window).
  void PlayMainSound(std::u16string_view name);
  void AnnounceError(const std::u16string& text);
  // Applies a configuration term to the window user's private section.
  void ApplyPrivate(const std::u16string& term);
  bool ServedHere() const;
  // The translated, trimmed text a hook of the program gives for the user's language; nothing
  // when the program lacks the hook or the hook fails.
  std::optional<std::u16string> RunTextHook(bool exists, std::u16string_view hook);
  // The room program counts the user as finished entering.
  bool UserFinished(TUser& user);
  // Ends the settings panel's batch at the end of a step that reached the window while it waits
  // on the panel (see `roomSynchronize`).
  void EndPanelBatch();

  // Runs the room's program again and leaves the window at icsDone: the compiled program, or
  // with `recompile` the program of a package just taken over. False when it failed: the window
  // then closes.
  bool RunProgramAgain(bool recompile);

  // Adds the "development" submenu to the window's menu and hands it to the package.
  void AddDevelopmentMenu();
  // Reads the package and runs its program; false when the package could not be read.
  bool StartDevelopment(const std::u16string& aKind, const std::u16string& aName);
  // The session is signed in and the client not set to stay offline: an entry can be answered.
  bool ServiceOnline();

  std::unique_ptr<TCustomRoomConfig> fRoom;
  std::unique_ptr<TCustomRoomCtrl> fControl;
  std::unique_ptr<TCustomRoomDev> fDev;
  std::unique_ptr<TUserLink> fUserLink;
  std::unique_ptr<TViewLink> fViewLink;
  // The window's user while no control lists it; fUser points at it or at the listed one.
  std::unique_ptr<TUser> fOwnUser;
  TUser* fUser = nullptr;
  std::vector<std::pair<std::u16string, std::unique_ptr<TNotificationIntercept>>> fNotifications;
  std::vector<std::u16string> fIncludes;
  TRoomHookFlags fHooks;
  // The room as the open step found it, put back when the step is refused; kept between steps.
  TRoomSnapshot fSynchSaved{TRoomSnapshot::ssAll};
  std::u16string fCommonConf, fPrivateConf, fDescription, fKind;
  std::string fEntryLogin;
  TVariantDynArray fEntryParams;
  platform::TimePoint fLastRequest{};
  TControlRequestMode fCRM = crmInternet;
  TRoomState fRoomState = rsNone;
  uint32_t fServerID = 0;
  bool fSyncing = false;
  bool fConnected = false;
  bool fRestored = false;
  bool fDefInvisible = false;
  bool fDefChat = true;
  bool fOwnsForm = false;
  bool fIsManager = false;
  bool fUserInvolved = false;
  bool fUserPrivateExists = false;
  bool fForcedClose = false;
  // The entry found the room's package in the cache and runs it meanwhile.
  bool fStartedFromCache = false;
  TMenuItemList* fManageMenu = nullptr;
  TMenuItem* fMenuHideShowRoom = nullptr;
  // A timed announcement is showing: the status text before it comes back when it ends, even
  // an empty one, so that a passing announcement never stays for good.
  bool fStatusSaved = false;
  // The user asked for the room's state (Update): it is told once the window is up again.
  bool fStateAsked = false;
  std::shared_ptr<bool> fAlive = std::make_shared<bool>(true);
};

// The routine a room called when its program failed: the outermost entry of the call stack the
// engine kept of the error ("Name [line]"), or "script" when it kept none.
std::u16string FailedRoutine(const THtScriptParser& engine);

// The main window rooms open from and report to; nil when there is none.
TMainInterf* RoomsMainWindow();

// The script side: TNotificationIntercept and TCustomRoomInterf with their members; the main
// window opens real room windows of the custom kind from then on.
void RegisterCustomRoomInterfScript(THtScriptParser& engine);
// Makes the main window open real room windows of the custom kind.
void RegisterCustomRoomConstructor();

} // namespace qev::client
