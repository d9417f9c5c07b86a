// The session thread for real against a server that is not the service, or that breaks the
// protocol: an impostor without TLS, a certificate of another name, a stream error in the middle
// of the sign-in, another account answering and pushing, a TLS handshake that stalls, and plain
// text slipped in behind "proceed". Each shows what the user sees and that no stored file changed.
// Time is virtual: the test moves the clock while it serves the UI thread's calls.
#include "client/services/request.thread.h"
#include "sim/service/sim_service.h"
#include "tests/client/services/seen_host.h"
#include "tests/client/services/sim_peer_setup.h"
#include "tests/client/services/ui_queue_host.h"
#include "tests/common/temp_folder.h"

#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qev::client {
namespace {

using namespace std::chrono_literals;

constexpr const char* Login = "79001234567";
constexpr int32_t DeviceFile = 3;
constexpr std::string_view PlainHeader =
    "<stream:stream from='qevar.example' id='plain1' xmlns='jabber:client' "
    "xmlns:stream='http://etherx.jabber.org/streams' version='1.0'>";
constexpr std::string_view TlsOffer =
    "<stream:features><starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'><required/></starttls>"
    "</stream:features>";
// What a stranger would like the client to keep: a login key, an update to install, a message.
constexpr std::string_view ForgedLines =
    "$sc$=999\r$uu$=http://evil.example/setup.exe\r$ve$=9.9\r$us$=100\rtxt=forged";

struct Host : testing::SeenHost<testing::UiQueueHost> {
  bool HasMainInterface() override { return true; }
};

// Every file of the folder with its bytes.
std::map<std::string, std::string> Files(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      files[entry.path().lexically_relative(folder).string()] =
          common::testing::ReadWholeFile(entry.path());
    }
  }
  return files;
}

class HostileServerTest : public ::testing::Test {
protected:
  HostileServerTest() {
    // The user's saved key, which a forged "$sc$" would replace.
    EXPECT_TRUE(SaveAuthKey(keys, Login, DeviceFile, "77"));
    stored = Files(folder.Path());
  }
  ~HostileServerTest() override {
    if (session) {
      session->Stop();
    }
  }

  void StartSession(const sim::TestCertificates& trusted, sim::ScriptedPeer& peer,
                    std::chrono::milliseconds handshakeTimeout = 15s) {
    TRequestSetup setup = testing::SimPeerSetup(host, clock, trusted, peer);
    setup.MakeTransport = [ca = trusted.CaPem, handshakeTimeout] {
      return platform::CreateTlsTransport(platform::TlsOptions{ca, handshakeTimeout});
    };
    setup.DeviceNumber = 1;
    setup.DeviceFileNumber = DeviceFile;
    setup.KeyFolder = keys;
    setup.DataFolder = folder.Path() / "data";
    session = std::make_unique<TRequest>(std::move(setup));
    session->Start();
    session->Login(Login, 0, "");
  }

  // Serves the UI thread's calls, moving the clock a step each round, until `done` holds.
  template <class Done> bool Run(Done done, platform::Duration step = 10ms) {
    return host.PumpUntil([&] {
      clock.Advance(step);
      return done();
    });
  }

  bool Seen(const std::string& what) {
    return std::find(host.seen.begin(), host.seen.end(), what) != host.seen.end();
  }

  void ExpectNothingStoredOrApplied() {
    EXPECT_EQ(Files(folder.Path()), stored);
    EXPECT_EQ(session->SessionValues().UpdateAddress, "");
    EXPECT_EQ(session->SessionValues().UpdateVersion, "");
    for (const std::string& line : host.seen) {
      EXPECT_EQ(line.find("forged"), std::string::npos) << line;
    }
  }

  common::testing::TTempFolder folder{"qev_hostile_"};
  std::filesystem::path keys = folder.Path() / "keys";
  std::map<std::string, std::string> stored;
  Host host;
  platform::ManualClock clock;
  std::unique_ptr<TRequest> session;
};

