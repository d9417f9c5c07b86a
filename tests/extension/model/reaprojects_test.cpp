#include "model_fixture.h"

#include <cmath>

namespace qev::ext {
namespace {

class ProjectTest : public ModelTest {};

TEST_F(ProjectTest, TrackWrappersAreFoundAgainAndDroppedOnceTheirTrackIsGone) {
  Load(ProjectText({{"A"}, {"B"}, {"C"}}));
  TTrack* b = Project().tracks(1);
  EXPECT_EQ(Project().tracks(1), b);
  EXPECT_EQ(Project().selectedTracks(0), nullptr);

  std::vector<const TTrack*> released;
  ModelServices.ReleaseTrack = [&](const TTrack& track) { released.push_back(&track); };
  MediaTrack* handle = b->Handle();
  SimProject().DeleteTrack(*reinterpret_cast<sim::SimTrack*>(handle));
  // The stale wrapper stays until a lookup meets it; any lookup purges the whole cache.
  EXPECT_TRUE(released.empty());
  EXPECT_FALSE(Project().validateTrack(b));
  EXPECT_EQ(Project().FindTrackIndex(handle), -1);
  EXPECT_EQ(released, std::vector<const TTrack*>{b});
  EXPECT_EQ(Project().tracks(1)->shortName(), "C");
}

TEST_F(ProjectTest, GridIsReadOncePerCommand) {
  TGrid& grid = Project().Grid();
  SimProject().GridDivision = 0.5;
  // Made before the first command: nothing is read until the counter moves.
  EXPECT_EQ(grid.Division(), 0);
  ++ActionCounter;
  EXPECT_EQ(grid.Division(), 0.5);
  SimProject().GridDivision = 0.125;
  EXPECT_EQ(grid.Division(), 0.5);
  grid.SetSwingAmt(0.3);
  EXPECT_EQ(grid.SwingAmt(), 0.3); // the written value, from the cache
  ++ActionCounter;
  EXPECT_EQ(grid.Division(), 0.125);
  EXPECT_DOUBLE_EQ(grid.Duration(), 2.0); // four quarters at 120 per minute
}

TEST_F(ProjectTest, GridTextIsTheExactFractionOrTheDecimalValue) {
  const struct {
    double Division;
    const char* Text;
  } cases[] = {{0.25, "1/4"},
               {0.125, "1/8"},
               {1, "1/1"},
               {2, "2/1"},
               {1.0 / 3, "1/3"},
               {0.1, "1/10"},
               {0, "0/2"},
               {std::sqrt(0.5), "0.71F"},
               {-0.25, "-0.25F"},
               {HUGE_VAL, "infF"},
               {1e12, "1000000000000.00F"}};
  for (const auto& c : cases) {
    SimProject().GridDivision = c.Division;
    ++ActionCounter;
    EXPECT_EQ(Project().Grid().valueStr(), c.Text) << c.Division;
  }
}

// Tracks: 0 "Intro", 1 folder "Drums" (collapsed), 2 "Kick", 3 "Snare" closing it, 4 folder
// "Keys" (open), 5 "Piano", 6 hidden "Click", 7 "Organ" closing it, 8 "Outro".
class TrackWalkTest : public ProjectTest {
protected:
  void SetUp() override {
    ProjectTest::SetUp();
    Load(ProjectText({{"Intro"},
                      {"Drums", 1, 2},
                      {"Kick"},
                      {"Snare", -1},
                      {"Keys", 1, 0},
                      {"Piano"},
                      {"Click", 0, 0, false},
                      {"Organ", -1},
                      {"Outro"}}));
  }
  int Next(int from, bool endfldr = false) {
    return Project().NextTrack(Project().tracks(from), endfldr)->index();
  }
  int Prev(int from) { return Project().prevTrack(Project().tracks(from))->index(); }
};

TEST_F(TrackWalkTest, NextTrackSkipsCollapsedFoldersOnlyWhenClosedFoldersAreOn) {
  const struct {
    bool ClosedFolder;
    int From;
    bool EndFolder;
    int Expected;
  } cases[] = {
      {false, 1, false, 2}, // the first child
      {true, 1, false, 4},  // past the folder's last track
      {true, 4, false, 5},  // into an open folder
      {true, 4, true, 8},   // over an open folder
      {true, 5, false, 7},  // over a hidden track
      {true, 8, false, 8},  // at the end it stays
      {false, 0, false, 1},
  };
  for (const auto& c : cases) {
    SetClosedFolder(c.ClosedFolder);
    EXPECT_EQ(Next(c.From, c.EndFolder), c.Expected)
        << c.ClosedFolder << " from " << c.From << " " << c.EndFolder;
  }
}

TEST_F(TrackWalkTest, PrevTrackLandsOnCollapsedFoldersAndOpenFoldersLastTracks) {
  SetClosedFolder(true);
  EXPECT_EQ(Prev(4), 1); // just after a collapsed folder: its first track
  EXPECT_EQ(Prev(8), 7); // just after an open folder: its last track
  EXPECT_EQ(Prev(7), 5); // over a hidden track
  EXPECT_EQ(Prev(0), 0); // nothing above, no remembered track
  SetClosedFolder(false);
  EXPECT_EQ(Prev(4), 3);
}

TEST_F(TrackWalkTest, VisibleTracksLeaveOutHiddenOnesAndCollapsedFolderChildren) {
  SetClosedFolder(false);
  EXPECT_EQ(Project().countVisibleTracks(), 8);
  SetClosedFolder(true);
  EXPECT_EQ(Project().countVisibleTracks(), 6);
  EXPECT_EQ(Project().firstTrack()->index(), 0);
  EXPECT_EQ(Project().lastTrack()->index(), 8);
  EXPECT_EQ(Project().tracks(8)->indexVisible(), 5);
}

TEST_F(ProjectTest, ACollapsedFolderThatClosesItsParentToo) {
  // "Sub" is collapsed inside "Top"; its last track closes both folders.
  Load(ProjectText({{"Top", 1, 0}, {"Sub", 1, 2}, {"Inner"}, {"Last", -2}, {"After"}}));
  SetClosedFolder(true);
  EXPECT_EQ(Project().NextTrack(Project().tracks(1))->index(), 4);
}

TEST_F(ProjectTest, PrevTrackEndsWhenTheRememberedTrackIsHidden) {
  Load(ProjectText({{"Hidden", 0, 0, false}, {"A"}, {"B"}}));
  Project().SetActiveTrack(Project().tracks(0));
  EXPECT_EQ(Project().prevTrack(Project().tracks(1))->shortName(), "Hidden");
}

TEST_F(ProjectTest, ActiveTrackFollowsTheLastUsedObject) {
  Load("<REAPER_PROJECT 0.1\n" + TrackText({"A"}) +
       TrackText({"B"}, "    <ITEM\n      POSITION 1\n      NAME take\n    >\n") + ">\n");
  TItem* item = Project().items(0); // the last-used slot finds an item by its active take
  Project().SetLastUsedSlot(item);
  EXPECT_EQ(Project().activeTrack(), Project().tracks(1));
  Project().SetActiveTrack(Project().masterTrack());
  EXPECT_EQ(Project().lastUsedSlot(), nullptr);
  EXPECT_EQ(Project().activeTrack(), Project().masterTrack());
  Project().SetActiveTrack(Project().tracks(0));
  EXPECT_EQ(Project().activeTrack(), Project().tracks(0));
}

TEST_F(ProjectTest, CursorContextsKeepTheLastUsedObjectOnlyForPositionsAndEnvelopes) {
  Load(ProjectText({{"A"}}));
  TTrack* a = Project().tracks(0);
  Project().SetLastUsedSlot(a);
  Project().SetCursorContext(ccPosBeat);
  EXPECT_EQ(Project().lastUsedSlot(), a);
  Project().SetCursorContext(ccItems);
  EXPECT_EQ(Project().lastUsedSlot(), nullptr);
  EXPECT_EQ(Project().PrevCursorContext(), ccPosBeat);
  Project().SetLastUsedSlot(a);
  Project().SetRealCursorContext(ccTracks);
  EXPECT_EQ(Project().lastUsedSlot(), nullptr);
}

TEST_F(ProjectTest, NameFallsBackToTheNonameText) {
  EXPECT_EQ(Project().Name(), "_app_noname");
  SimProject().FileName = "/songs/ballad.RPP";
  EXPECT_EQ(Project().Name(), "ballad.RPP");
}

TEST_F(ProjectTest, UndoDescriptionsAreTrimmedAndCutBelowOneHundredCharacters) {
  const std::string long150(150, 'x');
  EXPECT_EQ(TProject::PrepareUndoDesc(long150), std::string(99, 'x'));
  std::string accented;
  for (int i = 0; i < 120; ++i) {
    accented += "\xC3\xA9";
  }
  EXPECT_EQ(Utf8Length(TProject::PrepareUndoDesc(accented)), 99u);
  EXPECT_EQ(TProject::PrepareUndoDesc(std::string(98, 'a') + " \t b"),
            std::string(98, 'a')); // cut to 99, then trimmed again
  // Blanks behind the cut go with it, wherever they start.
  EXPECT_EQ(TProject::PrepareUndoDesc(std::string(90, 'a') + std::string(60, ' ') + "b"),
            std::string(90, 'a'));
  // A text of a megabyte is cut in one step, not one character at a time.
  EXPECT_EQ(TProject::PrepareUndoDesc(" " + std::string(1 << 20, 'y')), std::string(99, 'y'));
  Project().Undo_beginBlock();
  Project().Undo_onStateChange("  inner  ");
  Project().Undo_endBlock("change_volume");
  EXPECT_EQ(Project().canUndo(), "_app_change_volume");
  EXPECT_EQ(Project().canRedo(), "");
}

TEST_F(ProjectTest, TimeSelectionIsSpokenFromTheAnchor) {
  std::vector<std::pair<double, double>> spoken;
  ModelServices.SayTimeSelection = [&](double length, double offset) {
    spoken.emplace_back(length, offset);
  };
  bool shift = false;
  ModelServices.ShiftPressed = [&] { return shift; };
  Project().SetPosition(3);
  Project().beforeSayTimeSelection();
  EXPECT_FALSE(Project().SayTimeSelection(true)); // without Shift the anchor is dropped
  shift = true;
  EXPECT_FALSE(Project().SayTimeSelection(true)); // and with no anchor there is nothing to say
  Project().beforeSayTimeSelection();
  Project().SetPosition(1);
  EXPECT_TRUE(Project().SayTimeSelection(true));
  EXPECT_EQ(Project().selStartPos(), 1);
  EXPECT_EQ(Project().selEndPos(), 3);
  ASSERT_EQ(spoken.size(), 1u);
  EXPECT_EQ(spoken[0], std::make_pair(2.0, 1.0));
}

TEST_F(ProjectTest, ConfigurationValuesAreReadThroughTheirAddresses) {
  EXPECT_EQ(Project().numTicks(), 960);
  ModelServices.EditorTakeTicks = [] { return 480; };
  EXPECT_EQ(Project().numTicks(), 480);
  EXPECT_DOUBLE_EQ(Project().Transientthreshold(), -17);
  EXPECT_EQ(reaper::AutoxFade(), 1);
}

} // namespace
} // namespace qev::ext
