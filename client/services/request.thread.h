// The client's one connection thread: it owns the XMPP connection, keeps it connected with a
// back-off, reads it, keeps it alive, and runs the request queue through which every window and
// room talks to the service. Requests are queued on the UI thread, sent by this thread, matched
// with their replies by IQ id, and answered on the UI thread; errors are decided there too.
//
// Threads: the connection and its roster belong to the session thread; the UI thread's
// operations on them are handed over and run at the thread's next pass. The two request lists
// are the only shared lists, locked pending first, then sent, never over a callback.
#pragma once

#include "client/services/funcs.lookups.h"
#include "client/services/request.h"
#include "client/services/xmpp.h"
#include "platform/clock.h"
#include "platform/thread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qev::client {

class TListView;

using TRequestEvent =
    std::function<void(TRequestStatus status, const std::string& id, const std::string& reply)>;
using TGetInterfaceEvent = std::function<void(std::string& data)>;

// What the session needs of the client around it (the shell's main interface, its windows, the
// sound and speech of the client). Every call but Synchronize runs on the UI thread.
class TSessionHost {
public:
  virtual ~TSessionHost() = default;
  // Runs `call` on the UI thread and returns when it has run; called on the UI thread itself
  // (an event raised inside a synchronous call), it runs the call at once.
  virtual void Synchronize(const std::function<void()>& call) = 0;
  // Runs the synchronous calls waiting for the UI thread (the UI thread's Stop waits this way
  // for the session thread, which may be inside such a call).
  virtual void ProcessPending() {}
  // Serves the synchronous calls waiting for the UI thread until `done` holds, woken at once by
  // each new call and by WakeServing, and returns true; false when the host cannot wait so (the
  // caller then polls with ProcessPending).
  virtual bool ServeUntil(const std::function<bool()>& /*done*/) { return false; }
  // Has ServeUntil look at its condition again; called from the session thread.
  virtual void WakeServing() {}
  virtual void Push(const std::string& /*from*/, const std::string& /*payload*/) {}
  virtual void StartWindow(const std::string& /*name*/,
                           const std::vector<std::string>& /*params*/) {}
  virtual void ShowMessageErr(const std::string& /*text*/) {}
  virtual void PlaySound(const std::string& /*name*/) {}
  virtual void OnFailure() {}
  virtual void SessionOffline() {}
  // What keeps a lost connection from opening the sign-in window: the client closing all its
  // interfaces, the main window closing (its modal result set), and the main interface's script
  // having called fixCache().
  virtual bool ClientClosing() { return false; }
  virtual bool MainWindowClosing() { return false; }
  virtual bool CacheFixed() { return false; }
  virtual void AfterLogin() {}
  virtual void SetLastLogin(const std::string& /*login*/) {}
  // The login the client signed in with last, kept by the client beyond any one session.
  virtual std::string LastLogin() { return {}; }
  virtual TXMPPPresence WantedPresence() { return psChat; }
  virtual bool Invisible() { return false; }
  virtual std::string UserName() { return {}; }
  // The first request of a sign-in (path, parameters); empty path: none is sent.
  virtual std::string FirstRequestPath() { return {}; }
  virtual std::vector<std::string> FirstRequestParams() { return {}; }
  // The digest of the main package the client holds, so that the reply leaves it out when it is
  // current; empty or "*": none.
  virtual std::string FirstRequestValidator() { return {}; }
  // A user record the service sent ("$ud$"): the signed-in user takes it. False when it could not
  // be read (the host tells the user).
  virtual bool UserRecord(const std::string& /*record*/) { return true; }
  virtual void FirstReply(const std::string& /*reply*/) {}
  virtual std::string LanguageCode() { return "en"; }
  virtual bool Offline() { return false; }

