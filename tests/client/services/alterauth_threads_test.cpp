// The outside-account sign-in against the loopback HTTPS server, in virtual time: the page
// address and the polls, the sign-in handed to the UI thread, a second sign-in replacing the
// first, an owner that goes first, and the failures that reach the error handler.
#include "client/cross_controls/funcs.h"
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.registry.h"
#include "client/services/alterauth.h"
#include "client/services/request.h"
#include "common/utf.h"
#include "tests/client/services/https_fixture.h"

#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace qev::client::testing {
namespace {

using namespace std::chrono_literals;
using qev::testing::TScriptedReply;

// Goes into the requests in two forms: as plain decimal in each poll's "mid" field, and as the
// SHA-1 of its decimal text in the start request's state.
constexpr uint32_t Device = 123456;
constexpr int32_t DeviceFile = 7;

struct TSeen {
  int replies = 0;
  int errors = 0;
  std::string reply;
  std::string error;
  // Times come from the simulated clock, so the gaps between them measure virtual time.
  std::vector<platform::TimePoint> announcements;
  std::vector<std::string> windows;
  std::vector<std::string> logins;
  uint32_t key = 0;
  std::string lastLogin;
  bool loginOnUiThread = false;
  // Raised by OnFreed. The tests pump until it reaches the expected count, because it is the last
  // sign of a sign-in, whether that ended in success, failure or silence.
  int freed = 0;
};

// Records windows and announcements instead of showing them. It holds references to the fixture's
// record and clock, so it must be destroyed before the fixture.
class TStandInOwner : public TAltAuthOwner {
public:
  TStandInOwner(TAltAuthSetup setup, TSeen& seen, platform::Clock& clock)
      : TAltAuthOwner(std::move(setup)), fSeen(seen), fClock(clock) {}
  void StartWindow(const std::string& name, const std::vector<std::string>& params) override {
    fSeen.windows.push_back(name + ":" + (params.empty() ? "" : params[0]));
  }
  void AnnounceInfo(const std::string& text) override {
    EXPECT_EQ(text, "");
    fSeen.announcements.push_back(fClock.Now());
    // Runs after the announcement is recorded, so a test can act from inside the callback, for
    // example by starting another sign-in while the first is still busy.
    if (OnAnnounce) {
      OnAnnounce();
    }
  }
  std::function<void()> OnAnnounce;

private:
  TSeen& fSeen;
  platform::Clock& fClock;
};

class AltAuthTest : public HttpsWorkerTest {
protected:
  // Registration goes into the global script that the tests share, so it is done once for the
  // suite and not per test.
  static void SetUpTestSuite() { RegisterAltAuthScript(GetScriptGlobal()); }
  TAltAuthSetup MakeSetup(const std::string& caFile = {}) {
    TAltAuthSetup setup;
    setup.Ui = &fUi;
    setup.Endpoint = fServer.Url("/aa");
    setup.CaFile = caFile.empty() ? fCerts.CaFile : caFile;
    setup.DeviceNumber = Device;
    setup.DeviceFileNumber = DeviceFile;
    setup.KeyFolder = fTemp.Path() / "keys";
    setup.ClientClosing = [this] { return fClosing; };
    setup.SetLastLogin = [this](const std::string& login) { fSeen.lastLogin = login; };
    // The thread id is taken when the setup is built, on the test's own thread. Login later
    // compares it with the thread it runs on, which shows whether the sign-in was handed over.
    setup.Login = [this, ui = std::this_thread::get_id()](const std::string& login, uint32_t key,
                                                          const std::string& resource) {
      fSeen.loginOnUiThread = std::this_thread::get_id() == ui;
      fSeen.logins.push_back(login + "/" + resource);
      fSeen.key = key;
    };
    setup.OnFreed = [this] { ++fSeen.freed; };
    // The prefix marks text that went through translation, so a test can tell it from a service's
    // raw text or from a message that was never translated.
    setup.Translate = [](const std::string& key) { return "the text of " + key; };
    return setup;
  }
  std::unique_ptr<TStandInOwner> MakeOwner(const std::string& caFile = {}) {
    return std::make_unique<TStandInOwner>(MakeSetup(caFile), fSeen, fSim.Clock());
  }
  bool Start(TStandInOwner& owner, TAltAuthMode mode = amVKId) {
    return owner.altauth(
        mode,
        [this](TAltAuth& sender) {
          ++fSeen.replies;
          // As the login script reads it.
          THtScriptParser script(u"r := sender.Reply;");
          // The reply is read through a script property and not directly from C++, so the
          // registered script binding is exercised as well.
          RegisterObject(script, u"sender", &sender);
          script.Run();
          fSeen.reply = common::Utf16ToUtf8(script.GetVar(u"r").ToText());
        },
        [this](TAltAuth& sender) {
          ++fSeen.errors;
          fSeen.error = sender.Error();
        });
  }
  static std::string PollBody(int32_t checkId) {
    return "checkvkid=" + std::to_string(checkId) + "&mid=123456&os=wind";
  }

