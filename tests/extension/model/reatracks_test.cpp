#include "extension/model/reafxs.h"
#include "model_fixture.h"
#include "tests/extension/host/beep_counter.h"

namespace qev::ext {
namespace {

class TrackTest : public ModelTest {
protected:
  TTrack& Track(int index) { return *Project().tracks(index); }
};

TEST_F(TrackTest, InfoValuesTruncateAndBooleansTakeTheLowestByte) {
  Load(ProjectText({{"A"}}));
  TTrack& track = Track(0);
  const TInfoProperty& armed = *TTrack::FindInfoProperty("recArmed");
  const TInfoProperty& depth = *TTrack::FindInfoProperty("folderDepth");
  const TInfoProperty& volume = *TTrack::FindInfoProperty("Volume");
  const TInfoProperty& mode = *TTrack::FindInfoProperty("recMode");
  const struct {
    const TInfoProperty& Property;
    double Stored;
    double Read;
  } cases[] = {{armed, 1, 1},     {armed, 256, 0}, // only the lowest byte counts
               {armed, 257, 1},   {armed, 0.9, 0}, // truncated first
               {armed, -1, 1},    {depth, -1.7, -1}, {depth, 1.99, 1}, {mode, 1e20, 2147483647},
               {volume, 0.5, 0.5}};
  for (const auto& c : cases) {
    ReaperApi.SetMediaTrackInfo_Value(track.Handle(), c.Property.Key, c.Stored);
    EXPECT_EQ(track.GetInfo(c.Property), c.Read) << c.Property.Name << " " << c.Stored;
  }
  track.SetInfo(armed, 5);
  EXPECT_EQ(ReaperApi.GetMediaTrackInfo_Value(track.Handle(), "I_RECARM"), 1);
}

TEST_F(TrackTest, SpokenNamesComposeFolderWordsNumbersAndNames) {
  Load(ProjectText({{"Lead"},
                    {""},
                    {"track 3"},
                    {"Track 3"},
                    {"", 1, 0},
                    {"Strings", 1, 2},
                    {"", 1, 1},
                    {"Cello", -1},
                    {"", -3}}));
  SetClosedFolder(true);
  const struct {
    int Index;
    const char* Name;
    bool Empty;
  } cases[] = {
      {0, "Lead", false},
      {1, "2 _app_track", true},
      {2, "3 _app_track", true}, // REAPER's own name for the track at that place
      {3, "Track 3", false},     // the same words at another place are a real name
      {4, "_app_folder ", true},
      {5, "_app_closed _app_folder Strings", false},
      {6, "_app_small _app_folder ", true},
      {7, "_app_end_of_folder Cello", false},
      {8, "_app_end_of_n_folders ", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Track(c.Index).name(), c.Name) << c.Index;
    EXPECT_EQ(Track(c.Index).nameIsEmpty(), c.Empty) << c.Index;
  }
  SetClosedFolder(false);
  EXPECT_EQ(Track(5).name(), "_app_tiny_children _app_folder Strings");
}

TEST_F(TrackTest, MasterTrackIsAlwaysFirstAndSolosFromItsFlags) {
  Load(ProjectText({{"A"}}));
  TTrack& master = *Project().masterTrack();
  EXPECT_EQ(master.index(), -2);
  EXPECT_EQ(master.name(), "_app_master");
  EXPECT_TRUE(master.firstVisibled());
  ReaperApi.SetMediaTrackInfo_Value(master.Handle(), "I_SOLO", 2);
  EXPECT_EQ(master.soloed(), 1);
  master.SetName("renamed");
  EXPECT_EQ(master.shortName(), "MASTER");
}

TEST_F(TrackTest, LongStateChunksAreReadWhole) {
  // A name that brings the chunk to the buffer's first size: the read is repeated larger.
  Load(ProjectText({{std::string(8200, 'n')}}));
  const std::string chunk = Track(0).GetStateChunk();
  EXPECT_EQ(chunk.substr(0, 7), "<TRACK\n");
  EXPECT_EQ(chunk.back(), '>');
  EXPECT_EQ(Track(0).getStateValue("name", 1).size(), 8202u); // quotes are not honoured
  EXPECT_EQ(Track(0).getStateValue("ISBUS", 5, "none"), "none");
}

// A file another tool indented its own way (items one level deeper than the track's lines): the
// chunk the extension writes back changes the file only where the extension changed it.
TEST_F(TrackTest, ItsStateChunkWrittenBackKeepsTheFilesOwnIndentation) {
  const std::string bytes = FixtureText("items-indented-deeper.RPP");
  Load(bytes);
  ASSERT_TRUE(Track(0).SetStateChunk(Track(0).GetStateChunk()));
  EXPECT_EQ(SimProject().Save(), bytes);
  Track(0).FX().SetLastSel(nullptr);
  std::string expected = bytes;
  expected.replace(expected.find("    LASTSEL 0\n"), 14, "    LASTSEL -1\n");
  EXPECT_EQ(SimProject().Save(), expected);
}

TEST_F(TrackTest, SelectingTheTouchedTrackRunsTheFollowUpAction) {
  Load(ProjectText({{"A"}, {"B"}}));
  std::vector<int> actions;
  ModelServices.ExecuteMainAction = [&](int command) { actions.push_back(command); };
  Track(0).SetSelected(true);
  EXPECT_TRUE(actions.empty());
  reaper::SetTouchedTrack(&Track(1));
  Track(1).SetSelected(true);
  EXPECT_EQ(actions, std::vector<int>{40913});
  EXPECT_EQ(Project().countSelectedTracks(), 2);
  reaper::unselectAllTracks();
  EXPECT_EQ(Project().countSelectedTracks(), 0);
}

// Items at 1, 3, 3 and 6 seconds.
class ItemWalkTest : public TrackTest {
protected:
  void SetUp() override {
    TrackTest::SetUp();
    std::string items;
    for (const char* position : {"1", "3", "3", "6"}) {
      // Each with a take: the last-used slot finds an item by its active take.
      items += std::string("    <ITEM\n      POSITION ") + position + "\n      NAME take\n    >\n";
    }
    Load("<REAPER_PROJECT 0.1\n" + TrackText({"A"}, items) + TrackText({"Empty"}) + ">\n");
  }
  int Index(TItem* item) { return item != nullptr ? item->index() : -1; }
  testing::TBeepCounter fBeeps;
};

TEST_F(ItemWalkTest, AdjacentItemsAreTheNearestInTheSearchDirection) {
  TTrack& track = Track(0);
  const struct {
    int From;
    bool Forward;
    bool Fallback;
    double Position;
    int Expected;
  } cases[] = {
      {-1, true, false, 2, 1},  // equal distances: forward takes the lower index
      {-1, false, false, 4, 2}, // and backward the higher
      {1, true, false, 3, 2},   // on the from item: the next one by index, same position
      {-1, true, false, 7, -1}, {-1, true, true, 7, 3}, // after the last: the fallback
      {3, true, false, 6, 3},                           // nothing beyond: the from item itself
  };
  for (const auto& c : cases) {
    TItem* from = c.From >= 0 ? track.items(c.From) : nullptr;
    EXPECT_EQ(Index(track.FindAdjacentItem(from, c.Forward, c.Fallback, c.Position)), c.Expected)
        << c.From << " " << c.Forward << " " << c.Position;
  }
}

TEST_F(ItemWalkTest, NextItemMovesOnAndBeepsWhenItCannotMove) {
  TTrack& track = Track(0);
  Project().SetPosition(3);
  track.SetActiveItem(track.items(1));
  EXPECT_EQ(Index(track.nextItem()), 2);
  Project().SetPosition(6);
  EXPECT_EQ(Index(track.nextItem()), 3);
  EXPECT_EQ(fBeeps.Beeps, 0);
  EXPECT_EQ(Index(track.nextItem()), 3);
  EXPECT_EQ(fBeeps.Beeps, 1);
  EXPECT_EQ(Track(1).nextItem(), nullptr); // no items, no active item
}

TEST_F(ItemWalkTest, ActiveItemIsTheLastUsedItemWhereverItLies) {
  TItem* item = Track(0).items(2);
  Project().SetLastUsedSlot(item);
  EXPECT_EQ(Track(1).activeItem(), item);
}

} // namespace
} // namespace qev::ext
