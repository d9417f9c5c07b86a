// The sign-in screen's outside accounts against the loopback HTTPS server (the main window's
// sign-in pointed there by its setup hook), in virtual time: the page the service names opens in
// the browser and the wait screen follows; a refusal is heard, a service that cannot be reached
// is heard in the client's words, and the buttons are offered again.
#include "tests/client/shell/altauth_loopback_fixture.h"
#include "tests/client/shell/builtin_screens_fixture.h"

#include <functional>

namespace qev::client::testing {
namespace {

using ScreensAltAuthTest = AltAuthLoopbackTest<BuiltInScreensTest>;

TEST_F(ScreensAltAuthTest, TheServicesPageOpensInTheBrowserAndARefusalIsHeard) {
  const std::string page = "https://id.provider.example/auth?state=xyz";
  struct Case {
    const char16_t* button;
    std::vector<qev::testing::TScriptedReply> replies;
    bool opens;
    const char16_t* said; // nil: nothing refused
  };
  const Case cases[] = {
      {u"vk_id", {{200, page}, {200, "denied"}}, true, nullptr},
      {u"sber_id", {{200, "no such provider"}}, false, u"no such provider"},
      // Not the network library's "HTTP status 502".
      {u"vk_id", {{502, "<html>Bad gateway</html>"}}, false, u"Cannot connect to the server"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(common::Utf16ToUtf8(c.button));
    form.reset();
    DoneGlobals();
    TMainInterf& main = Start();
    fServer.ReplySequence("/aa", c.replies);
    (void)Sounds();
    const size_t opened = Opened().size();
    Click(c.button);
    ++started;
    EXPECT_FALSE(Get<TButton>(c.button).Enabled());
    if (c.opens) {
      ASSERT_TRUE(Pump([&] { return Opened().size() > opened; }));
      EXPECT_EQ(Opened().back(), page);
      ASSERT_TRUE(Pump([&] { return main.scriptName() == u"wait"; }));
      ASSERT_TRUE(Pump([&] { return freed == started; }));
      continue;
    }
    // Looked at as the refusal arrives: the pump's virtual time runs on with the real time the
    // worker takes to go, and the status line is a timed announcement.
    ASSERT_TRUE(Pump([&] { return main.StatusText(1) == c.said; }));
    EXPECT_EQ(Opened().size(), opened);
    EXPECT_EQ(main.scriptName(), u"login");
    EXPECT_TRUE(Played(u"error.ogg"));
    EXPECT_TRUE(Get<TButton>(c.button).Enabled());
    ASSERT_TRUE(Pump([&] { return freed == started; }));
  }
}

} // namespace
} // namespace qev::client::testing
