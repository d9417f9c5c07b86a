// The session thread's loop, its request lists and the decisions after errors.
#include "client/services/request.thread.h"

#include "client/cross_controls/funcs.system.h"
#include "client/services/userinfo.h"
#include "common/utf.h"

#include <algorithm>
#include <array>
#include <thread>

namespace qev::client {

namespace {

using namespace std::chrono_literals;

// The service's application host name: an error naming it means the service is out of reach.
constexpr std::string_view AppHostName = "app.qevar.example";
constexpr int MaxAttempts = 1000;

// The wait before the next try, longer with each try up to a few seconds: for a connection and
// for the sign-in's first request alike.
platform::Duration BackOff(int tries) {
  return std::chrono::milliseconds((std::min(tries * 100, 3333) / 10 + 1) * 10);
}

bool IsOneOf(std::string_view text, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), text) != names.end();
}

uint64_t LeadingNumber(std::string_view id) {
  size_t at = 0;
  while (at < id.size() && (id[at] < '0' || id[at] > '9')) {
    ++at;
  }
  uint64_t value = 0;
  for (; at < id.size() && id[at] >= '0' && id[at] <= '9'; ++at) {
    value = value * 10 + static_cast<uint64_t>(id[at] - '0');
  }
  return value;
}

} // namespace

TRequest::TRequest(TRequestSetup setup) : fSetup(std::move(setup)) {}

TRequest::~TRequest() {
  Stop();
  // Rows of the friend list stay with the window; the entries only forget them.
  if (fXmpp) {
    TRosterList& roster = fXmpp->RosterList();
    for (int i = 0; i < roster.Count(); ++i) {
      roster.pgetRoster(i)->SetData(0);
    }
  }
  // The connection's last events reach this object while all of it is still alive.
  fXmpp.reset();
}

void TRequest::CreateConnection() {
  if (fXmpp) {
    return;
  }
  TXmppSetup setup;
  setup.Events = this;
  setup.Clock = fSetup.Clock;
  setup.MakeTransport = fSetup.MakeTransport;
  setup.Translate = fSetup.Translate;
  fXmpp = std::make_unique<TXmpp>(std::move(setup));
  fLastKeepalive = fSetup.Clock->Now();
}

void TRequest::Start() {
  CreateConnection();
  fThread = platform::Thread::Start([this] { Execute(); }, platform::WorkerStackSize,
                                    platform::Thread::Ownership::Joinable, "qev session");
}

void TRequest::Execute() {
  fSessionThreadId = std::this_thread::get_id();
  while (!fTerminated) {
    RunPass();
  }
  // Queued requests go without callbacks: their owners are closing with the client.
  {
    std::scoped_lock lists(fPendingLock, fSentLock);
    fPending.clear();
    fSent.clear();
  }
  fXmpp->Logout(true);
  fFinished = true;
  fWake.notify_all();
  if (fSetup.Host != nullptr) {
    fSetup.Host->WakeServing();
  }
}

void TRequest::SignOff() {
  if (fXmpp && !fTerminated)
    fXmpp->SignOff();
}

void TRequest::Stop() {
  fTerminated = true;
  if (fXmpp) {
    fXmpp->Terminate();
  }
  {
    std::lock_guard guard(fWakeLock);
    fWakeUp = true;
  }
  fWake.notify_all();
  if (!fThread) {
    return;
  }
  // The session thread may be waiting for the UI thread, which is this one.
  if (fSetup.Host != nullptr && fSetup.Host->ServeUntil([this] { return fFinished.load(); })) {
    fThread.reset();
    return;
  }
  std::unique_lock lock(fWakeLock);
  while (!fFinished) {
    lock.unlock();
    if (fSetup.Host != nullptr) {
      fSetup.Host->ProcessPending();
    }
    lock.lock();
    fWake.wait_for(lock, 10ms, [this] { return fFinished.load(); });
  }
  lock.unlock();
  fThread.reset();
}

void TRequest::Sync(const std::function<void()>& call) {
  if (fSetup.Host == nullptr) {
    call();
    return;
  }
  fSetup.Host->Synchronize([this, &call] {
    // While this runs, whoever asked for it waits for it to return.
    ++fServingSync;
    try {
      call();
    } catch (const std::exception& error) {
      WriteLogUtf8(std::string("Synchronize\r") + error.what());
    }
    --fServingSync;
  });
}

