// The session loop driven pass by pass in virtual time against a server played in memory: the
// back-off waits, held-back requests, replies matched by id, time-outs, cancels from inside a
// callback, and the decisions after errors.
#include "client/services/request.thread.h"
#include "tests/client/services/session_fixture.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

namespace qev::client {
namespace {

using namespace std::chrono_literals;
using testing::SessionTest;
using testing::StubTransport;
using testing::TransportScript;

TEST_F(SessionTest, ConnectFailuresBackOffThenShowTheSignInWindow) {
  script.ConnectError = "refused";
  session->Login("79001234567", 5, "");
  RunUntil([&] { return waits.waits.size() >= 4; });
  EXPECT_EQ(waits.waits, (std::vector<long>{110, 310, 510, 510}));
  EXPECT_EQ(host.seen,
            (std::vector<std::string>{"sound error.ogg", "window login error_connection"}));
  EXPECT_FALSE(session->ConnectArmed());
}

TEST_F(SessionTest, SignInFirstRequestAndRepliesMatchedById) {
  const int window = 0;
  std::vector<std::string> calls;
  auto record = [&](TRequestStatus status, const std::string& id, const std::string& reply) {
    calls.push_back(std::to_string(status) + " " + id + " " + reply);
  };
  // Queued before the sign-in: held back until the first reply.
  session->SendRequest(&window, 9, record, "dlgs/held", "run", "", {"a"}, nullptr);
  SignIn();
  EXPECT_EQ(host.seen, std::vector<std::string>{"first welcome"});
  EXPECT_EQ(session->SessionValues().FriendStatus, 7);
  ASSERT_GE(requests.size(), 1u);
  EXPECT_NE(requests[0].find("en\rinterf\rmwnd/main\r1.1.0.2.win32R\rget\r*\rdevice\rwin32"),
            std::string::npos)
      << requests[0];
  answer = [](const std::string& line) {
    return line.find("dlgs/fails") != std::string::npos ? std::string("$ve$=2\rerr")
                                                        : std::string("fine &amp; dandy");
  };
  session->SendRequest(&window, 9, record, "dlgs/fails", "run", "", {}, nullptr);
  RunUntil([&] { return calls.size() >= 4; });
  EXPECT_EQ(calls,
            (std::vector<std::string>{"0 dlgs/held/run interf", "1 dlgs/held/run fine & dandy",
                                      "0 dlgs/fails/run interf", "2 dlgs/fails/run err"}));
  EXPECT_EQ(session->SentCount(), 0u);
}

TEST_F(SessionTest, UnansweredRequestTimesOutAfterFortySeconds) {
  SignIn();
  answer = [](const std::string&) { return std::string(); };
  std::vector<std::string> calls;
  session->SendRequest(
      nullptr, 4,
      [&](TRequestStatus status, const std::string& id, const std::string& reply) {
        calls.push_back(std::to_string(status) + " " + id + " [" + reply + "]");
      },
      "dlgs/slow", "run", "", {}, nullptr);
  RunUntil([&] { return calls.size() >= 2; }, 5000);
  EXPECT_EQ(calls, (std::vector<std::string>{"0 dlgs/slow/run [interf]", "2 dlgs/slow/run []"}));
}

TEST_F(SessionTest, CancelFromInsideTheWaitCallbackRetiresTheRequest) {
  SignIn();
  std::vector<std::string> calls;
  session->SendRequest(
      nullptr, 21,
      [&](TRequestStatus status, const std::string&, const std::string&) {
        calls.push_back(std::to_string(status));
        if (status == rsWait) {
          session->CancelRequests(21); // the window closes from its callback
        }
      },
      "dlgs/closing", "run", "", {}, nullptr);
  RunUntil([&] { return session->SentCount() == 0 && session->PendingCount() == 0; });
  for (int pass = 0; pass < 20; ++pass) {
    session->RunPass();
    Serve();
  }
  EXPECT_EQ(calls, std::vector<std::string>{"0"});
  EXPECT_EQ(session->SentCount(), 0u);
}

TEST_F(SessionTest, CancelGivesEachQueuedRequestOneFailureInOrder) {
  std::vector<std::string> calls;
  auto record = [&](const std::string& name) {
    return [&calls, name](TRequestStatus status, const std::string&, const std::string&) {
      calls.push_back(name + " " + std::to_string(status));
    };
  };
  session->SendRequest(nullptr, 5, record("a"), "p", "x", "", {}, nullptr);
  session->SendRequest(nullptr, 6, record("other"), "p", "x", "", {}, nullptr);
  session->SendRequest(nullptr, 5, record("b"), "p", "x", "", {}, nullptr);
  session->SendRequest(nullptr, 5, nullptr, "p", "x", "", {}, nullptr);
  session->CancelRequests(5);
  EXPECT_EQ(calls, (std::vector<std::string>{"a 2", "b 2"}));
  EXPECT_EQ(session->PendingCount(), 1u);
}

TEST_F(SessionTest, ErrorDecisions) {
  struct Case {
    const char* name;
    std::string streamError;
    std::vector<std::string> seen;
    bool armed;
    long nextWait;
  };
  const std::vector<Case> cases = {
      {"conflict", "conflict", {"window login error_conflict_authorization"}, false, 510},
      {"shutdown", "system-shutdown", {}, true, 1710},
      {"other", "undefined-condition", {"box undefined-condition"}, true, 110},
  };
  for (const Case& c : cases) {
    MakeSession();
    SignIn();
    host.seen.clear();
    waits.waits.clear();
    script.Inbound += "<stream:error><" + c.streamError +
                      " xmlns='urn:ietf:params:xml:ns:xmpp-streams'/></stream:error>";
    RunUntil([&] { return session->ErrorPending(); });
    EXPECT_EQ(session->ConnectArmed(), c.armed) << c.name;
    RunUntil([&] { return !waits.waits.empty(); });
    EXPECT_EQ(host.seen, c.seen) << c.name;
    ASSERT_FALSE(waits.waits.empty()) << c.name;
    EXPECT_EQ(waits.waits[0], c.nextWait) << c.name;
  }
}

TEST_F(SessionTest, RefusedKeyedPasswordSignsInAsGuestWithTheLoginAsResource) {
  refuseAuth = "not-authorized";
  session->Login("79001234567", 5, "");
  RunUntil([&] { return session->CurrentLogin() == GuestAccount; });
  EXPECT_EQ(session->CurrentLogin(), GuestAccount);
  EXPECT_EQ(session->CurrentResource(), "79001234567");
  EXPECT_TRUE(session->ConnectArmed());
  // The keyless session is refused too: the sign-in window, no more reconnecting.
  RunUntil([&] { return !host.seen.empty(); });
  EXPECT_EQ(host.seen,
            (std::vector<std::string>{"sound error.ogg", "window login error_connection"}));
  EXPECT_FALSE(session->ConnectArmed());
}

TEST_F(SessionTest, PushesReachTheHostAndUnansweredPingEndsTheSession) {
  SignIn();
  script.Inbound += "<iq type='set' from='reqts.qevar.example' id='p'><reqts "
                    "xmlns='urn:xmpp:reqts'> news </reqts></iq>";
  RunUntil(
      [&] { return !host.seen.empty() && host.seen.back() == "push reqts.qevar.example news"; });
  EXPECT_EQ(host.seen.back(), "push reqts.qevar.example news");
  answerPings = false;
  waits.waits.clear();
  RunUntil([&] { return !waits.waits.empty(); }, 20000);
  ASSERT_FALSE(waits.waits.empty());
  EXPECT_EQ(waits.waits[0], 1710); // quiet: no box, and a reconnect after 1.71 s
  EXPECT_EQ(host.seen.back(), "push reqts.qevar.example news");
}

} // namespace
} // namespace qev::client

