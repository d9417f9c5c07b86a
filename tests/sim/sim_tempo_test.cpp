// The tempo map: square and linear changes and signature changes, as the time-map functions and
// the measures-and-beats texts answer them.
#include "extension/host/reapersdk.h"
#include "sim/reaper/sim_project.h"
#include "sim/reaper/sim_tempo.h"
#include "sim/reaper/sim_timing.h"

#include <gtest/gtest.h>
#include <string>

namespace qev::sim {
namespace {

// 120 in 4/4 for 8 s (16 quarter notes, 4 measures); 60 in 3/4 from 8 s; from 14 s a linear
// change to 120 at 20 s (9 quarter notes); 120 from then on.
const std::string TempoProject = "<REAPER_PROJECT 0.1 \"7.0/test\" 0\n"
                                 "  TIMEMODE 2 5 -1 30 0 0 -1\n"
                                 "  TEMPO 120 4 4\n"
                                 "  <TEMPOENVEX\n"
                                 "    ACT 1 -1\n"
                                 "    PT 0 120 1\n"
                                 "    PT 8 60 1 262147\n"
                                 "    PT 14 60 0\n"
                                 "    PT 20 120 1\n"
                                 "  >\n"
                                 ">\n";

// The session is shared by all tests, so it is reset on both sides of each one. A failed load in
// SetUp is fatal, and the test body is then skipped.
class SimTempoTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetSession();
    std::string error;
    ASSERT_TRUE(Session().CurrentProject().Load(TempoProject, error)) << error;
  }
  void TearDown() override { ResetSession(); }
};

TEST_F(SimTempoTest, TimesAsQuarterNotesMeasuresAndBeats) {
  const SimTempoMap map(&Session().CurrentProject());
  ASSERT_EQ(map.Markers().size(), 4u);
  // The row at 17 s lies inside the linear change: the tempo has risen from 60 to 90, 75 on
  // average over 3 s, which adds 3.75 quarter notes to the 22 reached at 14 s. Counted from the
  // signature change at 16, 9.75 quarter notes are three 3/4 measures and 0.75 of a beat, so
  // measure 4 + 3 = 7.
  const struct {
    double Time;
    double QuarterNotes;
    int Measures;
    double Beat;
    int Numerator;
    double Tempo;
  } cases[] = {
      {0, 0, 0, 0, 4, 120},        {4, 8, 2, 0, 4, 120},   {7, 14, 3, 2, 4, 120},
      {8, 16, 4, 0, 3, 60},        {10, 18, 4, 2, 3, 60},  {11, 19, 5, 0, 3, 60},
      {17, 25.75, 7, 0.75, 3, 90}, {20, 31, 9, 0, 3, 120}, {21, 33, 9, 2, 3, 120},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(map.QuarterNotesAt(c.Time), c.QuarterNotes, 1e-9) << c.Time;
    // The way back must undo the way there, also within the linear change, where quarter notes do
    // not grow evenly with time.
    EXPECT_NEAR(map.TimeAtQuarterNotes(c.QuarterNotes), c.Time, 1e-9) << c.Time;
    const SimBeats beats = map.BeatsAt(c.Time);
    EXPECT_EQ(beats.Measures, c.Measures) << c.Time;
    EXPECT_NEAR(beats.Beat, c.Beat, 1e-9) << c.Time;
    EXPECT_EQ(beats.Numerator, c.Numerator) << c.Time;
    EXPECT_NEAR(map.MeterAt(c.Time).Tempo, c.Tempo, 1e-9) << c.Time;
  }
}

TEST_F(SimTempoTest, TheFunctionsREAPERAnswersFollowTheMap) {
  using TimeToBeats = double (*)(ext::ReaProject*, double, int*, int*, double*, int*);
  using FormatPos = void (*)(double, char*, int, int);
  // The compiler cannot check these casts against the functions behind the names, so each type
  // must match its function exactly.
  const auto toBeats = reinterpret_cast<TimeToBeats>(TempoFunction("TimeMap2_timeToBeats"));
  const auto qnToTime = reinterpret_cast<decltype(ext::TReaperApi::TimeMap2_QNToTime)>(
      TempoFunction("TimeMap2_QNToTime"));
  const auto sigAt = reinterpret_cast<decltype(ext::TReaperApi::TimeMap_GetTimeSigAtTime)>(
      TempoFunction("TimeMap_GetTimeSigAtTime"));
  const auto marker = reinterpret_cast<decltype(ext::TReaperApi::GetTempoTimeSigMarker)>(
      TempoFunction("GetTempoTimeSigMarker"));
  const auto format = reinterpret_cast<FormatPos>(TimingFunction("format_timestr_pos"));
  ASSERT_TRUE(toBeats && qnToTime && sigAt && marker && format);

  int measures = 0;
  int perMeasure = 0;
  int denominator = 0;
  double full = 0;
  // At 10 s two beats at 60 have passed since the 3/4 began at 8 s. The return value is the beat
  // within the measure, and measures counts from 0.
  EXPECT_DOUBLE_EQ(toBeats(nullptr, 10, &measures, &perMeasure, &full, &denominator), 2);
  EXPECT_EQ(measures, 4);
  EXPECT_EQ(perMeasure, 3);
  EXPECT_EQ(denominator, 4);
  EXPECT_DOUBLE_EQ(qnToTime(nullptr, 4), 2);
  int numerator = 0;
  double tempo = 0;
  sigAt(nullptr, 9, &numerator, &denominator, &tempo);
  EXPECT_EQ(numerator, 3);
  EXPECT_DOUBLE_EQ(tempo, 60);

  double time = 0;
  bool linear = false;
  // Markers are indexed from 0, so 1 is the point at 8 s and 4 is already past the last. Outputs
  // that are not wanted are passed as null.
  ASSERT_TRUE(
      marker(nullptr, 1, &time, &measures, nullptr, &tempo, &numerator, &denominator, &linear));
  EXPECT_EQ(time, 8);
  EXPECT_EQ(measures, 4);
  EXPECT_EQ(numerator, 3);
  EXPECT_FALSE(linear);
  ASSERT_TRUE(marker(nullptr, 2, &time, nullptr, nullptr, &tempo, &numerator, nullptr, &linear));
  EXPECT_TRUE(linear);
  EXPECT_EQ(numerator, 0); // no signature change there
  EXPECT_FALSE(marker(nullptr, 4, &time, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));

  char text[64];
  // The text counts measures and beats from 1, unlike the map: 10.5 s is measure 4, beat 2.5 there
  // and reads 5.3.50 here.
  format(10.5, text, sizeof text, 2); // measures.beats
  EXPECT_STREQ(text, "5.3.50");
  format(17, text, sizeof text, 2);
  EXPECT_STREQ(text, "8.1.75");
}