platform::Duration TRequest::UntilNextDeadline() const {
  platform::TimePoint now = fSetup.Clock->Now();
  platform::Duration least = platform::Duration::max();
  // Only an online session sends it: an offline one must not wake for it.
  if (const platform::Duration::rep resendAt = fFirstResendAt;
      resendAt != NoResend && fXmpp && fXmpp->ReadyState() == rsOnline) {
    least = platform::TimePoint(platform::Duration(resendAt)) - now;
  }
  // Just past the moment: a request times out once it is older than the time-out.
  const auto timeOut = [&](const TReqPacked& request) {
    least = std::min(least, request.Time + RequestTimeout + 1ms - now);
  };
  if (fStopped) {
    std::lock_guard guard(fPendingLock);
    for (const Packed& request : fPending) {
      timeOut(*request);
    }
  }
  std::lock_guard guard(fSentLock);
  for (const Packed& request : fSent) {
    if (!request->Busy) {
      timeOut(*request);
    }
  }
  return std::max(least, platform::Duration(1ms));
}

void TRequest::Wait(platform::Duration upTo, bool onSocket, TWakeOn wakeOn) {
  upTo = std::min(upTo, UntilNextDeadline());
  std::function<bool()> wakeUp = [this, wakeOn] {
    return fTerminated || (wakeOn == TWakeOn::Anything && fWakeUp);
  };
  bool consumeWakeUp = wakeOn == TWakeOn::Anything;
  if (fSetup.Waits != nullptr) {
    fSetup.Waits->Wait(upTo, onSocket, wakeUp);
  } else if (onSocket && fXmpp->Connected()) {
    if (!fWakeUp) {
      fXmpp->WaitReadable(std::chrono::duration_cast<std::chrono::milliseconds>(upTo));
    }
  } else {
    std::unique_lock lock(fWakeLock);
    fSetup.Clock->SleepUntil(lock, fWake, fSetup.Clock->Now() + upTo, wakeUp);
  }
  if (consumeWakeUp) {
    fWakeUp = false;
  }
}

void TRequest::WaitOut(platform::Duration span) {
  // A queued request does not shorten a back-off: only a stop ends it early.
  platform::TimePoint until = fSetup.Clock->Now() + span;
  while (!fTerminated) {
    platform::TimePoint now = fSetup.Clock->Now();
    if (now >= until) {
      return;
    }
    Wait(until - now, false, TWakeOn::StopOnly);
    CheckTimeouts();
  }
}

void TRequest::PostToSession(std::function<void(TXmpp&)> operation) {
  {
    std::lock_guard guard(fPostedLock);
    fPosted.push_back(std::move(operation));
  }
  {
    std::lock_guard guard(fWakeLock);
    fWakeUp = true;
  }
  fWake.notify_all();
  if (fXmpp) {
    fXmpp->InterruptWait();
  }
}

void TRequest::RunPosted() {
  std::vector<std::function<void(TXmpp&)>> posted;
  {
    std::lock_guard guard(fPostedLock);
    posted.swap(fPosted);
  }
  for (auto& operation : posted) {
    operation(*fXmpp);
  }
}

