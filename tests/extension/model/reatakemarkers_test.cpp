#include "extension/model/reastretchmarkers.h"
#include "extension/model/reatakemarkers.h"
#include "model_fixture.h"
#include "sim/reaper/sim_takemarkers.h"

namespace qev::ext {
namespace {

// An item at 10 s whose take plays at rate 2 from a start offset of 1 s, with two stretch
// markers (the second with a slope) and two take markers.
const std::string TakeMarkerProject = "<REAPER_PROJECT 0.1 \"7.0/test\" 0\n"
                                      "  TEMPO 120 4 4\n"
                                      "  <TRACK\n"
                                      "    <ITEM\n"
                                      "      POSITION 10\n"
                                      "      LENGTH 8\n"
                                      "      NAME clip\n"
                                      "      SOFFS 1\n"
                                      "      PLAYRATE 2 1 0 -1 0 0.0025\n"
                                      "      SM 4 3 + 8 9 0.25\n"
                                      "      TKM 3 \"Verse one\" 0\n"
                                      "      TKM 6 Chorus 0\n"
                                      "      <SOURCE WAVE\n"
                                      "        FILE a.wav\n"
                                      "      >\n"
                                      "    >\n"
                                      "  >\n"
                                      ">\n";

class TakeMarkersTest : public ModelTest {
protected:
  void SetUp() override {
    ModelTest::SetUp();
    Load(TakeMarkerProject);
    ++ActionCounter;
  }
  static TTake& Take() { return *Project().tracks(0)->items(0)->activeTake(); }
  static sim::SimTake& SimTake() { return *SimProject().Tracks[0]->Items[0]->Takes[0]; }
  static TStretchMarkers& Stretch() { return Take().StretchMarkers(); }
};

TEST_F(TakeMarkersTest, PositionsFollowThePlayRateAndTheStartOffset) {
  ASSERT_EQ(Stretch().Count(), 2);
  TStretchMarker& first = *Stretch().items(0);
  EXPECT_EQ(first.Position(), 2);
  EXPECT_EQ(first.sourcePosition(), 1); // (3 - 1) / 2
  EXPECT_EQ(Stretch().items(1)->Slope(), 0.25);
  // A take marker keeps the start offset in its position.
  ASSERT_EQ(Take().TakeMarkers().Count(), 2);
  EXPECT_EQ(Take().TakeMarkers().items(0)->Position(), 1.5);
  EXPECT_EQ(Take().TakeMarkers().items(0)->Name(), "Verse one");

  first.SetPosition(3);
  EXPECT_EQ(first.Position(), 3);
  EXPECT_EQ(sim::StretchMarkers(SimTake())[0].Position, 6);
  first.SetSlope(-0.5);
  EXPECT_EQ(sim::StretchMarkers(SimTake())[0].Slope, -0.5);
  EXPECT_FALSE(first.Edit());
}

TEST_F(TakeMarkersTest, NearestMarkers) {
  // Stretch markers by item position + source position: 11 and 14.
  EXPECT_EQ(Stretch().FindNearest(12), Stretch().items(0));
  EXPECT_EQ(Stretch().FindNearest(12.5), Stretch().items(0)); // a tie keeps the earlier
  EXPECT_EQ(Stretch().FindNearest(13), Stretch().items(1));
  // Take markers by item position - start offset + position: 10.5 and 12.
  TTakeMarkers& takeMarkers = Take().TakeMarkers();
  EXPECT_EQ(takeMarkers.FindNearest(11), takeMarkers.items(0));
  EXPECT_EQ(takeMarkers.FindNearest(11.5), takeMarkers.items(1));
  // The take markers' search starts at 268435455: nothing farther is found.
  EXPECT_EQ(takeMarkers.FindNearest(3e8), nullptr);
  EXPECT_EQ(Stretch().FindNearest(3e8), Stretch().items(1));
}

TEST_F(TakeMarkersTest, HideAndShowWithinOneCommandOnly) {
  const std::vector<sim::SimStretchMarker> before = sim::StretchMarkers(SimTake());
  Stretch().Hide();
  EXPECT_TRUE(sim::StretchMarkers(SimTake()).empty());
  EXPECT_EQ(Stretch().Count(), 2); // the wrappers stay
  Stretch().Show();
  const std::vector<sim::SimStretchMarker> after = sim::StretchMarkers(SimTake());
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].Position, before[i].Position);
    EXPECT_EQ(after[i].SourcePosition, before[i].SourcePosition);
    EXPECT_EQ(after[i].Slope, before[i].Slope);
  }
  // Hidden in one command, shown in the next: the take keeps no markers.
  Stretch().Hide();
  ++ActionCounter;
  Stretch().Show();
  EXPECT_TRUE(sim::StretchMarkers(SimTake()).empty());
  EXPECT_EQ(Stretch().Count(), 0);
}

TEST_F(TakeMarkersTest, AddAndDeleteReadTheListAgainAtOnce) {
  ASSERT_EQ(Stretch().Count(), 2);
  TStretchMarker* added = Stretch().Add(13); // between the two, in project time
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->Index(), 1);
  EXPECT_EQ(added->Position(), 3);
  EXPECT_EQ(Stretch().Count(), 3);

  Project().SetLastUsedSlot(Stretch().items(2));
  EXPECT_EQ(Stretch().Active(), Stretch().items(2));
  ASSERT_TRUE(Stretch().items(2)->Delete());
  EXPECT_EQ(Stretch().LastDelPos(), 10 + 4);
  EXPECT_EQ(Stretch().Count(), 2);
  EXPECT_EQ(Project().lastUsedSlot(), nullptr);
  ASSERT_TRUE(Stretch().items(1)->Delete());
  ASSERT_TRUE(Stretch().items(0)->Delete());
  EXPECT_EQ(Stretch().Count(), 0);
  EXPECT_EQ(Stretch().LastDelPos(), 10 + 2);

  TTakeMarkers& takeMarkers = Take().TakeMarkers();
  TTakeMarker& verse = *takeMarkers.items(0);
  verse.SetName("Intro");
  EXPECT_EQ(sim::TakeMarkers(SimTake())[0].Name, "Intro");
  verse.SetPosition(4); // after the chorus now: REAPER renumbers, the list follows at once
  EXPECT_EQ(takeMarkers.items(0)->Name(), "Chorus");
  EXPECT_EQ(takeMarkers.items(1)->Position(), 4);
  EXPECT_EQ(sim::TakeMarkers(SimTake())[1].Position, 8);
  ASSERT_TRUE(takeMarkers.items(0)->Delete());
  EXPECT_EQ(takeMarkers.Count(), 1);
  EXPECT_EQ(takeMarkers.items(0)->Name(), "Intro");
}

} // namespace
} // namespace qev::ext