  // The friend list and what it reads of the main window and the main interface; nil or false
  // while they do not exist.
  virtual TClientContext* Client() { return nullptr; }
  virtual TListView* FriendList() { return nullptr; }
  virtual bool HasMainInterface() { return false; }
  virtual bool MainWindowVisible() { return false; }
  virtual bool MainWindowActive() { return false; }
  virtual bool PackagePending() { return false; }
  // ffOffline 1, ffOnline 2, ffSite 4, ffNoauth 8, ffBlocked 16.
  virtual int FriendFilters() { return 0; }
  // The main interface's text of a key.
  virtual std::u16string MainTranslate(const std::u16string& key) { return key; }
  virtual void AnnounceFriend(const std::u16string& /*text*/, int32_t /*lifetime*/) {}
  // A friend's chat message (an invitation to a room, say), by the friend's name: the user is told
  // in whichever of the client's windows is in front.
  virtual void FriendMessage(const std::u16string& /*from*/, const std::u16string& /*text*/) {}
  // The signed-in user's role; ROLE_UNAUTHORIZE (0) without one.
  virtual uint8_t UserRole() { return 0; }
  virtual void SetUserRole(uint8_t /*role*/) {}
  virtual void RefreshTitle() {}
  virtual bool ClientStarted() { return true; }
  // The UI thread's deferred calls (the runtime's queue): `call` runs after the message being
  // handled; a tag names a family of calls, whose waiting copies RemoveQueued takes back.
  // Without a queue the call runs at once.
  virtual void Queue(std::function<void()> call, const void* /*tag*/) { call(); }
  virtual void RemoveQueued(const void* /*tag*/) {}
};

// Friend filters of the main interface.
enum TFriendFilter { ffOffline = 1, ffOnline = 2, ffSite = 4, ffNoauth = 8, ffBlocked = 16 };

// A roster entry as the UI thread may keep it (the entries themselves belong to the session).
struct TRosterInfo {
  std::string JID;
  std::string Name;
  std::string Status;
  std::string Resource;
  TXMPPPresence Presence = psOffline;
  TXMPPSubscribe Subscribe = csNone;
  bool Blocked = false;
  int64_t Data = 0;
};

// Where the waits of the loop go: the real thread sleeps on its clock or its socket; tests that
// drive passes by hand record the waits and move virtual time.
class TSessionWaits {
public:
  virtual ~TSessionWaits() = default;
  // Waits at most `upTo`; ends early when `wakeUp` holds (and, when `onSocket`, on input).
  virtual void Wait(platform::Duration upTo, bool onSocket,
                    const std::function<bool()>& wakeUp) = 0;
};

// Where the session connects for the setting init.host: its host, and its port when the setting
// ends in ":" and digits (an IPv6 address with a port in "[...]"), as an address of the service's
// web site would give them; else `defaultPort`. An empty host: the cluster host.
struct TConnectTarget {
  std::string Host;
  std::string Port;
  bool operator==(const TConnectTarget&) const = default;
};
TConnectTarget ConnectTarget(std::string_view hostSetting, std::string_view defaultPort);

struct TRequestSetup {
  TSessionHost* Host = nullptr;
  platform::Clock* Clock = nullptr;
  std::function<std::unique_ptr<platform::ByteTransport>()> MakeTransport;
  std::function<std::string(std::string_view)> Translate;
  std::string ServiceDomain{client::ServiceDomain};
  std::string HostOverride;  // init.host; may end in ":<port>" (see ConnectTarget)
  std::string Port = "4333"; // tests give their own server's
  uint32_t DeviceNumber = 0;
  int32_t DeviceFileNumber = 0;
  std::filesystem::path KeyFolder;
  // The client's data folder: its "content" holds the downloaded packages and their ".hsh".
  std::filesystem::path DataFolder;
  // Null: the thread waits on its clock and socket.
  TSessionWaits* Waits = nullptr;
};