void TRequest::RunPass() {
  ++fPasses;
  TXmpp& xmpp = *fXmpp;
  try {
    RunPosted();
    // Requests time out whatever the connection does, so that each gets its failure on time; a
    // stream that went takes its requests with it: their replies, if any, went to it.
    bool offline = xmpp.ReadyState() == rsOffline && !xmpp.Connected();
    bool outstanding = CheckTimeouts(offline);
    if (offline) {
      if (!fConnectArmed || fAttempts >= MaxAttempts) {
        AnswerQueuedWhileStopped();
        Wait(510ms, false);
        return;
      }
      fAttempts = std::min(fAttempts + 1, MaxAttempts);
    }
    fTrying = true;
    fStopped = false;
    if (fAttempts % 2 == 1 && offline && fConnectArmed) {
      WaitOut(BackOff(fAttempts));
      if (!fTerminated) {
        Connect();
      }
    } else if (!xmpp.Connected() && xmpp.ReadyState() == rsOnline) {
      OnError(0, "system-shutdown");
    } else if (!xmpp.Connected() && xmpp.ReadyState() != rsOffline) {
      // The connection went during the sign-in (a failed write, say): the stream is over.
      xmpp.Disconnected();
    } else if (xmpp.Connected() && fErrorPending) {
      // The stream ended in an error: its connection goes too, so that nothing more is read
      // from it and the error's decision on reconnecting takes effect.
      xmpp.Logout(true);
    } else if (xmpp.Connected()) {
      if (xmpp.CheckReply()) {
        return;
      }
      platform::TimePoint now = fSetup.Clock->Now();
      if (now - fLastKeepalive > KeepaliveEvery && xmpp.ReadyState() == rsOnline) {
        fLastKeepalive = now;
        if (xmpp.Presence() != psOffline) {
          xmpp.PeriodicallyPerform();
        }
      }
      ResendFirstRequestWhenDue();
      Packed request;
      {
        std::scoped_lock lists(fPendingLock, fSentLock);
        if (xmpp.ReadyState() == rsOnline && !fPending.empty()) {
          Packed head = fPending.front();
          if (head->HoldBack == nullptr || fSessionReady) {
            fPending.pop_front();
            fSent.push_back(head);
            request = head;
          } else if (fPending.size() > 1) {
            fPending.pop_front();
            fPending.push_back(head);
          }
        }
      }
      if (request) {
        SendPacked(request);
      } else {
        xmpp.SetWaitResponde(outstanding);
        Wait(outstanding ? 10ms : 110ms, true);
      }
    }
  } catch (const std::exception& error) {
    fErrorText = error.what();
    fErrorCode = 0;
    if (!fTerminated) {
      Sync([this] { HandleError(); });
    }
  }
}

void TRequest::Connect() {
  fConnectArmed = false;
  fErrorPending = false;
  std::string jid, password, resource;
  Sync([&] {
    ResetSession();
    BuildPassword();
    jid = fLogin + "@" + fSetup.ServiceDomain;
    password = fXmpp->Password;
    resource = fResource.empty() ? "lib" : fResource;
  });
  TXmpp& xmpp = *fXmpp;
  xmpp.JabberID = jid;
  xmpp.Password = password;
  xmpp.Resource = resource;
  xmpp.Host = fSetup.ServiceDomain;
  TConnectTarget target = ConnectTarget(fSetup.HostOverride, fSetup.Port);
  xmpp.Port = std::move(target.Port);
  xmpp.IP = std::move(target.Host);
  xmpp.Login();
  fLastKeepalive = fSetup.Clock->Now();
}

TConnectTarget ConnectTarget(std::string_view hostSetting, std::string_view defaultPort) {
  const std::string_view text = TrimText(hostSetting);
  const size_t colon = text.rfind(':');
  const std::string_view port = colon == std::string_view::npos ? "" : text.substr(colon + 1);
  const bool digits = !port.empty() && std::all_of(port.begin(), port.end(),
                                                   [](char c) { return c >= '0' && c <= '9'; });
  if (text.starts_with('[') && colon != std::string_view::npos && colon > 0 &&
      text[colon - 1] == ']' && digits) {
    return {std::string(text.substr(1, colon - 2)), std::string(port)};
  }
  // A bare IPv6 address has more than one colon and no port.
  if (digits && text.find(':') == colon && colon > 0) {
    return {std::string(text.substr(0, colon)), std::string(port)};
  }
  return {std::string(text), std::string(defaultPort)};
}

bool TRequest::IsAuthorized() const {
  return fXmpp && !(fLogin == GuestAccount && fResource != "lib");
}

void TRequest::BuildPassword() {
  fXmpp->Password = client::BuildPassword(fLogin, fResource, fSetup.DeviceNumber, fKeyNumber);
}

bool TRequest::SendRequest(const void* holdBack, uint64_t ownerId, TRequestEvent reply,
                           const std::string& path, const std::string& request,
                           const std::string& validatorExtra,
                           const std::vector<std::string>& params, TGetInterfaceEvent preprocess) {
  if (fSetup.Host != nullptr && fSetup.Host->Offline()) {
    return false;
  }
  auto packed = std::make_shared<TReqPacked>();
  packed->OwnerId = ownerId;
  packed->Path = path;
  packed->Request = request;
  std::string language = fSetup.Host != nullptr ? fSetup.Host->LanguageCode() : "en";
  std::string validator = request == "get" ? ReadPackageValidator(fSetup.DataFolder, path) : "";
  packed->Body =
      BuildPayload(language, BuildRequestBody(path, request, validator, validatorExtra, params));
  packed->Reply = std::move(reply);
  packed->Preprocess = std::move(preprocess);
  packed->Time = fSetup.Clock->Now();
  packed->HoldBack = holdBack;
  {
    std::lock_guard guard(fPendingLock);
    fPending.push_back(std::move(packed));
  }
  if (fXmpp) {
    fXmpp->SetWaitResponde(true);
  }
  {
    std::lock_guard guard(fWakeLock);
    fWakeUp = true;
  }
  fWake.notify_all();
  if (fXmpp) {
    fXmpp->InterruptWait();
  }
  return true;
}