  TSeen fSeen;
  bool fClosing = false;
};

TEST_F(AltAuthTest, ThreeWaitsAreAnnouncedThenTheKeyIsStoredAndTheSessionSignsInOnTheUiThread) {
  const std::string page = "https://id.provider.example/auth?client=5&state=xyz_4711&scope=1";
  // Replies are served in order, one per request: the page for the start request, three waits,
  // then the success. That makes five requests in all, the last four of them polls.
  fServer.ReplySequence("/aa", {{200, page},
                                {200, "wait"},
                                {200, " wait\r\n"},
                                {200, "\twait"},
                                {200, "success/79001234567/987654\r\n"}});
  auto owner = MakeOwner();
  ASSERT_TRUE(Start(*owner, amSberId));
  ASSERT_TRUE(Pump([&] { return fSeen.freed == 1; }));

  EXPECT_EQ(fSeen.errors, 0) << fSeen.error;
  EXPECT_EQ(fSeen.replies, 1);
  EXPECT_EQ(fSeen.reply, page);
  EXPECT_EQ(fSeen.windows, std::vector<std::string>{"wait:altauth_wait"});
  ASSERT_EQ(fSeen.announcements.size(), 3u);
  // Only the lower bound is checked: successive waits must be at least three virtual seconds
  // apart.
  for (size_t i = 1; i < fSeen.announcements.size(); ++i) {
    EXPECT_GE(fSeen.announcements[i] - fSeen.announcements[i - 1], 3000ms);
  }
  // Nothing follows the slash because the resource passed to Login is empty.
  EXPECT_EQ(fSeen.logins, std::vector<std::string>{"79001234567/"});
  EXPECT_TRUE(fSeen.loginOnUiThread);
  EXPECT_EQ(fSeen.lastLogin, "79001234567");
  EXPECT_EQ(fSeen.key, 987654u);
  // The key is read back from disk with the same folder, login and device file number, so this
  // covers the stored file as well as the value handed to Login.
  EXPECT_EQ(ReadAuthKey(fTemp.Path() / "keys", "79001234567", DeviceFile), 987654u);
  EXPECT_EQ(owner->Held(), nullptr);

  const auto requests = fServer.Requests();
  ASSERT_EQ(requests.size(), 5u);
  const std::string digest = common::Utf16ToUtf8(SHA1Hex(u"123456"));
  // The number sent is the mode plus one: amSberId is 1 and goes out as "altauth=2", amVKId is 0
  // and goes out as "altauth=1".
  const std::string startBody = "altauth=2&state=W" + digest;
  EXPECT_EQ(requests[0].Body, startBody);
  for (size_t i = 1; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].Body, PollBody(4711));
  }
  for (const auto& request : requests) {
    EXPECT_TRUE(request.Raw.starts_with("POST /aa HTTP/1.1\r\n")) << request.Raw;
    EXPECT_EQ(request.Headers.at("user-agent"), AltAuthUserAgent);
    EXPECT_EQ(request.Headers.at("content-type"), "application/x-www-form-urlencoded");
    EXPECT_FALSE(request.Headers.contains("authorization"));
  }
  EXPECT_TRUE(requests[0].Raw.ends_with("\r\n\r\n" + startBody));
}