struct TReqPacked {
  uint64_t RequestId = 0;
  uint64_t OwnerId = 0;
  std::string Path;
  std::string Request;
  std::string Kind = "interf";
  std::string Body;
  TRequestEvent Reply;
  TGetInterfaceEvent Preprocess;
  bool Busy = false;
  bool Cancelled = false; // cancelled while a callback ran: retired without another call
  platform::TimePoint Time;
  const void* HoldBack = nullptr;
  std::string IdText() const { return Path + "/" + Request; }
};

// The owner of a request that belongs to no window (a room's leave, the first request).
inline constexpr uint64_t NoRequestOwner = ~uint64_t{0};

class TRequest final : private TXmppEvents {
public:
  static constexpr platform::Duration RequestTimeout = std::chrono::seconds(40);
  static constexpr platform::Duration KeepaliveEvery = std::chrono::seconds(20);

  explicit TRequest(TRequestSetup setup);
  ~TRequest() override;
  TRequest(const TRequest&) = delete;
  TRequest& operator=(const TRequest&) = delete;

  // Starts the session thread. Tests may instead create the connection and run passes by hand.
  void Start();
  void CreateConnection();
  void RunPass();
  // The client closes: the user signs off (TXmpp::SignOff) before the session stops.
  void SignOff();
  void Stop();
  // Passes of the loop run so far (the tests bound them per second of the clock).
  uint64_t PassCount() const { return fPasses; }

  // UI thread. A request that belongs to no window has the owner NoRequestOwner: window numbers
  // start at 0, so no window's cancel reaches it.
  bool SendRequest(const void* holdBack, uint64_t ownerId, TRequestEvent reply,
                   const std::string& path, const std::string& request,
                   const std::string& validatorExtra, const std::vector<std::string>& params,
                   TGetInterfaceEvent preprocess);
  void CancelRequests(uint64_t ownerId);
  void Login(const std::string& login, uint32_t key, const std::string& resource);
  TXMPPReadyState GetReadyState() const { return fXmpp ? fXmpp->ReadyState() : rsOffline; }
  bool IsConnecting() const { return (fXmpp && fXmpp->ReadyState() != rsOffline) || fConnectArmed; }
  // The connection's cluster letter; "u" without a connection.
  std::string GetCluster() const { return fXmpp ? fXmpp->Cluster() : std::string("u"); }
  // False without a connection and for a keyless sign-in (the guest account with a resource
  // other than "lib").
  bool IsAuthorized() const;
  std::string ParseSessionInfo(const std::string& text, bool save);
  const TSessionValues& SessionValues() const { return fValues; }
  // The rooms the service asked to open ("$ug$"), handed over once.
  std::string TakeRoomsToOpen() { return std::exchange(fValues.RoomsToOpen, {}); }
  bool SessionReady() const { return fSessionReady; }
  // How many times this sign-in's first request went again after the service was out of reach.
  int FirstRequestResends() const { return fFirstResends; }
  int Attempts() const { return fAttempts; }
  bool ConnectArmed() const { return fConnectArmed; }
  bool ErrorPending() const { return fErrorPending; }
  const std::string& CurrentLogin() const { return fLogin; }
  const std::string& CurrentResource() const { return fResource; }
  uint32_t KeyNumber() const { return fKeyNumber; }
  size_t PendingCount() const;
  size_t SentCount() const;
  // Runs on the session thread at its next pass (the UI thread's friend and presence operations).
  void PostToSession(std::function<void(TXmpp&)> operation);