void TRequest::SendPacked(const Packed& request) {
  uint64_t id = fXmpp->GetRequest(request->Body);
  {
    std::lock_guard guard(fSentLock);
    request->RequestId = id;
    request->Time = fSetup.Clock->Now();
  }
  if (request->Reply) {
    Deliver(request, rsWait, request->Kind);
  }
}

void TRequest::Deliver(const Packed& request, TRequestStatus status, const std::string& reply) {
  {
    std::lock_guard guard(fSentLock);
    if (request->Cancelled) {
      return;
    }
    request->Busy = true;
  }
  std::string id = request->IdText();
  RunClaimed(
      request,
      [&](bool cancelled) {
        if (!cancelled && request->Reply) {
          request->Reply(status, id, reply);
        }
      },
      false);
}

// A claimed request (marked busy) stays in the sent list until its callbacks have run on the UI
// thread: a window that goes before they run cancels its requests there, finds this one and
// marks it, and the call learns it on the UI thread, where nothing of that window may be touched
// any more. Cancelled or retired, it leaves the list afterwards.
void TRequest::RunClaimed(const Packed& request, const std::function<void(bool cancelled)>& call,
                          bool retire) {
  Sync([&] {
    bool cancelled = false;
    {
      std::lock_guard guard(fSentLock);
      cancelled = request->Cancelled;
    }
    call(cancelled);
  });
  std::lock_guard guard(fSentLock);
  request->Busy = false;
  if (retire || request->Cancelled) {
    auto at = std::find(fSent.begin(), fSent.end(), request);
    if (at != fSent.end()) {
      fSent.erase(at);
    }
  }
}

bool TRequest::CheckTimeouts(bool streamGone) {
  for (;;) {
    Packed expired;
    {
      std::lock_guard guard(fSentLock);
      platform::TimePoint now = fSetup.Clock->Now();
      for (auto at = fSent.begin(); at != fSent.end(); ++at) {
        if ((*at)->Busy) {
          (*at)->Time = now;
          continue;
        }
        if (streamGone || now - (*at)->Time > RequestTimeout) {
          expired = *at;
          if (expired->Reply) {
            expired->Busy = true;
          } else {
            fSent.erase(at);
          }
          break;
        }
      }
    }
    if (!expired) {
      break;
    }
    if (expired->Reply) {
      ReplyFailed(expired);
    }
    if (fTerminated) {
      break;
    }
  }
  std::lock_guard guard(fSentLock);
  return !fSent.empty();
}

void TRequest::AnswerQueuedWhileStopped() {
  const bool stopsNow = std::exchange(fTrying, false);
  fStopped = fStopped || stopsNow;
  if (!fStopped) {
    return; // not signed in yet: requests wait for the first sign-in
  }
  for (;;) {
    // Each failed request is claimed (busy in the sent list) until its callback has run, so that
    // its window, cancelled meanwhile, is not called. Those queued by the callbacks of the ones
    // failing now are new: they get their own time-out.
    std::vector<Packed> failing;
    {
      std::scoped_lock lists(fPendingLock, fSentLock);
      const platform::TimePoint now = fSetup.Clock->Now();
      for (auto at = fPending.begin(); at != fPending.end();) {
        if (!stopsNow && now - (*at)->Time <= RequestTimeout) {
          ++at;
          continue;
        }
        if ((*at)->Reply) {
          (*at)->Busy = true;
          fSent.push_back(*at);
          failing.push_back(*at);
        }
        at = fPending.erase(at);
      }
    }
    if (failing.empty()) {
      return;
    }
    for (const Packed& request : failing) {
      if (!fTerminated) {
        ReplyFailed(request);
      }
    }
    if (stopsNow || fTerminated) {
      return;
    }
  }
}

