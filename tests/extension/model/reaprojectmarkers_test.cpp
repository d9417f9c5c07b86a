#include "extension/model/reaprojectmarkers.h"
#include "model_fixture.h"
#include "sim/reaper/sim_markers.h"

namespace qev::ext {
namespace {

// Markers 1 "Intro" at 0 and 2 "Verse" at 8, regions 1 "Song" 4..20 and 3 "Bridge" 24..30,
// marker 3 "   " at 24.
const std::string MarkerProject = "<REAPER_PROJECT 0.1 \"7.0/test\" 0\n"
                                  "  TEMPO 120 4 4\n"
                                  "  MARKER 1 0 Intro 0 0 1 B {0} 0\n"
                                  "  MARKER 1 4 Song 1 0 1 R {1} 0\n"
                                  "  MARKER 1 20 \"\" 1\n"
                                  "  MARKER 2 8 Verse 0 0 1 B {2} 0\n"
                                  "  MARKER 3 24 Bridge 1 0 1 R {3} 0\n"
                                  "  MARKER 3 30 \"\" 1\n"
                                  "  MARKER 3 24 \"   \" 0 0 1 B {4} 0\n"
                                  "  <TRACK\n    NAME A\n  >\n"
                                  ">\n";

class MarkersTest : public ModelTest {
protected:
  void SetUp() override {
    ModelTest::SetUp();
    Load(MarkerProject);
    ++ActionCounter;
  }
  static TProjectMarkers& Markers() { return Project().projectMarkers(); }
  static TProjectRegions& Regions() { return Project().projectRegions(); }
};

TEST_F(MarkersTest, ListsHoldTheirKindInReapersOrderAndKeepWrappersByNumber) {
  ASSERT_EQ(Markers().Count(), 3);
  ASSERT_EQ(Regions().Count(), 2);
  EXPECT_EQ(Markers().items(1)->Name(), "Verse");
  EXPECT_EQ(Markers().items(2)->Name(), "_app_noname"); // only blanks
  EXPECT_EQ(Regions().items(0)->Number(), 1);           // the same number as a marker
  EXPECT_DOUBLE_EQ(Regions().items(1)->Length(), 6);
  EXPECT_THROW(Markers().items(3), EModelError);

  TProjectMarker* verse = Markers().items(1);
  TProjectMarker* intro = Markers().items(0);
  Markers().SetActive(intro);
  // Changed in REAPER within the command: the list answers from its cache.
  sim::SimProject& project = SimProject();
  ASSERT_TRUE(sim::SetProjectMarker(project, {2, false, 2, 0, "Verse two", 0}));
  ASSERT_TRUE(sim::DeleteProjectMarker(project, 1, false));
  EXPECT_EQ(Markers().Count(), 3);
  // The next command: moved and renamed by number, the vanished one freed with `Active`.
  ++ActionCounter;
  ASSERT_EQ(Markers().Count(), 2);
  EXPECT_EQ(Markers().items(0), verse);
  EXPECT_EQ(verse->Name(), "Verse two");
  EXPECT_EQ(verse->Index(), 0);
  EXPECT_EQ(Markers().Active(), nullptr);

  // Renumbered in REAPER: a new wrapper.
  ASSERT_TRUE(sim::DeleteProjectMarker(project, 2, false));
  ASSERT_EQ(sim::AddProjectMarker(project, {0, false, 2, 0, "Verse two", 0}, 7), 7);
  ++ActionCounter;
  EXPECT_NE(Markers().items(0), verse);
  EXPECT_EQ(Markers().items(0)->Number(), 7);
}

TEST_F(MarkersTest, ActiveTakesOnlyAnEntryOfItsOwnList) {
  EXPECT_EQ(Markers().Active(), nullptr);
  EXPECT_THROW(Markers().SetActive(Regions().items(0)), EModelError);
  EXPECT_THROW(Regions().SetActive(Markers().items(0)), EModelError);
  EXPECT_EQ(Markers().Active(), nullptr);
  Markers().SetActive(Markers().items(1));
  Regions().SetActive(Regions().items(1));
  EXPECT_EQ(Markers().Active(), Markers().items(1));
  EXPECT_EQ(Regions().Active(), Regions().items(1));
  Markers().SetActive(nullptr);
  EXPECT_EQ(Markers().Active(), nullptr);
}

TEST_F(MarkersTest, NearestMarkerAndRegion) {
  const struct {
    double Pos;
    bool Region;
    int Number; // 0: none
  } cases[] = {
      {4, false, 1},  // 0 and 8 equally near: the earlier
      {5, false, 2},  // 8 is nearer
      {22, false, 3}, // 24
      {2, true, 1},   // the start of Song
      {22, true, 3},  // Song's end at 20 and Bridge's start at 24 tie: the start wins
      {21, true, 1},  // Song's end
      {31, true, 3},  // Bridge's end
  };
  for (const auto& c : cases) {
    TProjectMarker* found = c.Region ? Regions().FindNearest(c.Pos) : Markers().FindNearest(c.Pos);
    ASSERT_NE(found, nullptr) << c.Pos;
    EXPECT_EQ(found->Number(), c.Number) << c.Pos << (c.Region ? " region" : " marker");
  }
  Load("<REAPER_PROJECT 0.1 \"7.0/test\" 0\n>\n");
  ++ActionCounter;
  EXPECT_EQ(Markers().FindNearest(1), nullptr);
}

TEST_F(MarkersTest, AddTakesTheFreeNumberAndDeleteFreesTheWrapper) {
  TProjectMarker* third = Markers().items(2);
  ASSERT_TRUE(sim::DeleteProjectMarker(SimProject(), 2, false));
  ++ActionCounter;
  // The free number is the list's as it stands: a region list not read in this command asks
  // for 1, which REAPER has given away, so REAPER's other number answers nil.
  EXPECT_EQ(Regions().add("Coda", 50, 2), nullptr);
  EXPECT_EQ(Regions().Count(), 3);
  // Numbers 1 and 3 are taken: 2 is asked for.
  ASSERT_EQ(Markers().Count(), 2);
  TProjectMarker* added = Markers().add("Chorus", 12);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->Number(), 2);
  EXPECT_EQ(added->Name(), "Chorus");
  EXPECT_EQ(Markers().Count(), 3);
  EXPECT_EQ(Markers().items(1), added); // by position: 0, 12, 24
  TProjectRegion* region = Regions().add("Outro", 40, 8);
  ASSERT_NE(region, nullptr);
  EXPECT_EQ(region->Number(), 4); // 1, 2 (Coda) and 3 are taken
  EXPECT_DOUBLE_EQ(region->Length(), 8);

