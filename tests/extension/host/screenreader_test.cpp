// The screen-reader output: what each mode hands to its back-end, muffling in virtual time, the
// interrupt after a stop and the MIDI contexts in front of a text.
#include "tests/extension/host/speech_test_support.h"

#include <chrono>

namespace qev::ext::testing {
namespace {

using namespace std::chrono_literals;

using ScreenReader = TSpeechTest;

// The blank text leaves no line in the log, and the interrupt flag shows up only as the suffix of
// its own output line.
TEST_F(ScreenReader, TolkModeLoadsTolkAndSpeaksTrimmedTextsOnly) {
  SetScreenreaderMode(srTolkLibrary);
  ScreenreaderSpeak("  Track 1 ", false);
  ScreenreaderSpeak("   ", false);
  ScreenreaderSpeak("Мьют", true);
  EXPECT_EQ(TolkLog(), "load\ntry SAPI yes\nprefer SAPI no\n"
                       "output \"Track 1\"\noutput \"Мьют\" interrupting\n");
  SetScreenreaderMode(srNone);
  // Cutting the log at its last "output" leaves the final text and what came after it, so the
  // unload is seen to follow the speech.
  EXPECT_EQ(TolkLog().substr(TolkLog().rfind("output")), "output \"Мьют\" interrupting\nunload\n");
}

TEST_F(ScreenReader, NothingSpeaksInModeNoneMutedOrWithoutTheLibrary) {
  SetScreenreaderMode(srNone);
  ScreenreaderSpeak("none", false);
  UseTolk();
  SetScreenreaderMuted(true);
  ScreenreaderSpeak("muted", false);
  // A stop while muted must not reach Tolk either: no "silence" line may appear.
  ScreenreaderStop();
  SetScreenreaderMuted(false);
  EXPECT_EQ(TolkLog(), "");

  // With no library to be found in this folder, setting the mode leaves Tolk unloaded, and the
  // later speak and stop calls must simply do nothing.
  TDirs.Client = platform::JoinPath(QEV_FAKE_SCREENREADERS, "missing");
  SetScreenreaderMode(srTolkLibrary);
  EXPECT_FALSE(TolkLoaded());
  ScreenreaderSpeak("nowhere", false);
  ScreenreaderStop();
}

TEST_F(ScreenReader, AfterStopOnlyTheNextTextInterrupts) {
  UseTolk();
  // The stop leaves a one-time mark that makes the next text interrupt although it is passed with
  // false; "second" no longer finds it.
  ScreenreaderStop();
  ScreenreaderSpeak("first", false);
  ScreenreaderSpeak("second", false);
  EXPECT_EQ(TolkLog(), "silence\noutput \"first\" interrupting\noutput \"second\"\n");
}

TEST_F(ScreenReader, MuffledTextsAreSpokenOnceJoined100MsAfterTheLast) {
  UseTolk();
  ScreenreaderMuffle();
  ScreenreaderSpeakDelayed("one", false);
  Sim.System().RunFor(60ms);
  ScreenreaderSpeakDelayed("two", false);
  Sim.System().RunFor(60ms);
  ScreenreaderSpeakDelayed("three", false);
  // The texts come at 0, 60 and 120 ms and each restarts the wait of 100 ms, so at 219 ms nothing
  // is spoken yet and at 220 ms all three are.
  Sim.System().RunFor(99ms);
  EXPECT_EQ(TolkLog(), "");
  Sim.System().RunFor(1ms);
  EXPECT_EQ(TolkLog(), "output \"one two three\" interrupting\n");
  // Muffling ended with the tick: the next text is spoken at once.
  ScreenreaderSpeakDelayed("four", false);
  EXPECT_EQ(TolkLog(), "output \"one two three\" interrupting\noutput \"four\"\n");
}

TEST_F(ScreenReader, MuffleStartsAFreshCollectionAndAStopDropsIt) {
  UseTolk();
  for (const char* value : {"10%", "20%", "30%"}) {
    // Each muffle discards what was collected before it. The values come at 0, 30 and 60 ms,
    // faster than the wait of 100 ms, so only "30%" is left to be spoken at 160 ms.
    ScreenreaderMuffle();
    ScreenreaderSpeakDelayed(value, false);
    Sim.System().RunFor(30ms);
  }
  Sim.System().RunFor(100ms);
  EXPECT_EQ(TolkLog(), "output \"30%\" interrupting\n");

  ScreenreaderMuffle();
  ScreenreaderSpeakDelayed("dropped", false);
  ScreenreaderStop();
  Sim.System().RunFor(200ms);
  EXPECT_EQ(TolkLog(), "output \"30%\" interrupting\nsilence\n");
}

TEST_F(ScreenReader, AChangedContextIsAnnouncedOnceInFront) {
  UseTolk();
  SpeechContexts.Control = "Modulation";
  SpeechContexts.Device = "Keys";
  ScreenreaderSpeak("64", false);
  ScreenreaderSpeak("65", false);
  // An emptied last control no longer equals the current one, so the control is named again, while
  // the device still counts as announced.
  SpeechContexts.LastControl.clear(); // three seconds of MIDI silence
  ScreenreaderSpeak("66", false);
  SpeechContexts.Control = "Volume";
  // An empty text stays silent even though the control has just changed.
  ScreenreaderSpeak("", false);
  EXPECT_EQ(TolkLog(), "output \"Keys: Modulation: 64\"\noutput \"65\"\n"
                       "output \"Modulation: 66\"\n");
}

TEST_F(ScreenReader, NvdaSpeaksWhenItRunsAndTheJawsWindowOtherwise) {
  Windows.Jaws = Sim.System().CreateHiddenWindow("JFW", nullptr);
  SetScreenreaderMode(srJawsOrNvdaOldApi);
  ScreenreaderSpeak(" hello ", false);
  ScreenreaderStop();
  ScreenreaderSpeak("again", false);
  // The second cancel belongs to "again": the interrupt due after a stop is a cancel sent just
  // before the text.
  EXPECT_EQ(NvdaLog(), "speak \"hello\"\ncancel\ncancel\nspeak \"again\"\n");
  EXPECT_TRUE(Windows.Log.empty());

  // A controller whose NVDA does not run when the mode is set is not kept.
  SetNvdaRunning(false);
  SetScreenreaderMode(srJawsOrNvdaOldApi);
  EXPECT_FALSE(NVDAControllerLoaded());
  ScreenreaderSpeak(" café ", false);
  ScreenreaderStop();
  ScreenreaderSpeak("x", false);
  ScreenreaderSpeak("  ", false);
  // The accented letter travels as the single byte E9 and the closing zero is counted, hence 5
  // bytes for four letters. The text after the stop goes out under 1051 instead of 1050, and the
  // blank one sends nothing.
  const std::vector<std::string> expected = {"copy data 1050 \"caf\xE9\\0\" (5 bytes)",
                                             "message 1049 0 0",
                                             "copy data 1051 \"x\\0\" (2 bytes)"};
  EXPECT_EQ(Windows.Log, expected);
}

TEST_F(ScreenReader, QueueModesHandTheTextToTheCommandSystem) {
  std::vector<std::string> queued;
  int cleared = 0;
  // The queue callback receives the text alone, so the interrupt flag of "two" is not passed on.
  // The single clear comes from the stop, not from the change of mode.
  SpeechQueue = {[&](const std::string& text) { queued.push_back(text); }, [&] { ++cleared; }};
  SetScreenreaderMode(srComInterfaces);
  ScreenreaderSpeak("one", false);
  SetScreenreaderMode(srTooltips);
  ScreenreaderSpeak("two", true);
  ScreenreaderStop();
  EXPECT_EQ(queued, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(cleared, 1);
  EXPECT_FALSE(TolkLoaded());
}

} // namespace
} // namespace qev::ext::testing