void TRequest::CancelRequests(uint64_t ownerId) {
  for (auto [list, lock] : {std::pair{&fPending, &fPendingLock}, std::pair{&fSent, &fSentLock}}) {
    for (;;) {
      Packed taken;
      {
        std::lock_guard guard(*lock);
        for (auto at = list->begin(); at != list->end();) {
          TReqPacked& request = **at;
          if (request.OwnerId != ownerId || request.Cancelled) {
            ++at;
          } else if (request.Busy) {
            request.Cancelled = true; // its callback is running: retired when it returns
            ++at;
          } else if (!request.Reply) {
            at = list->erase(at);
          } else {
            taken = *at;
            list->erase(at);
            break;
          }
        }
      }
      if (!taken) {
        break;
      }
      taken->Busy = true;
      try {
        taken->Reply(rsFail, taken->IdText(), "");
      } catch (const std::exception& error) {
        WriteLogUtf8(std::string("CancelRequests\r") + error.what());
      }
    }
  }
}

size_t TRequest::PendingCount() const {
  std::lock_guard guard(fPendingLock);
  return fPending.size();
}

size_t TRequest::SentCount() const {
  std::lock_guard guard(fSentLock);
  return fSent.size();
}

std::string TRequest::ParseSessionInfo(const std::string& text, bool save) {
  std::function<void(const std::string&)> saveKey;
  if (save) {
    saveKey = [this](const std::string& key) {
      // A key that cannot be written is logged there; the reply still reaches its callback.
      SaveAuthKey(fSetup.KeyFolder, fLastLogin, fSetup.DeviceFileNumber, key);
    };
  }
  fValues.UserRecordSet = false;
  std::string rest = ParseSessionFields(text, fValues, saveKey);
  const bool recordRead = fValues.UserRecordSet &&
                          (fSetup.Host == nullptr || fSetup.Host->UserRecord(fValues.UserRecord));
  if (recordRead && fXmpp && fXmpp->ReadyState() == rsOnline) {
    // A new user record may change the nickname the presence carries: send it again.
    fLastSentPresence = psOffline;
    GetWantedPresence();
    SetPresence();
  }
  return rest;
}

void TRequest::HandleReply(uint64_t id, std::string reply) {
  reply = std::string(TrimText(reply));
  Packed found;
  {
    std::lock_guard guard(fSentLock);
    auto at = std::find_if(fSent.begin(), fSent.end(),
                           [id](const Packed& request) { return request->RequestId == id; });
    if (at != fSent.end() && !(*at)->Busy && !(*at)->Cancelled) {
      found = *at;
      found->Busy = true;
    }
  }
  if (!found) {
    Sync([&] { ParseSessionInfo(reply, true); });
    return;
  }
  // The session lines and the callbacks share one trip to the UI thread. A request whose window
  // went meanwhile still has its session lines read, and calls nothing of that window.
  const std::string idText = found->IdText();
  RunClaimed(
      found,
      [&](bool cancelled) {
        try {
          if (!cancelled && found->Request == "get" && found->Preprocess) {
            found->Preprocess(reply);
          } else {
            reply = ParseSessionInfo(reply, true);
          }
        } catch (const std::exception& error) {
          WriteLogUtf8(std::string("Synchronize\r") + error.what());
        }
        if (!cancelled && found->Reply) {
          found->Reply(reply == "err" ? rsFail : rsSuccess, idText, reply);
        }
      },
      true);
}

void TRequest::FailRequest(uint64_t id) {
  Packed found;
  {
    std::lock_guard guard(fSentLock);
    auto at = std::find_if(fSent.begin(), fSent.end(),
                           [id](const Packed& request) { return request->RequestId == id; });
    if (at == fSent.end() || (*at)->Busy || (*at)->Cancelled) {
      return;
    }
    found = *at;
    if (!found->Reply) {
      fSent.erase(at);
      return;
    }
    found->Busy = true;
  }
  ReplyFailed(found);
}

void TRequest::ReplyFailed(const Packed& request) {
  const std::string id = request->IdText();
  RunClaimed(
      request,
      [&](bool cancelled) {
        if (!cancelled) {
          request->Reply(rsFail, id, "");
        }
      },
      true);
}

