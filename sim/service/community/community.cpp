// The test service's component: requests in, replies and pushes out under the service's name,
// and the changes of users' rosters and blocking lists made in Prosody through its admin module.
#include "sim/service/community/community.h"

#include "client/cross_controls/funcs.h"
#include "client/services/request.h"
#include "client/services/xmpp.h"
#include "common/random.h"
#include "common/utf.h"
#include "sim/service/community/component.h"
#include "sim/service/community/kept_keys.h"
#include "sim/service/community/leftovers.h"
#include "sim/service/community/prosody.h"
#include "sim/service/community/room_clock.h"
#include "sim/service/community/room_thread.h"
#include "sim/service/sim_service.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <pugixml.hpp>
#include <random>
#include <thread>
#include <unistd.h>

namespace qev::sim {

namespace {

namespace fs = std::filesystem;

// Why the client would not show the user's nickname (it hides roster entries whose name its own
// nickname rule refuses), or nothing: a service that hands such a name out makes friends vanish.
std::string RefusedNickname(const ServiceUser& user) {
  const std::u16string refusal = client::CheckNickname(common::Utf8ToUtf16(user.Nickname));
  if (refusal.empty()) {
    return {};
  }
  return "the nickname \"" + user.Nickname + "\" of " + user.Number +
         " is one the client refuses (" + common::Utf16ToUtf8(refusal) + ")";
}

constexpr std::string_view AdminNamespace = "urn:xmpp:qevtest:admin";

std::vector<std::string> SplitPayload(std::string text) {
  std::replace(text.begin(), text.end(), '\n', '\r');
  std::vector<std::string> parts;
  size_t from = 0;
  for (;;) {
    size_t at = text.find('\r', from);
    parts.push_back(text.substr(from, at == std::string::npos ? at : at - from));
    if (at == std::string::npos) {
      return parts;
    }
    from = at + 1;
  }
}

std::string Replaced(std::string text, std::string_view what, std::string_view with) {
  for (size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
  return text;
}

std::string Attribute(std::string_view name, std::string_view value) {
  return " " + std::string(name) + "='" + Replaced(EscapeText(value), "'", "&apos;") + "'";
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

void Remove(std::vector<std::string>& list, const std::string& item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

} // namespace

CommunitySetup
ShippedClientSetup(std::string code,
                   std::function<void(const std::string& number, const std::string& code)> phoned) {
  CommunitySetup setup;
  setup.Domain = std::string(client::ServiceDomain);
  setup.Device = AnyDevice;
  setup.ConfirmationCode = [code = std::move(code),
                            phoned = std::move(phoned)](const std::string& number) {
    if (phoned) {
      phoned(number, code);
    }
    return code;
  };
  return setup;
}

CommunityService::CommunityService(CommunitySetup setup)
    : fDomain(setup.Domain), fComponent("reqts." + setup.Domain), fUsers(std::move(setup.Users)),
      fHandlers(std::move(setup.Handlers)), fConfirmationCode(std::move(setup.ConfirmationCode)),
      fRoomWait(setup.RoomWait) {
  fKeptKeys = std::move(setup.KeptKeys);
  if (!fKeptKeys.empty()) {
    TakeKeptKeys(fKeptKeys, fUsers);
  }
  for (const ServiceUser& user : fUsers) {
    fError = RefusedNickname(user);
    if (!fError.empty()) {
      return;
    }
  }
  fPackages = LoadPackages(setup.Fixtures, fError);
  if (!fError.empty() || !LoadDevelopmentPackages(setup.RoomPackages, fPackages, fError)) {
    return;
  }
  for (const ServiceUser& user : fUsers) {
    fNextKey = std::max(fNextKey, user.Key + 1);
  }
  static std::atomic<int> made{0};
  // A service killed before it could clean up left its folder and its rooms' logs behind.
  RemoveFoldersOfEndedProcesses("qev_service_");
  RemoveFoldersOfEndedProcesses("qev_service_rooms_");
  fFolder = fs::temp_directory_path() /
            ("qev_service_" + std::to_string(::getpid()) + "_" + std::to_string(made++));
  std::error_code failed;
  fs::remove_all(fFolder, failed);
  fs::create_directories(fFolder / "keys", failed);
  WriteAccounts();
  ProsodyOptions options;
  options.Keys.clear();
  options.GuestResources.clear();
  options.AccountsFile = fFolder / "accounts";
  if (fConfirmationCode) {
    WriteCodes();
    options.CodesFile = fFolder / "codes";
  }
  options.ExtraModules = {"qevadmin"};
  options.ModuleFiles = setup.ProsodyModules;
  options.Domain = fDomain;
  options.Device = setup.Device;
  fProsody = std::make_unique<ProsodyServer>(options);
  if (!fProsody->Error().empty()) {
    fError = fProsody->Error();
    return;
  }
  std::ofstream(CaFile()) << CaPem();
  fHttps = std::make_unique<ScriptedPeer>(fProsody->Certificates());
  fHttps->ServeEach([this](PeerConnection& client, int) { ServeArchive(client); });
  // A room opening reads its package as it is then: a changed file counts from the next room.
  fRooms =
      std::make_unique<RoomThread>([this](const std::string& path) -> std::optional<RoomPackage> {
        std::lock_guard guard(fLock);
        auto found = fPackages.find(path);
        if (found == fPackages.end() || !IsRoomPath(path)) {
          return std::nullopt;
        }
        const ServicePackage& package = found->second;
        RoomPackage room{package.Files, "", package.Title, package.Description};
        room.Files.insert(room.Files.end(), package.ServingFiles.begin(),
                          package.ServingFiles.end());
        for (const std::string& line : package.Data) {
          if (line.starts_with("$sn$=")) {
            room.ScriptName = line.substr(5);
          }
        }
        return room;
      });
  fLink = std::make_unique<ComponentLink>(
      fProsody->ComponentPort, fComponent, std::string(ProsodyComponentSecret),
      [this](const std::string& stanza) {
        fLinkSet.wait(false);
        OnStanza(stanza);
      },
      [this] { Send(""); });
  fLinkSet = true;
  fLinkSet.notify_all();
  for (int waits = 0; waits < 500 && !fLink->Accepted(); ++waits) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!fLink->Accepted()) {
    fError = "Prosody did not take the component: " + fProsody->Output();
    return;
  }
  // The table's friendships and blocks, as Prosody must know them before anyone signs in.
  std::string changes;
  std::unique_lock guard(fLock);
  for (ServiceUser& user : fUsers) {
    for (const std::string& number : user.Friends) {
      ServiceUser* other = FindUser(number);
      if (other == nullptr) {
        continue;
      }
      if (!Contains(other->Friends, user.Number)) {
        other->Friends.push_back(user.Number);
      }
      changes += "<roster" + Attribute("user", user.Number) + Attribute("jid", JidOf(number)) +
                 Attribute("name", other->Nickname) + Attribute("subscription", "both") + "/>";
    }
    for (const std::string& number : user.Blocks) {
      changes += "<block" + Attribute("user", user.Number) + Attribute("jid", JidOf(number)) + "/>";
    }
  }
  guard.unlock();
  if (!changes.empty() && !Admin(changes, true)) {
    fError = "Prosody refused the table's rosters: " + fProsody->Output();
    return;
  }
  if (setup.RoomClock != nullptr) {
    // Before the first room request no room is open: nothing to move, and moving them would
    // make the rooms, which take the client's process-wide state.
    fRoomClock = std::make_unique<RoomClockFollower>(*setup.RoomClock,
                                                     [this](std::chrono::milliseconds passed) {
                                                       if (fRooms->Used()) {
                                                         AdvanceRooms(passed);
                                                       }
                                                     });
  }
}

int CommunityService::ComponentAccepts() const {
  return fLink ? fLink->Accepts() : 0;
}

void CommunityService::HoldComponentReconnects(bool hold) {
  if (fLink) {
    fLink->HoldReconnects(hold);
  }
}

CommunityService::~CommunityService() {
  // The rooms' clock sends what the rooms make through the link.
  fRoomClock.reset();
  // The link's thread answers through the link: it must be over before the link goes.
  if (fLink) {
    fLink->Stop();
  }
  fLink.reset();
  fHttps.reset();
  fProsody.reset();
  std::error_code ignored;
  fs::remove_all(fFolder, ignored);
}

uint16_t CommunityService::ClientPort() const {
  return fProsody ? fProsody->ClientPort : 0;
}

uint16_t CommunityService::HttpsPort() const {
  return fHttps ? fHttps->Port() : 0;
}

const std::string& CommunityService::CaPem() const {
  return fProsody->Certificates().CaPem;
}

fs::path CommunityService::CaFile() const {
  return fFolder / "ca.pem";
}

fs::path CommunityService::KeyFolder() const {
  return fFolder / "keys";
}

void CommunityService::Handle(const std::string& key, ServiceHandler handler) {
  std::lock_guard guard(fLock);
  fHandlers[key] = std::move(handler);
}

bool CommunityService::AddUser(ServiceUser user) {
  if (!RefusedNickname(user).empty()) {
    return false;
  }
  std::lock_guard guard(fLock);
  fNextKey = std::max(fNextKey, user.Key + 1);
  if (ServiceUser* known = FindUser(user.Number)) {
    *known = std::move(user);
  } else {
    fUsers.push_back(std::move(user));
  }
  WriteAccounts();
  return true;
}

std::map<std::string, ServicePackage> CommunityService::Packages() const {
  std::lock_guard guard(fLock);
  return fPackages;
}

bool CommunityService::ChangePackageFile(const std::string& path, const std::string& name,
                                         const std::string& text) {
  std::lock_guard guard(fLock);
  auto found = fPackages.find(path);
  if (found == fPackages.end()) {
    return false;
  }
  ServicePackage& package = found->second;
  auto& files = IsRoomPath(path) && IsServingSideText(name) ? package.ServingFiles : package.Files;
  auto file = std::find_if(files.begin(), files.end(),
                           [&](const auto& entry) { return entry.first == name; });
  if (file != files.end()) {
    file->second = text;
  } else {
    files.emplace_back(name, text);
  }
  package.Text = PackageText(package.Files);
  package.Digest = PackageTextDigest(package.Text);
  return true;
}

std::vector<ServedRequest> CommunityService::Requests() const {
  std::lock_guard guard(fLock);
  return fServed;
}

int CommunityService::ArchiveDownloads(const std::string& path) const {
  std::lock_guard guard(fLock);
  auto found = fArchiveDownloads.find(path);
  return found == fArchiveDownloads.end() ? 0 : found->second;
}

std::vector<SentCode> CommunityService::CodesSent() const {
  std::lock_guard guard(fLock);
  return fCodesSent;
}

std::optional<ServiceUser> CommunityService::User(const std::string& number) const {
  std::lock_guard guard(fLock);
  for (const ServiceUser& user : fUsers) {
    if (user.Number == number) {
      return user;
    }
  }
  return std::nullopt;
}

int CommunityService::RequestCount(const std::string& path, const std::string& name) const {
  std::lock_guard guard(fLock);
  auto found = fRequestCounts.find(path + " " + name);
  return found == fRequestCounts.end() ? 0 : found->second;
}

ServiceUser* CommunityService::FindUser(const std::string& number) {
  auto found = std::find_if(fUsers.begin(), fUsers.end(),
                            [&](const ServiceUser& user) { return user.Number == number; });
  return found == fUsers.end() ? nullptr : &*found;
}

// Names are compared as given, with case: two users may differ in case alone.
ServiceUser* CommunityService::FindByName(const std::string& name) {
  auto found = std::find_if(fUsers.begin(), fUsers.end(), [&](const ServiceUser& user) {
    return user.Nickname == name || user.Number == name;
  });
  return found == fUsers.end() ? nullptr : &*found;
}

uint32_t CommunityService::IdOf(const ServiceUser& user) const {
  return user.Id != 0 ? user.Id : static_cast<uint32_t>(1000 + (&user - fUsers.data()));
}

std::string CommunityService::JidOf(const std::string& number) const {
  return number + "@" + fDomain;
}

// Written whole to a new name and renamed, so that Prosody never reads half a file.
void CommunityService::WriteAccounts() {
  if (fFolder.empty()) {
    return;
  }
  fs::path file = fFolder / "accounts";
  {
    std::ofstream out(fFolder / "accounts.new", std::ios::trunc);
    for (const ServiceUser& user : fUsers) {
      out << user.Number << "=" << user.Key << "\n";
    }
  }
  std::error_code ignored;
  fs::rename(fFolder / "accounts.new", file, ignored);
  if (!fKeptKeys.empty()) {
    KeepKeys(fKeptKeys, fUsers);
  }
}

void CommunityService::WriteCodes() {
  {
    std::ofstream out(fFolder / "codes.new", std::ios::trunc);
    for (const auto& [number, code] : fPendingCodes) {
      out << number << "=" << code << "\n";
    }
  }
  std::error_code ignored;
  fs::rename(fFolder / "codes.new", fFolder / "codes", ignored);
}

// Called with the lock held.
std::string CommunityService::AddressOf(const std::string& number) const {
  auto known = fLastAddress.find(number);
  return known != fLastAddress.end() ? known->second : JidOf(number) + "/lib";
}

bool CommunityService::Push(const std::string& number, const std::string& text) {
  return Push(number, std::vector<std::string>{text});
}

bool CommunityService::Push(const std::string& number, const std::vector<std::string>& texts) {
  if (!fLink) {
    return false;
  }
  std::string to;
  {
    std::lock_guard guard(fLock);
    to = AddressOf(number);
  }
  // One write for the lot: Prosody passes them on in the order they came.
  std::string stanzas;
  for (const std::string& text : texts) {
    stanzas += PushStanza(to, text);
  }
  return Send(stanzas);
}

std::optional<ServerUserView> CommunityService::ServerSide(const std::string& number) {
  std::optional<std::string> answer = AdminCall("get", "<query" + Attribute("user", number) + "/>");
  if (!answer) {
    return std::nullopt;
  }
  pugi::xml_document document;
  if (!document.load_string(answer->c_str())) {
    return std::nullopt;
  }
  ServerUserView view;
  for (pugi::xml_node node : document.first_child().first_child().children()) {
    if (std::string_view(node.name()) == "item") {
      view.Roster.push_back({node.attribute("jid").value(), node.attribute("name").value(),
                             node.attribute("subscription").value()});
    } else if (std::string_view(node.name()) == "blocked") {
      view.Blocked.emplace_back(node.attribute("jid").value());
    } else if (std::string_view(node.name()) == "session") {
      view.Sessions.emplace_back(node.attribute("resource").value());
    }
  }
  std::sort(view.Sessions.begin(), view.Sessions.end());
  std::sort(view.Roster.begin(), view.Roster.end(),
            [](const auto& a, const auto& b) { return a.Jid < b.Jid; });
  std::sort(view.Blocked.begin(), view.Blocked.end());
  return view;
}

namespace {

// An admin request's id that no user can guess: an answer forged with it would need it.
std::string AdminId() {
  std::array<uint8_t, 16> bytes{};
  if (!common::SecureRandomBytes(bytes.data(), bytes.size()))
    for (uint8_t& byte : bytes)
      byte = static_cast<uint8_t>(std::random_device{}());
  static constexpr char Hex[] = "0123456789abcdef";
  std::string id = "admin";
  for (uint8_t byte : bytes) {
    id += Hex[byte >> 4];
    id += Hex[byte & 15];
  }
  return id;
}

} // namespace

bool CommunityService::Admin(const std::string& changes, bool wait) {
  if (wait) {
    std::optional<std::string> answer = AdminCall("set", changes);
    return answer && answer->find("type='result'") != std::string::npos;
  }
  std::string id = AdminId();
  return Send("<iq type='set'" + Attribute("from", fComponent) + Attribute("to", fDomain) +
              Attribute("id", id) + "><admin xmlns='" + std::string(AdminNamespace) + "'>" +
              changes + "</admin></iq>");
}

bool CommunityService::CutOff(const std::string& number) {
  return fLink && Admin("<cutoff" + Attribute("user", number) + "/>", true);
}

void CommunityService::SessionEnded(const std::string& number, bool signedOff) {
  uint32_t id = 0;
  {
    std::lock_guard guard(fLock);
    const ServiceUser* user = FindUser(number);
    if (fRoomUsers.erase(number) == 0 || user == nullptr) {
      return;
    }
    id = IdOf(*user);
  }
  // On the rooms' thread as every request goes, so it falls in line with them: a request the
  // user's next session sends comes after it.
  RunRooms([id, signedOff](ServiceRooms& rooms) { return rooms.Disconnected(id, signedOff); },
           number);
}

std::optional<std::string> CommunityService::AdminCall(const std::string& type,
                                                       const std::string& body) {
  std::string id = AdminId();
  std::unique_lock guard(fLock);
  fAdminAnswers[id] = std::nullopt;
  guard.unlock();
  Send("<iq" + Attribute("type", type) + Attribute("from", fComponent) + Attribute("to", fDomain) +
       Attribute("id", id) + "><admin xmlns='" + std::string(AdminNamespace) + "'>" + body +
       "</admin></iq>");
  guard.lock();
  fAdminAnswered.wait_for(guard, std::chrono::seconds(10),
                          [&] { return fAdminAnswers[id].has_value(); });
  std::optional<std::string> answer = std::move(fAdminAnswers[id]);
  fAdminAnswers.erase(id);
  return answer;
}

void CommunityService::OnStanza(const std::string& stanza) {
  if (stanza.starts_with("<message")) {
    // Prosody's word that a user's last session ended (mod_qevadmin), from the host only.
    pugi::xml_document document;
    if (StanzaAttribute(stanza, "from") != fDomain || !document.load_string(stanza.c_str())) {
      return;
    }
    pugi::xml_node ended = document.first_child().child("ended");
    if (ended && std::string_view(ended.attribute("xmlns").value()) == AdminNamespace) {
      SessionEnded(ended.attribute("user").value(),
                   std::string_view(ended.attribute("signedoff").value()) == "1");
    }
    return;
  }
  if (!stanza.starts_with("<iq")) {
    return;
  }
  std::string id = StanzaAttribute(stanza, "id");
  std::string type = StanzaAttribute(stanza, "type");
  if (type == "result" || type == "error") {
    // Only Prosody answers the admin module's requests: any user may send a result to the
    // component, with any id.
    if (StanzaAttribute(stanza, "from") != fDomain) {
      return;
    }
    std::lock_guard guard(fLock);
    auto waiting = fAdminAnswers.find(id);
    if (waiting != fAdminAnswers.end()) {
      waiting->second = stanza;
      fAdminAnswered.notify_all();
    }
    return;
  }
  pugi::xml_document document;
  // Line breaks are the payload's separators: kept as they came.
  if (!document.load_string(stanza.c_str(), pugi::parse_default & ~pugi::parse_eol)) {
    return;
  }
  pugi::xml_node iq = document.first_child();
  pugi::xml_node reqts = iq.child("reqts");
  if (!reqts) {
    return;
  }
  ServiceRequest request;
  request.From = iq.attribute("from").value();
  std::string_view from = request.From;
  size_t at = from.find('@');
  size_t slash = from.find('/');
  request.Login = std::string(from.substr(0, at));
  request.Resource = slash == std::string_view::npos ? "" : std::string(from.substr(slash + 1));
  std::vector<std::string> parts = SplitPayload(reqts.text().get());
  // language, "interf", path, client version, request name, [validator of "get"], parameters
  if (parts.size() >= 5) {
    request.Language = parts[0];
    request.Path = parts[2];
    request.Name = parts[4];
    size_t params = 5;
    if (request.Name == "get" && parts.size() > 5) {
      request.Validator = parts[5];
      params = 6;
    }
    request.Params.assign(parts.begin() + static_cast<std::ptrdiff_t>(params), parts.end());
    // A client writes a double quote in a parameter as "&#34;": undone here for the service's own
    // requests; the rooms read a step's term back themselves (a text's own quotes stay written).
    if (!IsRoomPath(request.Path)) {
      for (std::string& param : request.Params) {
        param = Replaced(std::move(param), "&#34;", "\"");
      }
    }
  }
  if (IsRoomPath(request.Path)) {
    ServeRoom(request, id);
    return;
  }
  Queue({Outgoing{request.From, ReplyStanza(request.From, id, Answer(request)), {}}});
}

std::string CommunityService::ReplyStanza(const std::string& to, const std::string& id,
                                          const std::string& reply) const {
  return "<iq type='result'" + Attribute("from", fComponent) + Attribute("to", to) +
         Attribute("id", id) + "><reqts xmlns='urn:xmpp:reqts'>" + EscapeText(reply) +
         "</reqts></iq>";
}

std::string CommunityService::PushStanza(const std::string& to, const std::string& text) {
  return "<iq type='set'" + Attribute("from", fComponent) + Attribute("to", to) +
         Attribute("id", "push" + std::to_string(fNextId++)) + "><reqts xmlns='urn:xmpp:reqts'>" +
         EscapeText(text) + "</reqts></iq>";
}

size_t CommunityService::Log(const ServiceRequest& request) {
  std::lock_guard guard(fLock);
  ++fRequestCounts[request.Path + " " + request.Name];
  fServed.push_back({request});
  // A user's pushes go to a session of the user's own account. A guest's resource is a number
  // the caller chose: taken as an address, anyone signing in as the guest with another user's
  // number received that user's pushes (a dealt hand among them).
  if (request.Login != client::GuestAccount) {
    fLastAddress[request.Login] = request.From;
  }
  return fServed.size() - 1;
}

std::string CommunityService::Answer(const ServiceRequest& request) {
  const size_t logged = Log(request);
  if (request.Name == "get") {
    ServedRequest served{request};
    std::string reply = AnswerGet(request, served);
    std::lock_guard guard(fLock);
    fServed[logged] = std::move(served);
    return reply;
  }
  if (request.Name == "afriend" || request.Name == "rfriend" || request.Name == "bfriend" ||
      request.Name == "ufriend") {
    return AnswerFriend(request);
  }
  ServiceHandler handler;
  {
    std::lock_guard guard(fLock);
    auto found = fHandlers.find(request.Path + " " + request.Name);
    if (found == fHandlers.end()) {
      found = fHandlers.find(request.Name);
    }
    if (found != fHandlers.end()) {
      handler = found->second;
    }
  }
  if (!handler && request.Name == "rooms" && request.Path.starts_with("mwnd/")) {
    return RoomList();
  }
  return handler ? handler(request) : std::string("err");
}

std::string CommunityService::AnswerGet(const ServiceRequest& request, ServedRequest& served) {
  ServicePackage package;
  {
    std::lock_guard guard(fLock);
    auto found = fPackages.find(request.Path);
    if (found == fPackages.end()) {
      return "err";
    }
    package = ForLanguage(found->second, request.Language);
  }
  std::string lines;
  auto line = [&lines](const std::string& text) { lines += text + "\r\n"; };
  std::string number;
  std::string nickname;
  std::string rating;
  std::string role;
  {
    std::lock_guard guard(fLock);
    bool firstSignIn = request.Login == client::GuestAccount;
    number = firstSignIn ? request.Resource : request.Login;
    if (request.Path.starts_with("mwnd/")) {
      FirstSignInLines(request, number, line);
    }
    ServiceUser* user = FindUser(number);
    if (user != nullptr) {
      for (const std::string& session : user->SessionLines) {
        line(session);
      }
      nickname = user->Nickname;
      rating = std::to_string(user->Rating);
      role = std::to_string(user->Role);
      // The main window of a signed-in user carries its name: a client that has it cached may
      // start online at once next time.
      if (!firstSignIn && request.Path.starts_with("mwnd/") && !nickname.empty()) {
        line("$ni$=" + nickname);
      }
      // ... and the user's own record, which the client's rooms take the user's id from.
      if (!firstSignIn && request.Path.starts_with("mwnd/")) {
        line("$ud$=" + RecordOf(*user, IdOf(*user), request.Language));
      }
    }
  }
  for (const std::string& data : package.Data) {
    std::string text = Replaced(data, "{number}", number);
    text = Replaced(text, "{nickname}", nickname);
    text = Replaced(text, "{rating}", rating);
    line(Replaced(text, "{role}", role));
  }
  return lines + PackageBlock(package, request.Validator, served);
}

std::string CommunityService::PackageBlock(const ServicePackage& package,
                                           const std::string& validatorText,
                                           ServedRequest& served) const {
  std::string lines;
  auto line = [&lines](const std::string& text) { lines += text + "\r\n"; };
  // The validator: the content hash the client installed, then "#" and its package's digest.
  std::string_view validator = validatorText;
  size_t hash = validator.find('#');
  std::string_view installed = validator.substr(0, hash);
  std::string_view digest = hash == std::string_view::npos ? "" : validator.substr(hash + 1);
  served.PackageSent = digest != package.Digest;
  served.ArchiveOffered = !package.Archive.empty() && installed != package.ContentHash;
  if (served.PackageSent) {
    line("[INTERF_BEGIN]");
    line(package.Text);
    line("[INTERF_END]");
  }
  if (served.ArchiveOffered) {
    line("[CONQEV_BEGIN]");
    line("u=https://localhost:" + std::to_string(HttpsPort()) + "/" + package.ArchiveName);
    line("s=" + std::to_string(package.Archive.size()));
    line("c=" + std::to_string(package.ArchiveCrc));
    line("m=" + package.ArchiveMd5);
    line("[CONQEV_END]");
  }
  return lines;
}

// Called with the lock held, for the main window's "get", the first request of every sign-in.
void CommunityService::FirstSignInLines(const ServiceRequest& request, const std::string& number,
                                        const std::function<void(const std::string&)>& line) {
  const bool keyless = request.Login == client::GuestAccount;
  ServiceUser* user = FindUser(number);
  if (!fConfirmationCode) {
    if (keyless && user != nullptr && user->Key == 0) {
      user->Key = fNextKey++;
      WriteAccounts();
      line("$sc$=" + std::to_string(user->Key));
    }
    return;
  }
  if (keyless) {
    // The keyless session has said whose number it is: the number is phoned its code. The
    // session goes on to the guest's reconnect, which is refused, and the client asks for it.
    const std::string code = fConfirmationCode(number);
    fPendingCodes[number] = code;
    fCodesSent.push_back({number, code});
    WriteCodes();
    return;
  }
  // Prosody let the number in with its code or its key; with a code pending it was the code.
  if (fPendingCodes.erase(number) == 0) {
    return;
  }
  WriteCodes();
  if (user == nullptr) {
    user = &fUsers.emplace_back();
    user->Number = number;
  }
  user->Key = fNextKey++;
  WriteAccounts();
  line("$sc$=" + std::to_string(user->Key));
}

// Friend requests carry the other user's name; replies are "err:" and a language key, or
// "ok/..." fields: add "ok/<id>/<address>/<name>", remove "ok/<id>/<address>", block and
// unblock "ok/<address>/<id>". Rosters change in Prosody before the reply goes: the admin
// changes and the reply pass through Prosody in the order they were sent.
std::string CommunityService::AnswerFriend(const ServiceRequest& request) {
  std::lock_guard guard(fLock);
  ServiceUser* self = FindUser(request.Login);
  if (self == nullptr) {
    return "err:not_authorized";
  }
  ServiceUser* other = request.Params.empty() ? nullptr : FindByName(request.Params[0]);
  if (other == nullptr) {
    return "err:user_not_found";
  }
  if (other == self) {
    return "err:user_is_yourself";
  }
  const std::string selfJid = JidOf(self->Number);
  const std::string otherJid = JidOf(other->Number);
  const std::string otherId = std::to_string(IdOf(*other));
  auto roster = [&](const ServiceUser& owner, const std::string& jid, const std::string& name,
                    const char* subscription) {
    return "<roster" + Attribute("user", owner.Number) + Attribute("jid", jid) +
           Attribute("name", name) + Attribute("subscription", subscription) + "/>";
  };
  if (request.Name == "afriend") {
    if (Contains(self->Friends, other->Number)) {
      return "err:already_friends";
    }
    if (Contains(other->Blocks, self->Number)) {
      return "err:user_blocked_you";
    }
    self->Friends.push_back(other->Number);
    other->Friends.push_back(self->Number);
    Admin(roster(*self, otherJid, other->Nickname, "both") +
              roster(*other, selfJid, self->Nickname, "both"),
          false);
    return "ok/" + otherId + "/" + otherJid + "/" + other->Nickname;
  }
  if (request.Name == "rfriend") {
    if (!Contains(self->Friends, other->Number)) {
      return "err:not_friends";
    }
    Remove(self->Friends, other->Number);
    Remove(other->Friends, self->Number);
    Admin(roster(*self, otherJid, "", "remove") + roster(*other, selfJid, "", "remove"), false);
    return "ok/" + otherId + "/" + otherJid;
  }
  bool blocking = request.Name == "bfriend";
  if (blocking == Contains(self->Blocks, other->Number)) {
    return blocking ? "err:already_blocked" : "err:not_blocked";
  }
  if (blocking) {
    self->Blocks.push_back(other->Number);
  } else {
    Remove(self->Blocks, other->Number);
  }
  Admin(std::string(blocking ? "<block" : "<unblock") + Attribute("user", self->Number) +
            Attribute("jid", otherJid) + "/>",
        false);
  return "ok/" + otherJid + "/" + otherId;
}

void CommunityService::ServeArchive(PeerConnection& client) {
  if (!client.StartTls(PeerTls::Tls12)) {
    client.Close();
    return;
  }
  std::string head = client.ReadUntil("\r\n\r\n");
  std::string name;
  if (head.starts_with("GET /")) {
    name = head.substr(5, head.find(' ', 5) - 5);
  }
  std::string archive;
  {
    std::lock_guard guard(fLock);
    for (const auto& [path, candidate] : fPackages) {
      if (!candidate.Archive.empty() && candidate.ArchiveName == name) {
        archive = candidate.Archive;
        ++fArchiveDownloads[path];
      }
    }
  }
  if (archive.empty()) {
    client.Send("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  } else {
    client.Send("HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Length: " +
                std::to_string(archive.size()) + "\r\nConnection: close\r\n\r\n" + archive);
  }
  client.Close();
}

} // namespace qev::sim
