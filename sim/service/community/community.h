// A test community service on loopback: a real Prosody with the service's external component,
// serving from what the test gives it: interface packages from fixture folders (their content
// archives over a loopback HTTPS server of the same test authority), a table of users with their
// sign-in keys, friends and blocks (friend requests change Prosody's rosters and blocking lists
// for real), handlers for the packages' own script requests, and pushes on the test's command.
// Room requests go to the rooms it hosts (sim/service/rooms), on a thread of their own; their
// replies and pushes go back over XMPP, addressed per user. Test code only; Linux only.
#pragma once

#include "sim/service/community/outbox.h"
#include "sim/service/community/packages.h"
#include "sim/service/community/prosody.h"
#include "sim/service/rooms/service_rooms.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qev::platform {
class Clock;
}

namespace qev::sim {

class ComponentLink;
class PeerConnection;
class ProsodyServer;
class ScriptedPeer;

// The first key the service hands out; lower ones are keys of the old kind.
inline constexpr uint32_t FirstServiceKey = 1'000'000'000;

struct ServiceUser {
  std::string Number;   // the login's digits, also the account's name in Prosody
  uint32_t Key = 0;     // 0: none yet; the first sign-in (as the guest) gets one
  uint32_t Id = 0;      // the user id of block replies; 0: made from the table position
  std::string Nickname; // the name friend requests and rosters use
  int Role = 1;
  int Rating = 0;
  std::vector<std::string> Friends; // numbers; made mutual and put in both rosters at the start
  std::vector<std::string> Blocks;  // numbers this user blocks
  // Further lines put in front of every "get" reply to this user ("$cn$=3", say).
  std::vector<std::string> SessionLines;
  // What the rooms read of the user's record besides the above.
  uint16_t Rank = 0;   // 0 to 10
  uint32_t Growth = 0; // towards the next rank
  // The quota counters as the record's text: daily games, monthly games, transfers, renames and
  // the month's invisibility caps (65535: unlimited).
  std::string Quotas = "65535.65535.65535.65535.0";
  // The user's own invisibility: the rooms take it in invisible (with a cap to spend).
  bool Invisible = false;
};

// A request as the component received it.
struct ServiceRequest {
  std::string From;     // the full address of the client
  std::string Login;    // the account (the guest account for a first sign-in)
  std::string Resource; // the client's resource (the phone number for a first sign-in)
  std::string Language;
  std::string Path;      // "dlgs/profile"
  std::string Name;      // "get", "afriend", or a script's own
  std::string Validator; // the validator line of "get"
  std::vector<std::string> Params;
};

// A request as the service answered it: whether the reply carried the package and the content
// archive's record.
struct ServedRequest {
  ServiceRequest Request;
  bool PackageSent = false;
  bool ArchiveOffered = false;
};

// The reply text of a script request; called on the component's thread.
using ServiceHandler = std::function<std::string(const ServiceRequest&)>;

struct CommunitySetup {
  // Folders "mwnd/<name>" and "dlgs/<name>" of packages (see packages.h).
  std::filesystem::path Fixtures = DefaultFixturesFolder();
  // Development folders of room packages and dialogs ("rgam/chess/source/..."); a path that
  // `Fixtures` has too is served from there. A missing folder serves no rooms.
  std::filesystem::path RoomPackages = DefaultRoomPackagesFolder();
  // How long the component waits for the rooms to answer a request before it answers
  // "err:timeout" itself.
  std::chrono::milliseconds RoomWait{10'000};
  std::vector<ServiceUser> Users;
  // By "<path> <request>" ("dlgs/profile save"), or by the request name alone.
  std::map<std::string, ServiceHandler> Handlers;
  // The service domain and the device number of the sign-in (see ProsodyOptions); the client
  // as it ships signs in to its built-in domain with its own machine's device number, which
  // AnyDevice takes. The archives' addresses stay "https://localhost:<port>", which the
  // certificate names only for the default.
  std::string Domain{ProsodyDomain};
  std::optional<uint32_t> Device = ProsodyDevice;
  // The code phoned to a number that signs in without a key (a new number too), called on the
  // component's thread. Set, sign-in has its code step: the keyless session's first reply
  // phones the code, the guest without a number is refused, and the sign-in with the number and
  // its code as key gets the number's key (and makes it a user when it was none). Unset, the
  // keyless session's first reply brings the key at once.
  std::function<std::string(const std::string& number)> ConfirmationCode;
  // Prosody modules of the test's own ("mod_<name>.lua" files), loaded beside the service's.
  std::vector<std::filesystem::path> ProsodyModules;
  // Set: the rooms' clock follows this clock (qev-service's `--real-time` gives the real one), so
  // turns time out, bots move and the grace of ended sessions passes as time goes. Unset: the
  // rooms' clock moves only by `AdvanceRooms`. It must outlive the service.
  platform::Clock* RoomClock = nullptr;
  // Set: the keys the service hands out are kept in this file beyond its run, as a service keeps
  // its accounts, and those kept by an earlier run are taken at the start (kept_keys.h), so an
  // installation that signed in before signs in again as its user. Unset: each run starts from
  // `Users`.
  std::filesystem::path KeptKeys;
};

// The service as qev-service runs it for the client as it ships: the client's built-in domain and
// its device number, and `code` phoned to every number that signs in without a key (`phoned`, when
// given, hears of each on the component's thread).
CommunitySetup ShippedClientSetup(
    std::string code,
    std::function<void(const std::string& number, const std::string& code)> phoned = {});

// A code the service phoned.
struct SentCode {
  std::string Number;
  std::string Code;
  bool operator==(const SentCode&) const = default;
};

// An accounting command a room asked for ("decriment_resource", ...): recorded, never run.
struct AccountingCommand {
  std::string Number; // the user whose request made it; empty for the rooms' clock
  std::string Path;   // the room package of that request
  std::string Text;
  bool operator==(const AccountingCommand&) const = default;
};

// When the pushes a room request made go out, against the request's reply. Normally right after
// it, in one write; tests may send them first or hold them for `ReleaseRoomPushes`.
enum class RoomPushTiming { AfterReply, BeforeReply, Held };

class RoomThread;
class RoomClockFollower;

// A roster item and the blocking list of a user, as Prosody keeps them.
struct ServerRosterItem {
  std::string Jid;
  std::string Name;
  std::string Subscription;
  bool operator==(const ServerRosterItem&) const = default;
};
struct ServerUserView {
  std::vector<ServerRosterItem> Roster; // sorted by address
  std::vector<std::string> Blocked;     // sorted
  std::vector<std::string> Sessions;    // the resources of the user's sessions now, sorted
};

class CommunityService {
public:
  explicit CommunityService(CommunitySetup setup = {});
  ~CommunityService();
  CommunityService(const CommunityService&) = delete;
  CommunityService& operator=(const CommunityService&) = delete;

