// The sign-in screen's outside accounts against the loopback HTTPS server (the main window's
// sign-in pointed there by its setup hook), in virtual time: the page the service names opens in
// the browser and the wait screen follows; a refusal is heard, and the buttons are offered again.
#include "client/services/alterauth.h"
#include "tests/client/shell/builtin_screens_fixture.h"
#include "tests/common/loopback_https.h"

#include <functional>

namespace qev::client::testing {
namespace {

class ScreensAltAuthTest : public BuiltInScreensTest {
protected:
  ScreensAltAuthTest() {
    SetAltAuthSetupHook([this](TAltAuthSetup& setup) {
      setup.Endpoint = fServer.Url("/aa");
      setup.CaFile = fCerts.CaFile;
      setup.OnFreed = [this] { ++freed; };
    });
  }
  ~ScreensAltAuthTest() override { SetAltAuthSetupHook(nullptr); }
  void SetUp() override { ASSERT_TRUE(fCerts.Made()) << fCerts.Error; }
  void TearDown() override {
    form.reset();
    DoneGlobals();
    EXPECT_TRUE(Pump([this] { return freed == started; }));
  }
  // Serves the UI thread and moves virtual time by a millisecond a turn until `done` holds; false
  // after half a minute of real time (a hang, not a timing).
  bool Pump(const std::function<bool()>& done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      ui.ProcessMessages();
      if (done())
        return true;
      if (std::chrono::steady_clock::now() > giveUp)
        return false;
      sim.Clock().Advance(std::chrono::milliseconds(1));
    }
  }

  qev::testing::TTestCertificates fCerts{(fTemp.Path() / "certs").string()};
  qev::testing::TLoopbackHttpsServer fServer{fCerts.CertFile, fCerts.KeyFile};
  int started = 0;
  int freed = 0;
};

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
    ASSERT_TRUE(Pump([&] { return freed == started; }));
    Drain();
    EXPECT_EQ(Opened().size(), opened);
    EXPECT_EQ(main.scriptName(), u"login");
    EXPECT_TRUE(Played(u"error.ogg"));
    EXPECT_EQ(main.StatusText(1), c.said);
    EXPECT_TRUE(Get<TButton>(c.button).Enabled());
  }
}

} // namespace
} // namespace qev::client::testing
