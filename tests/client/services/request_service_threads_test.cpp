// The session thread for real: its own thread, sockets and TLS, against the simulated service on
// loopback; callbacks and pushes arrive on the (test's) UI thread, in order.
#include "client/services/request.thread.h"
#include "common/digest.h"
#include "sim/service/sim_service.h"
#include "tests/client/services/sim_peer_setup.h"
#include "tests/client/services/ui_queue_host.h"

#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace qev::client {
namespace {

// Pushes and the first reply go into one list, so a test can check their order against each other
// as well as their texts.
struct SessionHost : testing::UiQueueHost {
  std::vector<std::string> seen;
  std::string FirstRequestPath() override { return "mwnd/main"; }
  void FirstReply(const std::string& reply) override { seen.push_back("first " + reply); }
  void Push(const std::string&, const std::string& payload) override {
    seen.push_back("push " + payload);
  }
};

TEST(SessionThread, SignsInRequestsAndReceivesPushesOverTls) {
  sim::TestCertificates certs = sim::MakeTestCertificates("qevar.example");
  sim::ScriptedPeer peer(certs);
  std::string plain;
  std::mutex plainLock;
  sim::ServiceBehaviour behaviour;
  // Accepts whatever the client sends, so a wrong password would not stop the sign-in; the test
  // compares the captured text itself at the end. That comparison takes no lock and so has to stay
  // after `peer.Wait()`.
  behaviour.CheckAuth = [&](const std::string& text) {
    std::lock_guard guard(plainLock);
    plain = text;
    return true;
  };
  // The "$ts$=3" line is a session line: the client strips it and stores 3 as `FriendStatus`, so
  // the host hears only "welcome". The echo reply holds markup characters to show that they reach
  // the callback unchanged.
  behaviour.Answer = [](const std::string& payload) {
    if (payload.find("mwnd/main") != std::string::npos) {
      return std::string("$ts$=3\rwelcome");
    }
    return payload.find("dlgs/echo") != std::string::npos ? std::string("echo <ok> & more")
                                                          : std::string("err");
  };
  behaviour.AfterSignIn = [](sim::PeerConnection& client) {
    for (int i = 0; i < 3; ++i) {
      client.Send("<iq type='set' from='qevar.example' id='push" + std::to_string(i) +
                  "'><reqts xmlns='urn:xmpp:reqts'>note " + std::to_string(i) + "</reqts></iq>");
    }
  };
  peer.Serve([&](sim::PeerConnection& client) { sim::ServeXmppSession(client, behaviour); });

  SessionHost host;
  platform::RealClock clock;
  TRequestSetup setup = client::testing::SimPeerSetup(host, clock, certs, peer);
  // The device number and the login key 77 below become the "wind/1/77" at the head of the
  // expected password.
  setup.DeviceNumber = 1;
  TRequest session(std::move(setup));
  session.Start();
  session.Login("79001234567", 77, "");
  ASSERT_TRUE(host.PumpUntil([&] { return session.SessionReady(); }));
  std::vector<std::string> calls;
  const int window = 0;
  session.SendRequest(
      &window, 3,
      [&](TRequestStatus status, const std::string& id, const std::string& reply) {
        calls.push_back(std::to_string(status) + " " + id + " " + reply);
      },
      "dlgs/echo", "run", "", {"x"}, nullptr);
  // Two calls make a finished request: the wait status 0 with "interf", then the final status 1
  // with the reply.
  ASSERT_TRUE(host.PumpUntil([&] { return calls.size() >= 2; }));
  session.Stop();
  peer.Wait();
  std::string fields = "wind/1/77";
  // The separators need the explicit length 1, since a string built from the plain literal would
  // end at its zero byte and be empty.
  EXPECT_EQ(plain, std::string("\0", 1) + "79001234567@qevar.example" + std::string("\0", 1) +
                       fields + "/" +
                       common::Sha1Hex(fields + "/79001234567" + std::string(PasswordSalt)) +
                       "/sim1");
  EXPECT_EQ(calls, (std::vector<std::string>{"0 dlgs/echo/run interf",
                                             "1 dlgs/echo/run echo <ok> & more"}));
  // The pushes sent right after the sign-in come before the answer to the first request, in the
  // order they were sent.
  EXPECT_EQ(host.seen, (std::vector<std::string>{"push note 0", "push note 1", "push note 2",
                                                 "first welcome"}));
  EXPECT_EQ(session.SessionValues().FriendStatus, 3);
}

} // namespace
} // namespace qev::client
