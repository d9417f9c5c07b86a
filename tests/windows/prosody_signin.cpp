// One sign-in of the client's session thread against a server, made as the client's DLL makes
// its session (TRequest over the session transport, the service domain "localhost" reached at
// the loopback address), with a key:
//   prosody_signin <port> <ca-file or "-" for the system's roots> <key-folder>
// It prints "online as <login>" once the session is up, or what the user would have met
// ("sound ...", "window ...", "box ...") when the sign-in ended without one. Exit code 0 when
// online, 1 when refused, 2 when neither came within the wait.
#include "client/services/request.thread.h"
#include "tests/client/services/seen_host.h"
#include "tests/client/services/ui_queue_host.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using namespace std::chrono_literals;

// The account and key that the server's sign-in module knows, and its device number.
constexpr const char* Login = "79001234567";
constexpr uint32_t Key = 42;
constexpr uint32_t Device = 5;

// The error window is shown only while a main interface stands, as in the client; no first
// request, so the session is up as soon as the server has bound it.
struct Host : qev::client::testing::SeenHost<qev::client::testing::UiQueueHost> {
  bool HasMainInterface() override { return true; }
  std::string FirstRequestPath() override { return {}; }
};

} // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: prosody_signin <port> <ca-file|-> <key-folder>\n");
    return 2;
  }
  qev::platform::TlsOptions tls;
  if (std::string(argv[2]) != "-") {
    std::ifstream file(argv[2], std::ios::binary);
    tls.CaPem.assign(std::istreambuf_iterator<char>(file), {});
    if (tls.CaPem.empty()) {
      std::fprintf(stderr, "cannot read the authority file %s\n", argv[2]);
      return 2;
    }
  }
  Host host;
  qev::platform::RealClock clock;
  qev::client::TRequestSetup setup;
  setup.Host = &host;
  setup.Clock = &clock;
  setup.MakeTransport = [tls] { return qev::platform::CreateTlsTransport(tls); };
  setup.ServiceDomain = "localhost";
  setup.HostOverride = "127.0.0.1";
  setup.Port = argv[1];
  setup.DeviceNumber = Device;
  setup.KeyFolder = argv[3];
  qev::client::TRequest session(std::move(setup));
  session.Start();
  session.Login(Login, Key, "");
  // A refusal shows the sign-in window; nothing else ends the wait but the session coming up.
  auto refused = [&] {
    for (const std::string& seen : host.seen) {
      if (seen.starts_with("window ") || seen.starts_with("box ")) {
        return true;
      }
    }
    return false;
  };
  const bool ended = host.PumpUntil([&] { return session.SessionReady() || refused(); }, 30s);
  const bool online = session.SessionReady() &&
                      session.GetReadyState() == qev::client::rsOnline;
  const std::string login = session.CurrentLogin();
  session.Stop();
  if (online) {
    std::printf("online as %s\n", login.c_str());
  } else if (!ended) {
    std::printf("neither online nor refused within 30 s\n");
  }
  for (const std::string& seen : host.seen) {
    std::printf("%s\n", seen.c_str());
  }
  return online ? 0 : ended ? 1 : 2;
}
