// The transport of the simulated REAPER: the play position runs on from the edit cursor in the
// host's time while playing, holds while paused, and stop leaves the edit cursor where it was.
#include "platform/win_sim.h"
#include "sim/reaper/sim_playback.h"
#include "sim/reaper/sim_project.h"
#include "sim/reaper/sim_reaper.h"

#include <chrono>
#include <gtest/gtest.h>

namespace qev::sim {
namespace {

using namespace std::chrono_literals;

class SimPlaybackTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetSession();
    ResetPlayback();
    std::string error;
    ASSERT_TRUE(Project().Load("<REAPER_PROJECT 0.1 \"7.0/test\" 0\n  CURSOR 4\n>\n", error));
  }
  void TearDown() override {
    ResetPlayback();
    ResetSession();
  }

  static SimProject& Project() { return Session().CurrentProject(); }
  template <typename F> F Api(const char* name) {
    return reinterpret_cast<F>(Reaper.PluginInfo()->GetFunc(name));
  }
  double Position() { return Api<double (*)(ext::ReaProject*)>("GetPlayPosition2Ex")(nullptr); }
  int State() { return Api<int (*)(ext::ReaProject*)>("GetPlayStateEx")(nullptr); }

  platform::ScopedSimWindowSystem Windows;
  SimReaper Reaper{SimReaper::Options{"/opt/reaper", "/res", {}, false}};
};

TEST_F(SimPlaybackTest, PlayRunsOnFromTheCursorPauseHoldsAndStopLeavesTheCursor) {
  const auto play = Api<void (*)()>("OnPlayButton");
  const auto pause = Api<void (*)(ext::ReaProject*)>("OnPauseButtonEx");
  const auto stop = Api<void (*)(ext::ReaProject*)>("OnStopButtonEx");
  EXPECT_DOUBLE_EQ(Position(), 4);
  play();
  EXPECT_EQ(State(), 1);
  Windows.Clock().Advance(1500ms);
  EXPECT_DOUBLE_EQ(Position(), 5.5);
  pause(nullptr);
  EXPECT_EQ(State(), 2);
  Windows.Clock().Advance(1000ms);
  EXPECT_DOUBLE_EQ(Position(), 5.5);
  pause(nullptr); // goes on from where it paused
  Windows.Clock().Advance(500ms);
  EXPECT_DOUBLE_EQ(Position(), 6);
  stop(nullptr);
  EXPECT_EQ(State(), 0);
  EXPECT_DOUBLE_EQ(Position(), 4);
  EXPECT_DOUBLE_EQ(Project().HeaderValue("CURSOR", 1, -1), 4);
}

TEST_F(SimPlaybackTest, ThePlayStopActionTogglesTheTransport) {
  Reaper.RunAction(40044);
  EXPECT_EQ(State(), 1);
  Windows.Clock().Advance(250ms);
  EXPECT_DOUBLE_EQ(Position(), 4.25);
  Reaper.RunAction(40044);
  EXPECT_EQ(State(), 0);
  EXPECT_DOUBLE_EQ(Position(), 4);
}

} // namespace
} // namespace qev::sim
