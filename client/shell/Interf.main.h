// The interface of the client's main window: it picks the first screen, keeps the connection
// going through sign-in, reconnect and logout, opens dialogs and rooms by name, shows the
// connection in its caption and status line, takes the service's pushes, and keeps the friend
// list and the presence the session publishes. There is one; the client's start makes it.
#pragma once

#include "client/services/alterauth.h"
#include "client/services/xmpp.types.h"
#include "client/shell/Interf.gui.h"
#include "client/shell/Interf.main.pushes.h"
#include "client/shell/glob.h"
#include "platform/ui/runtime.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace qev::client {

class TListView;
class TMainForm;
class TReaManager;
class TRating;
class TUser;

// The room id of an offline game.
inline constexpr int64_t ROOM_OFFLINE = 2147483647;
// Sign-in keys from this number on are kept for a returning sign-in without the login window.
inline constexpr uint32_t LastingKeyNumber = 1000000000u;
// How long the reconnect and logout steps wait before they look at the old session again.
inline constexpr std::chrono::milliseconds SessionEndPoll{20};
// The friend filter's flags (bits 0 to 4).
inline constexpr int64_t FriendFilterMask = 0x1F;
// How many distinct names the guest's sample friend list shows.
inline constexpr int SampleFriendCount = 21;

// --- Rooms as the main window sees them ---------------------------------------------------------

// What the main window reads of an open room window. The room layers implement it; the query
// below finds it for an open interface.
class TMainRoomView {
public:
  virtual ~TMainRoomView() = default;
  virtual TRoomKind RoomKind() const = 0;
  virtual TRoomMode RoomMode() const = 0;
  // The room's server id; 0 for none.
  virtual int64_t ServerRoomId() const = 0;
  virtual bool Development() const = 0;
  // Its "i__" section is complete.
  virtual bool BaseParamsDone() const = 0;
  // Its "i__" section has a true "offline" value.
  virtual bool OfflineParam() const = 0;
  // It came back from an offline save.
  virtual bool RestoredFromSave() const = 0;
  // The room's own user object (the signed-in user as the room keeps it); nil when none.
  virtual TUser* RoomMe() = 0;
  // A connected user of the room with that id; nil when none.
  virtual TUser* ConnectedUser(uint32_t id) = 0;
  // Game rooms.
  virtual bool OfflineGame() const { return false; }
  virtual bool GameStarted() const { return false; }
  // The signed-in user holds a seat whose player has not lost.
  virtual bool MePlaying() const { return false; }
  virtual bool MeManager() const { return false; }
};

// How a room window is made: the name, its id, the request mode, the start parameters (count
// -1: all of them key the window) and the window it replaces on the same form (nil: a new form).
struct TRoomOpening {
  std::u16string Name;
  int64_t RoomId = 0;
  TControlRequestMode Mode = crmInternet;
  TVariantDynArray Params;
  int Count = -1;
  TGuiInterf* Replaced = nullptr;
};
using TRoomConstructor = std::function<TGuiInterf*(const TRoomOpening& opening)>;
using TRoomViewQuery = std::function<TMainRoomView*(TShellInterface& interf)>;

// The room layers register these at start-up; until then no room can be opened, and an open
// interface is a room when it implements TMainRoomView. An empty query takes the default back.
void SetRoomConstructor(TRoomKind kind, TRoomConstructor constructor);
void SetRoomViewQuery(TRoomViewQuery query);
TMainRoomView* RoomViewOf(TShellInterface& interf);

// The id prefix of a room kind's windows: "rcus", "ruse", "rcha", "rgam".
std::u16string_view RoomIdPrefix(TRoomKind kind);

// --- The main interface -----------------------------------------------------------------------

class TMainInterf : public TGuiInterf {
public:
  // Picks the first screen at once (see docs/client-shell.md).
  TMainInterf(TMainForm& form, TObject* aOwner = nullptr);
  ~TMainInterf() override;
  std::u16string ClassName() const override { return u"TMainInterf"; }
  bool InheritsFrom(std::u16string_view className) const override;

  // --- What it overrides ---
  void Announcement(const std::u16string& aText, int32_t aLifetime, bool aInterrupt) override;
  TMenuItemList* Menu() override;
  void clearAnnouncement() override;
  void CreateAnnounceMenu() override;
  void Realign() override;
  void Close(bool aBeSureToClose) override;
  void Start(const std::u16string& aName, const TVariantDynArray& aparams) override;
  using TCustomInterf::Start;
  void BindScriptGlobals(THtScriptParser& aParser) override;
  void ShowInterface() override;
  void FreeScript() override;
  void ClearEvents() override;
  void Activate() override;
  void titleUpdate() override;
  void DoRequestReply(TRequestStatus status, const std::u16string& method,
                      const std::u16string& data) override;
  void PrepareWindow() override;
  std::u16string GetSubtitle() override;
  // The script's title; the application's while the script has set none.
  std::u16string GetCaptionText() override;
  bool LoadSource(const std::u16string& aName, bool aReset) override;
  bool SourceLacked(const std::string& error) override;
  void ClearApplicationUpdate() override;
  void ReadApplicationUpdate(const TSessionValues& values) override;
  bool StartApplicationUpdate() override;