// "success/79001234567" lacks the key field, so it parses as Ended: no login, no error, and not
// even the key folder is created.
TEST_F(AltAuthTest, APageWithoutStatePollsWithCheckIdZeroAndASuccessWithOnlyALoginEndsSilently) {
  fServer.ReplySequence(
      "/aa", {{200, "https://id.provider.example/auth?x=1"}, {200, "success/79001234567"}});
  auto owner = MakeOwner();
  ASSERT_TRUE(Start(*owner));
  ASSERT_TRUE(Pump([&] { return fSeen.freed == 1; }));
  EXPECT_EQ(fSeen.replies, 1);
  EXPECT_EQ(fSeen.errors, 0);
  EXPECT_TRUE(fSeen.logins.empty());
  EXPECT_FALSE(std::filesystem::exists(fTemp.Path() / "keys"));
  const auto requests = fServer.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Body.substr(0, 10), "altauth=1&");
  EXPECT_EQ(requests[1].Body, PollBody(0));
}

// The service's own texts reach the handler as they came; a failure below them (the network, the
// secure channel, an HTTP error) as the language data's text, never the network library's.
TEST_F(AltAuthTest, FailuresReachTheErrorHandlerWithTheirText) {
  // replyHandlerCalls tells where a case fails: 0 means the start request gave no page, 1 means
  // the page arrived and a later poll failed. The start error keeps its surrounding blanks,
  // whereas the poll error " denied \n" arrives trimmed.
  struct Case {
    const char* name;
    std::vector<TScriptedReply> replies;
    bool untrusted;
    int replyHandlerCalls;
    std::string error;
  };
  const std::string connection = "the text of error_connection";
  const std::vector<Case> cases = {
      {"an error text instead of a page",
       {{200, " banned for now "}},
       false,
       0,
       " banned for now "},
      {"a poll reply that is no answer",
       {{200, "https://p.example/a"}, {200, " denied \n"}},
       false,
       1,
       "denied"},
      {"an HTTP error status", {{500, "oops"}}, false, 0, connection},
      {"a broken poll", {{200, "https://p.example/a"}, {200, "wait"}}, false, 1, connection},
      {"an untrusted certificate", {{200, "https://p.example/a"}}, true, 0, connection},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fSeen = TSeen{};
    auto replies = c.replies;
    // The table gives only status and body, so the cut-off is set here on a copy of the replies.
    // The longer body leaves something to lose, and the expected connection text shows that a
    // partial body is not taken for an answer.
    if (std::string(c.name) == "a broken poll") {
      replies.back().DropAfter = 2;
      replies.back().Body = "wait-and-more";
    }
    fServer.ReplySequence("/aa", replies);
    // With the other authority's file the server's certificate does not verify, so the page never
    // reaches the reply handler.
    auto owner = MakeOwner(c.untrusted ? fCerts.OtherCaFile : "");
    ASSERT_TRUE(Start(*owner));
    ASSERT_TRUE(Pump([&] { return fSeen.freed == 1; }));
    EXPECT_EQ(fSeen.errors, 1);
    EXPECT_EQ(fSeen.replies, c.replyHandlerCalls);
    EXPECT_EQ(fSeen.error, c.error);
    EXPECT_TRUE(fSeen.logins.empty());
  }
}