  // Empty once everything runs; else what failed (Prosody missing, a bad fixture, ...).
  const std::string& Error() const { return fError; }
  ProsodyServer& Prosody() { return *fProsody; }
  // How many times Prosody took the service's component: once at the start, once more after
  // each restart of Prosody, which the component outlives by connecting again.
  int ComponentAccepts() const;
  // Keeps the component from connecting again after a restart of Prosody until released, so that
  // clients meet the server without the service.
  void HoldComponentReconnects(bool hold);
  uint16_t ClientPort() const;
  uint16_t HttpsPort() const;
  // The test authority of the XMPP and the HTTPS server (text, and a file of it).
  const std::string& CaPem() const;
  std::filesystem::path CaFile() const;
  // Where sign-in keys of clients may be kept (in the service's own folder).
  std::filesystem::path KeyFolder() const;
  // A copy: packages may change while the service runs.
  std::map<std::string, ServicePackage> Packages() const;
  // Replaces a file of a package, or adds it; from the next "get" on, clients that hold the old
  // package get the new one. False for an unknown package.
  bool ChangePackageFile(const std::string& path, const std::string& name, const std::string& text);

  // Adds or replaces a handler while the service runs.
  void Handle(const std::string& key, ServiceHandler handler);
  // Adds a user while the service runs (its friends and blocks are not applied). False, and
  // nothing added, for a nickname the client would refuse.
  bool AddUser(ServiceUser user);
  // A copy of the user's entry; nothing for an unknown number.
  std::optional<ServiceUser> User(const std::string& number) const;
  // Requests received so far for a path ("mwnd/main") and request name.
  int RequestCount(const std::string& path, const std::string& name) const;
  // Every request answered so far, in order.
  std::vector<ServedRequest> Requests() const;
  // How often a package's content archive was downloaded ("dlgs/about").
  int ArchiveDownloads(const std::string& path) const;
  // The codes phoned so far, in order.
  std::vector<SentCode> CodesSent() const;