  // --- The client's update ---
  // The updater screen takes over offline, the window's package and data kept in the cache.
  void StartUpdater();
  // An update newer than this client is announced and the window is online.
  bool applicationUpdateExists() override;
  // Fetches the announced installer and runs it; a failed fetch closes the client.
  void applicationUpdate() override;
  // Starts the installer (the next start deletes it) and closes the client.
  void RunInstaller(const std::u16string& file);
  // The announced update's version while one is announced, else this client's.
  std::u16string Version() const;

  // --- What the shell asks of the main interface (its seam, Link()) ---
  void HideInterface() { Hide(); }
  void StartScreen(const std::u16string& name) { Start(name, TVariantDynArray{}); }
  bool BetsAllowed() const;
  void Push(const std::string& from, const std::string& payload);
  // The sign-in's first reply: the main package and its data, read as a "get" reply.
  void FirstReply(const std::string& reply);
  // What that request says of the cached main package (its digest), so that the reply may leave
  // the package out.
  std::string FirstRequestValidator();
  TXMPPPresence GetPresence();
  // The main interface as the shell's globals hold it.
  TShellMainInterface& Link();

  // --- Connection ---
  // Queues the reconnect when there is no session, or when it is online and a reconnect is
  // wanted; true when it did.
  bool reconnect();
  // The script's reconnect(), the user's command: says the connection's state when nothing was
  // to be done.
  void ReconnectCommand();
  // Speaks the status bar's panels; the connection's state when they are empty.
  void AnnounceStatusBar();
  void Logout();
  void fixCache() { fExpectDisconnect = true; }
  bool ExpectDisconnect() const { return fExpectDisconnect; }
  void ReinitAudio();
  void Show();
  void Home() { Hide(); }
  bool Logged() const;
  int64_t GameFee() const;
  // The session should sign in again once it can (a session of the guest account under a
  // window that needs a user).
  bool ReconnectWanted() const { return fReconnectWanted; }
  void SetReconnectWanted(bool value) { fReconnectWanted = value; }
  // Signs in: the working mode goes online, then the session signs in (key 0: the saved key).
  void login(const std::u16string& aLogin, uint32_t key);
  void altauth(TAltAuthMode mode, TAltAuthEvent onAddress, TAltAuthEvent onError);

  // --- Sign-in keys ---
  bool SaveAuthKey(const std::u16string& value);
  bool RemoveAuthKey(const std::u16string& userName);
  bool authKeyExists(const std::u16string& userName);

  // --- Pushes: the dispatcher's way in and what it needs ---
  void ServerNotification(const std::u16string& text);
  uint32_t unreadNotifications() const { return fUnreadNotifications; }
  void SetunreadNotifications(uint32_t value);
  // Runs the script's handler of a changed general configuration.
  void GeneralConfigChanged();
  // The signed-in user's invisibility changed.
  void InvisibleChanged();
  TRating* RatingChange() const { return fRating.get(); }

  // --- Openers ---
  TGuiInterf* startDialog(const std::u16string& aName, const TVariantDynArray& params, int count);
  TGuiInterf* findDialog(const std::u16string& aName, const TVariantDynArray& params, int count);
  bool cacheDialogExists(const std::u16string& aName, bool checkData, int count,
                         const TVariantDynArray& params);
  bool cacheGameRoomExists(const std::u16string& aName);
  TGuiInterf* startAutoRoom(const std::u16string& kindAndName, int64_t roomId);
  TGuiInterf* startGameRoom(const std::u16string& aName, int64_t roomId);
  TGuiInterf* startChatRoom(const std::u16string& aName, int64_t roomId);
  TGuiInterf* startUserRoom(const std::u16string& aName, int64_t roomId);
  TGuiInterf* startCustomRoom(const std::u16string& aName, int64_t roomId, int count,
                              const TVariantDynArray& params);
  // Opens the rooms the session names; true when any was started.
  bool StartPendingRooms();
  // Starts the saved offline games when allowed; true when the folder held any.
  bool StartOfflineGames();
  std::u16string getofflinegames();
  bool anyuserroomvisible();

  // --- What rooms call ---
  void UpdateMe(const std::u16string& record);
  void CloseWaitingRooms(TGuiInterf* except);
  void CloseAllRooms();
  bool Autostart() const { return fAutostart; }

