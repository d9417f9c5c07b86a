// Signing in through an outside account.
#include "client/services/alterauth.h"

#include "client/cross_controls/funcs.h"
#include "client/cross_controls/funcs.system.h"
#include "client/services/request.h"
#include "common/utf.h"

#include <algorithm>
#include <charconv>
#include <exception>

namespace qev::client {

namespace {

using namespace std::chrono_literals;

} // namespace

// The mode goes out one-based, so amVKId (0) is sent as altauth=1 and amSberId as 2. The state is
// "W" followed by the digest of the device number's decimal text.
std::string AltAuthStartBody(TAltAuthMode mode, uint32_t deviceNumber) {
  const std::u16string digest = SHA1Hex(common::Utf8ToUtf16(std::to_string(deviceNumber)));
  return platform::EncodeForm({{"altauth", std::to_string(static_cast<int>(mode) + 1)},
                               {"state", "W" + common::Utf16ToUtf8(digest)}});
}

std::string AltAuthPollBody(int32_t checkId, uint32_t deviceNumber) {
  return platform::EncodeForm({{"checkvkid", std::to_string(checkId)},
                               {"mid", std::to_string(deviceNumber)},
                               {"os", std::string(AltAuthOSTag)}});
}

// Given "&state=Wab_512&v=1", the search for "_" starts after the "=", and the digits between it
// and the next "&" give 512. An id that ends the address with no "&" behind it counts as missing
// and gives 0.
int32_t AltAuthCheckId(std::string_view pageAddress) {
  constexpr std::string_view State = "&state=";
  const size_t state = pageAddress.find(State);
  if (state == std::string_view::npos) {
    return 0;
  }
  const size_t underscore = pageAddress.find('_', state + State.size());
  if (underscore == std::string_view::npos) {
    return 0;
  }
  const size_t end = pageAddress.find('&', underscore + 1);
  if (end == std::string_view::npos) {
    return 0;
  }
  std::string_view digits = pageAddress.substr(underscore + 1, end - underscore - 1);
  // std::from_chars takes a minus sign but no plus, so a leading one is dropped first.
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
  }
  int32_t value = 0;
  const auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The stop position must be the end of the digits: "12x" parses as 12 but stops at the "x", so
  // it gives 0, as does a number too large for 32 bits.
  if (digits.empty() || error != std::errc() || stop != digits.data() + digits.size()) {
    return 0;
  }
  return value;
}

std::string TrimReply(std::string_view reply) {
  // Compared as unsigned, because where char is signed the bytes of non-ASCII UTF-8 text are
  // negative and would be trimmed as blanks.
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!reply.empty() && blank(reply.front())) {
    reply.remove_prefix(1);
  }
  while (!reply.empty() && blank(reply.back())) {
    reply.remove_suffix(1);
  }
  return std::string(reply);
}

// The kind starts as Failure, so a reply that matches neither branch keeps it. "success/ann/55"
// yields login "ann" and key "55"; "success/a/b/c" has four parts and becomes Ended.
TAltAuthPoll ParseAltAuthPoll(std::string_view trimmedReply) {
  TAltAuthPoll poll;
  if (trimmedReply == "wait") {
    poll.kind = TAltAuthPoll::Wait;
  } else if (trimmedReply.starts_with("success/")) {
    const std::vector<std::string> parts = SplitAt(trimmedReply, '/');
    // A success without a login or a key has nothing to sign in with.
    if (parts.size() == 3 && !parts[1].empty() && !parts[2].empty()) {
      poll.kind = TAltAuthPoll::Success;
      poll.Login = parts[1];
      poll.Key = parts[2];
    } else {
      poll.kind = TAltAuthPoll::Ended;
    }
  }
  return poll;
}

// --- The owner ---

TAltAuthOwner::~TAltAuthOwner() {
  // Every worker that still names this owner, not only the held one: a replaced worker may
  // still be finishing its last request.
  for (TAltAuth* running : fRunning) {
    // Detached before the stop, so that a synchronous call the worker still makes finds no owner
    // instead of a destroyed one.
    running->DetachOwner();
    running->Terminate();
  }
}

