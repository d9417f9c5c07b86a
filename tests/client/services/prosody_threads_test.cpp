// The session against a real Prosody on loopback, started by the test with its own config, test
// authority and sign-in module; requests reach an external component that the test runs, which
// answers and pushes. Prosody comes from scripts/install-deps.sh; without it the test fails.
#include "client/services/request.thread.h"
#include "common/asciicase.h"
#include "common/digest.h"
#include "platform/process.h"
#include "sim/service/sim_service.h"
#include "tests/client/services/ui_queue_host.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <thread>
#include <unistd.h>

namespace qev::client {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view Secret = "compsecret";
constexpr uint32_t Device = 5;

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path) << text;
}

struct Host : testing::UiQueueHost {
  std::vector<std::string> seen;
  std::string FirstRequestPath() override { return "mwnd/main"; }
  void FirstReply(const std::string& reply) override { seen.push_back("first " + reply); }
  void Push(const std::string&, const std::string& payload) override {
    seen.push_back("push " + payload);
  }
  void StartWindow(const std::string& name, const std::vector<std::string>& params) override {
    std::string text = "window " + name;
    for (const std::string& param : params) {
      text += " " + param;
    }
    seen.push_back(text);
  }
  void ShowMessageErr(const std::string& text) override { seen.push_back("box " + text); }
};

// The external component: answers every request with "answer:" and the request's path, and
// pushes once after its first answer.
class Component {
public:
  Component(uint16_t port, std::string domain) : fDomain(std::move(domain)) {
    fSocket = platform::CreateTlsTransport({});
    if (!fSocket->Connect("127.0.0.1", port, 2000ms).empty()) {
      return;
    }
    (void)fSocket->Write("<stream:stream xmlns='jabber:component:accept' "
                         "xmlns:stream='http://etherx.jabber.org/streams' to='" +
                         fDomain + "'>");
    fThread = std::thread([this] { Run(); });
  }
  ~Component() {
    fStop = true;
    if (fThread.joinable()) {
      fSocket->Interrupt();
      fThread.join();
    }
  }
  std::atomic<int> answered{0};
  std::atomic<bool> accepted{false};

private:
  struct Sink : TStreamSink {
    explicit Sink(Component& owner) : owner(owner) {}
    void OnUnit(TStreamUnitKind kind, std::string_view text) override {
      owner.Handle(kind, std::string(text));
    }
    void OnFault(TStreamFault) override {}
    Component& owner;
  };

  static std::string Attr(const std::string& text, const char* name) {
    std::smatch found;
    std::regex pattern(std::string(name) + "=['\"]([^'\"]*)['\"]");
    return std::regex_search(text, found, pattern) ? found[1].str() : std::string();
  }