  // The friend list (UI thread). The roster belongs to the session thread: these run there, or
  // directly inside one of its synchronous calls (it waits for the call to return).
  void RefreshFriendList();
  void ClearFriendList();
  bool RenameFriend(const std::string& jid, const std::string& name);
  bool RemoveFriend(const std::string& jid);
  bool BlockFriend(const std::string& jid);
  bool UnblockFriend(const std::string& jid);
  bool ReloadRoster();
  void UpdatePresence();
  // How rooms and interfaces ask for UpdatePresence: queued to the UI thread, where the first
  // copy to run takes back the others, so that a burst of requests sends one presence.
  void QueueUpdatePresence();
  std::optional<TRosterInfo> FindRosterByName(const std::string& name);
  std::optional<TRosterInfo> FindRosterByItem(int64_t item);
  // The user's friends: the mutual contacts of the roster that are not blocked, whatever the
  // friend list's filters show.
  std::vector<TRosterInfo> Friends();
  // A chat message to the account of a roster entry (its key at the service's domain); false
  // when the session is not signed in.
  bool SendChatMessage(const std::string& jid, const std::string& text);
  void SetPresence();
  void GetWantedPresence();
  bool AnnounceOwnStatus() const { return fAnnounceOwnStatus; }

private:
  using Packed = std::shared_ptr<TReqPacked>;

  enum class TWakeOn { Anything, StopOnly };

  void Execute();
  void Sync(const std::function<void()>& call);
  // Waits at most `upTo`, and no longer than until the next request times out or the first
  // request of the sign-in is due again.
  void Wait(platform::Duration upTo, bool onSocket, TWakeOn wakeOn = TWakeOn::Anything);
  // Waits the whole span (a back-off), failing the requests that time out meanwhile.
  void WaitOut(platform::Duration span);
  platform::Duration UntilNextDeadline() const;
  void RunPosted();
  void SendPacked(const Packed& request);
  // Fails the requests past their time-out, or every request in flight when `streamGone` (no
  // reply can come on a stream that went). True while requests are still out.
  bool CheckTimeouts(bool streamGone = false);
  // A pass of a session that is offline and will not connect again by itself (it gave up after
  // an error, or tried as often as it may): nothing will send the queued requests. Those queued
  // while it was still trying fail the moment it stops; one queued since fails at its time-out,
  // unless a sign-in makes the session try again first.
  void AnswerQueuedWhileStopped();
  void Deliver(const Packed& request, TRequestStatus status, const std::string& reply);
  void RunClaimed(const Packed& request, const std::function<void(bool cancelled)>& call,
                  bool retire);
  void HandleReply(uint64_t id, std::string reply);
  // The request of `id` failed: its callback hears so now.
  void FailRequest(uint64_t id);
  // A claimed request (marked busy) hears of its failure and leaves the sent list.
  void ReplyFailed(const Packed& request);
  void HandleError();
  // The sign-in window with `reason` (and no more reconnecting), unless the client or its main
  // window is closing, there is no main interface, or the cache was fixed.
  void ShowSignInError(const std::string& reason);
  void AskForTheCodeAgain();
  void LogoutSequence();
  void ResetSession();
  void SendPresenceIfNeeded();
  void SendFirstRequest();
  // The first request failed (UI thread): sent again later while the session is online.
  void FirstRequestFailed(const std::string& reply);
  // Sends the first request again when its back-off is over (session thread).
  void ResendFirstRequestWhenDue();
  void BuildPassword();
  void Connect();

  // Connection events (session thread).
  void OnError(int code, const std::string& text) override;
  void OnLogin() override;
  void OnLogout(bool autoAuthorize) override;
  void OnReadyState(TXMPPReadyState state) override;
  void OnReadyAuthd() override;
  void OnReqOn(const std::string& id, const std::string& from, const std::string& msg,
               const std::string& type) override;
  void OnReqFailed(const std::string& id) override;
  void OnMessage(const TXmppMessage& message) override;
  void OnRosterLoaded() override;
  void RosterInsert(TRoster& item) override;
  void RosterChange(TRoster& item, TXMPPRosterChangeType change) override;
  void RosterDelete(TRoster& item) override;

