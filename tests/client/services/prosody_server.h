// A real Prosody on loopback for tests and benchmarks of the session: its own config, test
// authority, sign-in module and folder, free ports of loopback, and an external component
// that answers requests. Prosody comes from scripts/install-deps.sh; without it `Error()` says
// so and the caller fails.
#pragma once

#include "client/services/request.thread.h"
#include "common/asciicase.h"
#include "common/digest.h"
#include "platform/process.h"
#include "sim/service/sim_service.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qev::client::testing {

inline constexpr uint32_t ProsodyDevice = 5;
inline constexpr std::string_view ProsodyComponentSecret = "compsecret";

class TestProsody {
public:
  // `modules` is the folder of the test authority and request modules (mod_*.lua).
  explicit TestProsody(const std::filesystem::path& modules) {
    namespace fs = std::filesystem;
    fFolder = fs::temp_directory_path() / ("qev_prosody_" + std::to_string(::getpid()));
    fs::remove_all(fFolder);
    for (const char* sub : {"data", "plugins", "keys", "certs"}) {
      fs::create_directories(fFolder / sub);
    }
    for (const char* module : {"mod_auth_qevtest.lua", "mod_reqts.lua"}) {
      fs::copy_file(modules / module, fFolder / "plugins" / module);
    }
    fCerts = sim::MakeTestCertificates("localhost");
    std::ofstream(fFolder / "localhost.crt") << fCerts.CertPem;
    std::ofstream(fFolder / "localhost.key") << fCerts.KeyPem;
    // Two ports that are free now; ports made from the process id collided between test
    // processes started one after the other (each one's component port was the next's client
    // port).
    int clientProbe = sim::ListenOnLoopback(ClientPort);
    int componentProbe = sim::ListenOnLoopback(ComponentPort);
    ::close(clientProbe);
    ::close(componentProbe);
    const std::string w = fFolder.string();
    std::ofstream(fFolder / "prosody.cfg.lua")
        << "run_as_root = true\n"
        << "pidfile = \"" << w << "/prosody.pid\"\n"
        << "data_path = \"" << w << "/data\"\n"
        << "plugin_paths = { \"" << w << "/plugins\" }\n"
        << "log = { { levels = { min = \"warn\" }, to = \"console\" } }\n"
        << "interfaces = { \"127.0.0.1\" }\n"
        << "c2s_ports = { " << ClientPort << " }\n"
        << "component_ports = { " << ComponentPort << " }\n"
        << "component_interface = \"127.0.0.1\"\n"
        << "modules_disabled = { \"s2s\" }\n"
        << "modules_enabled = { \"roster\"; \"saslauth\"; \"tls\"; \"disco\"; \"ping\"; "
           "\"blocklist\"; \"reqts\" }\n"
        << "c2s_require_encryption = true\n"
        << "allow_unencrypted_plain_auth = false\n"
        << "authentication = \"qevtest\"\n"
        << "qevtest_keys = { [\"79001234567\"] = 42 }\n"
        << "qevtest_guest_resources = { \"79005550000\" }\n"
        << "qevtest_device = \"" << ProsodyDevice << "\"\n"
        << "qevtest_salt = \"" << PasswordSalt << "\"\n"
        << "storage = \"internal\"\n"
        << "VirtualHost \"localhost\"\n"
        << "  ssl = { key = \"" << w << "/localhost.key\"; certificate = \"" << w
        << "/localhost.crt\" }\n"
        << "Component \"reqts.localhost\"\n"
        << "  component_secret = \"" << ProsodyComponentSecret << "\"\n";
    std::string why;
    fProsody = platform::Process::Start(
        {"prosody", {"--config", (fFolder / "prosody.cfg.lua").string(), "-F"}, w},
        platform::ProcessOutput::Collect, &why);
    if (fProsody == nullptr) {
      fError = "prosody is missing (scripts/install-deps.sh): " + why;
      return;
    }
    // Up when its client and component ports take connections; the waits are on the child,
    // which also tells when it stopped instead.
    using namespace std::chrono_literals;
    bool up = false;
    for (uint16_t port : {ClientPort, ComponentPort}) {
      up = false;
      for (int tries = 0; tries < 200 && !up; ++tries) {
        std::unique_ptr<platform::ByteTransport> probe = platform::CreateTlsTransport({});
        up = probe->Connect("127.0.0.1", port, 100ms).empty();
        if (!up && fProsody->Wait(25ms)) {
          break;
        }
      }
    }
    if (!up) {
      fError = "prosody did not start: " + Output();
    }
  }
  ~TestProsody() {
    fProsody.reset();
    std::error_code ignored;
    std::filesystem::remove_all(fFolder, ignored);
  }
  TestProsody(const TestProsody&) = delete;
  TestProsody& operator=(const TestProsody&) = delete;

  // Empty once Prosody takes connections on both ports.
  const std::string& Error() const { return fError; }
  // What Prosody printed so far.
  std::string Output() {
    if (fProsody == nullptr) {
      return {};
    }
    fProsody->Wait(std::chrono::milliseconds(10));
    return fProsody->Output() + fProsody->ErrorOutput();
  }

  // A started session thread for this server, not yet signed in; `port` replaces the server's
  // (a relay in between, say).
  std::unique_ptr<TRequest> Client(TSessionHost& host, platform::Clock& clock,
                                   uint16_t port = 0) const {
    TRequestSetup setup;
    setup.Host = &host;
    setup.Clock = &clock;
    setup.MakeTransport = [ca = fCerts.CaPem] {
      return platform::CreateTlsTransport(platform::TlsOptions{ca});
    };
    setup.ServiceDomain = "localhost";
    setup.HostOverride = "127.0.0.1";
    setup.Port = std::to_string(port != 0 ? port : ClientPort);
    setup.DeviceNumber = ProsodyDevice;
    setup.KeyFolder = fFolder / "keys";
    auto session = std::make_unique<TRequest>(std::move(setup));
    session->Start();
    return session;
  }

