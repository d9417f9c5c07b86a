// The speech queue in virtual time: joining, replacing, delays, Stop and Cancel, blind mode, and
// holding texts back while animations run in live-region mode (without a timer meanwhile).
#include "client/cross_controls/speech_manager.h"
#include "tests/client/cross_controls/speech/speech_fixture.h"
#include "tests/client/cross_controls/toolkit_stubs.h"

#include <gtest/gtest.h>

namespace qev::client::testing {
namespace {

class SpeechQueueTest : public TSpeechTest {
protected:
  // Tolk mode with the stand-in; the interruption that SpeechInit leaves is used up.
  void StartTolk() {
    Settings.Mode = 1;
    Speech.Init();
    // A blank text is not sent to Tolk but still uses up the interruption; otherwise the first
    // expected line of a test would read "interrupting".
    SpeechSpeak(u"", false);
    Tolk.Take();
  }
  // Live-region mode in the active window.
  void StartLiveRegions() {
    // The window must be active first: without live regions the texts would be dropped.
    Window.Activate();
    Settings.Mode = 0;
    Speech.Init();
    SpeechSpeak(u"", false);
    // In this mode even an empty text is written to a region and logged, so the log is emptied
    // after it.
    Window.Form.Log().Clear();
  }
  std::vector<std::string> TakeEvents() {
    std::vector<std::string> lines = Window.Form.Log().Lines();
    Window.Form.Log().Clear();
    return lines;
  }

