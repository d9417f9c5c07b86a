// The session against a real Prosody on loopback, started by the test with its own config, test
// authority and sign-in module; requests reach an external component that the test runs, which
// answers and pushes. Prosody comes from scripts/install-deps.sh; without it the test fails.
#include "client/services/request.thread.h"
#include "tests/client/services/prosody_server.h"
#include "tests/client/services/seen_host.h"
#include "tests/client/services/ui_queue_host.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>

namespace qev::client {
namespace {

using ProsodyHost = testing::SeenHost<testing::UiQueueHost>;

class ProsodyTest : public ::testing::Test {
protected:
  void SetUp() override {
    server = std::make_unique<testing::TestProsody>();
    ASSERT_EQ(server->Error(), "");
  }

  std::unique_ptr<TRequest> Client(ProsodyHost& host) { return server->Client(host, clock); }

  std::unique_ptr<testing::TestProsody> server;
  platform::RealClock clock;
};

TEST_F(ProsodyTest, SignInRequestsPushesBlockingPingAndConflict) {
  testing::TestComponent component(server->ComponentPort, "reqts.localhost");
  ProsodyHost host;
  ASSERT_TRUE(host.PumpUntil([&] { return component.Accepted(); }));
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
  EXPECT_EQ(host.seen,
            (std::vector<std::string>{"first answer:mwnd/main", "push localhost pushed & sent"}));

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

// Requests through a relay that cuts the connection in the middle of a stanza, while the
// component holds some replies back until the client is on its next stream: every request gets
// one final answer, its own, or its failure, and a request still out when its stream went fails
// then (its reply went to that stream). Time is virtual: the test moves the clock.
TEST_F(ProsodyTest, EveryRequestGetsItsOwnAnswerOrItsFailureAcrossDrops) {
  testing::TestComponent component(
      server->ComponentPort, "reqts.localhost", [](const std::string& name) {
        if (name.starts_with("big")) {
          return testing::TComponentAnswer{std::string(6000, 'b')};
        }
        return testing::TComponentAnswer{"answer:" + name, name.starts_with("late")};
      });
  sim::TcpRelay relay(server->ClientPort);
  struct Host : testing::UiQueueHost {
    int firstReplies = 0;
    std::string FirstRequestPath() override { return "mwnd/main"; }
    void FirstReply(const std::string&) override { ++firstReplies; }
  } host;
  platform::ManualClock virtualClock;
  auto run = [&](auto done, platform::Duration step = std::chrono::milliseconds(10)) {
    return host.PumpUntil([&] {
      virtualClock.Advance(step);
      return done();
    });
  };
  ASSERT_TRUE(host.PumpUntil([&] { return component.Accepted(); }));
  std::unique_ptr<TRequest> client = server->Client(host, virtualClock, relay.Port());
  client->Login("79001234567", 42, "");
  ASSERT_TRUE(run([&] { return client->SessionReady(); })) << server->Output();

  std::map<std::string, std::vector<std::string>> calls;
  auto send = [&](const std::string& name) {
    client->SendRequest(
        nullptr, 1,
        [&calls, name](TRequestStatus status, const std::string&, const std::string& reply) {
          calls[name].push_back(std::to_string(status) + " " + reply);
        },
        "dlgs/echo", name, "", {}, nullptr);
  };
  auto finals = [&] {
    size_t done = 0;
    for (const auto& [name, heard] : calls) {
      done += heard.size() >= 2;
    }
    return done;
  };
  int sent = 0;
  for (int round = 0; round < 3; ++round) {
    // Some replies come at once, some are held until the next stream.
    int heldBefore = component.held;
    for (int i = 0; i < 4; ++i) {
      send("late" + std::to_string(round) + "x" + std::to_string(i));
      send("quick" + std::to_string(round) + "x" + std::to_string(i));
    }
    sent += 8;
    ASSERT_TRUE(run([&] {
      return component.held == heldBefore + 4 && calls.size() == static_cast<size_t>(sent);
    }));
    // The connection breaks in the middle of a large reply.
    int cutsBefore = relay.Cuts();
    int signIns = host.firstReplies;
    relay.CutAfter(1500);
    send("big" + std::to_string(round));
    ++sent;
    ASSERT_TRUE(run([&] { return relay.Cuts() > cutsBefore; }));
    ASSERT_TRUE(run([&] { return host.firstReplies > signIns; })) << server->Output();
    // The requests of the next stream go out before the held replies of the last one come.
    for (int i = 0; i < 4; ++i) {
      send("next" + std::to_string(round) + "x" + std::to_string(i));
    }
    sent += 4;
    component.ReleaseHeld();
  }
  // What was still out when its stream went has failed.
  ASSERT_TRUE(
      run([&] { return finals() == static_cast<size_t>(sent); }, std::chrono::milliseconds(250)))
      << ::testing::PrintToString(calls);
  client->Stop();
  int failures = 0;
  for (const auto& [name, heard] : calls) {
    ASSERT_EQ(heard.size(), 2u) << name << ": " << ::testing::PrintToString(heard);
    EXPECT_EQ(heard[0], "0 interf") << name;
    const bool lost = name.starts_with("late") || name.starts_with("big");
    failures += heard[1] == "2 ";
    EXPECT_EQ(heard[1].substr(0, 40), lost ? "2 " : "1 answer:" + name) << name;
  }
  // Each of the three streams took its four held replies and the large one with it.
  EXPECT_EQ(failures, 15) << ::testing::PrintToString(calls);
}

} // namespace
} // namespace qev::client
