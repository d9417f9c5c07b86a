// The registry of hosted rooms: ids, entering ("new", "open", "info"), the mapping of a client's
// room request onto the room's control (the server id first; "get" as entry, kind and server id),
// the bounds on what a client sends, pushes addressed by user id, a manager who leaves handing the
// room on, rooms closing when their last user leaves, and the rooms' virtual clock.
#include "sim/service/rooms/service_rooms.h"

#include "client/cross_controls/CC.panel.h"
#include "client/cross_controls/funcs.h"
#include "client/cross_controls/qevcontrols.h"
#include "client/qevAr.services.h"
#include "client/scripter/htscriptparse.async.h"
#include "client/shell/glob.h"
#include "client/shell/lib_qev.h"
#include "common/utf.h"
#include "platform/clock.h"
#include "platform/ui/controls.h"
#include "platform/ui/runtime.h"
#include "platform/win_sim.h"
#include "sim/service/rooms/hosted_room.h"
#include "sim/service/rooms/run_bound.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <map>
#include <unistd.h>

namespace qev::sim {

using client::Variant;

namespace {

constexpr std::u16string_view RoomKinds[] = {u"rcus", u"ruse", u"rcha", u"rgam"};

// The requests whose parameter count (after the server id) the rooms rely on; any other name
// (the room program's own requests) takes what its program reads.
struct RequestArity {
  std::string_view Name;
  size_t Count;
};
constexpr RequestArity KnownArities[] = {
    {"synch", 3}, {"info", 0}, {"msgtxt", 2}, {"msgvc", 4},
    {"bot", 0},   {"draw", 0}, {"wake", 0},   {"close", 0},
};

std::optional<uint32_t> ParseId(std::string_view text) {
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

// "<kind>/<name>": one of the room kinds, and a name of letters, digits, "_", "-" and ".".
bool ValidPath(std::string_view path, std::u16string& kind, std::u16string& name) {
  if (path.size() > MaxRoomPathBytes || path.size() < 6 || path[4] != '/')
    return false;
  kind = common::Utf8ToUtf16(path.substr(0, 4));
  if (std::find(std::begin(RoomKinds), std::end(RoomKinds), kind) == std::end(RoomKinds))
    return false;
  const std::string_view rest = path.substr(5);
  for (char c : rest) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
    if (!allowed)
      return false;
  }
  name = common::Utf8ToUtf16(rest);
  return true;
}

// The entry's options the control reads: "/cd" (enter without chat) and "/ri" (invisible).
std::u16string EntryOptions(std::string_view entry, bool invisible) {
  std::u16string options;
  if (entry.find("/cd") != std::string_view::npos)
    options += u"/cd";
  if (invisible || entry.find("/ri") != std::string_view::npos)
    options += u"/ri";
  return options;
}

// Whether a "&#34;" at `at` of a term delimits a quoted value: right after "{name," or right
// before a closing brace.
bool DelimitingQuote(std::u16string_view term, size_t at) {
  if (at + 5 < term.size() && term[at + 5] == u'}')
    return true;
  if (at < 2 || term[at - 1] != u',')
    return false;
  const auto nameChar = [](char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'_';
  };
  size_t open = at - 1;
  while (open > 0 && nameChar(term[open - 1]))
    --open;
  return open > 0 && open < at - 1 && term[open - 1] == u'{';
}

// A parameter as the window had it before writing it into the request: the window writes every
// double quote as "&#34;", so a term's quoted values ({name,"QWxpY2U="}) would otherwise reach the
// room's data undelimited, and be decoded with the quotes' text as part of them. In a term only
// the quotes that delimit values come back: a quote inside a plain text value was "&#34;" in the
// window's term already, and its type reads it so.
Variant ParamValue(std::string_view text) {
  const std::u16string written = common::Utf8ToUtf16(text);
  constexpr std::u16string_view Quote = u"&#34;";
  if (written.empty() || written.front() != u'{')
    return Variant(client::ReplaceAll(written, Quote, u"\""));
  std::u16string value;
  value.reserve(written.size());
  for (size_t at = 0; at < written.size();) {
    if (written.compare(at, Quote.size(), Quote) == 0) {
      value += DelimitingQuote(written, at) ? std::u16string(u"\"") : std::u16string(Quote);
      at += Quote.size();
    } else {
      value += written[at++];
    }
  }
  return Variant(std::move(value));
}

std::u16string Key(uint32_t userId) {
  return common::Utf8ToUtf16(std::to_string(userId));
}

// Who a game room would be handed to when this user leaves: the next user who may play; 0 in
// other rooms, or when nobody may.
uint32_t NextManager(THostedRoom& room, uint32_t leaving) {
  client::TGameRoomCtrl* game = room.GameControl();
  client::TUser* user = game ? game->findUserByID(leaving) : nullptr;
  return user ? game->nextManager(*user, false) : 0;
}

} // namespace

// Everything the rooms share: the client's script engine set up once, a headless panel the rooms
// sit in, and a UI runtime of their own on a manual clock (the rooms' virtual time).
class ServiceRoomsImpl {
public:
  ServiceRoomsImpl(RoomPackageLookup packages, ServiceRoomsOptions options)
      : fPackages(std::move(packages)), fOptions(options) {
    static const bool registered = [] {
      const bool units = client::RegisterUnits(client::MakeClientServices());
      RegisterHostedRoomScript();
      return units;
    }();
    fRegistered = registered;
    if (!fOptions.GameLogFolder.empty()) {
      client::TDirs.Log = common::Utf8ToUtf16(fOptions.GameLogFolder);
    } else if (client::TDirs.Log.empty()) {
      fOwnLogs = std::filesystem::temp_directory_path() /
                 ("qev_service_rooms_" + std::to_string(::getpid()) + "_" +
                  std::to_string(reinterpret_cast<uintptr_t>(this)));
      client::TDirs.Log = fOwnLogs.u16string();
    }
    client::GlobalsSetup().Ui = &fUi;
    client::BindScriptAsync(fUi);
  }
  ~ServiceRoomsImpl() {
    // Rooms go while the panel, the runtime and the engine's binding are there.
    fRooms.clear();
    client::StopScriptAsync();
    if (client::GlobalsSetup().Ui == &fUi)
      client::GlobalsSetup().Ui = nullptr;
    if (!fOwnLogs.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(fOwnLogs, ignored);
      client::TDirs.Log.clear();
    }
  }