  uint16_t ClientPort = 0;
  uint16_t ComponentPort = 0;

private:
  std::filesystem::path fFolder;
  sim::TestCertificates fCerts;
  std::unique_ptr<platform::Process> fProsody;
  std::string fError;
};

// How the component answers a request (by its request name): the reply text, and whether the
// reply is held back until ReleaseHeld.
struct TComponentAnswer {
  std::string Text;
  bool Hold = false;
};
using TComponentAnswerer = std::function<TComponentAnswer(const std::string& requestName)>;

// The external component: answers every request with "answer:" and the request's path (or as
// its answerer says), and pushes once after its first answer.
class TestComponent {
public:
  TestComponent(uint16_t port, std::string domain, TComponentAnswerer answerer = nullptr)
      : fDomain(std::move(domain)), fAnswerer(std::move(answerer)) {
    using namespace std::chrono_literals;
    fSocket = platform::CreateTlsTransport({});
    if (!fSocket->Connect("127.0.0.1", port, 2000ms).empty()) {
      return;
    }
    (void)fSocket->Write("<stream:stream xmlns='jabber:component:accept' "
                         "xmlns:stream='http://etherx.jabber.org/streams' to='" +
                         fDomain + "'>");
    fThread = std::thread([this] { Run(); });
  }
  ~TestComponent() {
    fStop = true;
    if (fThread.joinable()) {
      fSocket->Interrupt();
      fThread.join();
    }
  }
  TestComponent(const TestComponent&) = delete;
  TestComponent& operator=(const TestComponent&) = delete;

  // Sends the replies held back so far, in the order of their requests.
  void ReleaseHeld() {
    std::lock_guard guard(fHeldLock);
    for (const std::string& stanza : fHeld) {
      (void)fSocket->Write(stanza);
    }
    fHeld.clear();
  }

  std::atomic<int> answered{0};
  std::atomic<int> held{0};
  std::atomic<bool> accepted{false};

private:
  struct Sink : TStreamSink {
    explicit Sink(TestComponent& owner) : owner(owner) {}
    void OnUnit(TStreamUnitKind kind, std::string_view text) override {
      owner.Handle(kind, std::string(text));
    }
    void OnFault(TStreamFault) override {}
    TestComponent& owner;
  };

  // Patterns are made once: making one costs more than the whole answer.
  static std::string Attr(const std::string& text, const std::regex& pattern) {
    std::smatch found;
    return std::regex_search(text, found, pattern) ? found[1].str() : std::string();
  }
  static const std::regex& AttrPattern(const char* name) {
    static const std::regex id("id=['\"]([^'\"]*)['\"]");
    static const std::regex from("from=['\"]([^'\"]*)['\"]");
    return std::string_view(name) == "id" ? id : from;
  }
  static std::string Attr(const std::string& text, const char* name) {
    return Attr(text, AttrPattern(name));
  }

  void Handle(TStreamUnitKind kind, const std::string& text) {
    if (kind == TStreamUnitKind::StreamOpen) {
      std::string digest = common::LowerAscii(std::string_view(
          common::Sha1Hex(Attr(text, "id") + std::string(ProsodyComponentSecret))));
      (void)fSocket->Write("<handshake>" + digest + "</handshake>");
      return;
    }
    if (text.starts_with("<handshake")) {
      accepted = true;
      return;
    }
    if (!text.starts_with("<iq") || text.find("urn:xmpp:reqts") == std::string::npos) {
      return;
    }
    std::smatch path;
    static const std::regex pathPattern("interf(?:\r|\n|&#13;|&#xD;)([a-z]+/[a-z]*)");
    std::regex_search(text, path, pathPattern);
    std::string from = Attr(text, "from");
    TComponentAnswer answer{"answer:" + path[1].str()};
    if (fAnswerer) {
      std::smatch name;
      static const std::regex namePattern("win32R(?:\r|\n|&#13;|&#xD;)([A-Za-z0-9_]+)");
      std::regex_search(text, name, namePattern);
      answer = fAnswerer(name[1].str());
    }
    std::string stanza = "<iq type='result' from='" + fDomain + "' to='" + from + "' id='" +
                         Attr(text, "id") + "'><reqts xmlns='urn:xmpp:reqts'>" + answer.Text +
                         "</reqts></iq>";
    if (answer.Hold) {
      std::lock_guard guard(fHeldLock);
      fHeld.push_back(stanza);
      ++held;
      return;
    }
    (void)fSocket->Write(stanza);
    if (++answered == 1) {
      (void)fSocket->Write("<iq type='set' from='" + fDomain + "' to='" + from +
                           "' id='push1'><reqts xmlns='urn:xmpp:reqts'>pushed &amp; sent"
                           "</reqts></iq>");
    }
  }

  void Run() {
    using namespace std::chrono_literals;
    TStanzaReader reader;
    Sink sink(*this);
    while (!fStop && fSocket->Connected()) {
      fSocket->WaitReadable(200ms);
      std::string data;
      fSocket->Read(data);
      reader.Feed(data, sink);
    }
  }

  std::string fDomain;
  TComponentAnswerer fAnswerer;
  std::mutex fHeldLock;
  std::vector<std::string> fHeld;
  std::unique_ptr<platform::ByteTransport> fSocket;
  std::thread fThread;
  std::atomic<bool> fStop{false};
};

} // namespace qev::client::testing
