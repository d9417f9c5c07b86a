// The peak inspector's and the play-along's own threads: the inspector reports a peak from its
// loop and ends when freed; the play-along thread stops playback at its position in virtual time
// (the UI loop's timer moves the clock) and is freed on the UI thread.
#include "peak_fixture.h"

#include <atomic>
#include <thread>

namespace qev::ext {
namespace {

using namespace std::chrono_literals;

std::atomic<int> PlayButtonPresses{0};
void CountingPlayButton() {
  ++PlayButtonPresses;
  sim::Session().CurrentProject().PlayState = 1;
}

class PeakThreadTest : public PeakTest {
protected:
  void SetUp() override {
    PeakTest::SetUp();
    PlayButtonPresses = 0;
    ReaperApi.OnPlayButton = &CountingPlayButton;
    InitializePlayAlong();
    ModelServices.PlayAlong = &PlayAlong;
  }
  void TearDown() override {
    FinalizePlayAlong();
    PeakTest::TearDown();
  }

  // Runs the UI loop, its timer moving virtual time 1 ms a tick, until `message` comes.
  void RunUntilMessage(std::uint32_t message) {
    auto& sys = fWindows.System();
    const platform::HookHandle hook = sys.SetGetMessageHook(
        [&sys, message](platform::Message& m) {
          if (m.message == message) {
            sys.PostQuitMessage(0);
          }
        },
        nullptr);
    const platform::Hwnd ticker =
        sys.CreateHiddenWindow("ticker", [](platform::Hwnd, std::uint32_t, platform::WParam,
                                            platform::LParam) { return platform::LResult{0}; });
    sys.SetTimer(ticker, 1, 1ms, nullptr);
    sys.RunMessageLoop();
    sys.KillTimer(ticker, 1);
    sys.DestroyWindow(ticker);
    sys.Unhook(hook);
  }
};

TEST_F(PeakThreadTest, TheLoopReportsAPeakAndEndsWhenFreed) {
  Set("enabled", true);
  Set("speak_enabled", true);
  sim::SetTrackPeak(Master(), 0, 2.0);
  fInspector = TPeakInspector::Create(ReaperApi, {&fAudio, nullptr, /*StartThread=*/true});
  RunUntilMessage(WmPeakValues);
  EXPECT_EQ(Posted().front(), (TPosted{WmPeakValues, 2000, 0}));
  fInspector.reset();
  EXPECT_FALSE(fAudio.Written().empty());
  EXPECT_EQ(fAudio.Calls().back().What, platform::CapturingAudioOutput::Call::Close);
}

TEST_F(PeakThreadTest, PlayAlongStopsAtItsPositionWithoutRestartingPlayback) {
  SimProject().PlayState = 1;
  sim::SetPlayPosition(0.5);
  Project().Play(2000);
  TPlayWithTitchhiking* running = PlayAlongThread.load();
  ASSERT_NE(running, nullptr);
  // A second Play moves the running thread's stop position.
  Project().Play(3000);
  EXPECT_EQ(PlayAlongThread.load(), running);
  EXPECT_DOUBLE_EQ(running->StopPosition(), 3.0);
  sim::SetPlayPosition(2.5);
  sim::SetPlayPosition(3.0);
  RunUntilMessage(WmPlayAlongEnded);
  EXPECT_EQ(PlayAlongThread.load(), nullptr);
  EXPECT_EQ(SimProject().PlayState, 0);
  EXPECT_EQ(PlayButtonPresses, 0);
}

TEST_F(PeakThreadTest, PlayAlongStartsPlaybackWhenStoppedAndStopsItAtTheEnd) {
  sim::SetPlayPosition(1.0); // the edit cursor is at 0: the stop position is 1.0
  Project().Play(1000);
  ASSERT_NE(PlayAlongThread.load(), nullptr);
  RunUntilMessage(WmPlayAlongEnded);
  EXPECT_EQ(PlayButtonPresses, 1);
  EXPECT_EQ(SimProject().PlayState, 0);
  EXPECT_EQ(PlayAlongThread.load(), nullptr);
}

// The racy order forced: the thread has made its last check and ended, and its end has not yet
// been handled on the UI thread, when a new Play comes. The ended thread refuses the new stop
// position (a position it took would restart playback nothing stops); a new thread takes it,
// starts playback and stops it there.
TEST_F(PeakThreadTest, APlayAfterTheThreadEndedButBeforeItWasFreedStartsANewOne) {
  sim::SetPlayPosition(2.0); // past the stop position 1.0: the thread ends at once
  Project().Play(1000);
  TPlayWithTitchhiking* ended = PlayAlongThread.load();
  ASSERT_NE(ended, nullptr);
  for (int i = 0; i < 1000000 && !ended->Finished(); ++i) {
    std::this_thread::yield();
  }
  ASSERT_TRUE(ended->Finished());
  SimProject().PlayState = 0;
  const int pressesBefore = PlayButtonPresses;
  EXPECT_FALSE(ended->SetStopPosition(5.0));
  EXPECT_EQ(PlayButtonPresses, pressesBefore) << "an ended thread starts nothing";

  sim::SetPlayPosition(1.0);
  Project().Play(2000); // the edit cursor is at 0: the stop position is 2.0
  TPlayWithTitchhiking* next = PlayAlongThread.load();
  ASSERT_NE(next, nullptr);
  for (int i = 0; i < 1000000 && PlayButtonPresses == pressesBefore; ++i) {
    std::this_thread::yield();
  }
  EXPECT_EQ(PlayButtonPresses, pressesBefore + 1) << "the new thread starts playback";
  sim::SetPlayPosition(2.5);
  // The first thread's end is still waiting to be handled; the second's follows it.
  for (int ends = 0; ends < 2 && PlayAlongThread.load() != nullptr; ++ends) {
    RunUntilMessage(WmPlayAlongEnded);
  }
  EXPECT_EQ(PlayAlongThread.load(), nullptr);
  EXPECT_EQ(SimProject().PlayState, 0) << "the new thread stopped playback at its position";
}

} // namespace
} // namespace qev::ext
