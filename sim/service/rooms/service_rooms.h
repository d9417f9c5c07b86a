// The rooms the test community service hosts: a registry of rooms by id, each served by the
// client's own room data and controls on a host without a participant or UI, running the room
// program assembled with the package's serving-side texts. It knows nothing of XMPP: the service
// hands it each room request with the caller's identity from its user table, and sends the
// reply and the pushes it gives back. One thread (the owner's) makes every call; the service runs
// it on a thread of its own and posts requests to it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qev::platform {
class Clock;
}

namespace qev::sim {

// Who sends a room request, as the service knows the user (never from what the client sent).
struct RoomCaller {
  uint32_t Id = 0;      // the user's id
  std::string Record;   // the user's record (TUser::Serialize, UTF-8), from the user table
  std::string Language; // the user's language code ("en"); empty reads as "en"
  bool Invisible = false;
};

// A push line and the ids of the users it goes to (the service maps ids to sessions).
struct RoomPush {
  std::vector<uint32_t> To;
  std::string Line; // "synch=<room>|...", UTF-8
};

// What a call gives back: the reply of the request (empty for calls that answer nothing), the
// pushes made while it ran, in the order they were made (send them after the reply), and the
// accounting commands the rooms asked for (kept for assertions; the service never runs them).
struct RoomAnswer {
  std::string Reply;
  std::vector<RoomPush> Pushes;
  std::vector<std::string> Commands;
};

// A room package as the rooms read it: its files ("config.base.pas", "inc/cards.pas") and their
// texts (UTF-8), the serving-side texts included; the script name the package's data names
// ("$sn$"; "main" when empty), and the title and description "get" and "info" give.
struct RoomPackage {
  std::vector<std::pair<std::string, std::string>> Files;
  std::string ScriptName;
  std::string Title;
  std::string Description;
};
// The room package at a path ("rgam/race"); nothing when there is no such package. Asked once
// for each room that opens.
using RoomPackageLookup = std::function<std::optional<RoomPackage>(const std::string& path)>;

// Bounds on what a client sends. A request past one of them is refused ("err:") and changes
// nothing.
inline constexpr size_t MaxRoomPathBytes = 96;            // "rgam/<name>"
inline constexpr size_t MaxRoomRequestNameBytes = 64;     // "synch", an intercept's name
inline constexpr size_t MaxRoomRequestParams = 16;        // the server id included
inline constexpr size_t MaxRoomParamBytes = 64 * 1024;    // a term, a message, a voice part
inline constexpr size_t MaxRoomRequestBytes = 256 * 1024; // every parameter together
inline constexpr size_t MaxUserRecordBytes = 4 * 1024;    // the caller's record from the table
inline constexpr size_t MaxHostedRooms = 4096;            // rooms open at once, all users'
// Each user's share, so that one user, or a few, cannot take every other user's rooms or time:
// the rooms a user opened, for as long as they are open (whoever is left in them), the rooms it
// is in at once (its own among them), and its requests as a bucket that fills at the rate and
// holds a burst (measured on `ServiceRoomsOptions::RunClock`).
inline constexpr size_t MaxRoomsOpenedPerUser = 32;
inline constexpr size_t MaxRoomsEnteredPerUser = 64;
inline constexpr uint32_t UserRequestsPerSecond = 500;
inline constexpr uint32_t UserRequestBurst = 1000;

// How the rooms are run.
struct ServiceRoomsOptions {
  // The service's administrator, who may close any room ("close"); 0: nobody.
  uint32_t AdministratorId = 0;
  // Where the game rooms write their game logs; empty: a folder of the rooms' own under the
  // system's temporary folder, removed with the rooms (unless the client's log folder is set).
  std::string GameLogFolder;
  // How long one run of a room's program (a request, a timer, a bot's move, the program's own
  // run when the room opens) may take: a run past it is halted, its request answered
  // "err:room_program_failed#...", and the room closed ("downtime=<room>|error" to its users).
  // Below the service's wait for the rooms, so that the rooms answer first.
  std::chrono::milliseconds RunBound{5000};
  // The clock the bound and each user's rate of requests are measured on; none: the real clock.
  platform::Clock* RunClock = nullptr;
  // How long, on the rooms' clock, a user whose session ended (cut off, signed out, its server
  // stopped) keeps its places in its rooms: its seat, its part, a room it alone is left in. A
  // request of the user's to a room within it takes the user back there as if nothing happened;
  // past it the user leaves the rooms it has not come back to. 0: it leaves at once.
  std::chrono::milliseconds SessionGrace{120'000};
};

// One hosted room as a test sees it.
struct HostedRoomView {
  uint32_t Id = 0;
  std::string Path;            // "rcha/lobby"
  uint32_t Manager = 0;        // the manager's user id, 0 without one
  std::vector<uint32_t> Users; // the participants' ids, in the order they entered
  int32_t Mode = 0;            // i__.mode (the room mode's ordinal)
  uint64_t ConfigId = 0;       // c__.id
  // Those of the users who entered invisibly, whom nobody is told of.
  std::vector<uint32_t> Hidden;
};

class ServiceRoomsImpl;

class ServiceRooms {
public:
  // `packages` gives each room's package when a room of its path opens. The rooms use the
  // client's process-wide state (its script engine, its UI thread's slot): make, call and destroy
  // them on one thread, in a process that runs no client of its own.
  explicit ServiceRooms(RoomPackageLookup packages, ServiceRoomsOptions options = {});
  ~ServiceRooms();
  ServiceRooms(const ServiceRooms&) = delete;
  ServiceRooms& operator=(const ServiceRooms&) = delete;

