// The simulated REAPER's project time: the time mode and measure offset a project file holds
// reach the configuration values REAPER hands out for the active project and survive a save, and
// REAPER's time texts and beat counts come out of the project's tempo, rates and time signature.
#include "platform/win_sim.h"
#include "sim/reaper/sim_project.h"
#include "sim/reaper/sim_reaper.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace qev::sim {
namespace {

class SimTimingTest : public ::testing::Test {
protected:
  void SetUp() override { ResetSession(); }
  template <typename F> F Function(const char* name) {
    return reinterpret_cast<F>(fReaper.PluginInfo()->GetFunc(name));
  }
  int ConfigInt(const char* name) {
    const auto getConfigVar = Function<void* (*)(const char*, int*)>("get_config_var");
    int size = 0;
    void* address = getConfigVar(name, &size);
    std::int32_t value = -1;
    if (address != nullptr && size == 4) {
      std::memcpy(&value, address, sizeof value);
    }
    return value;
  }
  void Load(const std::string& text) {
    std::string error;
    ASSERT_TRUE(Session().CurrentProject().Load(text, error)) << error;
  }

  platform::ScopedSimWindowSystem fSim;
  SimReaper fReaper{{}};
};

constexpr const char* TimingProject = "<REAPER_PROJECT 0.1 \"7.0/test\" 0\n  TEMPO 90 3 4\n"
                                      "  TIMEMODE 6 5 -1 25 0 0 -1\n  PROJOFFS 0 -2 0\n"
                                      "  SAMPLERATE 48000 0 0\n>\n";

TEST_F(SimTimingTest, TheTimeModeAndMeasureOffsetComeFromTheProjectAndSurviveASave) {
  EXPECT_EQ(ConfigInt("projtimemode"), 0); // a new project: time
  Load(TimingProject);
  EXPECT_EQ(ConfigInt("projtimemode"), 6);
  EXPECT_EQ(ConfigInt("projmeasoffs"), -2);
  const std::string saved = Session().CurrentProject().Save();
  Load("<REAPER_PROJECT 0.1 \"7.0/test\" 0\n>\n");
  EXPECT_EQ(ConfigInt("projtimemode"), 0);
  Load(saved);
  EXPECT_EQ(ConfigInt("projtimemode"), 6);
  EXPECT_EQ(ConfigInt("projmeasoffs"), -2);
}

TEST_F(SimTimingTest, TimeTextsFollowTheModeTheTempoAndTheRates) {
  Load(TimingProject);
  const auto position = Function<void (*)(double, char*, int, int)>("format_timestr_pos");
  const auto length = Function<void (*)(double, char*, int, double, int)>("format_timestr_len");
  struct Case {
    double Time;
    int Mode;
    const char* Position;
    const char* Length;
  };
  // 90 quarter notes a minute in 3/4: a measure is two seconds.
  const Case cases[] = {
      {62.5, 0, "1:02.500", "1:02.500"},     {3725.25, 0, "1:02:05.250", "1:02:05.250"},
      {62.5, 3, "62.500", "62.500"},         {0.5, 4, "24000", "24000"},
      {62.5, 5, "0:01:02:12", "0:01:02:12"}, {2.0, 8, "50", "50"},
      {3.0, 2, "0.2.50", "1.1.50"}, // the offset of -2 moves positions only
      {-1.5, 3, "-1.500", "-1.500"},
  };
  for (const Case& c : cases) {
    char text[64] = {};
    position(c.Time, text, sizeof text, c.Mode);
    EXPECT_STREQ(text, c.Position) << c.Time << " mode " << c.Mode;
    length(c.Time, text, sizeof text, 0, c.Mode);
    EXPECT_STREQ(text, c.Length) << c.Time << " mode " << c.Mode;
  }
  // A small buffer gets what fits, terminated.
  char small[4] = {'x', 'x', 'x', 'x'};
  position(62.5, small, sizeof small, 0);
  EXPECT_STREQ(small, "1:0");
}

TEST_F(SimTimingTest, TimesCountInMeasuresAndBeatsOfTheTimeSignature) {
  Load(TimingProject);
  const auto toBeats = Function<double (*)(ext::ReaProject*, double, int*, int*, double*, int*)>(
      "TimeMap2_timeToBeats");
  int measures = 0, perMeasure = 0, denominator = 0;
  double full = 0;
  EXPECT_DOUBLE_EQ(toBeats(nullptr, 5.0, &measures, &perMeasure, &full, &denominator), 1.5);
  EXPECT_EQ(measures, 2);
  EXPECT_EQ(perMeasure, 3);
  EXPECT_DOUBLE_EQ(full, 7.5);
  EXPECT_EQ(denominator, 4);
  // Null outputs are allowed, as REAPER allows them.
  EXPECT_DOUBLE_EQ(toBeats(nullptr, 1.0, nullptr, nullptr, nullptr, nullptr), 1.5);
}

} // namespace
} // namespace qev::sim