bool TAltAuthOwner::altauth(TAltAuthMode mode, TAltAuthEvent onReply, TAltAuthEvent onError) {
  // The replaced worker stays in fRunning until it reports its end, so the destructor can still
  // detach it.
  if (fHeld != nullptr && !fHeld->Terminated()) {
    fHeld->Terminate();
  }
  // Create takes the error handler before the reply handler, the reverse of this method. Both have
  // the same type, so a swap would compile unnoticed.
  TAltAuth* started = TAltAuth::Create(fSetup, this, std::move(onError), std::move(onReply), mode);
  if (started == nullptr) {
    return false;
  }
  fHeld = started;
  fRunning.push_back(started);
  return true;
}

void TAltAuthOwner::AltAuthFinished(TAltAuth* thread) {
  std::erase(fRunning, thread);
  // A replaced worker may end after its successor started; it must not clear the successor's
  // place.
  if (fHeld == thread) {
    fHeld = nullptr;
  }
}

// --- The worker ---

TAltAuth::TAltAuth(const TAltAuthSetup& setup, TAltAuthOwner* owner, TAltAuthEvent onError,
                   TAltAuthEvent onReply, TAltAuthMode mode)
    : fSetup(setup), fOwner(owner), fMode(mode), fOnReply(std::move(onReply)),
      fOnError(std::move(onError)) {}

TAltAuth* TAltAuth::Create(const TAltAuthSetup& setup, TAltAuthOwner* owner, TAltAuthEvent onError,
                           TAltAuthEvent onReply, TAltAuthMode mode) {
  auto* self = new TAltAuth(setup, owner, std::move(onError), std::move(onReply), mode);
  // The thread may run before fWorker is assigned, so Execute works with the worker passed to it.
  // The last callback frees the object once the worker has ended.
  self->fWorker = platform::ui::Worker::Start(
      *setup.Ui, [self](platform::ui::Worker& worker) { self->Execute(worker); },
      [self] {
        // Copied out first, since deleting the object destroys fSetup and the function within it.
        std::function<void()> freed = self->fSetup.OnFreed;
        delete self;
        if (freed) {
          freed();
        }
      },
      "altauth");
  if (!self->fWorker) {
    delete self;
    return nullptr;
  }
  return self;
}

void TAltAuth::Terminate() {
  // The stop is set before the wake, so a request that wakes up already sees it.
  fWorker->RequestStop();
  fWaker.Wake();
}

bool TAltAuth::Terminated() const {
  return fWorker->StopRequested();
}

bool TAltAuth::Closing() const {
  return fSetup.ClientClosing && fSetup.ClientClosing();
}

platform::HttpResult TAltAuth::Post(const std::string& body, platform::ui::Worker& worker) {
  platform::HttpOptions options;
  options.CaFile = fSetup.CaFile;
  options.UserAgent = std::string(AltAuthUserAgent);
  options.Tls12Only = true;
  options.Http11Only = true;
  options.Waker = &fWaker;
  options.StopRequested = [&worker] { return worker.StopRequested(); };
  return platform::HttpPost(fSetup.Endpoint, "application/x-www-form-urlencoded", body, options);
}

void TAltAuth::Execute(platform::ui::Worker& worker) {
  // An exception becomes the error text here, so the owner is still told of the end below.
  try {
    Run(worker);
  } catch (const std::exception& e) {
    fError = e.what();
  }
  if (!fError.empty()) {
    // The worker waits while this runs, so the handler can read fError without a lock. The log is
    // written even when the owner is gone.
    worker.Synchronize([&] {
      if (fConnectionFailed) {
        WriteLogUtf8("Outside sign-in: " + fSetup.Endpoint + ": " + fError);
      }
      if (Closing() || fOwner == nullptr || !fOnError) {
        return;
      }
      // The translation is the owner's (its window's language), asked only while it is there.
      if (fConnectionFailed) {
        const std::string key(AltAuthConnectionFailedKey);
        fError = fSetup.Translate ? fSetup.Translate(key) : key;
        fConnectionFailed = false;
      }
      fOnError(*this);
    });
  }
  // Runs after every outcome, a cancelled request included. The owner is looked up anew because
  // the error handler may have destroyed it.
  worker.Synchronize([&] {
    if (TAltAuthOwner* owner = fOwner) {
      fOwner = nullptr;
      owner->AltAuthFinished(this);
    }
  });
}