  // A room request of a client: `path` the room's package ("rcha/lobby"), `name` the request
  // ("get", "synch", "out", "msgtxt", ...), `params` as the client sent them: the room's server
  // id first, except "get", which comes as [entry, kind, server id] (kind "new": a new room, its
  // caller the manager; "open": the room of that id; "info": that room's state, or an entry when
  // the caller has left it meanwhile). A bad request answers "err:<reason>" and changes nothing;
  // a user past its share answers "err:too_many_requests", "err:too_many_own_rooms" or
  // "err:too_many_entered_rooms" to that user alone.
  RoomAnswer Request(const RoomCaller& caller, const std::string& path, const std::string& name,
                     const std::vector<std::string>& params);
  // Moves the rooms' virtual clock on: script timers run, bots whose turn it is move, and the
  // time that turn time-outs ("wake") are measured by passes; a game room that went an hour
  // without a step closes ("downtime=<room>|downtime"); users whose session ended leave the rooms
  // they have not come back to within the grace.
  RoomAnswer Advance(std::chrono::milliseconds elapsed);
  // The service goes down: every participant of every room gets "downtime" with the reason, and
  // the rooms close.
  RoomAnswer Downtime(const std::string& reason);
  // One room goes down: its participants get "downtime" with the reason and it closes. The reply
  // is "ok", or "err:room_not_found" (nothing sent).
  RoomAnswer Downtime(uint32_t roomId, const std::string& reason);
  // A user's session ended (the last one, when it had several): the user keeps its places in
  // its rooms for `ServiceRoomsOptions::SessionGrace`; once `Advance` passes it, the user leaves
  // every room it has not made a request to since, as with "out". A user who signed off (a
  // client that quits) leaves them at once.
  RoomAnswer Disconnected(uint32_t userId, bool signedOff = false);

  // The open rooms, by id.
  std::vector<HostedRoomView> Rooms() const;
  // The errors of the rooms' programs so far (each "<interface id> <room id> <what>: <text>"),
  // taken.
  std::vector<std::string> TakeScriptErrors();

private:
  std::unique_ptr<ServiceRoomsImpl> fImpl;
};

} // namespace qev::sim
