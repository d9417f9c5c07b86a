// Signing in through an outside identity account instead of a phone number and code. A worker
// asks the service's HTTPS endpoint for the provider's sign-in page, hands its address to the
// script (which opens it in the browser), then polls every three seconds until the service
// reports the result; on success it stores the login key that came back and signs in with it.
//
// Lifetimes: the worker frees itself on the UI thread after it ended. Its owner (the main
// interface) holds it until the worker reports its end; an owner that goes first detaches it,
// after which the worker calls no handler and reports nothing. Every handler, the wait window,
// the announcements and the sign-in itself run on the UI thread through synchronous calls.
#pragma once

#include "client/scripter/htscriptparse.values.h"
#include "platform/http.h"
#include "platform/ui/runtime.h"
#include "platform/ui/worker.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qev::client {

enum TAltAuthMode { amVKId = 0, amSberId = 1 };

// The user agent and the path of the endpoint, as the service knows them.
inline constexpr std::string_view AltAuthUserAgent =
    "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:12.0) Gecko/20100101 Firefox/12.0";
inline constexpr std::string_view AltAuthPath = "/aa";
inline constexpr std::string_view AltAuthOSTag = "wind";
// One wait between polls: this many steps of one millisecond, a stop ending it within one step.
inline constexpr int AltAuthWaitSteps = 3000;

class TAltAuth;
using TAltAuthEvent = std::function<void(TAltAuth& sender)>;

// What the sign-in needs of the client around it.
struct TAltAuthSetup {
  platform::ui::UiRuntime* Ui = nullptr;
  // The endpoint's address ("https://<service>/aa").
  std::string Endpoint;
  std::string CaFile; // empty: the system's authorities
  uint32_t DeviceNumber = 0;
  int32_t DeviceFileNumber = 0;
  std::filesystem::path KeyFolder;
  // UI thread. The shell's flag while it closes every interface: no handler is called then.
  std::function<bool()> ClientClosing;
  // UI thread: the client's last login, and the session's sign-in (TRequest::Login).
  std::function<void(const std::string& login)> SetLastLogin;
  std::function<void(const std::string& login, uint32_t key, const std::string& resource)> Login;
  // UI thread: told as the worker frees itself.
  std::function<void()> OnFreed;
  // UI thread: the user's text of a key of the client's language data; unset, the key itself.
  std::function<std::string(const std::string& key)> Translate;
};

// The key of what the user is told when the service's endpoint could not be reached or did not
// answer as a service does (what the network library said goes to the log).
inline constexpr std::string_view AltAuthConnectionFailedKey = "error_connection";

// The main interface's side of the sign-in: it holds one running worker, starts the built-in
// wait window and runs the wait window's announcement for each poll.
class TAltAuthOwner {
public:
  explicit TAltAuthOwner(TAltAuthSetup setup) : fSetup(std::move(setup)) {}
  // Detaches the held worker and asks it to stop.
  virtual ~TAltAuthOwner();
  TAltAuthOwner(const TAltAuthOwner&) = delete;
  TAltAuthOwner& operator=(const TAltAuthOwner&) = delete;

  // The script member `altauth`: stops the held worker unless it was asked already, and starts
  // a new one that this owner holds. False when no thread could be started.
  bool altauth(TAltAuthMode mode, TAltAuthEvent onReply, TAltAuthEvent onError = {});
  TAltAuth* Held() const { return fHeld; }
  // The worker ended: forgotten when it is the one held.
  void AltAuthFinished(TAltAuth* thread);

  // The shell's parts: start a built-in interface, and run the wait window's `announceInfo`.
  virtual void StartWindow(const std::string& name, const std::vector<std::string>& params) = 0;
  virtual void AnnounceInfo(const std::string& text) = 0;

  const TAltAuthSetup& Setup() const { return fSetup; }

private:
  TAltAuthSetup fSetup;
  TAltAuth* fHeld = nullptr;
  std::vector<TAltAuth*> fRunning; // every worker that still names this owner
};

// Scripts see the worker as the sender of their handlers (its `Reply` and `Error`).
class TAltAuth : public TObject {
public:
  // Starts the worker at once; null when the system refuses a thread. The object frees itself.
  static TAltAuth* Create(const TAltAuthSetup& setup, TAltAuthOwner* owner, TAltAuthEvent onError,
                          TAltAuthEvent onReply, TAltAuthMode mode);
  TAltAuth(const TAltAuth&) = delete;
  TAltAuth& operator=(const TAltAuth&) = delete;
  // Freed by its own end handler only.
  ~TAltAuth() override = default;
  std::u16string ClassName() const override { return u"TAltAuth"; }

  // UI thread: forget the owner; no handler is called and no end reported afterwards.
  void DetachOwner() { fOwner = nullptr; }
  // Any thread: asks the worker to stop; a request in flight is broken off at once.
  void Terminate();
  bool Terminated() const;

  TAltAuthMode Mode() const { return fMode; }
  // Read by the handlers (on the UI thread, while the worker waits for them).
  const std::string& Reply() const { return fReply; }
  const std::string& Error() const { return fError; }

private:
  TAltAuth(const TAltAuthSetup& setup, TAltAuthOwner* owner, TAltAuthEvent onError,
           TAltAuthEvent onReply, TAltAuthMode mode);
  void Execute(platform::ui::Worker& worker);
  // The requests and the polls; sets Error on a failure.
  void Run(platform::ui::Worker& worker);
  // A request that failed below the service's answer: the user is told the language data's text
  // of it, the log gets what failed.
  void RequestFailed(const platform::HttpResult& result);
  bool Closing() const;
  platform::HttpResult Post(const std::string& body, platform::ui::Worker& worker);
  void SignIn(const std::string& login, const std::string& keyText, platform::ui::Worker& worker);

  TAltAuthSetup fSetup;
  TAltAuthOwner* fOwner; // UI thread only
  TAltAuthMode fMode;
  std::string fReply;
  std::string fError;
  bool fConnectionFailed = false; // fError holds the network's text until it is reported
  TAltAuthEvent fOnReply;
  TAltAuthEvent fOnError;
  platform::HttpWaker fWaker;
  std::unique_ptr<platform::ui::Worker> fWorker;
};

class THtScriptParser;
// The script class TAltAuth (its published Reply and Error; every other name declined) and the
// enumeration TAltAuthMode.
void RegisterAltAuthScript(THtScriptParser& engine);

// The request bodies, fields in the order the service reads them.
std::string AltAuthStartBody(TAltAuthMode mode, uint32_t deviceNumber);
std::string AltAuthPollBody(int32_t checkId, uint32_t deviceNumber);
// The check id in a sign-in page's address: after the first "&state=", what follows the next "_"
// up to the next "&", as a 32-bit number; 0 when any of it is missing or no number.
int32_t AltAuthCheckId(std::string_view pageAddress);

// What a trimmed poll reply says.
struct TAltAuthPoll {
  enum Kind { Wait, Success, Ended, Failure } kind = Failure;
  std::string Login; // Success
  std::string Key;   // Success
};
TAltAuthPoll ParseAltAuthPoll(std::string_view trimmedReply);
// The poll replies are trimmed of blanks and control characters at both ends.
std::string TrimReply(std::string_view reply);

} // namespace qev::client