  RoomAnswer Request(const RoomCaller& caller, const std::string& path, const std::string& name,
                     const std::vector<std::string>& params);
  RoomAnswer Advance(std::chrono::milliseconds elapsed);
  RoomAnswer Downtime(const std::string& reason);
  RoomAnswer Downtime(uint32_t roomId, const std::string& reason);
  RoomAnswer Disconnected(uint32_t userId, bool signedOff);
  std::vector<HostedRoomView> Rooms() const;
  std::vector<std::string> TakeScriptErrors() {
    std::vector<std::string> errors;
    errors.swap(fErrors);
    return errors;
  }

private:
  struct Entry {
    std::string Path;
    std::unique_ptr<THostedRoom> Room;
    uint32_t Opener = 0; // the user whose "new" opened it
    bool Shared = false; // another user than the opener has entered it
  };
  // A user's requests as a bucket: full at first, one taken a request, filled at the rate.
  struct Allowance {
    double Left = UserRequestBurst;
    platform::TimePoint Filled{};
  };

  bool TakeRequest(uint32_t userId);
  // The user leaves the room as with "out", its pushes and what follows into the answer.
  void Leave(uint32_t userId, uint32_t roomId, RoomAnswer& answer);
  // Users whose session ended, by (user, room) they have not come back to: when they leave.
  void LeaveAfterGrace(RoomAnswer& answer);
  size_t RoomsOpenedBy(uint32_t userId) const;
  size_t RoomsEnteredBy(uint32_t userId) const;