void TRequest::Login(const std::string& login, uint32_t key, const std::string& resource) {
  if (IsConnecting() || login.empty()) {
    return;
  }
  fSilent = false;
  std::string digits = LoginDigits(login);
  if (digits != GuestAccount) {
    fCodeRefused = false;
  }
  fCodeTyped = key != 0 && digits != GuestAccount;
  fKeyNumber = key != 0 ? key : ReadAuthKey(fSetup.KeyFolder, digits, fSetup.DeviceFileNumber);
  std::string useResource = resource.empty() ? std::string("lib") : resource;
  fLogin = digits;
  // A session made to sign in as the guest (a reconnect after a keyless session) still knows
  // whose number it stands for: the code step it may lead to asks for that number's code.
  if (fLastLogin.empty() && fSetup.Host != nullptr) {
    fLastLogin = fSetup.Host->LastLogin();
  }
  if (digits != GuestAccount) {
    fLastLogin = digits;
    if (fSetup.Host != nullptr) {
      fSetup.Host->SetLastLogin(digits);
    }
    if (fKeyNumber == 0) {
      useResource = digits;
      fLogin = std::string(GuestAccount);
    }
  }
  fResource = useResource;
  fAttempts = 0;
  fConnectArmed = true;
  {
    std::lock_guard guard(fWakeLock);
    fWakeUp = true;
  }
  fWake.notify_all();
}

void TRequest::ResetSession() {
  if (fTerminated) {
    return;
  }
  if (fSessionReady && fSetup.Host != nullptr) {
    fSetup.Host->SessionOffline();
  }
  fSessionReady = false;
  fFriendNews.clear();
  // A first request due again belongs to the session that went; the next sign-in sends its own.
  fFirstResendAt = NoResend;
  fFirstResends = 0;
  // Whoever signs in next earns a role anew; until then the user has none.
  fRole = ROLE_UNAUTHORIZE;
  if (fSetup.Host != nullptr) {
    fSetup.Host->SetUserRole(ROLE_UNAUTHORIZE);
  }
}

void TRequest::SendPresenceIfNeeded() {
  if (fXmpp->ReadyState() != rsOnline) {
    return;
  }
  bool invisible = fSetup.Host != nullptr && fSetup.Host->Invisible();
  if (fWantedPresence == fLastSentPresence && invisible == fInvisibleSent) {
    return;
  }
  fInvisibleSent = invisible;
  fXmpp->SetPresence(fWantedPresence, invisible ? "@" : "#",
                     fSetup.Host != nullptr ? fSetup.Host->UserName() : std::string());
  fLastSentPresence = fWantedPresence;
}

void TRequest::LogoutSequence() {
  fXmpp->Logout(true);
  ResetSession();
  fWantedPresence = fXmpp->Presence();
  SendPresenceIfNeeded();
  if (!fConnectArmed && fSetup.Host != nullptr) {
    fSetup.Host->OnFailure();
  }
}

void TRequest::HandleError() {
  if (fTerminated || fErrorPending) {
    return;
  }
  fErrorPending = true;
  fSilent = true;
  const std::string& text = fErrorText;
  int code = fErrorCode;
  bool quiet = text.find("Socket Error # 11001") != std::string::npos ||
               text.find("Socket Error # 10054") != std::string::npos || text == "not-authorized" ||
               code == 764 || code == 114;
  if (!quiet && !IsOneOf(text, {"system-shutdown", "invalid-xml", "reset"})) {
    WriteLogUtf8(text + "\r#" + std::to_string(code));
  }
  if (fXmpp->ReadyState() == rsOnline || fXmpp->Presence() != psOffline) {
    LogoutSequence();
  } else if (fXmpp->Connected()) {
    // An error at any stage of the sign-in ends its stream: the connection goes now, or the
    // loop would wait on a socket that has nothing more to say.
    fXmpp->Logout(true);
  }
  bool untrusted = code == UntrustedServerError;
  fConnectArmed = !fTerminated && !untrusted &&
                  !IsOneOf(text, {"conflict", "not-authorized", "connection-timeout"});
  TSessionHost* host = fSetup.Host;
  if (untrusted) {
    // Not the service, or not reached safely: trying again would meet the same server.
    ShowSignInError(text == UnexpectedSuccess ? "error_authentication" : "error_ssl_connection");
  } else if (fAttempts <= 1) {
    if (text == "not-authorized") {
      LogoutSequence();
      if (fLogin != GuestAccount) {
        fCodeRefused = fCodeTyped;
        Login(std::string(GuestAccount), 0, fLastLogin);
      } else if (fResource != "lib") {
        fConnectArmed = false;
        if (host != nullptr) {
          host->PlaySound("error.ogg");
          host->StartWindow("login", {"error_connection"});
        }
      } else if (host != nullptr) {
        host->StartWindow("login", {"confirmation_code_info", fLastLogin});
      }
    } else if (fAttempts == 0 && !quiet && host != nullptr) {
      if (text == AppHostName) {
        host->ShowMessageErr(fSetup.Translate ? fSetup.Translate("_app_error_connection")
                                              : std::string("_app_error_connection"));
      } else if (text == "conflict") {
        host->StartWindow("login", {"error_conflict_authorization"});
      } else if (!IsOneOf(text, {"ping-timeout", "policy-violation", "system-shutdown", "reset",
                                 "invalid-xml", "Broken pipe"}) &&
                 code != 10054 && code != 11 && code != 10091 && code != 764) {
        host->ShowMessageErr(text);
      }
    }
  }
  fKeyNumber = ReadAuthKey(fSetup.KeyFolder, fLogin, fSetup.DeviceFileNumber);
  if (fConnectArmed &&
      (IsOneOf(text, {"system-shutdown", "reset"}) || code == 764 || code == 114)) {
    fAttempts = 15;
  }
}

