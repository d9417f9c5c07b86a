// The command system joins the object model to speech, the keyboard and the profile at start-up:
// spoken positions and lengths follow the time mode and measure offset of the project (as the
// simulated REAPER reads them from the project file), a time selection is spoken as a length with
// its selection words, and the pooled-take prefix follows the current profile.
#include "extension/commands/reacommands.h"
#include "extension/host/configuration.h"
#include "extension/host/funcs.h"
#include "extension/host/language.h"
#include "extension/host/profiles.h"
#include "extension/host/screenreader.h"
#include "extension/host/speaker.format.h"
#include "extension/host/speaker.h"
#include "extension/model/modelbase.h"
#include "extension/model/reaprojects.h"
#include "extension/model/ureaper.h"
#include "platform/win_sim.h"
#include "sim/reaper/sim_project.h"
#include "sim/reaper/sim_reaper.h"
#include "tests/extension/host/host_test_folder.h"
#include "tests/extension/host/spoken_values_language.h"

#include <gtest/gtest.h>

namespace qev::ext::testing {
namespace {

// A project at 120 quarter notes a minute in 4/4 (a beat is half a second), 48000 samples and 25
// frames a second, in the given time mode and measure offset.
std::string ProjectIn(int timeMode, int measureOffset) {
  return "<REAPER_PROJECT 0.1 \"7.0/test\" 0\n  TEMPO 120 4 4\n  TIMEMODE " +
         std::to_string(timeMode) + " 5 -1 25 0 0 -1\n  PROJOFFS 0 " +
         std::to_string(measureOffset) + " 0\n  SAMPLERATE 48000 0 0\n  CURSOR 0\n>\n";
}

class ModelServicesJoined : public ::testing::Test {
protected:
  void SetUp() override {
    sim::ResetSession();
    ASSERT_TRUE(ImportReaperApi(fReaper.PluginInfo()));
    Folder.Write("languages/en.lng", SpokenValuesLanguage);
    lang = std::make_unique<TLang>();
    lang->LoadList();
    ASSERT_TRUE(lang->Init(0));
    reaper::Initialize();
    ConnectModelServices();
  }
  void TearDown() override {
    DisconnectModelServices();
    profile.reset();
    conf.reset();
    lang.reset();
  }
  void Open(const std::string& text) {
    std::string error;
    ASSERT_TRUE(sim::Session().CurrentProject().Load(text, error)) << error;
    // The model reads the project's configuration anew for a project it has not seen.
    reaper::Finalize();
  }