  // --- Friends ---
  int64_t friendFilters() const;
  void SetfriendFilters(int64_t value);
  TListView* friendList(TListView* view);
  bool friendExists(const std::u16string& name);
  bool isFriendBlocked(const std::u16string& name);
  bool isItPossibleToAddFriends(const std::u16string& name);
  std::u16string friendsNickname(int row);
  bool addToFriends(const std::u16string& name);
  bool removeFromFriends(const std::u16string& name);
  bool blockUser(const std::u16string& name);
  bool unblockUser(const std::u16string& name);
  // The replies, open to the tests of their forms.
  void AddFriendReply(const std::u16string& data);
  void RemoveFriendReply(const std::u16string& data);
  void BlockReply(const std::u16string& data, bool block);

  // The status line's panel texts.
  std::u16string StatusText(int index) const;
  void SetStatusText(int index, const std::u16string& text);

  // --- Events the script sets ---
  TScriptEvent onNotification, onGeneralConfigChanged;

  // The REAPER installation manager, made on first use; it saves its list when the window goes.
  TReaManager* ReaperManager();

  TMainForm& MainForm() const { return fMainForm; }
  // The application update record the main window's replies fill.
  TUpdater& Updater() { return fUpdater; }

private:
  // Speaks the text (nothing for none) as an announcement does, leaving the status bar as it is.
  void Say(const std::u16string& text, int32_t delay);
  class TAltAuthLink;
  class TShellLink;
  class TPushLink;
  enum class TSessionEnd : uint8_t { Reconnect, Logout };

  void ChooseFirstScreen();
  // The online main window under a session that signed in without a key: it waits for the
  // reconnect that signs the user in, unseen.
  bool NeedsSignedInUser() const;
  void RegisterUrlScheme();
  // The reconnect and logout steps: each looks at the session and, while the old one ends,
  // comes back after a pause on the clock.
  void QueueSessionStep(TSessionEnd which, bool pause);
  void SessionStep(TSessionEnd which);
  void MakeSession();
  void LeaveSession(TShellSession& session);
  // The opener shared by dialogs and rooms: the already-open rules, then `make` with the
  // interface to replace (nil for a new window).
  TGuiInterf* OpenByID(const std::u16string& uniqueId, std::optional<TRoomKind> kind,
                       const std::function<TGuiInterf*(TGuiInterf* replaced)>& make);
  TGuiInterf* StartRoom(TRoomKind kind, const std::u16string& aName, int64_t roomId, int count,
                        const TVariantDynArray& params);
  // The friend requests and the sample list.
  bool SendFriendRequest(const char16_t* request, const std::u16string& name,
                         std::function<void(const std::u16string&)> reply);
  bool FriendErrorReply(const std::u16string& data);
  // A reply of none of the expected forms: a refusal code sounds the error; any other text is
  // logged and announced when `told`.
  void OtherFriendReply(const std::u16string& data,
                        std::initializer_list<std::u16string_view> refusals, bool told);
  void FillSampleFriends(TListView& view);

  TMainForm& fMainForm;
  std::unique_ptr<TRating> fRating;
  std::unique_ptr<TAltAuthLink> fAltAuth;
  std::unique_ptr<TShellLink> fShellLink;
  std::array<bool, 5> fFriendFilters{};
  uint32_t fUnreadNotifications = 0;
  bool fAutostart = true;
  bool fExpectDisconnect = false;
  bool fReconnectWanted = false;
  bool fInShowInterface = false;
  bool fStatusSaved = false;
  std::string fRememberedLogin;
  platform::ui::UiRuntime::TimerId fStepTimer = 0;
  TUpdater fUpdater;
  // The screen whose script was loaded last: the one a free lets go.
  std::u16string fLoadedScript;
  std::unique_ptr<TReaManager> fReaManager;
  // The pushes' way to the rooms and this window (TPushLink), and their dispatcher; made with
  // the first push.
  std::unique_ptr<TPushTarget> fPushTarget;
  std::unique_ptr<TPushDispatcher> fPushes;
};

// A test's say in the outside sign-in the main interface starts: the address it asks and the
// authorities it trusts (a server of the test's own), and a word when a worker is gone. Nil: the
// service's endpoint as it is.
void SetAltAuthSetupHook(std::function<void(TAltAuthSetup& setup)> adjust);

// Makes the main interface on the main form (the library's factory).
TShellMainInterface* MakeMainInterf(TMainForm& form);

// The class, its constants, methods and members.
void RegisterMainInterfScript(THtScriptParser& engine);
bool MainInterfScriptHandler(THtScriptParser& sender, TObject* instance,
                             const std::u16string& member, TSlot* args, int count,
                             Variant& result);

} // namespace qev::client