TEST_F(AltAuthTest, ASecondSignInEndsTheFirstSilentlyAndTheOwnerKeepsTheSecond) {
  // Both sign-ins draw from this one sequence, so the order matters: the first takes the page and
  // the wait, the second takes its own page and the success.
  fServer.ReplySequence("/aa", {{200, "https://p.example/a?&state=a_1&"},
                                {200, "wait"},
                                {200, "https://p.example/b?&state=b_2&"},
                                {200, "success/79001234567/55"}});
  auto owner = MakeOwner();
  ASSERT_TRUE(Start(*owner));
  TAltAuth* first = owner->Held();
  TAltAuth* second = nullptr;
  owner->OnAnnounce = [&] {
    // The second sign-in starts from within the first one's announcement. The null check keeps a
    // further announcement from starting a third.
    if (second == nullptr) {
      ASSERT_TRUE(Start(*owner));
      second = owner->Held();
    }
  };
  ASSERT_TRUE(Pump([&] { return fSeen.freed == 1; }));
  EXPECT_NE(second, first);
  EXPECT_EQ(owner->Held(), second); // the first one's end did not make the owner forget
  ASSERT_TRUE(Pump([&] { return fSeen.freed == 2; }));
  EXPECT_EQ(fSeen.errors, 0) << fSeen.error;
  EXPECT_EQ(fSeen.replies, 2);
  EXPECT_EQ(fSeen.announcements.size(), 1u);
  EXPECT_EQ(fSeen.logins, std::vector<std::string>{"79001234567/"});
  EXPECT_EQ(owner->Held(), nullptr);
  const auto requests = fServer.Requests();
  ASSERT_EQ(requests.size(), 4u);
  // The id 2 comes from "b_2" in the second page, which proves that the final poll belongs to the
  // second sign-in.
  EXPECT_EQ(requests[3].Body, PollBody(2));
}

TEST_F(AltAuthTest, AnOwnerThatGoesFirstHearsNothingMoreWhetherPollingOrWaitingForThePage) {
  for (const bool stalledStart : {false, true}) {
    SCOPED_TRACE(stalledStart ? "waiting for the page" : "polling");
    fSeen = TSeen{};
    if (stalledStart) {
      fServer.Reply("/aa", {200, "", true});
    } else {
      fServer.ReplySequence("/aa", {{200, "https://p.example/a"}, {200, "wait"}});
    }
    // The server's request list carries over from the previous round, so the stalled round waits
    // for one request more than were already there.
    const size_t before = fServer.Requests().size();
    auto owner = MakeOwner();
    ASSERT_TRUE(Start(*owner));
    if (stalledStart) {
      // The owner may go only once the request has reached the server; otherwise the round would
      // not test breaking off a request in flight.
      ASSERT_TRUE(fServer.WaitForRequests(before + 1));
    } else {
      ASSERT_TRUE(Pump([&] { return fSeen.announcements.size() == 1; }));
    }
    owner.reset();
    // A stalled request is broken off at once: no virtual time needs to pass.
    ASSERT_TRUE(Serve([&] { return fSeen.freed == 1; }));
    EXPECT_EQ(fSeen.errors, 0);
    EXPECT_EQ(fSeen.announcements.size(), stalledStart ? 0u : 1u);
    EXPECT_TRUE(fSeen.logins.empty());
  }
}

TEST_F(AltAuthTest, AKeyThatCannotBeSavedIsReportedInsteadOfSigningInAsAGuest) {
  fServer.ReplySequence("/aa", {{200, "https://p.example/a"}, {200, "success/79001234567/55"}});
  auto owner = MakeOwner();
  // The temporary stream closes at the end of this statement, so a plain file already occupies the
  // folder's path when the sign-in tries to store the key.
  std::ofstream(fTemp.Path() / "keys") << "a file where the key folder should be";
  ASSERT_TRUE(Start(*owner));
  ASSERT_TRUE(Pump([&] { return fSeen.freed == 1; }));
  EXPECT_EQ(fSeen.errors, 1);
  // This text lacks the "the text of" prefix, so it reaches the handler without passing through
  // Translate.
  EXPECT_EQ(fSeen.error, "the login key could not be saved");
  EXPECT_TRUE(fSeen.logins.empty());
}

TEST_F(AltAuthTest, WhileTheClientClosesNoHandlerIsCalled) {
  // "refused" is no page address and would normally reach the error handler; here the closing flag
  // holds it back, yet the sign-in is still freed and the owner lets go of it.
  fServer.Reply("/aa", {200, "refused"});
  fClosing = true;
  auto owner = MakeOwner();
  ASSERT_TRUE(Start(*owner));
  ASSERT_TRUE(Pump([&] { return fSeen.freed == 1; }));
  EXPECT_EQ(fSeen.errors, 0);
  EXPECT_EQ(owner->Held(), nullptr);
}

} // namespace
} // namespace qev::client::testing