TEST_F(HostileServerTest, AServerThatIsNotTheServiceEndsTheSignInForGood) {
  struct Case {
    const char* name;
    const char* certifiedName;
    bool impostor; // plays its own script instead of the service's session
  };
  const Case cases[] = {{"no STARTTLS, success without auth", "qevar.example", true},
                        {"certificate of another name", "other.example", false}};
  for (const Case& c : cases) {
    session.reset();
    host.seen.clear();
    sim::TestCertificates certs = sim::MakeTestCertificates(c.certifiedName);
    sim::ScriptedPeer peer(certs);
    std::atomic<int> connections{0};
    std::string written;
    std::mutex writtenLock;
    peer.ServeEach([&](sim::PeerConnection& client, int) {
      ++connections;
      if (!c.impostor) {
        sim::ServeXmppSession(client, sim::ServiceBehaviour{});
        return;
      }
      std::string heard = client.ReadUntil("version=\"1.0\">\r\n");
      client.Send(std::string(PlainHeader) +
                  "<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>"
                  "<stream:features><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/>"
                  "</stream:features><iq type='result' id='00000001'/>"
                  "<iq type='set' from='qevar.example' id='p1'><reqts xmlns='urn:xmpp:reqts'>" +
                  std::string(ForgedLines) +
                  "</reqts></iq><iq type='result' id='00000002'><query "
                  "xmlns='jabber:iq:roster'/></iq>");
      heard += client.ReadUntil("never sent");
      std::lock_guard guard(writtenLock);
      written += heard;
    });
    StartSession(certs, peer);
    ASSERT_TRUE(Run([&] { return Seen("window login error_ssl_connection"); }))
        << c.name << ": " << ::testing::PrintToString(host.seen);
    // No second attempt, however long the client waits.
    platform::TimePoint until = clock.Now() + 10s;
    Run([&] { return clock.Now() >= until; }, 250ms);
    EXPECT_EQ(connections, 1) << c.name;
    EXPECT_EQ(host.seen,
              (std::vector<std::string>{"sound error.ogg", "window login error_ssl_connection"}))
        << c.name;
    EXPECT_FALSE(session->SessionReady()) << c.name;
    ExpectNothingStoredOrApplied();
    session->Stop();
    std::lock_guard guard(writtenLock);
    EXPECT_EQ(written.find("<auth"), std::string::npos) << c.name;
    EXPECT_EQ(written.find("<iq"), std::string::npos) << c.name;
    EXPECT_EQ(written.find("<presence"), std::string::npos) << c.name;
  }
}

TEST_F(HostileServerTest, AStreamErrorInTheSignInReconnectsWithBackOffAndNeverSpins) {
  struct Case {
    const char* name;
    bool afterTls;
    bool close; // the server closes its side after the error; otherwise it keeps it open
  };
  const Case cases[] = {{"before TLS, then closed", false, true},
                        {"before TLS, left open", false, false},
                        {"after TLS, then closed", true, true}};
  const std::string error = "<stream:error><host-unknown "
                            "xmlns='urn:ietf:params:xml:ns:xmpp-streams'/></stream:error>";
  sim::TestCertificates certs = sim::MakeTestCertificates("qevar.example");
  for (const Case& c : cases) {
    session.reset();
    host.seen.clear();
    sim::ScriptedPeer peer(certs);
    std::mutex lock;
    std::vector<platform::TimePoint> accepted;
    peer.ServeEach([&](sim::PeerConnection& client, int) {
      {
        std::lock_guard guard(lock);
        accepted.push_back(clock.Now());
      }
      client.ReadUntil("version=\"1.0\">\r\n");
      if (c.afterTls) {
        client.Send(std::string(PlainHeader) + std::string(TlsOffer));
        client.ReadUntil("/>\r\n");
        client.Send("<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>");
        if (!client.StartTls(sim::PeerTls::Tls12)) {
          return;
        }
        client.ReadUntil("version=\"1.0\">\r\n");
      }
      client.Send(std::string(PlainHeader) + error + (c.close ? "</stream:stream>" : ""));
      if (!c.close) {
        client.ReadUntil("never sent"); // until the client goes
      }
    });
    StartSession(certs, peer);
    platform::TimePoint start = clock.Now();
    uint64_t passesBefore = session->PassCount();
    bool reconnected = Run([&] {
      std::lock_guard guard(lock);
      return accepted.size() >= 3;
    });
    double seconds = std::chrono::duration<double>(clock.Now() - start).count();
    uint64_t passes = session->PassCount() - passesBefore;
    // A handful of passes per attempt, and the attempts wait out their back-off: 110, 310 and
    // 510 ms before the first three.
    EXPECT_LE(passes, static_cast<uint64_t>(60 * std::max(seconds, 1.0)))
        << c.name << ": " << passes << " passes in " << seconds << " s";
    ASSERT_TRUE(reconnected) << c.name;
    std::lock_guard guard(lock);
    EXPECT_GE(accepted[1] - accepted[0], 310ms) << c.name;
    EXPECT_GE(accepted[2] - accepted[1], 510ms) << c.name;
    EXPECT_EQ(host.seen, std::vector<std::string>{}) << c.name;
    EXPECT_TRUE(session->ConnectArmed() || session->IsConnecting()) << c.name;
    ExpectNothingStoredOrApplied();
    session->Stop();
  }
}

