// Markers and regions live in the project's MARKER lines: what the API changes is written there
// line by line, the rest of the file stays as it was.
#include "sim/reaper/sim_markers.h"
#include "sim/reaper/sim_project.h"
#include "sim/reaper/sim_tempo.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>

namespace qev::sim {
namespace {

// The project is cut into pieces so that each expected file can be put together from the same
// constants with one piece replaced. The lines end in CRLF, which saving must keep.
const std::string Head = "<REAPER_PROJECT 0.1 \"7.0/test\" 0\r\n  TEMPO 120 4 4\r\n";
const std::string Intro = "  MARKER 1 0 Intro 0 0 1 B {A} 0\r\n";
// A region takes two lines with the same number: the first holds its start and name, the second
// its end. Its number 1 is also the marker Intro's, because markers and regions are numbered
// separately.
const std::string Song = "  MARKER 1 4 \"Song part\" 1 0 1 R {B} 0\r\n  MARKER 1 20 \"\" 1\r\n";
const std::string Verse = "  MARKER 2 8.5 Verse 0 0\r\n";
const std::string Tracks = "  <TRACK\r\n    NAME A\r\n  >\r\n>\r\n";

class SimMarkersTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetSession();
    std::string error;
    ASSERT_TRUE(Project().Load(Head + Intro + Song + Verse + Tracks, error)) << error;
  }
  void TearDown() override { ResetSession(); }
  static SimProject& Project() { return Session().CurrentProject(); }
};

// The region's two lines become one entry, so four MARKER lines give three results. A plain marker
// has no end and reports 0.
TEST_F(SimMarkersTest, ReadsMarkersAndRegionsInPositionOrder) {
  const std::vector<SimMarker> markers = ProjectMarkers(Project());
  ASSERT_EQ(markers.size(), 3u);
  EXPECT_EQ(markers[0].Name, "Intro");
  EXPECT_TRUE(markers[1].Region);
  EXPECT_EQ(markers[1].Name, "Song part");
  EXPECT_EQ(markers[1].Position, 4);
  EXPECT_EQ(markers[1].End, 20);
  EXPECT_EQ(markers[2].Position, 8.5);
  EXPECT_EQ(markers[2].End, 0);
}

TEST_F(SimMarkersTest, ChangesAreWrittenLineByLine) {
  // Each change returns whether the call answered as expected, and Expected is the complete file
  // afterwards, so an unwanted edit anywhere else fails too.
  const struct {
    const char* Name;
    std::function<bool()> Change;
    std::string Expected;
  } cases[] = {
      {"rename a marker, its other words kept",
       [] {
         return SetProjectMarker(Project(), {1, false, 0, 0, "Count in", 0});
       },
       Head + "  MARKER 1 0 \"Count in\" 0 0 1 B {A} 0\r\n" + Song + Verse + Tracks},
      {"move a region's end",
       [] {
         return SetProjectMarker(Project(), {1, true, 4, 16, "Song part", 0});
       },
       Head + Intro + "  MARKER 1 4 \"Song part\" 1 0 1 R {B} 0\r\n  MARKER 1 16 \"\" 1\r\n" +
           Verse + Tracks},
      {"a region after the last marker line, both its lines",
       [] {
         // The -1 asks for no particular number. Region 1 exists, so the new one becomes 2, even
         // though a marker already has that number.
         return AddProjectMarker(Project(), {0, true, 30, 40, "Outro", 0}, -1) == 2;
       },
       Head + Intro + Song + Verse + "  MARKER 2 30 Outro 1 0\r\n  MARKER 2 40 \"\" 1\r\n" +
           Tracks},
      {"a marker asking for a taken number gets the free one",
       [] {
         // Markers 1 and 2 are taken, so the wish for 2 ends as 3. The line goes after the last
         // MARKER line although its position, 2 s, comes before most others: file order is not
         // position order.
         return AddProjectMarker(Project(), {0, false, 2, 0, "", 0}, 2) == 3;
       },
       Head + Intro + Song + Verse + "  MARKER 3 2 \"\" 0 0\r\n" + Tracks},
      {"delete a region: both lines go", [] { return DeleteProjectMarker(Project(), 1, true); },
       Head + Intro + Verse + Tracks},
      {"an unknown number changes nothing",
       [] {
         // Marker 2 exists, but the delete asks for region 2, so it must fail: number and kind
         // have to match together.
         return !SetProjectMarker(Project(), {9, false, 0, 0, "x", 0}) &&
                !DeleteProjectMarker(Project(), 2, true);
       },
       Head + Intro + Song + Verse + Tracks},
  };
  for (const auto& c : cases) {
    // Reloads the project by hand, as the framework runs SetUp once per test and the cases must
    // not build on each other.
    SetUp();
    EXPECT_TRUE(c.Change()) << c.Name;
    EXPECT_EQ(Project().Save(), c.Expected) << c.Name;
  }
}

TEST_F(SimMarkersTest, AProjectWithoutMarkersGetsItsFirstBeforeTheTracks) {
  std::string error;
  ASSERT_TRUE(Project().Load(Head + Tracks, error)) << error;
  // A wish for 0 yields 1, the first free number. With no MARKER line to follow, the new one is
  // placed ahead of the first track block.
  EXPECT_EQ(AddProjectMarker(Project(), {0, false, 1, 0, "One", 0}, 0), 1);
  EXPECT_EQ(Project().Save(), Head + "  MARKER 1 1 One 0 0\r\n" + Tracks);
}

TEST_F(SimMarkersTest, TheSongMapExampleKeepsItsMarkersAndTempoMap) {
  const char* root = std::getenv("QEV_SOURCE_DIR");
  const std::filesystem::path folder =
      root != nullptr ? std::filesystem::path(root)
                      : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
  std::ifstream in(folder / "examples" / "song-map.RPP", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  ASSERT_TRUE(Project().Load(text, error)) << error;
  EXPECT_EQ(Project().Save(), text);
  EXPECT_EQ(ProjectMarkers(Project()).size(), 4u);
  // On a linear tempo ramp the quarter notes follow from the mean tempo: from 96 to 120 the mean
  // is 108, and 10 s at 108 / 60 per second make 18.
  const SimTempoMap map(&Project());
  ASSERT_EQ(map.Markers().size(), 4u);
  // 96 for 20 s (32 quarter notes, 8 measures), then up to 120 at 30 s (18 quarter notes).
  EXPECT_NEAR(map.QuarterNotesAt(30), 50, 1e-9);
  // The last time signature stays in force past its marker, so at 60 s the map still answers 6/8.
  EXPECT_EQ(map.BeatsAt(60).Numerator, 6);
  EXPECT_EQ(map.BeatsAt(60).Denominator, 8);
}

} // namespace
} // namespace qev::sim