void TAltAuth::Run(platform::ui::Worker& worker) {
  const platform::HttpResult start = Post(AltAuthStartBody(fMode, fSetup.DeviceNumber), worker);
  if (start.Outcome == platform::HttpOutcome::Cancelled) {
    return; // stopped while asking: nothing to report
  }
  if (!start.Succeeded()) {
    RequestFailed(start);
    return;
  }
  fReply = start.Body; // the page address as it came
  // A body that is no https address is taken as the service's error text and goes to the error
  // handler.
  if (!fReply.starts_with("https://") || worker.StopRequested()) {
    fError = fReply;
    return;
  }
  worker.Synchronize([&] {
    if (Closing() || fOwner == nullptr || !fOnReply) {
      return;
    }
    fOnReply(*this);
    if (fOwner != nullptr) { // the handler may have closed the main interface
      fOwner->StartWindow("wait", {"altauth_wait"});
    }
  });
  // Taken before the loop, because each poll's answer overwrites fReply.
  const int32_t checkId = AltAuthCheckId(fReply);
  const std::string pollBody = AltAuthPollBody(checkId, fSetup.DeviceNumber);
  platform::Clock& clock = fSetup.Ui->GetClock();
  while (!worker.StopRequested()) {
    // Each step's deadline counts from this one start, so late wake-ups do not add up: step 3000
    // is due 3 seconds after it. The first poll waits as well.
    const platform::TimePoint waitStart = clock.Now();
    for (int step = 1; step <= AltAuthWaitSteps; ++step) {
      if (!worker.SleepUntil(waitStart + step * 1ms)) {
        return;
      }
    }
    const platform::HttpResult poll = Post(pollBody, worker);
    if (poll.Outcome == platform::HttpOutcome::Cancelled) {
      return;
    }
    if (!poll.Succeeded()) {
      RequestFailed(poll);
      return;
    }
    fReply = TrimReply(poll.Body);
    const TAltAuthPoll parsed = ParseAltAuthPoll(fReply);
    switch (parsed.kind) {
    case TAltAuthPoll::Wait:
      worker.Synchronize([&] {
        // Checked again on the UI thread, as a stop or a detach may have come after the answer.
        if (!worker.StopRequested() && fOwner != nullptr) {
          fOwner->AnnounceInfo("");
        }
      });
      break;
    case TAltAuthPoll::Success:
      SignIn(parsed.Login, parsed.Key, worker);
      return;
    // fError stays empty, so Execute ends without calling the error handler.
    case TAltAuthPoll::Ended:
      return;
    case TAltAuthPoll::Failure:
      fError = fReply;
      return;
    }
  }
}

void TAltAuth::RequestFailed(const platform::HttpResult& result) {
  // The text must not be empty, since Execute reports a failure only when fError holds something.
  fError = result.Error.empty() ? "the request failed" : result.Error;
  fConnectionFailed = true;
}

void TAltAuth::SignIn(const std::string& login, const std::string& keyText,
                      platform::ui::Worker& worker) {
  const std::string digits = LoginDigits(login);
  if (!SaveAuthKey(fSetup.KeyFolder, digits, fSetup.DeviceFileNumber, keyText)) {
    // Signing in without the key would enter as a guest while the user believes otherwise.
    fError = "the login key could not be saved";
    return;
  }
  // The key handed to the sign-in is the stored one, read back under the same digits and device
  // file number it was saved with.
  const uint32_t key = ReadAuthKey(fSetup.KeyFolder, digits, fSetup.DeviceFileNumber);
  // The session's identity belongs to the UI thread: the sign-in is handed over, never run
  // beside it.
  worker.Synchronize([&] {
    if (fSetup.SetLastLogin) {
      fSetup.SetLastLogin(login);
    }
    if (fSetup.Login) {
      fSetup.Login(login, key, {});
    }
  });
}

} // namespace qev::client