namespace qev::client {
namespace {

TEST_F(SessionTest, KeyThatCannotBeSavedStillLetsTheReplyThrough) {
  // The key folder cannot be made: a file stands where it should be.
  std::filesystem::create_directories(keys.parent_path());
  std::ofstream(keys.string()) << "in the way";
  SignIn();
  answer = [](const std::string&) { return std::string("$sc$=99\rkept"); };
  std::vector<std::string> calls;
  session->SendRequest(
      nullptr, 2,
      [&](TRequestStatus status, const std::string&, const std::string& reply) {
        calls.push_back(std::to_string(status) + " " + reply);
      },
      "dlgs/key", "run", "", {}, nullptr);
  RunUntil([&] { return calls.size() >= 2; });
  EXPECT_EQ(calls, (std::vector<std::string>{"0 interf", "1 kept"}));
  std::filesystem::remove(keys);
}

} // namespace
} // namespace qev::client

namespace qev::client {
namespace {

TEST_F(SessionTest, ServerWithoutTlsIsToldOnceAndRetriedWithBackOff) {
  offerNoTls = true;
  session->Login("79001234567", 5, "");
  RunUntil([&] { return waits.waits.size() >= 3; });
  // Reconnects with the back-off of attempts 1, 3 and 5.
  EXPECT_EQ(waits.waits, (std::vector<long>{110, 310, 510}));
  EXPECT_EQ(host.seen, std::vector<std::string>{"box encryption-required"});
  for (const std::string& line : script.Written) {
    EXPECT_EQ(line.find("<auth"), std::string::npos);
  }
}

} // namespace
} // namespace qev::client