void TRequest::ShowSignInError(const std::string& reason) {
  TSessionHost* host = fSetup.Host;
  if (host == nullptr || host->ClientClosing() || !host->HasMainInterface() ||
      host->MainWindowClosing() || host->CacheFixed()) {
    return;
  }
  fConnectArmed = false;
  host->PlaySound("error.ogg");
  host->StartWindow("login", {reason});
}

// The keyless session after a refused code has had the number phoned a new code: it ends before
// anyone hears it online or its main window takes the focus, and the code step says the code
// typed was wrong.
void TRequest::AskForTheCodeAgain() {
  fCodeRefused = false;
  fAnnounceOwnStatus = false;
  fSilent = true;
  LogoutSequence();
  // Disarmed only now: the end of this session is no failure the main window should hear of.
  fConnectArmed = false;
  TSessionHost* host = fSetup.Host;
  if (host == nullptr || host->ClientClosing()) {
    return;
  }
  host->PlaySound("error.ogg");
  host->StartWindow("login", {"error_confirmation_code_incorrect", fLastLogin});
}

void TRequest::SendFirstRequest() {
  TSessionHost* host = fSetup.Host;
  std::string path = host != nullptr ? host->FirstRequestPath() : std::string();
  if (path.empty()) {
    fSessionReady = true;
    return;
  }
  SendRequest(
      nullptr, NoRequestOwner,
      [this](TRequestStatus status, const std::string&, const std::string& reply) {
        if (status == rsFail) {
          FirstRequestFailed(reply);
        }
        if (status != rsSuccess) {
          return;
        }
        if (fCodeRefused && fLogin == GuestAccount) {
          AskForTheCodeAgain();
          return;
        }
        fSessionReady = true;
        fSilent = false;
        if (fSetup.Host != nullptr) {
          // The user heard the connection come: now they hear what they are online as. A keyless
          // session is nobody online: it only has the number phoned its code.
          if (fAnnounceOwnStatus && IsAuthorized()) {
            const TXMPPPresence own = fSetup.Host->WantedPresence();
            PlayPresenceSound(own);
            AnnounceFriend(UserStatusKey(own));
          }
          fAnnounceOwnStatus = false;
          fSetup.Host->RefreshTitle();
        }
        if (std::string(TrimText(reply)) != "block" && fSetup.Host != nullptr) {
          fSetup.Host->FirstReply(reply);
        }
        // The session values have come: the friend list can show the roster.
        FriendPass();
      },
      path, "get", host->FirstRequestValidator(), host->FirstRequestParams(), nullptr);
}

