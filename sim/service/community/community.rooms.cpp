// The component's side of the hosted rooms: a room request of a session goes to the rooms with
// the caller as the user table has it, and the reply and the pushes go back over XMPP, each push
// line to the session of each user it names.
#include "sim/service/community/community.h"

#include "client/services/request.h"
#include "client/services/userinfo.h"
#include "common/utf.h"
#include "sim/service/community/component.h"
#include "sim/service/community/room_thread.h"

#include <algorithm>

namespace qev::sim {

// The record of a user of the table, as the rooms and the clients read users.
std::string CommunityService::RecordOf(const ServiceUser& user, uint32_t id,
                                       const std::string& language) {
  client::TUser record(false);
  record.SetID(id);
  record.SetName(common::Utf8ToUtf16(user.Nickname));
  record.SetRole(static_cast<uint8_t>(std::clamp(user.Role, 0, 255)));
  record.SetRank(user.Rank);
  record.SetGrowthRate(user.Growth);
  record.SetLang(common::Utf8ToUtf16(language.empty() ? "en" : language));
  record.SetResources(common::Utf8ToUtf16(user.Quotas));
  record.SetInvisible(user.Invisible);
  try {
    record.SetRatingText(common::Utf8ToUtf16(std::to_string(std::max(user.Rating, 0))));
  } catch (...) { // a rating past the groups: the record goes without one
    record.Rating().Clear();
  }
  return common::Utf16ToUtf8(record.Serialize());
}

namespace {

std::string Joined(const std::vector<std::string>& stanzas) {
  std::string text;
  for (const std::string& stanza : stanzas) {
    text += stanza;
  }
  return text;
}

} // namespace

ServiceUser* CommunityService::FindById(uint32_t id) {
  for (ServiceUser& user : fUsers) {
    if (IdOf(user) == id) {
      return &user;
    }
  }
  return nullptr;
}

std::optional<uint32_t> CommunityService::UserId(const std::string& number) const {
  std::lock_guard guard(fLock);
  for (const ServiceUser& user : fUsers) {
    if (user.Number == number) {
      return IdOf(user);
    }
  }
  return std::nullopt;
}

std::optional<std::string> CommunityService::UserRecord(const std::string& number,
                                                        const std::string& language) const {
  std::lock_guard guard(fLock);
  for (const ServiceUser& user : fUsers) {
    if (user.Number == number) {
      return RecordOf(user, IdOf(user), language);
    }
  }
  return std::nullopt;
}

void CommunityService::ServeRoom(const ServiceRequest& request, const std::string& id) {
  const size_t logged = Log(request);
  ServedRequest served{request};
  RoomCaller caller;
  std::optional<ServicePackage> package;
  std::string number = request.Login;
  {
    std::lock_guard guard(fLock);
    // A guest (a first sign-in) has no user yet: nobody the rooms could hold.
    ServiceUser* user = request.Login == client::GuestAccount ? nullptr : FindUser(number);
    if (user != nullptr) {
      fRoomUsers.insert(number);
      caller.Id = IdOf(*user);
      caller.Language = request.Language;
      caller.Invisible = user->Invisible;
      caller.Record = RecordOf(*user, caller.Id, request.Language);
    }
    if (auto found = fPackages.find(request.Path);
        request.Name == "get" && found != fPackages.end()) {
      package = ForLanguage(found->second, request.Language);
      // A game against the computer opens no room here: the client serves it with these texts.
      if (request.Params.size() > 1 && request.Params[1] == "offline") {
        package = WithServingSide(*package);
      }
    }
  }
  std::string reply;
  std::vector<RoomPush> pushes;
  if (caller.Id == 0) {
    reply = "err:not_authorized";
  } else {
    std::optional<RoomAnswer> answer = fRooms->Run<RoomAnswer>(
        [caller, path = request.Path, name = request.Name, params = request.Params](
            ServiceRooms& rooms) { return rooms.Request(caller, path, name, params); },
        fRoomWait);
    if (!answer) {
      reply = "err:timeout";
    } else {
      reply = std::move(answer->Reply);
      pushes = std::move(answer->Pushes);
      Record(number, request.Path, answer->Commands);
    }
  }
  // The entry's package comes before the room's own lines, only to a user the room took in.
  if (package && !reply.starts_with("err:") && reply != "%ignore%") {
    reply = PackageBlock(*package, request.Validator, served) + reply;
  }
  {
    std::lock_guard guard(fLock);
    fServed[logged] = std::move(served);
  }
  Outgoing answer{request.From, ReplyStanza(request.From, id, reply), {}};
  std::vector<Outgoing> lines = PushLines(pushes);
  std::unique_lock guard(fLock);
  const RoomPushTiming timing = fPushTiming;
  if (timing == RoomPushTiming::Held) {
    for (const Outgoing& line : lines) {
      fHeldPushes.push_back(PushStanza(line.To, line.Lines));
    }
    lines.clear();
  }
  guard.unlock();
  // Prosody passes the stanzas on in the order they came.
  if (timing == RoomPushTiming::BeforeReply) {
    lines.push_back(std::move(answer));
  } else {
    lines.insert(lines.begin(), std::move(answer));
  }
  Queue(std::move(lines));
}

bool CommunityService::SendPushes(const std::vector<RoomPush>& pushes) {
  Queue(PushLines(pushes));
  return Send("");
}

std::vector<Outgoing> CommunityService::PushLines(const std::vector<RoomPush>& pushes) {
  std::vector<Outgoing> lines;
  std::lock_guard guard(fLock);
  for (const RoomPush& push : pushes) {
    for (uint32_t to : push.To) {
      // A user the table does not know cannot be in a room; nothing to send it.
      if (const ServiceUser* user = FindById(to)) {
        const auto held = fHeldForUser.find(user->Number);
        (held != fHeldForUser.end() ? held->second : lines)
            .push_back({AddressOf(user->Number), {}, push.Line});
      }
    }
  }
  return lines;
}

void CommunityService::Queue(std::vector<Outgoing> items) {
  std::lock_guard guard(fOutboxLock);
  fOutbox.insert(fOutbox.end(), std::make_move_iterator(items.begin()),
                 std::make_move_iterator(items.end()));
}

bool CommunityService::Send(const std::string& stanzas) {
  // A push stays well under the size Prosody takes from a component (half a megabyte).
  constexpr size_t MaxPushBytes = 64 * 1024;
  std::lock_guard guard(fOutboxLock);
  std::string text;
  for (const Outgoing& item : JoinPushLines(fOutbox, MaxPushBytes)) {
    text += item.Stanza.empty() ? PushStanza(item.To, item.Lines) : item.Stanza;
  }
  fOutbox.clear();
  text += stanzas;
  return text.empty() || fLink->Send(text);
}

void CommunityService::Record(const std::string& number, const std::string& path,
                              const std::vector<std::string>& commands) {
  std::lock_guard guard(fLock);
  for (const std::string& command : commands) {
    fCommands.push_back({number, path, command});
  }
}

std::optional<RoomAnswer> CommunityService::RunRooms(std::function<RoomAnswer(ServiceRooms&)> work,
                                                     const std::string& number) {
  if (!fRooms || !fLink) {
    return std::nullopt;
  }
  std::optional<RoomAnswer> answer = fRooms->Run<RoomAnswer>(std::move(work), fRoomWait);
  if (!answer) {
    return std::nullopt;
  }
  Record(number, "", answer->Commands);
  if (!SendPushes(answer->Pushes)) {
    return std::nullopt;
  }
  return answer;
}

bool CommunityService::AdvanceRooms(std::chrono::milliseconds elapsed) {
  return RunRooms([elapsed](ServiceRooms& rooms) { return rooms.Advance(elapsed); }).has_value();
}

bool CommunityService::Downtime(const std::string& reason) {
  return RunRooms([reason](ServiceRooms& rooms) { return rooms.Downtime(reason); }).has_value();
}

// The room closes at the service as it does when the rooms take it down themselves: its users
// are told that it closed, and it has.
bool CommunityService::Downtime(uint32_t roomId, const std::string& reason) {
  const std::optional<RoomAnswer> answer =
      RunRooms([roomId, reason](ServiceRooms& rooms) { return rooms.Downtime(roomId, reason); });
  return answer && answer->Reply == "ok";
}

std::vector<HostedRoomView> CommunityService::Rooms() {
  if (!fRooms) {
    return {};
  }
  return fRooms
      ->Run<std::vector<HostedRoomView>>([](ServiceRooms& rooms) { return rooms.Rooms(); },
                                         fRoomWait)
      .value_or(std::vector<HostedRoomView>{});
}

std::string CommunityService::RoomList() {
  std::vector<HostedRoomView> rooms;
  // Rooms never asked for are none, and asking would make them.
  if (fRooms && fRooms->Used()) {
    rooms = Rooms();
  }
  // A field of the list holds no separator of it.
  const auto field = [](std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '|' || c == '\r' || c == '\n'; }, ' ');
    return text;
  };
  std::lock_guard guard(fLock);
  std::string list = "rooms=" + std::to_string(rooms.size());
  for (const HostedRoomView& room : rooms) {
    const size_t slash = room.Path.find('/');
    const std::string name = room.Path.substr(slash + 1);
    const auto package = fPackages.find(room.Path);
    const std::string title =
        package == fPackages.end() || package->second.Title.empty() ? name : package->second.Title;
    std::string names;
    for (uint32_t id : room.Users) {
      const ServiceUser* user = FindById(id);
      if (user == nullptr ||
          std::find(room.Hidden.begin(), room.Hidden.end(), id) != room.Hidden.end()) {
        continue;
      }
      names += (names.empty() ? "" : ", ") + user->Nickname;
    }
    list += "\r\nopen=" + room.Path.substr(0, slash) + "|" + name + "|" + std::to_string(room.Id) +
            "|" + field(title) + "|" + field(names);
  }
  return list;
}