  Markers().SetActive(third);
  Markers().Delete(2);
  EXPECT_EQ(Markers().Active(), nullptr);
  EXPECT_EQ(Markers().Count(), 2);
  EXPECT_THROW(Markers().Delete(5), EModelError);
  int markers = 0;
  int regions = 0;
  EXPECT_EQ(ReaperApi.CountProjectMarkers(Project().Handle(), &markers, &regions), 6);
  EXPECT_EQ(markers, 2);
  EXPECT_EQ(regions, 4);
}

TEST_F(MarkersTest, SettersWriteToTheWrappersOwnProjectAndKeepTheEnd) {
  TProjectMarker& intro = *Markers().items(0);
  TProjectRegion& song = *Regions().items(0);
  // Another tab becomes the current one, holding a marker and a region of the same numbers.
  sim::SimProject& second = sim::Session().NewTab();
  std::string error;
  ASSERT_TRUE(second.Load(MarkerProject, error)) << error;
  sim::Session().Current = 1;

  intro.SetName("Count-in");
  song.SetName("Whole song");
  song.SetLength(10);
  intro.SetPosition(1);
  const std::vector<sim::SimMarker> first = sim::ProjectMarkers(*sim::Session().Tabs[0]);
  const auto find = [](const std::vector<sim::SimMarker>& list, int number, bool region) {
    for (const sim::SimMarker& m : list) {
      if (m.Number == number && m.Region == region) {
        return m;
      }
    }
    return sim::SimMarker{};
  };
  EXPECT_EQ(find(first, 1, false).Name, "Count-in");
  EXPECT_EQ(find(first, 1, false).Position, 1);
  EXPECT_EQ(find(first, 1, true).Name, "Whole song");
  EXPECT_EQ(find(first, 1, true).End, 14); // renaming kept the end, the length moved it
  EXPECT_EQ(song.Length(), 10);
  EXPECT_EQ(sim::Session().Tabs[1]->Save(), MarkerProject); // the current tab is untouched

  // What REAPER refuses leaves the wrapper as it was.
  ASSERT_TRUE(sim::DeleteProjectMarker(*sim::Session().Tabs[0], 1, false));
  intro.SetName("Gone");
  EXPECT_EQ(intro.Name(), "Count-in");
}

} // namespace
} // namespace qev::ext