  void Handle(TStreamUnitKind kind, const std::string& text) {
    if (kind == TStreamUnitKind::StreamOpen) {
      std::string digest = common::LowerAscii(
          std::string_view(common::Sha1Hex(Attr(text, "id") + std::string(Secret))));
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
    std::regex_search(text, path, std::regex("interf(?:\r|\n|&#13;|&#xD;)([a-z]+/[a-z]*)"));
    std::string from = Attr(text, "from");
    (void)fSocket->Write(
        "<iq type='result' from='" + fDomain + "' to='" + from + "' id='" + Attr(text, "id") +
        "'><reqts xmlns='urn:xmpp:reqts'>answer:" + path[1].str() + "</reqts></iq>");
    if (++answered == 1) {
      (void)fSocket->Write("<iq type='set' from='" + fDomain + "' to='" + from +
                           "' id='push1'><reqts xmlns='urn:xmpp:reqts'>pushed &amp; sent"
                           "</reqts></iq>");
    }
  }

  void Run() {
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
  std::unique_ptr<platform::ByteTransport> fSocket;
  std::thread fThread;
  std::atomic<bool> fStop{false};
};

class ProsodyTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* source = std::getenv("QEV_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    folder = fs::temp_directory_path() / ("qev_prosody_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "data");
    fs::create_directories(folder / "plugins");
    fs::create_directories(folder / "keys");
    fs::create_directories(folder / "certs"); // where Prosody looks for more certificates
    for (const char* module : {"mod_auth_qevtest.lua", "mod_reqts.lua"}) {
      fs::copy_file(fs::path(source) / "tests/client/services/prosody" / module,
                    folder / "plugins" / module);
    }
    certs = sim::MakeTestCertificates("localhost");
    WriteText(folder / "localhost.crt", certs.CertPem);
    WriteText(folder / "localhost.key", certs.KeyPem);
    c2sPort = static_cast<uint16_t>(20000 + ::getpid() % 20000);
    componentPort = static_cast<uint16_t>(c2sPort + 1);
    std::string w = folder.string();
    WriteText(folder / "prosody.cfg.lua",
              "run_as_root = true\n"
              "pidfile = \"" +
                  w +
                  "/prosody.pid\"\n"
                  "data_path = \"" +
                  w +
                  "/data\"\n"
                  "plugin_paths = { \"" +
                  w +
                  "/plugins\" }\n"
                  "log = { { levels = { min = \"warn\" }, to = \"console\" } }\n"
                  "interfaces = { \"127.0.0.1\" }\n"
                  "c2s_ports = { " +
                  std::to_string(c2sPort) +
                  " }\n"
                  "component_ports = { " +
                  std::to_string(componentPort) +
                  " }\n"
                  "component_interface = \"127.0.0.1\"\n"
                  "modules_disabled = { \"s2s\" }\n"
                  "modules_enabled = { \"roster\"; \"saslauth\"; \"tls\"; \"disco\"; \"ping\"; "
                  "\"blocklist\"; \"reqts\" }\n"
                  "c2s_require_encryption = true\n"
                  "allow_unencrypted_plain_auth = false\n"
                  "authentication = \"qevtest\"\n"
                  "qevtest_keys = { [\"79001234567\"] = 42 }\n"
                  "qevtest_guest_resources = { \"79005550000\" }\n"
                  "qevtest_device = \"" +
                  std::to_string(Device) +
                  "\"\n"
                  "qevtest_salt = \"" +
                  std::string(PasswordSalt) +
                  "\"\n"
                  "storage = \"internal\"\n"
                  "VirtualHost \"localhost\"\n"
                  "  ssl = { key = \"" +
                  w + "/localhost.key\"; certificate = \"" + w +
                  "/localhost.crt\" }\n"
                  "Component \"reqts.localhost\"\n"
                  "  component_secret = \"" +
                  std::string(Secret) + "\"\n");
    std::string why;
    prosody = platform::Process::Start(
        {"prosody", {"--config", (folder / "prosody.cfg.lua").string(), "-F"}, w},
        platform::ProcessOutput::Collect, &why);
    ASSERT_NE(prosody, nullptr) << "prosody is missing (scripts/install-deps.sh): " << why;
    // Up when its client and component ports take connections; the waits are on the child,
    // which also tells when it stopped instead.
    for (uint16_t port : {c2sPort, componentPort}) {
      up = false;
      for (int tries = 0; tries < 200 && !up; ++tries) {
        std::unique_ptr<platform::ByteTransport> probe = platform::CreateTlsTransport({});
        up = probe->Connect("127.0.0.1", port, 100ms).empty();
        if (!up && prosody->Wait(25ms)) {
          break;
        }
      }
    }
    ASSERT_TRUE(up) << prosody->Output() << prosody->ErrorOutput();
  }

  void TearDown() override {
    prosody.reset();
    fs::remove_all(folder);
  }

  std::unique_ptr<TRequest> Client(Host& host) {
    TRequestSetup setup;
    setup.Host = &host;
    setup.Clock = &clock;
    setup.MakeTransport = [ca = certs.CaPem] {
      return platform::CreateTlsTransport(platform::TlsOptions{ca});
    };
    setup.ServiceDomain = "localhost";
    setup.HostOverride = "127.0.0.1";
    setup.Port = std::to_string(c2sPort);
    setup.DeviceNumber = Device;
    setup.KeyFolder = folder / "keys";
    auto session = std::make_unique<TRequest>(std::move(setup));
    session->Start();
    return session;
  }

