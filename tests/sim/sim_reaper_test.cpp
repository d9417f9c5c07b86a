/*
 * Drives the simulated REAPER through its plugin info, as an extension would. Functions are asked
 * for by name, cast to their signature and called, while hooks go through Register. The results
 * are then read back from the SimReaper's own records and from the simulated window system's list
 * of message boxes.
 */
#include "platform/win_sim.h"
#include "sim/reaper/sim_reaper.h"

#include <gtest/gtest.h>

namespace qev::sim {
namespace {

class SimReaperTest : public ::testing::Test {
protected:
  // Members are built in this order and destroyed in reverse, so the window system outlives
  // fReaper.
  platform::ScopedSimWindowSystem fSim;
  SimReaper fReaper{{"/opt/reaper", "/res", {"GetTrack"}}};
  ext::TReaperPluginInfo& fInfo = *fReaper.PluginInfo();
};

TEST_F(SimReaperTest, AnswersReapersFunctionsExceptHiddenAndUnknownOnes) {
  EXPECT_NE(fInfo.GetFunc("CountTracks"), nullptr);
  EXPECT_NE(fInfo.GetFunc("TrackFX_GetParamIdent"), nullptr);
  EXPECT_EQ(fInfo.GetFunc("GetTrack"), nullptr);
  EXPECT_EQ(fInfo.GetFunc("NotAReaperFunction"), nullptr);
  EXPECT_EQ(fReaper.Lookups().size(), 4u);
  EXPECT_EQ(fReaper.Answered(), 2u);
  EXPECT_EQ(fInfo.MainHwnd, fReaper.MainWindow());
}

TEST_F(SimReaperTest, ModelledFunctionsBehaveLikeReapers) {
  const auto exePath = reinterpret_cast<const char* (*)()>(fInfo.GetFunc("GetExePath"));
  const auto resourcePath = reinterpret_cast<const char* (*)()>(fInfo.GetFunc("GetResourcePath"));
  const auto messageBox =
      reinterpret_cast<int (*)(const char*, const char*, int)>(fInfo.GetFunc("ShowMessageBox"));
  EXPECT_STREQ(exePath(), "/opt/reaper");
  EXPECT_STREQ(resourcePath(), "/res");
  fSim.System().QueueMessageBoxAnswer(platform::IdNo);
  EXPECT_EQ(messageBox("Sure?", "REAPER", platform::MbYesNo), platform::IdNo);
  ASSERT_EQ(fSim.System().MessageBoxes().size(), 1u);
  EXPECT_EQ(fSim.System().MessageBoxes()[0].owner, fReaper.MainWindow());
}

TEST_F(SimReaperTest, RecordsRegistrationsAndTheirWithdrawal) {
  int handler;
  EXPECT_EQ(fInfo.Register("hookcommand", &handler), 1);
  EXPECT_EQ(fReaper.Registered("hookcommand"), &handler);
  fInfo.Register("-hookcommand", &handler);
  EXPECT_EQ(fReaper.Registered("hookcommand"), nullptr);
  // A withdrawal is recorded as a second entry and leaves the first in the list, though the lookup
  // by name now finds nothing.
  EXPECT_EQ(fReaper.Registrations().size(), 2u);
}

} // namespace
} // namespace qev::sim