void TRequest::FirstRequestFailed(const std::string& reply) {
  if (reply == "err") {
    // The service itself answered and refused: the same request would be refused again, and
    // asking it in a loop would only load the service. The session stays as it is.
    WriteLogUtf8("first request refused by the service");
    return;
  }
  // No answer (the server's error in the service's name, or a time-out): the service is out of
  // reach for now, say while its component connects again after a restart of the server. Without
  // a reply the session would stay online and hold back every window's request for good. A stream
  // that went takes its request with it: the next sign-in sends its own.
  // The session thread waits for this callback: the connection's state holds still meanwhile.
  if (fTerminated || fErrorPending || !fXmpp || fXmpp->ReadyState() != rsOnline ||
      !fXmpp->Connected()) {
    return;
  }
  const int tries = ++fFirstResends;
  fFirstResendAt = (fSetup.Clock->Now() + BackOff(tries)).time_since_epoch().count();
}

void TRequest::ResendFirstRequestWhenDue() {
  const platform::Duration::rep resendAt = fFirstResendAt;
  if (resendAt == NoResend || fXmpp->ReadyState() != rsOnline ||
      fSetup.Clock->Now() < platform::TimePoint(platform::Duration(resendAt))) {
    return;
  }
  fFirstResendAt = NoResend;
  Sync([this] {
    // A session that ended meanwhile reset the resend; one that became ready needs none.
    if (!fSessionReady && !fTerminated) {
      SendFirstRequest();
    }
  });
}

void TRequest::OnError(int code, const std::string& text) {
  if (fTerminated) {
    return;
  }
  fErrorCode = code;
  fErrorText = text;
  Sync([this] { HandleError(); });
}

void TRequest::OnLogin() {
  fAttempts = 0;
  Sync([this] {
    if (fSetup.Host != nullptr) {
      fSetup.Host->AfterLogin();
      fWantedPresence = fSetup.Host->WantedPresence();
    } else {
      fWantedPresence = psChat;
    }
    SendPresenceIfNeeded();
    fAttempts = 0;
  });
}

void TRequest::OnReadyAuthd() {
  Sync([this] {
    fWantedPresence = fSetup.Host != nullptr ? fSetup.Host->WantedPresence() : psChat;
    SendPresenceIfNeeded();
    SendFirstRequest();
  });
}

void TRequest::OnLogout(bool autoAuthorize) {
  if (fTerminated) {
    fConnectArmed = false;
    return;
  }
  if (fErrorPending) {
    return; // the error's decision on reconnecting stands
  }
  fConnectArmed = autoAuthorize;
  if (autoAuthorize) {
    fXmpp->switchCluster();
  }
  Sync([this] { ResetSession(); });
  if (fXmpp->ReadyState() == rsConnecting && fXmpp->NumSwitchCluster() > 2) {
    Sync([this] { ShowSignInError("error_connection"); });
    return;
  }
  Sync([this] {
    fWantedPresence = fSetup.Host != nullptr ? fSetup.Host->WantedPresence() : psChat;
    SendPresenceIfNeeded();
  });
  fConnectArmed = true;
}

void TRequest::OnReadyState(TXMPPReadyState state) {
  if (fTerminated || fLogin == GuestAccount) {
    return;
  }
  bool changed = state != fLastAnnounced;
  std::string announce;
  if (state == rsOffline) {
    bool wasReady = fSessionReady;
    Sync([this] { ResetSession(); });
    if (wasReady && fAttempts == 0 && !fConnectArmed && changed) {
      announce = "_app_userstatus_offline";
    }
  } else if (state == rsConnecting) {
    if (changed && fAttempts == 1) {
      announce = "_app_connect";
    }
  } else if (state == rsAuthorization || state == rsOnline) {
    if (changed) {
      announce = "_app_authorize";
    }
  }
  if (!announce.empty() && fSetup.Host != nullptr) {
    Sync([&] {
      AnnounceFriend(common::Utf8ToUtf16(announce));
      fSetup.Host->RefreshTitle();
    });
  }
  fLastAnnounced = state;
}

void TRequest::OnReqOn(const std::string& id, const std::string& from, const std::string& msg,
                       const std::string& type) {
  if (fTerminated || fErrorPending) {
    return;
  }
  if (type == "set") {
    if (fSetup.Host != nullptr) {
      std::string payload(TrimText(msg));
      Sync([&] { fSetup.Host->Push(from, payload); });
    }
    return;
  }
  HandleReply(LeadingNumber(id), msg);
}

void TRequest::OnReqFailed(const std::string& id) {
  if (fTerminated || fErrorPending) {
    return;
  }
  FailRequest(LeadingNumber(id));
}

} // namespace qev::client