TEST_F(SimTempoTest, AProjectWithoutTempoPointsKeepsItsOneTempo) {
  std::string error;
  // This load replaces the project from SetUp, so none of its tempo points may remain in the map.
  ASSERT_TRUE(Session().CurrentProject().Load(
      "<REAPER_PROJECT 0.1 \"7.0/test\" 0\n  TEMPO 90 7 8\n>\n", error));
  const SimTempoMap map(&Session().CurrentProject());
  EXPECT_TRUE(map.Markers().empty());
  // 7/8 at 90 quarter notes a minute: a measure is 3.5 quarter notes, 7/3 s.
  const SimBeats beats = map.BeatsAt(7.0 / 3.0);
  EXPECT_EQ(beats.Measures, 1);
  EXPECT_NEAR(beats.Beat, 0, 1e-9);
  EXPECT_EQ(beats.Denominator, 8);
}

TEST_F(SimTempoTest, PointsAreChangedAddedAndDeletedInTheirLines) {
  // The edits build on each other, and expected takes on the same changes, so each save is
  // compared with the whole text and shows any line touched by mistake.
  SimProject& project = Session().CurrentProject();
  // The third point (14 s) becomes a square 90 in 6/8; the others stay byte for byte.
  ASSERT_TRUE(SetTempoMarker(project, 2, {14, 90, false, 6, 8}));
  std::string expected = TempoProject;
  // A point's line holds time, tempo, shape (1 square, 0 linear) and, if the signature changes,
  // the denominator times 65536 plus the numerator: 8 * 65536 + 6 = 524294.
  expected.replace(expected.find("PT 14 60 0"), 10, "PT 14 90 1 524294");
  EXPECT_EQ(project.Save(), expected);
  // Deleting moves the later points down by one index, leaving three.
  ASSERT_TRUE(DeleteTempoMarker(project, 1));
  expected.erase(expected.find("    PT 8 60 1 262147\n"), 21);
  EXPECT_EQ(project.Save(), expected);
  // Index -1 adds a point instead of changing one. A signature of 0/0 means no change, so the line
  // ends after the shape.
  ASSERT_TRUE(SetTempoMarker(project, -1, {30, 100, true, 0, 0}));
  expected.insert(expected.find("  >\n>"), "    PT 30 100 0\n");
  EXPECT_EQ(project.Save(), expected);
  // Refused are an index past the end, for setting as for deleting, and a tempo of 0. There are
  // four points again, so 4 is the first invalid index, and the count below shows that no refused
  // call added or removed one.
  EXPECT_FALSE(SetTempoMarker(project, 9, {1, 100, false, 0, 0}));
  EXPECT_FALSE(SetTempoMarker(project, 0, {1, 0, false, 0, 0}));
  EXPECT_FALSE(DeleteTempoMarker(project, 4));
  EXPECT_EQ(SimTempoMap(&project).Markers().size(), 4u);

  // A project without an envelope gets one before its tracks.
  std::string error;
  ASSERT_TRUE(project.Load("<REAPER_PROJECT 0.1 \"7.0/test\" 0\n  TEMPO 120 4 4\n"
                           "  <TRACK\n  >\n>\n",
                           error));
  ASSERT_TRUE(SetTempoMarker(project, -1, {2, 60, false, 0, 0}));
  EXPECT_EQ(project.Save(), "<REAPER_PROJECT 0.1 \"7.0/test\" 0\n  TEMPO 120 4 4\n"
                            "  <TEMPOENVEX\n    PT 2 60 1\n  >\n  <TRACK\n  >\n>\n");
}

} // namespace
} // namespace qev::sim
