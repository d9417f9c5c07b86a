/*
 * Checks the tempo marker wrappers against the simulated REAPER: reuse by index, setters,
 * deletion, REAPER's own dialog and the search by time. The fixture loads three markers and then
 * raises ActionCounter, which stands for the start of a new command. Within one command the list
 * keeps what it has read, so a test that changes markers behind the wrappers must raise the
 * counter before it expects new values.
 */
#include "extension/model/reatempomarkers.h"
#include "model_fixture.h"
#include "sim/reaper/sim_tempo.h"

namespace qev::ext {
namespace {

// The second point's 262147 is 4 * 65536 + 3, which the wrapper reads back as X 3 and Y 4.
const std::string TempoProject = "<REAPER_PROJECT 0.1 \"7.0/test\" 0\n"
                                 "  TEMPO 120 4 4\n"
                                 "  <TEMPOENVEX\n"
                                 "    PT 0 120 1\n"
                                 "    PT 4 90 0 262147\n"
                                 "    PT 8 100 1\n"
                                 "  >\n"
                                 ">\n";

class TempoMarkersTest : public ModelTest {
protected:
  void SetUp() override {
    ModelTest::SetUp();
    Load(TempoProject);
    ++ActionCounter;
  }
  static TTempoMarkers& Markers() { return Project().tempoMarkers(); }
};

TEST_F(TempoMarkersTest, ReadOncePerCommandAndKeptByPosition) {
  ASSERT_EQ(Markers().Count(), 3);
  TTempoMarker* second = Markers().items(1);
  EXPECT_EQ(second->BPM(), 90);
  EXPECT_EQ(second->X(), 3);
  EXPECT_EQ(second->Y(), 4);
  EXPECT_TRUE(second->LinearTempo());
  EXPECT_THROW(Markers().items(3), EModelError);
  // A marker inserted before it in REAPER: within the command nothing changes; at the next one
  // the same wrapper describes the marker now at its index.
  ASSERT_TRUE(sim::SetTempoMarker(SimProject(), -1, {2, 60, false, 0, 0}));
  EXPECT_EQ(Markers().Count(), 3);
  ++ActionCounter;
  ASSERT_EQ(Markers().Count(), 4);
  // The markers now lie at 0, 2, 4 and 8, so index 1 has passed from the marker at 4 to the new
  // one at 2.
  EXPECT_EQ(Markers().items(1), second);
  EXPECT_EQ(second->BPM(), 60);
  EXPECT_EQ(second->Position(), 2);
}

TEST_F(TempoMarkersTest, SettersKeepTheOtherValuesAndDeleteNeedsNoRebuild) {
  TTempoMarker& second = *Markers().items(1);
  second.SetBPM(150);
  ++ActionCounter;
  ASSERT_EQ(Markers().Count(), 3);
  EXPECT_EQ(Markers().items(1), &second);
  EXPECT_EQ(second.BPM(), 150);
  EXPECT_EQ(second.Position(), 4);
  EXPECT_EQ(second.X(), 3);
  EXPECT_TRUE(second.LinearTempo());
  second.SetBPM(0); // refused: nothing changes
  EXPECT_EQ(second.BPM(), 150);

  TTempoMarker* first = Markers().items(0);
  TTempoMarker* third = Markers().items(2);
  ASSERT_TRUE(second.Delete());
  EXPECT_EQ(first->Index(), 0);
  // Delete itself moves the later wrapper from index 2 to 1; the counter is not raised here.
  EXPECT_EQ(third->Index(), 1);
  EXPECT_EQ(sim::SimTempoMap(&SimProject()).Markers().size(), 2u);
  // REAPER's own dialog: cancelled, then answered with a new tempo.
  EXPECT_FALSE(Markers().items(1)->Edit());
  sim::ScriptTempoDialog(sim::SimTempoMarker{8, 70, false, 0, 0});
  EXPECT_TRUE(Markers().items(1)->Edit());
  sim::ScriptTempoDialog(std::nullopt);
  EXPECT_EQ(sim::SimTempoMap(&SimProject()).Markers()[1].Tempo, 70);
}

TEST_F(TempoMarkersTest, NearestKeepsTheEarlierOnATie) {
  // Time 2 is equally far from 0 and 4; 6.5 is 2.5 from 4 but only 1.5 from 8.
  EXPECT_EQ(Markers().FindNearest(2), Markers().items(0));
  EXPECT_EQ(Markers().FindNearest(6.5), Markers().items(2));
  Load("<REAPER_PROJECT 0.1 \"7.0/test\" 0\n>\n");
  ++ActionCounter;
  EXPECT_EQ(Markers().Count(), 0);
  EXPECT_EQ(Markers().FindNearest(1), nullptr);
}

} // namespace
} // namespace qev::ext