  fs::path folder;
  sim::TestCertificates certs;
  uint16_t c2sPort = 0;
  uint16_t componentPort = 0;
  bool up = false;
  std::unique_ptr<platform::Process> prosody;
  platform::RealClock clock;
};

TEST_F(ProsodyTest, SignInRequestsPushesBlockingPingAndConflict) {
  Component component(componentPort, "reqts.localhost");
  Host host;
  ASSERT_TRUE(host.PumpUntil([&] { return component.accepted.load(); }));
  std::unique_ptr<TRequest> first = Client(host);
  first->Login("79001234567", 42, "");
  bool ready = host.PumpUntil([&] { return first->SessionReady(); });
  prosody->Wait(10ms);
  ASSERT_TRUE(ready) << prosody->Output() << prosody->ErrorOutput()
                     << ::testing::PrintToString(host.seen);

  std::vector<std::string> calls;
  first->SendRequest(
      nullptr, 8,
      [&](TRequestStatus status, const std::string&, const std::string& reply) {
        calls.push_back(std::to_string(status) + " " + reply);
      },
      "dlgs/echo", "run", "", {"p"}, nullptr);
  ASSERT_TRUE(host.PumpUntil([&] { return calls.size() >= 2; }));
  EXPECT_EQ(calls, (std::vector<std::string>{"0 interf", "1 answer:dlgs/echo"}));
  EXPECT_EQ(host.seen, (std::vector<std::string>{"first answer:mwnd/main", "push pushed & sent"}));

  // Blocking goes to the server and comes back as a push that marks the roster entry; a ping
  // to the server is answered.
  std::atomic<int> blocked{-1};
  std::atomic<bool> pingAnswered{false};
  first->PostToSession([](TXmpp& xmpp) {
    xmpp.blockRoster("pest@localhost");
    xmpp.SendPing();
  });
  ASSERT_TRUE(host.PumpUntil([&] {
    first->PostToSession([&](TXmpp& xmpp) {
      TRoster* pest = xmpp.FindRoster("pest", false);
      blocked = pest == nullptr ? -1 : pest->Blocked();
      pingAnswered = xmpp.LastPing().empty();
    });
    return blocked == 1 && pingAnswered;
  }));
  first->PostToSession([](TXmpp& xmpp) { xmpp.unblockRoster("pest@localhost"); });
  ASSERT_TRUE(host.PumpUntil([&] {
    first->PostToSession([&](TXmpp& xmpp) {
      TRoster* pest = xmpp.FindRoster("pest", false);
      blocked = pest == nullptr ? -1 : pest->Blocked();
    });
    return blocked == 0;
  }));

  // A user without a key signs in as the guest account with the login as resource.
  Host guestHost;
  std::unique_ptr<TRequest> guest = Client(guestHost);
  guest->Login("79005550000", 0, "");
  ASSERT_TRUE(guestHost.PumpUntil([&] { return guest->SessionReady(); }));
  EXPECT_EQ(guest->CurrentLogin(), GuestAccount);
  EXPECT_EQ(guest->CurrentResource(), "79005550000");

  // The same account signing in again takes the session over; the first client is told.
  Host secondHost;
  std::unique_ptr<TRequest> second = Client(secondHost);
  second->Login("79001234567", 42, "");
  ASSERT_TRUE(secondHost.PumpUntil([&] { return second->SessionReady(); }));
  ASSERT_TRUE(host.PumpUntil([&] {
    return std::find(host.seen.begin(), host.seen.end(),
                     "window login error_conflict_authorization") != host.seen.end();
  })) << ::testing::PrintToString(host.seen);
  EXPECT_FALSE(first->ConnectArmed());
  first->Stop();
  guest->Stop();
  second->Stop();
}

} // namespace
} // namespace qev::client