  TTestFolder Folder;
  platform::ScopedSimWindowSystem Sim;
  sim::SimReaper fReaper{{"/opt/reaper", "/res", {}}};
};

TEST_F(ModelServicesJoined, DefaultPositionsAndLengthsSpeakInTheProjectsTimeMode) {
  struct Case {
    int TimeMode;
    int MeasureOffset;
    double Position;
    const char* Spoken;
    double Length;
    const char* LengthSpoken;
  };
  const Case cases[] = {
      {0, 0, 61.5, "1 min. 1 sec. 500 ms.", 2.25, "2 sec. 250 ms."},
      {1, 0, 2.75, "measure 2 beat 2 50 percent", 2.25, "measure 1 50 percent"},
      {2, 4, 2.75, "measure 6 beat 2 50 percent", 2.25, "measure 1 50 percent"},
      {6, -1, 2.75, "measure 1 beat 2 480 ticks", 0.75, "measure 0 beat 1 480 ticks"},
      {3, 0, 75.25, "75 sec. 250 ms.", 1.5, "1 sec. 500 ms."},
      {4, 0, 1.0, "48000 samples", 0.5, "24000 samples"},
      {5, 0, 3725.4, "1 hour. 2 min. 5 sec. frame 10.", 1.0, "1 sec. frame 0."},
      {8, 0, 2.0, "frame 50", 0.2, "frame 5"},
  };
  for (const Case& c : cases) {
    Open(ProjectIn(c.TimeMode, c.MeasureOffset));
    EXPECT_EQ(ProjectTiming(nullptr).TimeUnit, c.TimeMode);
    EXPECT_EQ(FormatPosition(nullptr, tuDefault, true, c.Position), c.Spoken)
        << "time mode " << c.TimeMode;
    EXPECT_EQ(FormatLength(nullptr, tuDefault, true, false, 0, c.Length), c.LengthSpoken)
        << "time mode " << c.TimeMode;
  }
  // A unit given by the caller wins over the project's.
  Open(ProjectIn(4, 0));
  EXPECT_EQ(FormatPosition(nullptr, tuMinSec, true, 61.5), "1 min. 1 sec. 500 ms.");
}

// 120 in 4/4 for 4 s (2 measures), then 60 in 3/4 (a beat a second), from 10 s a square 120.
const std::string TempoMapProject = "<REAPER_PROJECT 0.1 \"7.0/test\" 0\n"
                                    "  TEMPO 120 4 4\n"
                                    "  TIMEMODE 2 5 -1 25 0 0 -1\n"
                                    "  <TEMPOENVEX\n"
                                    "    PT 0 120 1\n"
                                    "    PT 4 60 1 262147\n"
                                    "    PT 10 120 1\n"
                                    "  >\n"
                                    ">\n";

TEST_F(ModelServicesJoined, SpokenMeasuresAndBeatsFollowTheTempoMap) {
  Open(TempoMapProject);
  const struct {
    double Position;
    const char* Spoken;
  } cases[] = {
      {1.25, "measure 1 beat 3 50 percent"},
      {4, "measure 3 beat 1"}, // the new signature starts a measure
      {6.5, "measure 3 beat 3 50 percent"},
      {7, "measure 4 beat 1"},    // three beats of a second each
      {10.5, "measure 5 beat 2"}, // 120 again: 10 s starts measure 5, half a second is a beat
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatPosition(nullptr, tuDefault, true, c.Position), c.Spoken) << c.Position;
  }
}

TEST_F(ModelServicesJoined, ATimeSelectionIsSpokenAsASelectedLengthInTheProjectsUnit) {
  Open(ProjectIn(1, 0));
  // Spoken through REAPER's tooltip, which the simulated REAPER records.
  TSectionCommon::Init();
  TSectionCommon::FinalizeStart();
  SpeechQueue = {&TSectionCommon::QueueSpeech, &TSectionCommon::ClearQueuedSpeech};
  SetScreenreaderMode(srTooltips);
  SetScreenreaderMuted(false);
  double start = 1.0, end = 3.25;
  ReaperApi.GetSet_LoopTimeRange2(nullptr, true, false, &start, &end, false);
  ASSERT_NE(reaper::activeProject(), nullptr);
  EXPECT_TRUE(reaper::activeProject()->SayTimeSelection(false));
  Sim.System().RunFor(std::chrono::milliseconds(5));
  TSectionCommon::Finalize();
  ScreenreaderDone();
  SetScreenreaderMode(srNone);
  ScreenreaderDone();
  SpeechQueue = {};
  ASSERT_FALSE(fReaper.Tooltips().empty());
  EXPECT_EQ(Trim(fReaper.Tooltips().back()), "selected measure 1 50 percent");
}

TEST_F(ModelServicesJoined, ShiftAndTheProfilesSwitchesReachTheModel) {
  ASSERT_TRUE(ModelServices.ShiftPressed);
  EXPECT_FALSE(ModelServices.ShiftPressed());
  Sim.System().InjectKey(0x10, true);
  Sim.System().RunUntilIdle();
  EXPECT_TRUE(ModelServices.ShiftPressed());

  ASSERT_TRUE(ModelServices.ProfileFlag);
  EXPECT_FALSE(ModelServices.ProfileFlag("item_list", "speak_pool")); // no profile yet
  TSectionCommon::RegisterSettings();
  ASSERT_NE(profile, nullptr);
  profile->Sections("item_list").SetParams("speak_pool", true);
  EXPECT_TRUE(ModelServices.ProfileFlag("item_list", "speak_pool"));
  profile->Sections("item_list").SetParams("speak_pool", false);
  EXPECT_FALSE(ModelServices.ProfileFlag("item_list", "speak_pool"));
  EXPECT_FALSE(ModelServices.ProfileFlag("item_list", "no_such_switch"));
}

TEST_F(ModelServicesJoined, ShutdownLeavesNoSeamPointingIntoTheCommandSystem) {
  DisconnectModelServices();
  EXPECT_EQ(ProjectTiming, &NoProjectTiming);
  EXPECT_FALSE(ModelServices.ShiftPressed);
  EXPECT_FALSE(ModelServices.ProfileFlag);
  EXPECT_FALSE(ModelServices.SayTimeSelection);
}

} // namespace
} // namespace qev::ext::testing
