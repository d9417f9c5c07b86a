// The say class: switching speech on and off only while the user has it enabled, errors that beep
// first, and numbers spoken whole.
#include "extension/host/configuration.h"
#include "extension/host/language.h"
#include "extension/host/speaker.h"
#include "tests/extension/host/beep_counter.h"
#include "tests/extension/host/speech_test_support.h"

namespace qev::ext::testing {
namespace {

// Drives the spoken output against a fake screen-reader library and compares that library's call
// log with the exact lines expected. Each test starts with speech and beeps both enabled in a
// fresh configuration, then changes those settings or the mute state and looks at the log and the
// beep counter. The log grows through a test, so a later expectation repeats the lines of the
// earlier ones.
class Say : public TSpeechTest {
protected:
  void SetUp() override {
    TSpeechTest::SetUp();
    conf = std::make_unique<TConfigManager>("say_test", "/nonexistent");
    conf->Sections("main").RegisterParam("screenreader_enabled", cpBool, true);
    conf->Sections("main").RegisterParam("beep_enabled", cpBool, true);
    lang = std::make_unique<TLang>();
    UseTolk();
  }
  void TearDown() override {
    lang.reset();
    conf.reset();
    TSpeechTest::TearDown();
  }
  void Set(const char* key, bool value) { conf->Sections("main").SetParams(key, value); }

  TBeepCounter Shell;
};

TEST_F(Say, OnAndOffChangeNothingWhileTheUserHasSpeechDisabled) {
  Set("screenreader_enabled", false);
  // Each call starts from the state it would change, muted before On and unmuted before Off, so an
  // unchanged flag proves that it did nothing.
  SetScreenreaderMuted(true);
  say::On();
  EXPECT_TRUE(ScreenreaderMuted());
  SetScreenreaderMuted(false);
  say::Off();
  EXPECT_FALSE(ScreenreaderMuted());

  Set("screenreader_enabled", true);
  say::Off();
  say::text("not spoken");
  EXPECT_TRUE(ScreenreaderMuted());
  say::On();
  say::text("spoken");
  EXPECT_EQ(TolkLog(), "output \"spoken\"\n");
}

TEST_F(Say, ErrorsBeepBeforeSpeakingUnlessBeepsAreOffOrSpeechIsMuted) {
  say::error("_app_file_not_found");
  EXPECT_EQ(Shell.Beeps, 1);
  EXPECT_EQ(TolkLog(), "output \"file not found\"\n");
  Set("beep_enabled", false);
  say::errorNum("_app_file_not_found", g_male, 3);
  EXPECT_EQ(Shell.Beeps, 1);
  Set("beep_enabled", true);
  SetScreenreaderMuted(true);
  // Beeps are on again here, so it is the mute alone that holds back both the beep and the text.
  say::error("_app_file_not_found", g_male, true);
  EXPECT_EQ(Shell.Beeps, 1);
  // A key without a text still speaks the number it was given.
  EXPECT_EQ(TolkLog(), "output \"file not found\"\noutput \"file not found 3\"\n");
}

TEST_F(Say, IntegersAreSpokenWithAllTheirSixtyFourBits) {
  // The first number is above 4294967295 and the second is one below the smallest signed 32-bit
  // value, so a cut to 32 bits on the way would change the digits.
  say::integer(5'000'000'000);
  say::integer(-2'147'483'649);
  EXPECT_EQ(TolkLog(), "output \"5000000000\"\noutput \"-2147483649\"\n");
}

TEST_F(Say, ACommandSpeaksItsShortDescriptionAndAnythingElseNothing) {
  say::command(std::nullopt);
  say::command("Go to next track", true);
  say::extended(3.14159, 3);
  EXPECT_EQ(TolkLog(), "output \"Go to next track\" interrupting\noutput \"3.142\"\n");
}

} // namespace
} // namespace qev::ext::testing