  TFakeTolk Tolk;
  TStubShellWindow Window;
  TSpeech Speech{Window.Ui};
};

TEST_F(SpeechQueueTest, TextsAreJoinedReplacedAndDelayed) {
  StartTolk();
  struct Step {
    int waitMs; // virtual time before the step
    const char16_t* text;
    bool flag;
    int delay;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int waitAfterMs;
    const char* spoken;
  };
  // Joining restarts the delay: in the second case b arrives at 200 ms with 500 ms of its own, so
  // nothing is out at 699 ms and "a b" goes out at 700 ms.
  const Case cases[] = {
      {"no delay: at once", {{0, u"a", false, 0}}, 0, "output \"a\"\n"},
      {"a second text without the flag joins the waiting one",
       {{0, u"a", false, 500}, {200, u"b", false, 500}},
       500,
       "output \"a b\"\n"},
      {"a text with the flag replaces the waiting one",
       {{0, u"a", false, 500}, {100, u"b", true, 0}},
       0,
       "output \"b\" interrupting\n"},
      {"the flag replaces and keeps its delay",
       {{0, u"a", false, 500}, {100, u"b", true, 300}},
       300,
       "output \"b\" interrupting\n"},
      {"blank texts start nothing", {{0, u"  \t ", false, 300}}, 1000, ""},
      {"a joined text is trimmed at its ends only",
       {{0, u" a ", false, 50}, {0, u"\tb\r\n", false, 50}},
       50,
       "output \"a \tb\"\n"},
      {"a negative delay speaks at once", {{0, u"now", false, -5}}, 0, "output \"now\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Step& s : c.steps) {
      Window.RunFor(s.waitMs);
      Speech.Text(s.text, s.flag, s.delay);
    }
    // Looks one millisecond before the deadline and again on it, so that a text released too early
    // fails too. Cases with 0 skip this: their text must be out without the clock moving.
    if (c.waitAfterMs > 1) {
      Window.RunFor(c.waitAfterMs - 1);
      EXPECT_TRUE(Tolk.Log().empty()) << Tolk.Log();
      Window.RunFor(1);
    }
    EXPECT_EQ(Tolk.Take(), c.spoken);
    // The cases share one queue, so each must end with nothing waiting, or the next text would
    // join it.
    EXPECT_FALSE(Speech.isTimerEnabled());
    Window.RunFor(1000); // and nothing more
    EXPECT_EQ(Tolk.Take(), "");
  }
}

TEST_F(SpeechQueueTest, NumbersAreSpokenWithAPointAndTheirDecimals) {
  StartTolk();
  Speech.Float(3.14159, 2, false, 0);
  Speech.Float(2.5, 3, false, 0);
  Speech.Integer(-42, false, 0);
  EXPECT_EQ(Tolk.Take(), "output \"3.14\"\noutput \"2.500\"\noutput \"-42\"\n");
  // 1e20 lies beyond the 64-bit integers (about 9.2e18), so the digits cannot come from a cast to
  // one.
  EXPECT_EQ(FloatSpeechText(1e20, 1), u"100000000000000000000.0");
}

TEST_F(SpeechQueueTest, StopKeepsThePendingTextWhichTheNextTextReplaces) {
  StartTolk();
  Speech.Text(u"kept", false, 500);
  Speech.Stop();
  EXPECT_FALSE(Speech.isTimerEnabled());
  EXPECT_EQ(Speech.Pending(), u"kept");
  Window.RunFor(1000);
  EXPECT_EQ(Tolk.Take(), "silence\n");
  // Nothing waits, so the next text replaces the stored one (and interrupts after the stop).
  Speech.Text(u"next", false, 0);
  EXPECT_EQ(Tolk.Take(), "output \"next\" interrupting\n");

  Speech.Text(u"dropped", true, 500);
  // Cancel ends the wait without silencing the reader, so the log below stays empty where Stop
  // left a "silence" line.
  Speech.Cancel();
  EXPECT_TRUE(Speech.PendingFlag()); // Cancel keeps the flag
  Window.RunFor(1000);
  EXPECT_EQ(Tolk.Take(), "");
}

TEST_F(SpeechQueueTest, WithoutBlindModeTheQueueReleasesButSpeaksNothing) {
  StartTolk();
  // The queue still counts its delay and empties itself at 200 ms, but the release hands nothing
  // to Tolk.
  Settings.Blind = false;
  Speech.Text(u"a", false, 200);
  EXPECT_TRUE(Speech.isTimerEnabled());
  Speech.Stop(); // does nothing: the timer goes on
  EXPECT_TRUE(Speech.isTimerEnabled());
  Window.RunFor(200);
  EXPECT_FALSE(Speech.isTimerEnabled());
  EXPECT_EQ(Speech.Pending(), u"");
  EXPECT_EQ(Tolk.Take(), "");
}

TEST_F(SpeechQueueTest, AnimationsHoldJoinedTextsUntilTheLastManagerEndsWithoutATimer) {
  StartLiveRegions();
  // Two managers, so that the end of the first one shows that the text waits for a count of zero.
  AnimationManagerCreated();
  AnimationManagerCreated();
  Speech.Text(u"a", true, 0);
  Speech.Text(u"b", true, 0); // joined, whatever its flag: the pending flag stays off
  EXPECT_EQ(Speech.Pending(), u"a b");
  EXPECT_FALSE(Speech.PendingFlag());
  EXPECT_EQ(Speech.Interval(), 100);
  Window.RunFor(100);
  EXPECT_TRUE(Speech.isTimerEnabled()); // held
  const auto ticks = Window.Ui.TimerTicks();
  // The queue still counts as waiting, yet the window has no timer: the end of the animations
  // releases the text, not polling, so the tick count stands still for 5 s.
  EXPECT_EQ(Window.Ui.TimerCount(), 0u);
  Window.RunFor(5000);
  EXPECT_EQ(Window.Ui.TimerTicks(), ticks);
  Speech.Text(u"c", false, 0); // joins the held text; held again after 100 ms
  Window.RunFor(100);
  AnimationManagerDestroyed();
  Window.Process();
  EXPECT_EQ(TakeEvents(), std::vector<std::string>{});
  AnimationManagerDestroyed(); // the last one
  Window.Process();
  EXPECT_EQ(TakeEvents(), std::vector<std::string>{"live Static: a b c"});
  // The flags of a and b were ignored while joining, so the result lands in the polite region.
  EXPECT_EQ(Window.Polite.Text(), "a b c");
  EXPECT_FALSE(Speech.isTimerEnabled());
}

TEST_F(SpeechQueueTest, AHeldTextIsDroppedByCancelAndAnimationsEndingEarlyReleaseOnTime) {
  StartLiveRegions();
  AnimationManagerCreated();
  Speech.Text(u"gone", false, 0);
  Window.RunFor(100);
  Speech.Cancel();
  AnimationManagerDestroyed();
  Window.Process();
  EXPECT_EQ(TakeEvents(), std::vector<std::string>{});

  AnimationManagerCreated();
  Speech.Text(u"soon", false, 0);
  AnimationManagerDestroyed(); // before the first look, 100 ms later
  Window.RunFor(99);
  EXPECT_EQ(TakeEvents(), std::vector<std::string>{});
  Window.RunFor(1);
  EXPECT_EQ(TakeEvents(), std::vector<std::string>{"live Static: soon"});
}

TEST_F(SpeechQueueTest, OutsideLiveRegionModeAnimationsHoldNothing) {
  StartTolk();
  // Nothing ends this manager here; the destructor of TSpeechTest brings the count back to zero.
  AnimationManagerCreated();
  Speech.Text(u"a", false, 0);
  Speech.Text(u"b", true, 0);
  EXPECT_EQ(Tolk.Take(), "output \"a\"\noutput \"b\" interrupting\n");
}

TEST_F(SpeechQueueTest, AQueueAScriptMadeLeavesTheLibrariesLoaded) {
  StartTolk();
  {
    // Its destructor runs at the end of this block and must not unload the library that the
    // fixture's queue started.
    TSpeech other(Window.Ui);
    other.Text(u"from a script", false, 0);
  }
  EXPECT_TRUE(TolkLibraryLoaded());
  EXPECT_EQ(Tolk.Take(), "output \"from a script\"\n");
}

} // namespace
} // namespace qev::client::testing