  // Sends pushes to the signed-in user (to the address of its last request, else its "lib"
  // session), in order, through the component as the service's own; false when the connection
  // to Prosody is gone.
  bool Push(const std::string& number, const std::string& text);
  bool Push(const std::string& number, const std::vector<std::string>& texts);

  // What Prosody keeps for the user (asked of Prosody, not of the table), and the sessions it
  // has; nothing when it did not answer in time.
  std::optional<ServerUserView> ServerSide(const std::string& number);

  // --- Rooms ---
  // The user id the rooms know a user by, and the record they get of it (as of now); nothing for
  // an unknown number.
  std::optional<uint32_t> UserId(const std::string& number) const;
  std::optional<std::string> UserRecord(const std::string& number,
                                        const std::string& language = "en") const;
  // Moves the rooms' clock on and sends the pushes that made; false when the rooms did not
  // answer in time.
  bool AdvanceRooms(std::chrono::milliseconds elapsed);
  // Tells the users of one room, or of every room, that the service takes it down, and closes
  // it; false for an unknown room.
  bool Downtime(uint32_t roomId, const std::string& reason);
  bool Downtime(const std::string& reason);
  // Every session of the user loses its connection at the server, as in a network drop (the
  // client hears no stream end and no error, and reconnects as it does for users). Prosody ends
  // the sessions, and the user, with no session left, keeps its places in its rooms for the
  // grace on the rooms' clock (`ServiceRoomsOptions::SessionGrace`); past it (`AdvanceRooms`) it
  // leaves the rooms it did not come back to, and the others hear it as they hear a user leave.
  // Returns once the rooms have heard of it; false when the user had no session. Not to be
  // called on the component's thread (a handler).
  bool CutOff(const std::string& number);
  // The rooms open now (empty when they did not answer in time).
  std::vector<HostedRoomView> Rooms();
  // The reply to a window's "rooms" (when no handler of the test's answers it): a line
  // "rooms=<count>", then for each open room "open=<kind>|<name>|<id>|<title>|<nicknames>": its
  // package's title and the nicknames of the users in it who did not enter invisibly (", "
  // between them).
  std::string RoomList();
  // The accounting commands the rooms asked for, in order.
  std::vector<AccountingCommand> Commands() const;
  void SetRoomPushTiming(RoomPushTiming timing);
  // Sends the pushes held so far, in order; how many stanzas went.
  size_t ReleaseRoomPushes();
  // A user on a slow line: the room pushes to the user wait from now on until released, and
  // then go at once, as the outbox sends what it holds (the lines to one session as one push).
  // The release says how many push lines went; the user's pushes go as they come again.
  void HoldRoomPushesTo(const std::string& number);
  size_t ReleaseRoomPushesTo(const std::string& number);
  // Keeps the rooms busy, as a room program that takes long does, until the promise is kept or
  // goes: whatever reaches the rooms meanwhile waits behind it, so a test knows the rooms are late.
  [[nodiscard]] std::promise<void> HoldRooms();
  // How long from now on the service waits for the rooms (see CommunitySetup::RoomWait).
  void SetRoomWait(std::chrono::milliseconds wait);

private:
  void OnStanza(const std::string& stanza);
  std::string Answer(const ServiceRequest& request);
  std::string AnswerGet(const ServiceRequest& request, ServedRequest& served);
  std::string AnswerFriend(const ServiceRequest& request);
  ServiceUser* FindUser(const std::string& number);
  ServiceUser* FindByName(const std::string& name);
  uint32_t IdOf(const ServiceUser& user) const;
  static std::string RecordOf(const ServiceUser& user, uint32_t id, const std::string& language);
  std::string JidOf(const std::string& number) const;
  void WriteAccounts();
  void WriteCodes();
  // The key lines of a first reply: a code phoned, or the key of a sign-in without one.
  void FirstSignInLines(const ServiceRequest& request, const std::string& number,
                        const std::function<void(const std::string&)>& line);
  // Sends the change to Prosody; waits for its answer when `wait` (not on the component's thread).
  bool Admin(const std::string& changes, bool wait);
  std::optional<std::string> AdminCall(const std::string& type, const std::string& body);
  void ServeArchive(PeerConnection& client);
  // Logs a request as answered; the index of its entry in the log.
  size_t Log(const ServiceRequest& request);
  // The block a "get" reply carries before its own lines: the package unless the validator's
  // digest is current, the archive's record unless it is installed.
  std::string PackageBlock(const ServicePackage& package, const std::string& validator,
                           ServedRequest& served) const;
  void ServeRoom(const ServiceRequest& request, const std::string& id);
  // The rooms' pushes, a line for each addressee, for users with a session.
  std::vector<Outgoing> PushLines(const std::vector<RoomPush>& pushes);
  // Keeps what the link's thread answers until the stanzas of the read it serves are served.
  void Queue(std::vector<Outgoing> items);
  // Writes what is queued, its push lines joined, then `stanzas`: everything the service sends
  // goes through here, so Prosody takes it in the order it was made. False when the connection
  // is gone.
  bool Send(const std::string& stanzas);
  // Runs work of the rooms outside any request: its commands recorded under `number` (empty:
  // the rooms' own), its pushes sent at once; nothing when the rooms did not answer in time or
  // Prosody is gone.
  std::optional<RoomAnswer> RunRooms(std::function<RoomAnswer(ServiceRooms&)> work,
                                     const std::string& number = "");
  // Prosody says the user's last session ended: a user who was in rooms is away from them, for
  // the grace; one who signed off has left them.
  void SessionEnded(const std::string& number, bool signedOff);
  // Sends the pushes at once, behind whatever is queued; false when the connection to Prosody is
  // gone.
  bool SendPushes(const std::vector<RoomPush>& pushes);
  std::string PushStanza(const std::string& to, const std::string& text);
  std::string ReplyStanza(const std::string& to, const std::string& id,
                          const std::string& reply) const;
  // The address pushes to a user go to: its last request's, else its "lib" session's.
  std::string AddressOf(const std::string& number) const;
  void Record(const std::string& number, const std::string& path,
              const std::vector<std::string>& commands);
  ServiceUser* FindById(uint32_t id);

