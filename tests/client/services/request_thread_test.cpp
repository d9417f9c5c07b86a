// The session loop driven pass by pass in virtual time against a server played in memory: the
// back-off waits, held-back requests, replies matched by id, time-outs, cancels from inside a
// callback, and the decisions after errors.
#include "client/services/request.thread.h"
#include "client/services/userinfo.h"
#include "tests/client/services/session_fixture.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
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

// The digest of the main package the client holds rides on the first request, so that the
// reply may leave the package out.
TEST_F(SessionTest, TheFirstRequestNamesTheMainPackageHeld) {
  host.firstValidator = "3F2A";
  SignIn();
  ASSERT_GE(requests.size(), 1u);
  EXPECT_NE(requests[0].find("\rmwnd/main\r1.1.0.2.win32R\rget\r*#3F2A\rdevice\r"),
            std::string::npos)
      << requests[0];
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

// A window that goes while its reply or its time-out is already on the way to the UI thread:
// nothing of that window is called any more, the reply's session lines are still read, and the
// request leaves the session.
TEST_F(SessionTest, AWindowGoneBeforeItsReplyReachesTheUiThreadIsNotCalled) {
  for (const bool timesOut : {false, true}) {
    MakeSession();
    SignIn();
    answer = [timesOut](const std::string&) {
      return timesOut ? std::string() : std::string("$ts$=4\rpackage");
    };
    std::vector<std::string> calls;
    session->SendRequest(
        nullptr, 31,
        [&](TRequestStatus status, const std::string&, const std::string&) {
          calls.push_back(std::to_string(status));
          if (status == rsWait) {
            host.beforeNextSync = [&] { session->CancelRequests(31); };
          }
        },
        "dlgs/leaving", "get", "", {}, [&](std::string&) { calls.push_back("preprocess"); });
    RunUntil([&] { return session->SentCount() == 0 && session->PendingCount() == 0; }, 5000);
    EXPECT_EQ(calls, std::vector<std::string>{"0"}) << (timesOut ? "time-out" : "reply");
    if (!timesOut) {
      EXPECT_EQ(session->SessionValues().FriendStatus, 4);
    }
  }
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

// A reconnect makes a new session and signs it in as the guest: the number the user typed lives
// on in the client, not in the session, and its code is what a refusal then asks for.
TEST_F(SessionTest, RefusedGuestSessionAsksForTheCodeOfTheNumberTheClientSignedInWithLast) {
  refuseAuth = "not-authorized";
  host.lastLogin = "79005550000";
  session->Login(std::string(GuestAccount), 0, "");
  RunUntil([&] { return !host.seen.empty(); });
  EXPECT_EQ(host.seen,
            (std::vector<std::string>{"window login confirmation_code_info 79005550000"}));
  EXPECT_FALSE(session->ConnectArmed());
  EXPECT_EQ(session->CurrentLogin(), GuestAccount);
}

TEST_F(SessionTest, PushesReachTheHostAndUnansweredPingEndsTheSession) {
  SignIn();
  script.Inbound += "<iq type='set' from='qevar.example' id='p'><reqts "
                    "xmlns='urn:xmpp:reqts'> news </reqts></iq>";
  RunUntil([&] { return !host.seen.empty() && host.seen.back() == "push qevar.example news"; });
  EXPECT_EQ(host.seen.back(), "push qevar.example news");
  answerPings = false;
  waits.waits.clear();
  RunUntil([&] { return !waits.waits.empty(); }, 20000);
  ASSERT_FALSE(waits.waits.empty());
  EXPECT_EQ(waits.waits[0], 1710); // quiet: no box, and a reconnect after 1.71 s
  EXPECT_EQ(host.seen.back(), "push qevar.example news");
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

TEST_F(SessionTest, ServerWithoutTlsEndsTheSignInWithTheSecureConnectionError) {
  offerNoTls = true;
  session->Login("79001234567", 5, "");
  RunUntil([&] { return waits.waits.size() >= 3; });
  // No second attempt: after the one back-off, only the waits of a session with nothing to do.
  EXPECT_EQ(waits.waits, (std::vector<long>{110, 510, 510}));
  EXPECT_EQ(host.seen,
            (std::vector<std::string>{"sound error.ogg", "window login error_ssl_connection"}));
  EXPECT_EQ(script.Connects, 2); // the warm-up and the one attempt
  for (const std::string& line : script.Written) {
    EXPECT_EQ(line.find("<auth"), std::string::npos);
  }
}

// A session that stops trying to connect answers every request queued for it: those waiting
// when it gives up (a window's request, held back until a sign-in that never comes, and one
// without) fail at once, one queued while it stays stopped fails at its time-out, and a window
// that goes before its failure reaches the UI thread is not called.
TEST_F(SessionTest, QueuedRequestsFailWhenTheSessionStopsTrying) {
  enum class TStop { NoTls, Certificate, Unreachable }; // how the server makes the session give up
  struct Case {
    const char* name;
    TStop stop;
    std::string window;
  };
  const Case cases[] = {
      {"no secure connection offered", TStop::NoTls, "window login error_ssl_connection"},
      {"a refused certificate", TStop::Certificate, "window login error_ssl_connection"},
      {"the service out of reach", TStop::Unreachable, "window login error_connection"},
  };
  for (const Case& c : cases) {
    MakeSession();
    host.seen.clear();
    offerNoTls = c.stop == TStop::NoTls;
    if (c.stop == TStop::Certificate)
      script.TlsError = "certificate not accepted";
    if (c.stop == TStop::Unreachable)
      script.ConnectError = "refused";
    std::vector<std::string> calls;
    std::vector<platform::TimePoint> times;
    auto record = [&](const std::string& name) {
      return [&, name](TRequestStatus status, const std::string&, const std::string&) {
        calls.push_back(name + " " + std::to_string(status));
        times.push_back(clock.Now());
      };
    };
    const int window = 0, closing = 0;
    session->SendRequest(&window, 7, record("held"), "dlgs/held", "run", "", {}, nullptr);
    session->SendRequest(&closing, 8, record("closing"), "dlgs/closing", "run", "", {}, nullptr);
    session->SendRequest(nullptr, 9, record("plain"), "dlgs/plain", "run", "", {}, nullptr);
    session->SendRequest(&window, 7, nullptr, "dlgs/quiet", "run", "", {}, nullptr);
    // Before the first sign-in the requests wait for it, however long.
    RunUntil([] { return false; }, 200);
    EXPECT_TRUE(calls.empty()) << c.name;
    session->Login("79001234567", 5, "");
    RunUntil([&] { return !host.seen.empty() && !session->ConnectArmed(); });
    EXPECT_EQ(host.seen.back(), c.window) << c.name;
    const platform::TimePoint stopped = clock.Now();
    host.beforeNextSync = [&] { session->CancelRequests(8); };
    RunUntil([&] { return calls.size() >= 2; }, 20);
    EXPECT_EQ(calls, (std::vector<std::string>{"held 2", "plain 2"})) << c.name;
    for (const platform::TimePoint at : times)
      EXPECT_LT(at - stopped, 1s) << c.name;
    EXPECT_EQ(session->PendingCount(), 0u) << c.name;
    EXPECT_EQ(session->SentCount(), 0u) << c.name;
    // Queued while the session stays stopped: nothing sends it, so it fails at its time-out.
    const platform::TimePoint queued = clock.Now();
    session->SendRequest(&window, 7, record("later"), "dlgs/later", "run", "", {}, nullptr);
    RunUntil([&] { return calls.size() >= 3; }, 500);
    ASSERT_EQ(calls.size(), 3u) << c.name;
    EXPECT_EQ(calls[2], "later 2") << c.name;
    EXPECT_GE(times[2] - queued, TRequest::RequestTimeout) << c.name;
    EXPECT_LT(times[2] - queued, TRequest::RequestTimeout + 1s) << c.name;
    EXPECT_EQ(session->PendingCount(), 0u) << c.name;
  }
}

// A sign-in after the session stopped takes the requests queued since: they go to the service.
TEST_F(SessionTest, ASignInAfterTheSessionStoppedSendsTheRequestsQueuedSince) {
  offerNoTls = true;
  session->Login("79001234567", 5, "");
  RunUntil([&] { return !session->ConnectArmed() && !host.seen.empty(); }, 200);
  session->RunPass(); // the session finds itself stopped
  std::vector<std::string> calls;
  const int window = 0;
  session->SendRequest(
      &window, 7,
      [&](TRequestStatus status, const std::string&, const std::string& reply) {
        calls.push_back(std::to_string(status) + " " + reply);
      },
      "dlgs/later", "run", "", {}, nullptr);
  RunUntil([] { return false; }, 20);
  offerNoTls = false;
  SignIn();
  RunUntil([&] { return calls.size() >= 2; }, 200);
  EXPECT_EQ(calls, (std::vector<std::string>{"0 interf", "1 welcome"}));
}

TEST_F(SessionTest, RequestsInFlightFailAtOnceWhenTheirStreamGoes) {
  SignIn();
  answer = [](const std::string&) { return std::string(); };
  std::vector<std::string> calls;
  platform::TimePoint sent{};
  platform::TimePoint failed{};
  session->SendRequest(
      nullptr, 4,
      [&](TRequestStatus status, const std::string&, const std::string&) {
        calls.push_back(std::to_string(status));
        (status == rsWait ? sent : failed) = clock.Now();
      },
      "dlgs/slow", "run", "", {}, nullptr);
  RunUntil([&] { return !calls.empty(); });
  // The account signs in elsewhere: no reconnect, the session stays offline.
  script.Inbound += "<stream:error><conflict xmlns='urn:ietf:params:xml:ns:xmpp-streams'/>"
                    "</stream:error>";
  RunUntil([&] { return calls.size() >= 2; }, 5000);
  EXPECT_FALSE(session->ConnectArmed());
  EXPECT_EQ(calls, (std::vector<std::string>{"0", "2"}));
  // No reply can come on a stream that went: the request does not wait for its time-out.
  EXPECT_LT(failed - sent, 1s);
}

// The server answers in the service's name when the service's component is gone or the service
// is unavailable, without the request's payload: the request fails at once. The same error from
// any other address is no answer of the service's, and the request waits on.
struct ErrorReply {
  const char* Name;
  const char* From;
  const char* Condition;
  bool FailsAtOnce;
};

void PrintTo(const ErrorReply& reply, std::ostream* out) {
  *out << reply.Name;
}

class ErrorReplies : public SessionTest, public ::testing::WithParamInterface<ErrorReply> {};

TEST_P(ErrorReplies, FailTheRequestAtOnceOnlyFromTheServicesAddress) {
  const ErrorReply& error = GetParam();
  SignIn();
  answer = [](const std::string&) { return std::string(); };
  std::vector<std::string> calls;
  platform::TimePoint sent{};
  platform::TimePoint failed{};
  session->SendRequest(
      nullptr, 4,
      [&](TRequestStatus status, const std::string&, const std::string&) {
        calls.push_back(std::to_string(status));
        (status == rsWait ? sent : failed) = clock.Now();
      },
      "dlgs/slow", "run", "", {}, nullptr);
  RunUntil([&] { return !calls.empty(); });
  script.Inbound += std::string("<iq type='error' from='") + error.From + "' id='" +
                    testing::IdOf(requests.back()) + "'><error type='cancel'><" + error.Condition +
                    " xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>";
  RunUntil([&] { return calls.size() >= 2; }, 5000);
  EXPECT_EQ(calls, (std::vector<std::string>{"0", "2"}));
  EXPECT_EQ(failed - sent < 1s, error.FailsAtOnce);
  EXPECT_TRUE(session->SessionReady()) << "the session itself goes on";
}

INSTANTIATE_TEST_SUITE_P(
    FromTheServer, ErrorReplies,
    ::testing::Values(
        ErrorReply{"ComponentGone", "qevar.example", "service-unavailable", true},
        ErrorReply{"ServiceDown", "qevar.example/res", "remote-server-not-found", true},
        ErrorReply{"AnotherAccount", "someone@qevar.example", "service-unavailable", false},
        ErrorReply{"AnotherServer", "other.example", "service-unavailable", false}),
    [](const ::testing::TestParamInfo<ErrorReply>& info) { return std::string(info.param.Name); });

TEST_F(SessionTest, ReplyOfALostStreamFindsOnlyItsOwnRequest) {
  SignIn();
  // The service is slow with "a"; it answers the sign-in's first request and "b" at once.
  answer = [](const std::string& line) {
    return line.find("mwnd/main") != std::string::npos ? std::string("welcome")
           : line.find("dlgs/b") != std::string::npos  ? std::string("for b")
                                                       : std::string();
  };
  std::map<std::string, std::vector<std::string>> calls;
  auto record = [&](const std::string& name) {
    return [&calls, name](TRequestStatus status, const std::string&, const std::string& reply) {
      calls[name].push_back(std::to_string(status) + " " + reply);
    };
  };
  session->SendRequest(nullptr, 1, record("a"), "dlgs/a", "run", "", {}, nullptr);
  RunUntil([&] { return calls["a"].size() == 1; });
  std::string idOfA = testing::IdOf(requests.back());
  // The connection goes mid-request; the session signs in again on a new stream.
  script.Closed = true;
  RunUntil([&] { return !session->SessionReady(); });
  script.Inbound.clear();
  RunUntil([&] { return session->SessionReady(); }, 5000);
  ASSERT_TRUE(session->SessionReady());
  session->SendRequest(nullptr, 1, record("b"), "dlgs/b", "run", "", {}, nullptr);
  RunUntil([&] { return calls["b"].size() == 2; });
  // The service's late answer to the first stream's request comes on the new stream.
  script.Inbound += "<iq type='result' from='qevar.example' id='" + idOfA +
                    "'><reqts xmlns='urn:xmpp:reqts'>for a</reqts></iq>";
  RunUntil([&] { return script.Inbound.empty(); });
  // "a" failed when its stream went; its late answer finds no request, and "b" only its own.
  EXPECT_EQ(calls["a"], (std::vector<std::string>{"0 interf", "2 "}));
  EXPECT_EQ(calls["b"], (std::vector<std::string>{"0 interf", "1 for b"}));
}

TEST_F(SessionTest, ConnectionLostOpensTheSignInWindowOnlyWhenItCanBeShown) {
  struct Case {
    const char* name;
    bool closing, noMainInterface, windowClosing, cacheFixed;
  };
  const Case cases[] = {{"the client closes", true, false, false, false},
                        {"no main interface", false, true, false, false},
                        {"the main window closes", false, false, true, false},
                        {"after fixCache", false, false, false, true}};
  for (const Case& c : cases) {
    MakeSession();
    host.seen.clear();
    host.closing = c.closing;
    host.mainInterface = !c.noMainInterface;
    host.windowClosing = c.windowClosing;
    host.cacheFixed = c.cacheFixed;
    script.ConnectError = "refused";
    session->Login("79001234567", 5, "");
    RunUntil([&] { return script.Connects >= 4; });
    EXPECT_EQ(host.seen, std::vector<std::string>{}) << c.name;
    EXPECT_GE(script.Connects, 4) << c.name << ": reconnecting goes on";
  }
  host = {};
}

TEST_F(SessionTest, ASessionResetTakesTheUsersRole) {
  SignIn();
  host.role = ROLE_USER;
  script.Inbound += "<stream:error><system-shutdown xmlns='urn:ietf:params:xml:ns:xmpp-streams'/>"
                    "</stream:error>";
  RunUntil([&] { return session->ErrorPending(); });
  EXPECT_EQ(host.role, ROLE_UNAUTHORIZE);
  EXPECT_EQ(host.offlines, 1);
  EXPECT_FALSE(session->SessionReady());
}

TEST_F(SessionTest, ClusterAndAuthorization) {
  TRequestSetup setup;
  setup.Clock = &clock;
  setup.KeyFolder = keys;
  TRequest unconnected(std::move(setup));
  EXPECT_EQ(unconnected.GetCluster(), "u");
  EXPECT_FALSE(unconnected.IsAuthorized());
  std::string first = session->GetCluster();
  EXPECT_TRUE(first == "f" || first == "s") << first;
  // A failed connect tries the other cluster.
  script.ConnectError = "refused";
  session->Login("79001234567", 5, "");
  RunUntil([&] { return script.Connects >= 1; });
  RunUntil([&] { return session->GetCluster() != first; }, 10);
  EXPECT_NE(session->GetCluster(), first);
  EXPECT_TRUE(session->IsAuthorized());

  struct Case {
    const char* login;
    uint32_t key;
    const char* resource;
    bool authorized;
  };
  const Case cases[] = {{"79001234567", 5, "", true},
                        {"79005550000", 0, "", false}, // no saved key: the keyless sign-in
                        {"70001112233", 0, "", true},
                        {"70001112233", 0, "79005550000", false}};
  for (const Case& c : cases) {
    MakeSession();
    session->Login(c.login, c.key, c.resource);
    EXPECT_EQ(session->IsAuthorized(), c.authorized) << c.login << " " << c.resource;
  }
}

// The setting init.host names the connect host, and may name the service's port after it as an
// address does; the warm-up goes to the same host. A port out of range connects nowhere.
TEST_F(SessionTest, TheHostSettingNamesTheConnectHostAndMayNameThePort) {
  struct Case {
    const char* setting;
    std::vector<std::string> connects; // warm-up first
  };
  const Case cases[] = {
      {" 127.0.0.1 ", {"127.0.0.1 5222", "127.0.0.1 4333"}},
      {"127.0.0.1:40123", {"127.0.0.1 5222", "127.0.0.1 40123"}},
      {" chat.example:5223\t", {"chat.example 5222", "chat.example 5223"}},
      {"[::1]:40123", {"::1 5222", "::1 40123"}},
      {"::1", {"::1 5222", "::1 4333"}},
      {"chat.example:", {"chat.example: 5222", "chat.example: 4333"}},
      {"chat.example:x1", {"chat.example:x1 5222", "chat.example:x1 4333"}},
      {"chat.example:70000", {"chat.example 5222"}},
  };
  for (const Case& c : cases) {
    MakeSession(c.setting);
    session->Login("79001234567", 5, "");
    RunUntil([&] { return script.ConnectedTo.size() >= c.connects.size(); }, 20);
    EXPECT_EQ(script.ConnectedTo, c.connects) << c.setting;
  }
}

// The sign-in's first request meets a service out of reach for now: the server bounces it in the
// service's name (its component is not connected), or nothing comes back in time. It goes again
// after a back-off and, once answered, the session comes ready as on a first answer and releases
// the requests it held back. The service's own refusal is not asked again.
TEST_F(SessionTest, AFirstRequestTheServiceCouldNotTakeGoesAgainAfterABackOff) {
  enum class Failure { Bounced, Unanswered, Refused };
  struct Case {
    const char* Name;
    Failure How;
    platform::Duration Before; // from the first try to the second, at least
  };
  const Case cases[] = {{"bounced", Failure::Bounced, 110ms},
                        {"unanswered", Failure::Unanswered, TRequest::RequestTimeout + 110ms},
                        {"refused", Failure::Refused, {}}};
  for (const Case& c : cases) {
    MakeSession();
    host.seen.clear();
    requests.clear();
    std::vector<platform::TimePoint> firsts;
    answer = [&](const std::string& line) {
      if (line.find("mwnd/main") == std::string::npos) {
        return std::string("held reply");
      }
      firsts.push_back(clock.Now());
      if (firsts.size() > 1) {
        return std::string("$ts$=7\rwelcome");
      }
      if (c.How == Failure::Bounced) {
        script.Inbound += "<iq type='error' from='qevar.example' id='" + testing::IdOf(line) +
                          "'><error type='cancel'><service-unavailable "
                          "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>";
      }
      return std::string(c.How == Failure::Refused ? "err" : "");
    };
    const int window = 0;
    std::vector<std::string> calls;
    session->SendRequest(
        &window, 9,
        [&](TRequestStatus status, const std::string&, const std::string& reply) {
          calls.push_back(std::to_string(status) + " " + reply);
        },
        "dlgs/held", "run", "", {}, nullptr);
    session->Login("79001234567", 5, "");
    RunUntil([&] { return session->SessionReady() && !calls.empty(); }, 5000);
    if (c.How == Failure::Refused) {
      EXPECT_FALSE(session->SessionReady()) << c.Name;
      EXPECT_EQ(firsts.size(), 1u) << c.Name;
      EXPECT_EQ(session->FirstRequestResends(), 0) << c.Name;
      EXPECT_EQ(calls, std::vector<std::string>{}) << c.Name;
      EXPECT_EQ(session->GetReadyState(), rsOnline) << c.Name << ": the session itself goes on";
      continue;
    }
    RunUntil([&] { return calls.size() >= 2; });
    ASSERT_TRUE(session->SessionReady()) << c.Name;
    ASSERT_EQ(firsts.size(), 2u) << c.Name;
    EXPECT_GE(firsts[1] - firsts[0], c.Before) << c.Name;
    EXPECT_LT(firsts[1] - firsts[0], c.Before + 1s) << c.Name;
    EXPECT_EQ(session->FirstRequestResends(), 1) << c.Name;
    EXPECT_EQ(host.seen, std::vector<std::string>{"first welcome"}) << c.Name;
    EXPECT_EQ(session->SessionValues().FriendStatus, 7) << c.Name;
    // Held back until the answer: it went after both tries of the first request.
    ASSERT_EQ(requests.size(), 3u) << c.Name;
    EXPECT_NE(requests[2].find("dlgs/held"), std::string::npos) << c.Name;
    EXPECT_EQ(calls, (std::vector<std::string>{"0 interf", "1 held reply"})) << c.Name;
  }
}

// A first request due again belongs to its session: a session that ends before the back-off is
// over does not send it, not even once it signs in again (the new sign-in sends its own).
TEST_F(SessionTest, AFirstRequestDueAgainIsDroppedWhenItsSessionEnds) {
  struct Case {
    const char* Name;
    const char* StreamError;
    bool SignsInAgain;
  };
  const Case cases[] = {{"signed in elsewhere", "conflict", false},
                        {"server restarts", "system-shutdown", true}};
  for (const Case& c : cases) {
    MakeSession();
    int firsts = 0;
    answer = [&](const std::string& line) {
      if (line.find("mwnd/main") != std::string::npos && ++firsts == 1) {
        script.Inbound += "<iq type='error' from='qevar.example' id='" + testing::IdOf(line) +
                          "'><error type='cancel'><service-unavailable "
                          "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>";
        return std::string();
      }
      return std::string("welcome");
    };
    session->Login("79001234567", 5, "");
    RunUntil([&] { return session->FirstRequestResends() == 1; });
    ASSERT_EQ(session->FirstRequestResends(), 1) << c.Name;
    script.Inbound += std::string("<stream:error><") + c.StreamError +
                      " xmlns='urn:ietf:params:xml:ns:xmpp-streams'/></stream:error>";
    RunUntil([&] { return session->GetReadyState() == rsOffline; });
    RunUntil([&] { return session->SessionReady(); }, 2000);
    // Some time more online, for a resend that should not come.
    RunUntil([] { return false; }, 100);
    EXPECT_EQ(session->SessionReady(), c.SignsInAgain) << c.Name;
    EXPECT_EQ(firsts, c.SignsInAgain ? 2 : 1) << c.Name;
    EXPECT_EQ(session->FirstRequestResends(), 0) << c.Name;
  }
}

TEST_F(SessionTest, GetRequestsCarryTheValidatorOfTheCachedPackage) {
  std::filesystem::path package = keyFolder.Path() / "data" / "content" / "dlgs_shop";
  std::filesystem::create_directories(package);
  std::ofstream(package / ".hsh") << "D1G35T\r\n";
  SignIn();
  session->SendRequest(nullptr, 1, nullptr, "dlgs/shop", "get", "v2", {"p"}, nullptr);
  session->SendRequest(nullptr, 1, nullptr, "dlgs/other", "get", "", {}, nullptr);
  RunUntil([&] { return requests.size() >= 3; });
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_NE(requests[1].find("dlgs/shop\r1.1.0.2.win32R\rget\rD1G35T#v2\rp<"), std::string::npos)
      << requests[1];
  EXPECT_NE(requests[2].find("dlgs/other\r1.1.0.2.win32R\rget\r*<"), std::string::npos)
      << requests[2];
}

} // namespace
} // namespace qev::client