std::vector<AccountingCommand> CommunityService::Commands() const {
  std::lock_guard guard(fLock);
  return fCommands;
}

void CommunityService::SetRoomPushTiming(RoomPushTiming timing) {
  std::lock_guard guard(fLock);
  fPushTiming = timing;
}

size_t CommunityService::ReleaseRoomPushes() {
  std::vector<std::string> stanzas;
  {
    std::lock_guard guard(fLock);
    stanzas.swap(fHeldPushes);
  }
  if (!stanzas.empty() && fLink) {
    Send(Joined(stanzas));
  }
  return stanzas.size();
}

void CommunityService::HoldRoomPushesTo(const std::string& number) {
  std::lock_guard guard(fLock);
  fHeldForUser.try_emplace(number);
}

size_t CommunityService::ReleaseRoomPushesTo(const std::string& number) {
  std::vector<Outgoing> lines;
  {
    std::lock_guard guard(fLock);
    const auto held = fHeldForUser.find(number);
    if (held == fHeldForUser.end()) {
      return 0;
    }
    lines = std::move(held->second);
    fHeldForUser.erase(held);
  }
  const size_t count = lines.size();
  if (count != 0 && fLink) {
    Queue(std::move(lines));
    Send("");
  }
  return count;
}

std::promise<void> CommunityService::HoldRooms() {
  std::promise<void> release;
  if (fRooms) {
    // Not waited for: the work only occupies the rooms' thread. A promise broken (gone unkept)
    // ends the wait as well, so a test that stops early leaves no thread behind.
    fRooms->Run<bool>(
        [held = release.get_future().share()](ServiceRooms&) {
          held.wait();
          return true;
        },
        std::chrono::milliseconds(0));
  }
  return release;
}

void CommunityService::SetRoomWait(std::chrono::milliseconds wait) {
  fRoomWait = wait;
}

} // namespace qev::sim
