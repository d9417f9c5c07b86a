// The main window's outside sign-in against the loopback HTTPS server, in virtual time: the
// page's address handed to the caller, the wait screen started and told of each poll, the key
// saved where the session keeps keys and the session there at the end signing in with it, and
// the service's refusals reaching the error handler.
#include "client/services/request.h"
#include "tests/client/shell/altauth_loopback_fixture.h"
#include "tests/client/shell/main_interf_fixture.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qev::client::testing {
namespace {

class MainAltAuthTest : public AltAuthLoopbackTest<MainInterfTest> {
protected:
  size_t NotedCount(const std::string& text) const {
    return static_cast<size_t>(std::count(notes.begin(), notes.end(), text));
  }
};

TEST_F(MainAltAuthTest, ThePageGoesToTheCallerThePollsToTheWaitScreenAndTheKeyToTheSession) {
  const std::string page = "https://id.provider.example/auth?state=xyz_4711&scope=1";
  const std::string success = "success/79005556677/987654";
  struct Case {
    const char* what;
    std::vector<qev::testing::TScriptedReply> replies;
    bool logoutWhileWaiting;
    bool waits;        // the page came: the caller has it and the wait screen started
    size_t announced;  // polls the wait screen was told of
    const char* error; // what the error handler was given; nil: not called
    bool signsIn;
  };
  const Case cases[] = {
      {"signed in after a wait",
       {{200, page}, {200, "wait"}, {200, success}},
       false,
       true,
       1,
       nullptr,
       true},
      {"signed in on the session made while the user was away",
       {{200, page}, {200, success}},
       true,
       true,
       0,
       nullptr,
       true},
      {"the service refuses to start",
       {{200, "no such provider"}},
       false,
       false,
       0,
       "no such provider",
       false},
      {"the service refuses the sign-in",
       {{200, page}, {200, "wait"}, {200, "denied"}},
       false,
       true,
       1,
       "denied",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CloseClient();
    fs::remove_all(KeyFolder());
    TMainInterf& main = Start();
    Drain();
    fServer.ReplySequence("/aa", c.replies);
    std::vector<std::string> addresses;
    std::vector<std::string> errors;
    main.altauth(
        amSberId, [&](TAltAuth& sender) { addresses.push_back(sender.Reply()); },
        [&](TAltAuth& sender) { errors.push_back(sender.Error()); });
    ++started;
    if (c.logoutWhileWaiting) {
      ASSERT_TRUE(Pump([&] { return Noted("screen wait"); }));
      bool made = false;
      OnSessionMade = [&made] { made = true; };
      main.Logout();
      ASSERT_TRUE(Pump([&] { return made; }));
      OnSessionMade = nullptr;
    }
    ASSERT_TRUE(Pump([&] { return freed == started; }));
    Drain();

    EXPECT_EQ(addresses, c.waits ? std::vector<std::string>{page} : std::vector<std::string>{});
    EXPECT_EQ(Noted("screen wait"), c.waits);
    EXPECT_EQ(NotedCount("announce "), c.announced);
    EXPECT_EQ(errors,
              c.error != nullptr ? std::vector<std::string>{c.error} : std::vector<std::string>{});
    const uint32_t key = ReadAuthKey(KeyFolder(), "79005556677", 0);
    if (c.signsIn) {
      EXPECT_NE(key, 0u);
      EXPECT_EQ(session->SignIns(),
                std::vector<std::string>{"79005556677/" + std::to_string(key) + "/"});
      EXPECT_EQ(Library().LastLogin, u"79005556677");
    } else {
      EXPECT_EQ(key, 0u);
      EXPECT_TRUE(session->SignIns().empty());
    }
  }
}

// The setting that points the session and the downloads at another host points the outside
// sign-in there too.
TEST_F(MainAltAuthTest, TheOutsideSignInAsksTheHostTheSettingsName) {
  fEndpointFromSettings = true;
  fServer.Reply("/aa", {200, "no such provider"});
  const std::string host = fServer.Url("").substr(std::string("https://").size());
  TMainInterf& main = Start("host=" + host + "\r\n");
  Drain();
  std::vector<std::string> errors;
  main.altauth(
      amSberId, [](TAltAuth&) {}, [&](TAltAuth& sender) { errors.push_back(sender.Error()); });
  ++started;
  ASSERT_TRUE(Pump([&] { return freed == started; }));
  Drain();
  EXPECT_EQ(errors, std::vector<std::string>{"no such provider"});
  EXPECT_EQ(fServer.Requests().size(), 1u);
}

TEST_F(MainAltAuthTest, AScriptNamesOneOfTheTwoProvidersOrGetsAnError) {
  fServer.Reply("/aa", {200, "no such provider"});
  SaveKey(1000000000);
  CacheMain(u"$ni$=Nick", {
                              u"procedure SignIn(mode: integer);",
                              u"begin",
                              u"  try",
                              u"    self.altauth(mode, nil);",
                              u"    note('asked');",
                              u"  except",
                              u"    note('refused');",
                              u"  end;",
                              u"end;",
                              u"SignIn(1);",
                              u"SignIn(2);",
                              u"SignIn(-1);",
                          });
  Start();
  Drain();
  started = 1;
  ASSERT_TRUE(Pump([this] { return freed == started; }));
  EXPECT_EQ(notes, (std::vector<std::string>{"asked", "refused", "refused"}));
}

} // namespace
} // namespace qev::client::testing
