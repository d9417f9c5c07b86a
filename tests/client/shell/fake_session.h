// A scripted session behind the shell's session interface, for tests of the shell and of the
// windows and rooms above it: every request is recorded with all its arguments; replies and
// failures come from a script and reach their callbacks on the UI thread's queue; an unanswered
// request fails 40 s later on the window system's clock; cancels take requests back; pushes are
// injected on the UI thread; sign-ins are recorded and succeed or fail as scripted; sign-in keys
// are saved in the folder the test gives; the connection's state and the end of a stop last a
// set number of polls.
#pragma once

#include "client/services/request.h"
#include "client/shell/glob.session.h"
#include "platform/ui/runtime.h"

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qev::client::testing {

class TFakeSession final : public TShellSession {
public:
  struct TRecordedRequest {
    const void* HoldBack = nullptr;
    uint64_t OwnerId = 0;
    std::string Path;
    std::string Request;
    std::string ValidatorExtra;
    std::vector<std::string> Params;
    bool Preprocessed = false;
    platform::TimePoint Sent;
  };
  struct TScriptedAnswer {
    TRequestStatus Status = rsSuccess;
    std::string Reply;
  };

  // `ui` delivers the replies, pushes and time-outs; `host` gets the pushes (the shell's).
  TFakeSession(platform::ui::UiRuntime& ui, TSessionHost& host) : fUi(ui), fHost(host) {}
  ~TFakeSession() override {
    for (auto& [id, timer] : fTimeouts) {
      fUi.KillTimer(timer);
    }
  }

  // --- What the test scripts ---
  // The next request of that name is answered with the reply (or fails); answers of one name
  // are used in order. A request with no answer waits for its time-out.
  void Answer(const std::string& request, std::string reply) {
    fAnswers[request].push_back({rsSuccess, std::move(reply)});
  }
  void Fail(const std::string& request) { fAnswers[request].push_back({rsFail, {}}); }
  // Answers the requests that have no scripted answer (a service of the test's own); nothing:
  // the request waits for its time-out.
  std::function<std::optional<std::string>(const TRecordedRequest& request)> Responder;
  // Sign-ins: whether the next ones succeed, and the states a connection passes through, each
  // for `polls` calls of GetReadyState, before it settles.
  bool SignInSucceeds = true;
  int ConnectingPolls = 2;
  int DisconnectingPolls = 2;
  // Keys are saved here, named with the device file number.
  std::filesystem::path KeyFolder;
  uint32_t Device = 0;
  int32_t DeviceFile = 0;
  // A push from the service, handed to the host on the UI thread.
  void InjectPush(std::string from, std::string payload) {
    fUi.Queue([this, from = std::move(from), payload = std::move(payload)] {
      fHost.Push(from, payload);
    });
  }
  TSessionValues& Values() { return fValues; }

  // --- What the test reads ---
  const std::vector<TRecordedRequest>& Requests() const { return fRequests; }
  // A long run of requests (a fuzz target's) keeps no record of the earlier ones.
  void ForgetRequests() { fRequests.clear(); }
  const std::vector<uint64_t>& Cancels() const { return fCancels; }
  const std::vector<std::string>& SignIns() const { return fSignIns; }
  bool Started() const { return fStarted; }
  int Stops() const { return fStops; }
  // Counts the stops beyond the session's life (the close frees it): set by the test.
  int* StopsSeen = nullptr;
  // Requests still waiting for an answer.
  size_t Waiting() const { return fWaiting.size(); }
  // How often the presence was asked to be sent again.
  int PresenceUpdates() const { return fPresenceUpdates; }

  // --- TShellSession ---
  void Start() override { fStarted = true; }
  void Stop() override {
    ++fStops;
    if (StopsSeen != nullptr) {
      ++*StopsSeen;
    }
    fTerminated = true;
    if (fState != rsOffline) {
      SetState(rsDisconnecting, DisconnectingPolls, rsOffline);
    }
  }
  bool Terminated() const override { return fTerminated; }

  bool SendRequest(const void* holdBack, uint64_t ownerId, TRequestEvent reply,
                   const std::string& path, const std::string& request,
                   const std::string& validatorExtra, const std::vector<std::string>& params,
                   TGetInterfaceEvent preprocess) override {
    const platform::TimePoint now = fUi.GetClock().Now();
    fRequests.push_back({holdBack, ownerId, path, request, validatorExtra, params,
                         static_cast<bool>(preprocess), now});
    const uint64_t id = ++fNextId;
    fWaiting[id] = {ownerId, path + "/" + request, std::move(reply), std::move(preprocess)};
    auto scripted = fAnswers.find(request);
    if (scripted != fAnswers.end() && !scripted->second.empty()) {
      TScriptedAnswer answer = std::move(scripted->second.front());
      scripted->second.pop_front();
      fUi.Queue([this, id, answer = std::move(answer)] { Deliver(id, answer); });
      return true;
    }
    if (Responder) {
      if (std::optional<std::string> reply = Responder(fRequests.back())) {
        fUi.Queue([this, id, reply = std::move(*reply)] { Deliver(id, {rsSuccess, reply}); });
        return true;
      }
    }
    fTimeouts[id] = fUi.SetTimer(
        std::chrono::duration_cast<std::chrono::milliseconds>(TRequest::RequestTimeout),
        [this, id] {
          Deliver(id, {rsFail, {}});
        });
    return true;
  }

  void CancelRequests(uint64_t ownerId) override {
    fCancels.push_back(ownerId);
    for (auto entry = fWaiting.begin(); entry != fWaiting.end();) {
      if (entry->second.OwnerId == ownerId) {
        StopTimeout(entry->first);
        entry = fWaiting.erase(entry);
      } else {
        ++entry;
      }
    }
  }

  void Login(const std::string& login, uint32_t key, const std::string& resource) override {
    fSignIns.push_back(login + "/" + std::to_string(key) + "/" + resource);
    fLogin = login;
    fAuthorized = false;
    SetState(rsConnecting, ConnectingPolls, SignInSucceeds ? rsOnline : rsOffline);
  }
  uint32_t ReadAuthKey() override { return client::ReadAuthKey(KeyFolder, fLogin, DeviceFile); }
  bool SaveAuthKey(const std::string& keyText) override {
    return client::SaveAuthKey(KeyFolder, fLogin, DeviceFile, keyText);
  }
  uint32_t DeviceNumber() const override { return Device; }
  int32_t DeviceFileNumber() const override { return DeviceFile; }

  // Each call is one poll of the connection's state.
  TXMPPReadyState GetReadyState() override {
    if (fPollsLeft > 0 && --fPollsLeft == 0) {
      fState = fSettled;
      fAuthorized = fState == rsOnline;
    }
    return fState;
  }
  bool IsAuthorized() override { return fAuthorized; }
  bool IsConnecting() override { return fState != rsOffline; }
  std::string CurrentLogin() override { return fLogin; }
  const TSessionValues& SessionValues() override { return fValues; }
  std::string ApplySessionLines(const std::string& text, bool /*save*/) override {
    return ParseSessionFields(text, fValues, nullptr);
  }
  void QueueUpdatePresence() override { ++fPresenceUpdates; }

  std::filesystem::path AuthKeyFolder() const override { return KeyFolder; }
  std::string TakeRoomsToOpen() override { return std::exchange(fValues.RoomsToOpen, {}); }
  std::string Cluster() override { return "t"; }
  TXMPPPresence CurrentPresence() override { return Presence; }

  // --- The roster: entries the test sets, and the calls made on it ("block <jid>", ...) ---
  std::vector<TRosterInfo> Roster;
  std::vector<std::string> FriendCalls;
  bool FriendOperationsSucceed = true;
  TXMPPPresence Presence = psOffline;
  std::optional<TRosterInfo> FindRosterByName(const std::string& name) override {
    for (const TRosterInfo& entry : Roster)
      if (entry.Name == name)
        return entry;
    return std::nullopt;
  }
  std::optional<TRosterInfo> FindRosterByItem(int64_t item) override {
    for (const TRosterInfo& entry : Roster)
      if (item != 0 && entry.Data == item)
        return entry;
    return std::nullopt;
  }
  void RefreshFriendList() override { FriendCalls.push_back("refresh"); }
  void ClearFriendList() override { FriendCalls.push_back("clear"); }
  bool RenameFriend(const std::string& jid, const std::string& name) override {
    FriendCalls.push_back("rename " + jid + " " + name);
    return FriendOperationsSucceed;
  }
  bool RemoveFriend(const std::string& jid) override {
    FriendCalls.push_back("remove " + jid);
    return FriendOperationsSucceed;
  }
  bool BlockFriend(const std::string& jid) override {
    FriendCalls.push_back("block " + jid);
    return FriendOperationsSucceed;
  }
  bool UnblockFriend(const std::string& jid) override {
    FriendCalls.push_back("unblock " + jid);
    return FriendOperationsSucceed;
  }
  bool ReloadRoster() override {
    FriendCalls.push_back("reload");
    return FriendOperationsSucceed;
  }
  // Every entry of the roster the test set that is mutual and not blocked.
  std::vector<TRosterInfo> Friends() override {
    std::vector<TRosterInfo> friends;
    for (const TRosterInfo& entry : Roster)
      if (entry.Subscribe == csBoth && !entry.Blocked)
        friends.push_back(entry);
    return friends;
  }
  // Recorded as "message <jid> <text>".
  bool SendChatMessage(const std::string& jid, const std::string& text) override {
    FriendCalls.push_back("message " + jid + " " + text);
    return FriendOperationsSucceed;
  }

  // A connection that stays in that state, for tests of what each state shows.
  void HoldState(TXMPPReadyState state) {
    fState = state;
    fPollsLeft = 0;
  }
  // A signed-in session at once, for tests that need one without the sign-in's polls.
  void SignedIn(const std::string& login) {
    fLogin = login;
    fState = rsOnline;
    fAuthorized = true;
    fPollsLeft = 0;
  }

private:
  struct TWaiting {
    uint64_t OwnerId = 0;
    std::string Id;
    TRequestEvent Reply;
    TGetInterfaceEvent Preprocess;
  };

  void SetState(TXMPPReadyState passing, int polls, TXMPPReadyState settled) {
    fState = polls > 0 ? passing : settled;
    fPollsLeft = polls;
    fSettled = settled;
  }
  void StopTimeout(uint64_t id) {
    auto timer = fTimeouts.find(id);
    if (timer != fTimeouts.end()) {
      fUi.KillTimer(timer->second);
      fTimeouts.erase(timer);
    }
  }
  void Deliver(uint64_t id, TScriptedAnswer answer) {
    StopTimeout(id);
    auto found = fWaiting.find(id);
    if (found == fWaiting.end()) {
      return; // cancelled meanwhile
    }
    TWaiting waiting = std::move(found->second);
    fWaiting.erase(found);
    if (waiting.Preprocess && answer.Status == rsSuccess) {
      waiting.Preprocess(answer.Reply);
    }
    if (waiting.Reply) {
      waiting.Reply(answer.Status, waiting.Id, answer.Reply);
    }
  }

  platform::ui::UiRuntime& fUi;
  TSessionHost& fHost;
  std::map<std::string, std::deque<TScriptedAnswer>> fAnswers;
  std::vector<TRecordedRequest> fRequests;
  std::map<uint64_t, TWaiting> fWaiting;
  std::map<uint64_t, platform::ui::UiRuntime::TimerId> fTimeouts;
  std::vector<uint64_t> fCancels;
  std::vector<std::string> fSignIns;
  TSessionValues fValues;
  uint64_t fNextId = 0;
  std::string fLogin;
  TXMPPReadyState fState = rsOffline;
  TXMPPReadyState fSettled = rsOffline;
  int fPollsLeft = 0;
  bool fAuthorized = false;
  bool fStarted = false;
  bool fTerminated = false;
  int fStops = 0;
  int fPresenceUpdates = 0;
};

} // namespace qev::client::testing