  RoomAnswer Enter(const RoomCaller& caller, const std::string& path, const std::u16string& kind,
                   const std::u16string& packageName, const std::vector<std::string>& params);
  RoomAnswer OfflineEntry(const std::string& path);
  // The package at the path; nothing when there is none or its lookup failed.
  std::optional<RoomPackage> LookUpPackage(const std::string& path);
  std::unique_ptr<THostedRoom> OpenRoom(const std::string& path, const std::u16string& kind,
                                        const std::u16string& packageName, uint32_t id,
                                        std::string& error);
  // The room's pushes and commands into the answer, then what its users leaving left to do: the
  // manager handed on (`managerBefore`), an empty room closed.
  void Collect(uint32_t id, RoomAnswer& answer);
  void AfterLeave(uint32_t id, uint32_t managerBefore, uint32_t handTo, RoomAnswer& answer);
  void CloseRoom(uint32_t id, const std::string& downtime, RoomAnswer& answer);
  void PushToAll(THostedRoom& room, const std::string& line, RoomAnswer& answer);
  // The ids of the open rooms (those that list the user of `key` when given): a list of its own,
  // since the work done for each may close rooms.
  std::vector<uint32_t> RoomIds(const std::u16string& key = {}) const {
    std::vector<uint32_t> ids;
    for (const auto& [id, entry] : fRooms)
      if (key.empty() || entry.Room->Control().findUserByName(key) != nullptr)
        ids.push_back(id);
    return ids;
  }