  // The friend list's steps (request.friends.cpp).
  template <class Operation> void RunOnSession(Operation&& operation);
  void SaveSessionFlags();
  bool IsFriendVisible(TRoster& item) const;
  void FriendPass();
  void ApplyFriendChoice(TRoster& item);
  void AddFriendItem(TRoster& item);
  void UpdateFriendItem(TRoster& item);
  void DeleteFriendItem(TRoster& item);
  bool FriendSoundsAllowed();
  void PlayPresenceSound(TXMPPPresence presence);
  void PlaySubscriptionSound(TXMPPSubscribe subscription);
  void AnnounceFriend(std::u16string text);
  // A friend's presence news, with its sound, unless it is what was last told of that friend: a
  // presence sent again unchanged (the user's record came with the first reply, a roster push)
  // is no news.
  void TellFriendNews(const TRoster& item, TXMPPPresence sound, std::u16string text);
  std::u16string FriendStatusText(const TRoster& item);
  bool OwnInSharedFriends() const;
  // A mutual contact that is not blocked and is not the user himself.
  bool IsFriend(const TRoster& item) const;
  // The roster entry of the friend a stanza came from: an account of the service's own domain;
  // nil for anyone else.
  const TRoster* FriendOf(std::string_view from) const;

  TRequestSetup fSetup;
  std::unique_ptr<TXmpp> fXmpp;
  std::unique_ptr<platform::Thread> fThread;
  std::atomic<bool> fTerminated{false};
  std::atomic<bool> fFinished{false};
  std::atomic<uint64_t> fPasses{0};
  TXMPPReadyState fLastAnnounced = rsOffline;

  mutable std::mutex fPendingLock; // taken before fSentLock
  std::deque<Packed> fPending;
  mutable std::mutex fSentLock;
  std::deque<Packed> fSent;

  char fPresenceTag = 0; // its address tags the queued presence updates of this session
  std::mutex fPostedLock;
  std::vector<std::function<void(TXmpp&)>> fPosted;

  std::mutex fWakeLock;
  std::condition_variable fWake;
  std::atomic<bool> fWakeUp{false};

  // Session thread only: the last pass found the session trying to connect or connected, and a
  // pass found it stopped since.
  bool fTrying = false;
  bool fStopped = false;
  std::atomic<bool> fConnectArmed{false};
  std::atomic<bool> fErrorPending{false};
  std::atomic<bool> fSilent{false};
  std::atomic<bool> fSessionReady{false};
  std::atomic<int> fAttempts{0};
  // The first request's next try, as ticks of the clock; NoResend while none is due.
  static constexpr platform::Duration::rep NoResend = platform::Duration::max().count();
  std::atomic<platform::Duration::rep> fFirstResendAt{NoResend};
  std::atomic<int> fFirstResends{0};
  platform::TimePoint fLastKeepalive{};
  int fErrorCode = 0;
  std::string fErrorText;
  // Identity: set on the UI thread, read by the session thread inside a synchronous call.
  std::string fLogin;
  std::string fResource = "lib";
  uint32_t fKeyNumber = 0;
  std::string fLastLogin;
  // The number signs in with a code the user typed (not a saved key); the service refused it, and
  // the keyless session that follows only earns the number a new code.
  bool fCodeTyped = false;
  bool fCodeRefused = false;
  TXMPPPresence fWantedPresence = psOffline;
  TXMPPPresence fLastSentPresence = psOffline;
  bool fInvisibleSent = false;
  // What each friend's presence was last told as, by roster key (UI thread; a new session
  // tells anew).
  std::map<std::string, std::u16string> fFriendNews;
  TSessionValues fValues; // UI thread only
  // The UI thread runs a synchronous call of the session thread, which waits for it.
  std::atomic<int> fServingSync{0};
  std::atomic<std::thread::id> fSessionThreadId{};
  std::atomic<bool> fAnnounceOwnStatus{false};
  // Session-thread copies of the client's session values (SaveSessionFlags).
  int fFriendMask = 0;
  uint8_t fRole = 0;
  std::string fOwnLogin;
  std::vector<std::string> fSharedFriends;
};

} // namespace qev::client
