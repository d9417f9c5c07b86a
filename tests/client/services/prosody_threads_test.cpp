// The session against a real Prosody on loopback, started by the test with its own config, test
// authority and sign-in module; requests reach an external component that the test runs, which
// answers and pushes. Prosody comes from scripts/install-deps.sh; without it the test fails.
#include "client/services/request.thread.h"
#include "tests/client/services/prosody_server.h"
#include "tests/client/services/ui_queue_host.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace qev::client {
namespace {

struct ProsodyHost : testing::UiQueueHost {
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

class ProsodyTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* source = std::getenv("QEV_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    server = std::make_unique<testing::TestProsody>(std::filesystem::path(source) /
                                                    "tests/client/services/prosody");
    ASSERT_EQ(server->Error(), "");
  }

  std::unique_ptr<TRequest> Client(ProsodyHost& host) { return server->Client(host, clock); }

  std::unique_ptr<testing::TestProsody> server;
  platform::RealClock clock;
};

TEST_F(ProsodyTest, SignInRequestsPushesBlockingPingAndConflict) {
  testing::TestComponent component(server->ComponentPort, "reqts.localhost");
  ProsodyHost host;
  ASSERT_TRUE(host.PumpUntil([&] { return component.accepted.load(); }));
  std::unique_ptr<TRequest> first = Client(host);
  first->Login("79001234567", 42, "");
  ASSERT_TRUE(host.PumpUntil([&] { return first->SessionReady(); }))
      << server->Output() << ::testing::PrintToString(host.seen);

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

  // The presence that has no show value of its own goes out as "<show>none</show>": Prosody
  // takes it without a stream error and the session stands (a ping after it is answered).
  const size_t heardBefore = host.seen.size();
  pingAnswered = false;
  first->PostToSession([](TXmpp& xmpp) {
    xmpp.SetPresence(psSite, "here", "");
    xmpp.SendPing();
  });
  ASSERT_TRUE(host.PumpUntil([&] {
    first->PostToSession([&](TXmpp& xmpp) { pingAnswered = xmpp.LastPing().empty(); });
    return pingAnswered.load();
  }));
  EXPECT_TRUE(first->SessionReady());
  EXPECT_EQ(host.seen.size(), heardBefore) << ::testing::PrintToString(host.seen);

  // A user without a key signs in as the guest account with the login as resource.
  ProsodyHost guestHost;
  std::unique_ptr<TRequest> guest = Client(guestHost);
  guest->Login("79005550000", 0, "");
  ASSERT_TRUE(guestHost.PumpUntil([&] { return guest->SessionReady(); }));
  EXPECT_EQ(guest->CurrentLogin(), GuestAccount);
  EXPECT_EQ(guest->CurrentResource(), "79005550000");

  // The same account signing in again takes the session over; the first client is told.
  ProsodyHost secondHost;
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
