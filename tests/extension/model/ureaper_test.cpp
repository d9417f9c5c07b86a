#include "model_fixture.h"

namespace qev::ext {
namespace {

class ReaperObjectTest : public ModelTest {};

TEST_F(ReaperObjectTest, ProjectWrappersAreFoundAgainUntilTheTabHoldsAnotherProject) {
  Load(ProjectText({{"Bass"}}));
  TProject* first = reaper::projects(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(reaper::projects(0), first);
  EXPECT_EQ(reaper::activeProject(), first);
  EXPECT_EQ(reaper::projects(1), nullptr);
  EXPECT_EQ(reaper::countProjects(), 1);

  // A new unsaved project in the same tab has the same (empty) file name: the wrapper stays.
  Load(ProjectText({{"Other"}}));
  EXPECT_EQ(reaper::projects(0), first);

  // Another file in the tab: the old wrapper goes, with the track wrappers it owned.
  first->tracks(0);
  int released = 0;
  ModelServices.ReleaseTrack = [&](const TTrack&) { ++released; };
  SimProject().FileName = "/songs/other.RPP";
  TProject* second = reaper::projects(0);
  EXPECT_EQ(second->FileName, "/songs/other.RPP");
  EXPECT_EQ(released, 2); // its master track and "Other"
}

TEST_F(ReaperObjectTest, AReplacedProjectIsOutOfTheListWhileItsWrappersGo) {
  sim::Session().NewTab();
  TProject* first = reaper::projects(0);
  TProject* second = reaper::projects(1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // The release hook of the going master track looks the tab up, as the layers above may: the
  // list it walks holds only whole wrappers, and not the one going.
  ReaProject* const tab = first->Handle();
  std::vector<TProject*> found;
  ModelServices.ReleaseTrack = [&](const TTrack&) { found.push_back(reaper::FindProject(tab)); };
  sim::Session().Tabs[0]->FileName = "/songs/other.RPP";
  TProject* replaced = reaper::projects(0);
  ASSERT_NE(replaced, nullptr);
  EXPECT_EQ(replaced->FileName, "/songs/other.RPP");
  EXPECT_EQ(found, std::vector<TProject*>{nullptr});
  EXPECT_EQ(reaper::projects(1), second);
}

TEST_F(ReaperObjectTest, ActiveProjectIsTheCurrentTabsWrapper) {
  sim::Session().NewTab();
  TProject* active = reaper::activeProject();
  ASSERT_NE(active, nullptr);
  EXPECT_EQ(active->index(), 1);
  EXPECT_EQ(reaper::projects(1), active);
  EXPECT_NE(reaper::projects(0), active);
}

TEST_F(ReaperObjectTest, TouchingATrackLeavesItsSelectionAlone) {
  Load(ProjectText({{"A"}, {"B"}}));
  EXPECT_EQ(reaper::touchedTrack(), nullptr);
  TTrack* b = Project().tracks(1);
  reaper::SetTouchedTrack(b);
  EXPECT_EQ(reaper::touchedTrack(), b);
  EXPECT_FALSE(b->selected());

  // The master track is never touched this way, and is never among the touched tracks.
  reaper::SetTouchedTrack(Project().masterTrack());
  EXPECT_EQ(reaper::touchedTrack(), b);
}

TEST_F(ReaperObjectTest, ChunkValuesAreReadFromLinesThatALineFeedEnds) {
  const std::string chunk = "<TRACK\nNAME Bass\nVOLPAN 0.5 0  1\nMUTESOLO 1 0 0";
  const struct {
    const char* Key;
    int N;
    const char* Expected;
  } cases[] = {
      {"name", 0, "NAME"},        // the key, found in upper case
      {"NAME", 1, "Bass"},        // the first value
      {"NAME", 2, "default"},     // beyond the line
      {"VOLPAN", 3, ""},          // two blanks give an empty value
      {"VOLPAN", 4, "1"},         //
      {"MUTESOLO", 1, "default"}, // the last line has no line feed
      {"TRACK", 0, "default"},    // nor is the first line found
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reaper::GetChunkValue(chunk, c.Key, c.N, "default"), c.Expected)
        << c.Key << " " << c.N;
  }
}

TEST_F(ReaperObjectTest, ChunkValuesAreReplacedInPlace) {
  const std::string chunk = "<ITEM\nPOSITION 2\nNAME \xC3\xA9t\xC3\xA9\nPOSITION 5\n>";
  EXPECT_EQ(reaper::SetChunkValue(chunk, "position", 1, "3", 1),
            "<ITEM\nPOSITION 3\nNAME \xC3\xA9t\xC3\xA9\nPOSITION 5\n>");
  EXPECT_EQ(reaper::SetChunkValue(chunk, "POSITION", 2, "3", 1), chunk);
  // The search may start further on, counted in characters.
  EXPECT_EQ(reaper::SetChunkValue(chunk, "POSITION", 1, "7", 17),
            "<ITEM\nPOSITION 2\nNAME \xC3\xA9t\xC3\xA9\nPOSITION 7\n>");
  EXPECT_EQ(reaper::SetChunkValue(chunk, "LENGTH", 1, "7", 1), chunk);
}

TEST_F(ReaperObjectTest, DeviceListsNameEveryEntryAfterItsIndex) {
  const TStringList& modes = reaper::PitchShiftModes();
  ASSERT_EQ(modes.size(), 4u);
  EXPECT_EQ(modes[0], "default=-1");
  EXPECT_EQ(modes[1], "SoundTouch=0");
  EXPECT_EQ(&reaper::PitchShiftModes(), &modes);
  EXPECT_TRUE(reaper::pitchSubModes(-1).empty());
  EXPECT_EQ(reaper::pitchSubModes(2),
            (TStringList{"Default settings=0", "High Quality=1", "Fast=2"}));
  EXPECT_EQ(reaper::AudioHInps(), (TStringList{"Input 1=0", "Input 2=1"}));

  // "=" separates name and index, so a name keeps none; a device REAPER cannot name is left out.
  sim::Session().MidiOutputs = {" Synth A=B ", "", "Port 3"};
  EXPECT_EQ(reaper::MidiHOuts(), (TStringList{"Synth A_B=0", "Port 3=2"}));
  sim::Session().MidiOutputs.pop_back();
  EXPECT_EQ(reaper::MidiHOuts(), (TStringList{"Synth A_B=0"})); // read afresh every time
  EXPECT_TRUE(reaper::MidiHInps().empty());
}

TEST_F(ReaperObjectTest, FindMediaItemWalksEveryProjectAndTrack) {
  Load("<REAPER_PROJECT 0.1\n" + TrackText({"A"}) +
       TrackText({"B"}, "    <ITEM\n      POSITION 1\n    >\n") + ">\n");
  MediaItem* handle = ReaperApi.GetMediaItem(nullptr, 0);
  TItem* item = reaper::findMediaItem(handle);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->Handle(), handle);
  EXPECT_EQ(item->Owner().index(), 1);
  EXPECT_EQ(reaper::findMediaItem(nullptr), nullptr);
}

// The walk findMediaItem stands for: every project, track and item, a later hit winning.
TItem* WalkForItem(MediaItem* item) {
  TItem* found = nullptr;
  for (int i = 0; i < reaper::countProjects(); ++i) {
    TProject* project = reaper::projects(i);
    for (int j = 0; project != nullptr && j < project->countTracks(); ++j) {
      TTrack* track = project->tracks(j);
      for (int k = 0; track != nullptr && k < track->countItems(); ++k) {
        if (track->items(k)->Handle() == item) {
          found = track->items(k);
          break;
        }
      }
    }
  }
  return found;
}

TEST_F(ReaperObjectTest, FindMediaItemAnswersWhatTheWalkOverEveryProjectFinds) {
  const std::string items =
      "    <ITEM\n      POSITION 1\n    >\n    <ITEM\n      POSITION 2\n    >\n";
  Load("<REAPER_PROJECT 0.1\n" + TrackText({"A"}, items) + TrackText({"B"}, items) + ">\n");
  sim::SimProject& second = sim::Session().NewTab();
  std::string error;
  ASSERT_TRUE(second.Load(
      "<REAPER_PROJECT 0.1\n" + TrackText({"C"}) + TrackText({"D"}, items) + ">\n", error));
  std::vector<MediaItem*> handles;
  for (sim::SimProject* project : {sim::Session().Tabs[0].get(), &second}) {
    for (const auto& track : project->Tracks) {
      for (const auto& item : track->Items) {
        handles.push_back(reinterpret_cast<MediaItem*>(item.get()));
      }
    }
  }
  ASSERT_EQ(handles.size(), 6u);
  // Asked directly first (nothing made yet), then by the walk, and the other way round.
  ++ActionCounter;
  for (std::size_t i = 0; i < handles.size(); ++i) {
    TItem* direct = reaper::findMediaItem(handles[i]);
    ASSERT_NE(direct, nullptr) << i;
    EXPECT_EQ(WalkForItem(handles[i]), direct) << i;
  }
  reaper::ClearProjects();
  for (std::size_t i = handles.size(); i-- > 0;) {
    TItem* walked = WalkForItem(handles[i]);
    EXPECT_EQ(reaper::findMediaItem(handles[i]), walked) << i;
  }
  // A deleted item and none: neither finds anything.
  MediaItem* gone = handles.back();
  second.Tracks.back()->DeleteItem(*reinterpret_cast<sim::SimItem*>(gone));
  ++ActionCounter;
  EXPECT_EQ(reaper::findMediaItem(gone), nullptr);
  EXPECT_EQ(WalkForItem(gone), nullptr);
  EXPECT_EQ(reaper::findMediaItem(nullptr), nullptr);
}

TEST_F(ReaperObjectTest, ChooseOptionOffersLanguageTextsAndAnswersTheEntrysNumber) {
  std::vector<std::string> shown;
  int answer = 2;
  ModelServices.ChooseFromMenu = [&](const std::vector<std::string>& texts) {
    shown = texts;
    return answer;
  };
  EXPECT_EQ(reaper::chooseOption({}), 0);
  EXPECT_TRUE(shown.empty()); // no menu for no items
  EXPECT_EQ(reaper::chooseOption({"yes", "no"}, 1), 2);
  EXPECT_EQ(shown, (std::vector<std::string>{"_app_yes", "_app_no"}));
  answer = 0;
  EXPECT_EQ(reaper::chooseOption({"yes", "no"}), 0);
}

} // namespace
} // namespace qev::ext