  std::string fError;
  std::string fDomain;
  std::string fComponent; // the component's own domain
  std::filesystem::path fFolder;
  std::filesystem::path fKeptKeys;
  std::map<std::string, ServicePackage> fPackages; // guarded by fLock once the service runs
  std::unique_ptr<ProsodyServer> fProsody;
  std::unique_ptr<ScriptedPeer> fHttps;

  mutable std::mutex fLock;
  std::vector<ServiceUser> fUsers;
  std::map<std::string, ServiceHandler> fHandlers;
  std::map<std::string, std::string> fLastAddress; // number -> full address
  // Users whose session made room requests: only their sessions' ends concern the rooms (so a
  // process whose own client holds the client's state never has the rooms made for nothing).
  std::set<std::string> fRoomUsers;
  std::map<std::string, int> fRequestCounts;
  std::vector<ServedRequest> fServed;
  std::map<std::string, int> fArchiveDownloads; // by package path
  uint32_t fNextKey = FirstServiceKey;
  std::function<std::string(const std::string&)> fConfirmationCode;
  std::map<std::string, std::string> fPendingCodes; // number -> code phoned, until used
  std::vector<SentCode> fCodesSent;
  std::atomic<int> fNextId{0}; // of the stanzas the service sends
  std::map<std::string, std::optional<std::string>> fAdminAnswers; // id -> stanza when come
  std::condition_variable fAdminAnswered;
  std::vector<AccountingCommand> fCommands;
  RoomPushTiming fPushTiming = RoomPushTiming::AfterReply;
  std::vector<std::string> fHeldPushes;                      // stanzas
  std::map<std::string, std::vector<Outgoing>> fHeldForUser; // by number, while held
  // Read by the link's thread; a test may change it while the service runs.
  std::atomic<std::chrono::milliseconds> fRoomWait;
  std::mutex fOutboxLock; // held while the outbox is written, so that writes keep their order
  std::vector<Outgoing> fOutbox;

  std::unique_ptr<RoomThread> fRooms; // before the link: requests reach it from the link's thread

  // Set once fLink holds the link: a stanza may come before the link's constructor has returned.
  std::atomic<bool> fLinkSet{false};
  std::unique_ptr<ComponentLink> fLink; // its thread calls back until it goes
  // Last: it moves the rooms through the link until it goes.
  std::unique_ptr<RoomClockFollower> fRoomClock;
};

} // namespace qev::sim