TEST_F(HostileServerTest, RepliesAndPushesOfAnotherAccountAreDropped) {
  sim::TestCertificates certs = sim::MakeTestCertificates("qevar.example");
  sim::ScriptedPeer peer(certs);
  sim::ServiceBehaviour behaviour;
  behaviour.OnRequest = [](sim::PeerConnection& client, const std::string& id,
                           const std::string& payload) {
    auto iq = [&](const std::string& type, const std::string& from, const std::string& iqId,
                  std::string_view text) {
      client.Send("<iq type='" + type + "' from='" + from + "' id='" + iqId +
                  "'><reqts xmlns='urn:xmpp:reqts'>" + sim::EscapeText(text) + "</reqts></iq>");
    };
    if (payload.find("mwnd/main") != std::string::npos) {
      iq("result", "qevar.example", id, "welcome");
      return;
    }
    // Another account of the same server, and a server of a look-alike name, answer first.
    for (const char* stranger : {"other@qevar.example/lib", "qevar.example.evil.example",
                                 "79001234567@qevar.example/web"}) {
      iq("result", stranger, id, ForgedLines);
      iq("set", stranger, "push1", ForgedLines);
    }
    iq("result", "qevar.example", id, "real");
  };
  peer.Serve([&](sim::PeerConnection& client) { sim::ServeXmppSession(client, behaviour); });
  StartSession(certs, peer);
  ASSERT_TRUE(Run([&] { return session->SessionReady(); })) << ::testing::PrintToString(host.seen);
  std::vector<std::string> calls;
  const int window = 0;
  session->SendRequest(
      &window, 3,
      [&](TRequestStatus status, const std::string&, const std::string& reply) {
        calls.push_back(std::to_string(status) + " " + reply);
      },
      "dlgs/pending", "run", "", {}, nullptr);
  ASSERT_TRUE(Run([&] { return calls.size() >= 2; }));
  // The reply is the service's; the strangers' came first and went nowhere.
  EXPECT_EQ(calls, (std::vector<std::string>{"0 interf", "1 real"}));
  EXPECT_EQ(host.seen, std::vector<std::string>{"first welcome"});
  ExpectNothingStoredOrApplied();
  session->Stop();
}

TEST_F(HostileServerTest, StopEndsAStalledTlsHandshakeAtOnce) {
  sim::TestCertificates certs = sim::MakeTestCertificates("qevar.example");
  sim::ScriptedPeer peer(certs);
  std::atomic<bool> helloSeen{false};
  std::atomic<bool> released{false};
  peer.Serve([&](sim::PeerConnection& client) {
    client.ReadUntil("version=\"1.0\">\r\n");
    client.Send(std::string(PlainHeader) + std::string(TlsOffer));
    client.ReadUntil("/>\r\n");
    client.Send("<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>");
    // The client's hello (a TLS handshake record) arrives; the server never answers it.
    if (!client.ReadUntil(std::string_view("\x16\x03", 2)).empty()) {
      helloSeen = true;
    }
    while (!released) {
      std::this_thread::sleep_for(5ms);
    }
  });
  // The handshake alone would wait an hour: only the stop can end it.
  StartSession(certs, peer, std::chrono::hours(1));
  ASSERT_TRUE(Run([&] { return helloSeen.load(); }));
  session->Stop();
  released = true;
  peer.Wait();
  EXPECT_EQ(host.seen, std::vector<std::string>{});
  ExpectNothingStoredOrApplied();
}

TEST_F(HostileServerTest, PlainTextBehindProceedIsDroppedAndTheSignInGoesOnOverTls) {
  sim::TestCertificates certs = sim::MakeTestCertificates("qevar.example");
  sim::ScriptedPeer peer(certs);
  std::mutex lock;
  std::string plain;
  sim::ServiceBehaviour behaviour;
  // A stranger's stream header, features, push and success, in clear behind the proceed.
  behaviour.AfterProceed =
      "<stream:stream from='qevar.example' id='forged'><stream:features><mechanisms "
      "xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><mechanism>PLAIN</mechanism></mechanisms>"
      "</stream:features><iq type='set' from='qevar.example' id='p'><reqts "
      "xmlns='urn:xmpp:reqts'>" +
      sim::EscapeText(ForgedLines) +
      "</reqts></iq><success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>";
  behaviour.CheckAuth = [&](const std::string& text) {
    std::lock_guard guard(lock);
    plain = text;
    return true;
  };
  behaviour.Answer = [](const std::string&) { return std::string("welcome"); };
  peer.Serve([&](sim::PeerConnection& client) { sim::ServeXmppSession(client, behaviour); });
  StartSession(certs, peer);
  ASSERT_TRUE(Run([&] { return session->SessionReady(); })) << ::testing::PrintToString(host.seen);
  EXPECT_EQ(host.seen, std::vector<std::string>{"first welcome"});
  {
    std::lock_guard guard(lock);
    // The stream id of the secured stream, not the one slipped in.
    EXPECT_TRUE(plain.ends_with("/sim1")) << plain;
  }
  ExpectNothingStoredOrApplied();
  session->Stop();
}

} // namespace
} // namespace qev::client