  RoomPackageLookup fPackages;
  ServiceRoomsOptions fOptions;
  platform::RealClock fRealClock;
  platform::Clock& fRunClock{fOptions.RunClock ? *fOptions.RunClock : fRealClock};
  RunBound fRunBound{fRunClock, fOptions.RunBound};
  std::map<uint32_t, Allowance> fAllowances;
  bool fRegistered = false;
  std::filesystem::path fOwnLogs;
  platform::ManualClock fClock;
  platform::SimWindowSystem fWindows{&fClock};
  platform::ui::UiRuntime fUi{fWindows};
  platform::ui::Form fForm;
  client::TQevLayout& fLayout{fForm.Add<client::TQevLayout>(fForm)};
  client::TPanel fPanel{fLayout, u"rooms", true};
  std::map<uint32_t, Entry> fRooms;
  std::map<std::pair<uint32_t, uint32_t>, platform::TimePoint> fAway;
  uint32_t fNextId = 1;
  std::vector<std::string> fErrors;
};

RoomAnswer ServiceRoomsImpl::Request(const RoomCaller& caller, const std::string& path,
                                     const std::string& name,
                                     const std::vector<std::string>& params) {
  RoomAnswer answer;
  const auto refuse = [&answer](std::string_view reason) {
    answer.Reply = "err:" + std::string(reason);
    return answer;
  };
  if (!fRegistered)
    return refuse("service_unavailable");
  std::u16string kind, packageName;
  if (!ValidPath(path, kind, packageName) || name.empty() ||
      name.size() > MaxRoomRequestNameBytes || name.find_first_of("|\r\n=") != std::string::npos)
    return refuse("invalid_request");
  if (params.size() > MaxRoomRequestParams)
    return refuse("invalid_request");
  size_t total = 0;
  for (const std::string& param : params) {
    if (param.size() > MaxRoomParamBytes)
      return refuse("request_too_large");
    total += param.size();
  }
  if (total > MaxRoomRequestBytes)
    return refuse("request_too_large");
  if (caller.Id == 0 || caller.Record.empty() || caller.Record.size() > MaxUserRecordBytes)
    return refuse("invalid_user");
  if (!TakeRequest(caller.Id))
    return refuse("too_many_requests");
  if (name == "get")
    return Enter(caller, path, kind, packageName, params);

  const std::optional<uint32_t> id = params.empty() ? std::nullopt : ParseId(params.front());
  if (!id)
    return refuse("invalid_request");
  // The user's new session is at the room: it is back.
  fAway.erase({caller.Id, *id});
  const auto found = fRooms.find(*id);
  if (found == fRooms.end() || found->second.Path != path)
    return refuse("room_not_found");
  THostedRoom& room = *found->second.Room;
  const std::u16string key = Key(caller.Id);
  if (room.Control().findUserByName(key) == nullptr)
    return refuse("user_not_found");
  for (const RequestArity& known : KnownArities)
    if (known.Name == name && params.size() - 1 != known.Count)
      return refuse("invalid_request");

  if (name == "close") {
    // The administrator's close: the room's users hear that the service closed it.
    if (fOptions.AdministratorId == 0 || caller.Id != fOptions.AdministratorId)
      return refuse("not_enough_rights");
    answer.Reply = "ok";
    CloseRoom(*id, "admin", answer);
    return answer;
  }

  std::vector<Variant> roomParams;
  roomParams.reserve(params.size() - 1);
  for (size_t i = 1; i < params.size(); ++i)
    roomParams.push_back(ParamValue(params[i]));
  const uint32_t managerBefore = room.Data().Manager();
  const uint32_t handTo = name == "out" ? NextManager(room, caller.Id) : 0;
  // Its opener leaving a room still at its settings, which nobody else has entered, cancels it:
  // the number it took goes to the next room, when no room has taken a number after it.
  const bool cancelled = name == "out" && caller.Id == found->second.Opener &&
                         !found->second.Shared && room.Data().Mode() == client::rmNew &&
                         *id + 1 == fNextId;
  const std::u16string language =
      common::Utf8ToUtf16(caller.Language.empty() ? "en" : caller.Language);
  answer.Reply =
      common::Utf16ToUtf8(room.Request(language, common::Utf8ToUtf16(name), roomParams, key));
  Collect(*id, answer);
  AfterLeave(*id, managerBefore, handTo, answer);
  if (cancelled && !fRooms.contains(*id) && *id + 1 == fNextId)
    fNextId = *id;
  return answer;
}

bool ServiceRoomsImpl::TakeRequest(uint32_t userId) {
  const platform::TimePoint now = fRunClock.Now();
  const auto [at, made] = fAllowances.try_emplace(userId, Allowance{UserRequestBurst, now});
  Allowance& allowance = at->second;
  if (!made && now > allowance.Filled) {
    const double seconds = std::chrono::duration<double>(now - allowance.Filled).count();
    allowance.Left =
        std::min<double>(UserRequestBurst, allowance.Left + seconds * UserRequestsPerSecond);
  }
  allowance.Filled = std::max(allowance.Filled, now);
  if (allowance.Left < 1)
    return false;
  allowance.Left -= 1;
  // A bucket left alone long enough to be full again is what a user never seen has: it need not
  // be kept.
  if (fAllowances.size() > MaxHostedRooms) {
    constexpr auto refill = std::chrono::seconds(UserRequestBurst / UserRequestsPerSecond + 1);
    std::erase_if(fAllowances,
                  [&](const auto& entry) { return now - entry.second.Filled >= refill; });
  }
  return true;
}

size_t ServiceRoomsImpl::RoomsOpenedBy(uint32_t userId) const {
  // Counted while the room is open, not while its opener is in it: one user opening rooms and
  // another keeping them filled used to take every room of the service between the two.
  return static_cast<size_t>(
      std::count_if(fRooms.begin(), fRooms.end(),
                    [userId](const auto& room) { return room.second.Opener == userId; }));
}

size_t ServiceRoomsImpl::RoomsEnteredBy(uint32_t userId) const {
  const std::u16string key = Key(userId);
  return static_cast<size_t>(std::count_if(fRooms.begin(), fRooms.end(), [&key](const auto& room) {
    return room.second.Room->Control().findUserByName(key) != nullptr;
  }));
}

RoomAnswer ServiceRoomsImpl::Enter(const RoomCaller& caller, const std::string& path,
                                   const std::u16string& kind, const std::u16string& packageName,
                                   const std::vector<std::string>& params) {
  RoomAnswer answer;
  // As the room window sends it: [entry, "new", general parameters...] or [entry, "open", server
  // id, general parameters...]. The general parameters are the window's own: the control takes
  // [record, kind, options].
  const std::string how = params.size() >= 2 ? params[1] : std::string();
  if ((how != "new" && how != "offline" && params.size() < 3) || params.size() < 2) {
    answer.Reply = "err:invalid_request";
    return answer;
  }
  if (how == "offline") {
    return OfflineEntry(path);
  }
  std::vector<Variant> getParams{Variant(common::Utf8ToUtf16(caller.Record)),
                                 Variant(common::Utf8ToUtf16(how)),
                                 Variant(EntryOptions(params[0], caller.Invisible))};
  const std::u16string key = Key(caller.Id);
  const std::u16string language =
      common::Utf8ToUtf16(caller.Language.empty() ? "en" : caller.Language);

  if (how == "new") {
    if (RoomsOpenedBy(caller.Id) >= MaxRoomsOpenedPerUser) {
      answer.Reply = "err:too_many_own_rooms";
      return answer;
    }
    if (RoomsEnteredBy(caller.Id) >= MaxRoomsEnteredPerUser) {
      answer.Reply = "err:too_many_entered_rooms";
      return answer;
    }
    if (fRooms.size() >= MaxHostedRooms) {
      answer.Reply = "err:too_many_rooms";
      return answer;
    }
    std::string error;
    std::unique_ptr<THostedRoom> room = OpenRoom(path, kind, packageName, fNextId, error);
    if (!room) {
      answer.Reply = "err:" + error;
      return answer;
    }
    {
      // Whoever opens a room manages it, and the entry reply says so: the window checks its own
      // manager's steps against the room it received.
      client::TChangeModeScope trusted(room->Data(), client::ChangeModeTrusted);
      room->Data().SetManager(caller.Id);
    }
    const std::string reply = common::Utf16ToUtf8(room->Request(language, u"get", getParams, key));
    if (reply.starts_with("err:") || room->Control().findUserByName(key) == nullptr) {
      // A room nobody could enter was never opened: its id stays free.
      for (const std::u16string& text : room->TakeErrors())
        fErrors.push_back(common::Utf16ToUtf8(text));
      answer.Reply = reply.starts_with("err:") ? reply : "err:invalid_user";
      return answer;
    }
    const uint32_t id = fNextId++;
    fRooms.emplace(id, Entry{path, std::move(room), caller.Id});
    answer.Reply = reply;
    Collect(id, answer);
    return answer;
  }
  if (how != "open" && how != "upd" && how != "info") {
    answer.Reply = "err:invalid_request";
    return answer;
  }
  const std::optional<uint32_t> id = ParseId(params[2]);
  if (id)
    fAway.erase({caller.Id, *id});
  const auto found = id ? fRooms.find(*id) : fRooms.end();
  if (found == fRooms.end() || found->second.Path != path) {
    answer.Reply = "err:room_not_found";
    return answer;
  }
  THostedRoom& room = *found->second.Room;
  const bool listed = room.Control().findUserByName(key) != nullptr;
  if (!listed && RoomsEnteredBy(caller.Id) >= MaxRoomsEnteredPerUser) {
    answer.Reply = "err:too_many_entered_rooms";
    return answer;
  }
  // A window asks for its room's state when its session comes back. A user whose session was
  // cut off meanwhile has left the room and comes back in as one who enters, so that the others,
  // who heard it leave, hear it come back; a room that has closed meanwhile is not found.
  if (how == "info" && !listed)
    getParams[1] = Variant(std::u16string(u"open"));
  if (caller.Id != found->second.Opener)
    found->second.Shared = true;
  answer.Reply = common::Utf16ToUtf8(room.Request(language, u"get", getParams, key));
  Collect(*id, answer);
  return answer;
}

RoomAnswer ServiceRoomsImpl::OfflineEntry(const std::string& path) {
  // A game against the computer is served by the window itself: the service opens no room and
  // only names the package, whose title the window shows.
  RoomAnswer answer;
  const std::optional<RoomPackage> package = LookUpPackage(path);
  answer.Reply = package ? "offline\r\n" + package->Title + "\r\n" + package->Description
                         : "err:room_not_found";
  return answer;
}

std::optional<RoomPackage> ServiceRoomsImpl::LookUpPackage(const std::string& path) {
  try {
    return fPackages ? fPackages(path) : std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::unique_ptr<THostedRoom> ServiceRoomsImpl::OpenRoom(const std::string& path,
                                                        const std::u16string& kind,
                                                        const std::u16string& packageName,
                                                        uint32_t id, std::string& error) {
  const std::optional<RoomPackage> package = LookUpPackage(path);
  if (!package) {
    error = "room_not_found";
    return nullptr;
  }
  HostedRoomPackage hosted;
  hosted.Kind = kind;
  hosted.Name = packageName;
  for (const auto& [fileName, text] : package->Files)
    hosted.Texts[common::Utf8ToUtf16(fileName)] = common::Utf8ToUtf16(text);
  if (!package->ScriptName.empty())
    hosted.ScriptName = common::Utf8ToUtf16(package->ScriptName);
  hosted.Title = common::Utf8ToUtf16(package->Title);
  hosted.Description = common::Utf8ToUtf16(package->Description);
  try {
    auto room = std::make_unique<THostedRoom>(&fPanel, fUi, std::move(hosted), id, &fRunBound);
    if (!room->Error().empty()) {
      for (const std::u16string& text : room->TakeErrors())
        fErrors.push_back(common::Utf16ToUtf8(text));
      error = common::Utf16ToUtf8(room->Error());
      return nullptr;
    }
    return room;
  } catch (const std::exception& failure) {
    error = "room_program_failed#" + std::string(failure.what());
    return nullptr;
  }
}

void ServiceRoomsImpl::Collect(uint32_t id, RoomAnswer& answer) {
  const auto found = fRooms.find(id);
  if (found == fRooms.end())
    return;
  THostedRoom& room = *found->second.Room;
  std::vector<HostedPush> pushes = room.TakePushes();
  std::vector<std::u16string> commands = room.TakeCommands();
  if (room.Halted()) {
    // What a halted run asked for belongs to a change it never finished: the room goes with it.
    pushes.clear();
    commands.clear();
  }
  for (HostedPush& push : pushes) {
    RoomPush out;
    out.Line = common::Utf16ToUtf8(push.Line);
    for (const std::u16string& key : push.Keys)
      if (const std::optional<uint32_t> user = ParseId(common::Utf16ToUtf8(key)); user && *user)
        out.To.push_back(*user);
    if (!out.To.empty())
      answer.Pushes.push_back(std::move(out));
  }
  for (const std::u16string& command : commands)
    answer.Commands.push_back(common::Utf16ToUtf8(command));
  for (const std::u16string& text : room.TakeErrors())
    fErrors.push_back(
        common::Utf16ToUtf8(room.InterfIDStr() + u" " + client::UIntToText(id) + u" " + text));
  if (room.Halted())
    CloseRoom(id, "error", answer);
  else if (room.CloseAsked())
    CloseRoom(id, "", answer);
}

void ServiceRoomsImpl::PushToAll(THostedRoom& room, const std::string& line, RoomAnswer& answer) {
  RoomPush push;
  push.Line = line;
  client::TCustomRoomCtrl& control = room.Control();
  for (int i = 0; i < control.countUsers(); ++i)
    push.To.push_back(control.getUser(i)->ID());
  if (!push.To.empty())
    answer.Pushes.push_back(std::move(push));
}

void ServiceRoomsImpl::AfterLeave(uint32_t id, uint32_t managerBefore, uint32_t handTo,
                                  RoomAnswer& answer) {
  const auto found = fRooms.find(id);
  if (found == fRooms.end())
    return;
  THostedRoom& room = *found->second.Room;
  client::TCustomRoomCtrl& control = room.Control();
  if (control.countUsers() == 0) {
    CloseRoom(id, "", answer);
    return;
  }
  if (managerBefore == 0 || control.findUserByID(managerBefore) != nullptr)
    return;
  // The manager left: the room is handed on, to the control's own choice where it made one, else
  // to the next user who may play (game rooms), else to the user who entered first.
  uint32_t manager = room.Data().Manager();
  if (manager == managerBefore || manager == 0 || control.findUserByID(manager) == nullptr) {
    manager =
        handTo != 0 && control.findUserByID(handTo) != nullptr ? handTo : control.getUser(0)->ID();
    client::TChangeModeScope trusted(room.Data(), client::ChangeModeTrusted);
    room.Data().SetManager(manager);
  }
  PushToAll(room, "mngr=" + std::to_string(id) + "|" + std::to_string(manager), answer);
}

void ServiceRoomsImpl::CloseRoom(uint32_t id, const std::string& downtime, RoomAnswer& answer) {
  const auto found = fRooms.find(id);
  if (found == fRooms.end())
    return;
  if (!downtime.empty())
    PushToAll(*found->second.Room, "downtime=" + std::to_string(id) + "|" + downtime, answer);
  std::erase_if(fAway, [id](const auto& away) { return away.first.second == id; });
  // Moved out first: the room's own teardown must not find itself in the registry.
  std::unique_ptr<THostedRoom> room = std::move(found->second.Room);
  fRooms.erase(found);
  room.reset();
}

RoomAnswer ServiceRoomsImpl::Advance(std::chrono::milliseconds elapsed) {
  RoomAnswer answer;
  if (elapsed.count() > 0)
    fWindows.RunFor(elapsed);
  LeaveAfterGrace(answer);
  for (uint32_t id : RoomIds()) {
    auto found = fRooms.find(id);
    if (found == fRooms.end())
      continue;
    THostedRoom& room = *found->second.Room;
    if (client::TGameRoomCtrl* game = room.GameControl()) {
      // The serving side moves its bots as the serving window's bot timer does.
      auto* data = dynamic_cast<client::TGameRoomConfig*>(&room.Data());
      if (data && data->isStarted() && !data->isOver() && game->BotScript() &&
          game->botWorkMode() != client::bwmNone)
        room.Request(u"en", u"bot", {}, u"");
      if (game->checkDowntime()) {
        Collect(id, answer);
        CloseRoom(id, "downtime", answer);
        continue;
      }
    }
    Collect(id, answer);
  }
  return answer;
}

RoomAnswer ServiceRoomsImpl::Downtime(const std::string& reason) {
  RoomAnswer answer;
  for (uint32_t id : RoomIds()) {
    Collect(id, answer);
    CloseRoom(id, reason, answer);
  }
  return answer;
}

RoomAnswer ServiceRoomsImpl::Downtime(uint32_t roomId, const std::string& reason) {
  RoomAnswer answer;
  if (!fRooms.contains(roomId)) {
    answer.Reply = "err:room_not_found";
    return answer;
  }
  answer.Reply = "ok";
  Collect(roomId, answer);
  CloseRoom(roomId, reason, answer);
  return answer;
}

RoomAnswer ServiceRoomsImpl::Disconnected(uint32_t userId, bool signedOff) {
  RoomAnswer answer;
  // A server's restart ends every session at once: were its users to leave then, the last one
  // out of a game would close it, and the game would be lost to players who are back a moment
  // later. A session ending again before the user came back keeps the first deadline.
  const platform::TimePoint leaveAt = fClock.Now() + fOptions.SessionGrace;
  for (uint32_t id : RoomIds(Key(userId))) {
    if (signedOff || fOptions.SessionGrace.count() <= 0) {
      fAway.erase({userId, id});
      Leave(userId, id, answer);
    } else {
      fAway.try_emplace({userId, id}, leaveAt);
    }
  }
  return answer;
}

void ServiceRoomsImpl::Leave(uint32_t userId, uint32_t roomId, RoomAnswer& answer) {
  auto found = fRooms.find(roomId);
  const std::u16string key = Key(userId);
  if (found == fRooms.end() || found->second.Room->Control().findUserByName(key) == nullptr)
    return;
  THostedRoom& room = *found->second.Room;
  const uint32_t managerBefore = room.Data().Manager();
  const uint32_t handTo = NextManager(room, userId);
  room.Request(u"en", u"out", {}, key);
  Collect(roomId, answer);
  AfterLeave(roomId, managerBefore, handTo, answer);
}

void ServiceRoomsImpl::LeaveAfterGrace(RoomAnswer& answer) {
  const platform::TimePoint now = fClock.Now();
  std::vector<std::pair<uint32_t, uint32_t>> due;
  for (const auto& [away, leaveAt] : fAway)
    if (leaveAt <= now)
      due.push_back(away);
  for (const auto& [user, room] : due) {
    fAway.erase({user, room});
    Leave(user, room, answer);
  }
}

std::vector<HostedRoomView> ServiceRoomsImpl::Rooms() const {
  std::vector<HostedRoomView> views;
  for (const auto& [id, entry] : fRooms) {
    THostedRoom& room = *entry.Room;
    HostedRoomView view;
    view.Id = id;
    view.Path = entry.Path;
    view.Manager = room.Data().Manager();
    client::TCustomRoomCtrl& control = room.Control();
    for (int i = 0; i < control.countUsers(); ++i) {
      const client::TUser* user = control.getUser(i);
      view.Users.push_back(user->ID());
      if (user->Invisible())
        view.Hidden.push_back(user->ID());
    }
    view.Mode = static_cast<int32_t>(room.Data().Mode());
    view.ConfigId = client::CustomStepId(room.Data());
    views.push_back(std::move(view));
  }
  return views;
}

ServiceRooms::ServiceRooms(RoomPackageLookup packages, ServiceRoomsOptions options)
    : fImpl(std::make_unique<ServiceRoomsImpl>(std::move(packages), options)) {}

ServiceRooms::~ServiceRooms() = default;

RoomAnswer ServiceRooms::Request(const RoomCaller& caller, const std::string& path,
                                 const std::string& name, const std::vector<std::string>& params) {
  try {
    return fImpl->Request(caller, path, name, params);
  } catch (const std::exception& failure) {
    RoomAnswer answer;
    answer.Reply = "err:" + std::string(failure.what());
    return answer;
  }
}

RoomAnswer ServiceRooms::Advance(std::chrono::milliseconds elapsed) {
  return fImpl->Advance(elapsed);
}

RoomAnswer ServiceRooms::Downtime(const std::string& reason) {
  return fImpl->Downtime(reason);
}

RoomAnswer ServiceRooms::Downtime(uint32_t roomId, const std::string& reason) {
  return fImpl->Downtime(roomId, reason);
}

RoomAnswer ServiceRooms::Disconnected(uint32_t userId, bool signedOff) {
  return fImpl->Disconnected(userId, signedOff);
}

std::vector<HostedRoomView> ServiceRooms::Rooms() const {
  return fImpl->Rooms();
}

std::vector<std::string> ServiceRooms::TakeScriptErrors() {
  return fImpl->TakeScriptErrors();
}

} // namespace qev::sim
