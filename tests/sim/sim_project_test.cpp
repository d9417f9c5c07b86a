/*
 * Drives the project model of the simulated REAPER through the function pointers an extension
 * would call, and checks that values, handles and saved text agree. Most tests load the band demo
 * into the session's current tab, change it one way and read it back another: an info value
 * through a state chunk, or a whole project through Save() and a second SimProject. Handles stand
 * for objects inside the model, so several tests hold one across an edit, an undo or a deletion
 * and ask ValidatePtr whether it still lives. The session is shared by the process and has to be
 * reset around each test that uses it. The last two tests need no session and call the chunk
 * reader and word quoting directly.
 */
#include "sim/reaper/sim_project.h"
#include "tests/common/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace qev::sim {
namespace {

// A REAPER function as the extension sees it: through the table's own pointer type.
#define SIM_FN(name) reinterpret_cast<decltype(ext::TReaperApi::name)>(ModelFunction(#name))

std::string SamplePath() {
  // From the test runner, else from where this file lies.
  const char* root = std::getenv("QEV_SOURCE_DIR");
  // Three steps up lead from this file to sim, to tests and to the root that holds the examples
  // folder.
  const std::string folder =
      root != nullptr
          ? std::string(root)
          : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().string();
  return folder + "/examples/band-demo.RPP";
}

class SimProjectTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetSession();
    std::string error;
    // A fatal failure in SetUp makes googletest skip the test body, so a missing sample is
    // reported once and the tests do not go on to use null tracks.
    ASSERT_TRUE(Project().LoadFile(SamplePath(), error)) << error;
  }
  void TearDown() override { ResetSession(); }

  static SimProject& Project() { return Session().CurrentProject(); }
  // Looks the track up by its zero-based position at each call. After an insert or an undo the
  // same index can give another handle, so tests that follow one track keep the pointer.
  static ext::MediaTrack* Track(int index) { return SIM_FN(GetTrack)(nullptr, index); }
  static std::string TrackChunk(ext::MediaTrack* track) {
    // The zero-filled buffer and c_str() together cut the answer at the chunk's terminator.
    std::string buffer(65536, '\0');
    EXPECT_TRUE(SIM_FN(GetTrackStateChunk)(track, buffer.data(), 65536, false));
    return buffer.c_str();
  }
};

TEST_F(SimProjectTest, SavesALoadedProjectUnchanged) {
  EXPECT_EQ(Project().Save(), common::testing::ReadWholeFile(SamplePath()));
  const common::testing::TTempFolder folder("qev-sim-roundtrip-");
  const auto copy = folder.Path() / "copy.RPP";
  std::string error;
  // The first check compares text in memory; this one goes through a file, where changed line ends
  // or a cut write would show.
  ASSERT_TRUE(Project().SaveFile(copy.string(), error)) << error;
  SimProject reloaded;
  ASSERT_TRUE(reloaded.LoadFile(copy.string(), error)) << error;
  EXPECT_EQ(reloaded.Save(), common::testing::ReadWholeFile(SamplePath()));
}

TEST_F(SimProjectTest, AFileThatCannotBeReadLeavesTheProjectAsItWas) {
  const std::string before = Project().Save();
  const std::string missing =
      (std::filesystem::temp_directory_path() / "qev-sim-no-such-project.RPP").string();
  std::string error;
  EXPECT_FALSE(Project().LoadFile(missing, error));
  // The message has to start with the path. The reason after it is left open, since it is the
  // system's or the loader's wording.
  EXPECT_EQ(error.rfind(missing + ": ", 0), 0u) << error;
  EXPECT_EQ(Project().Save(), before);
  EXPECT_EQ(Project().FileName, SamplePath());
}

TEST_F(SimProjectTest, RefusedTextLeavesTheProjectAsItWas) {
  const std::string before = Project().Save();
  // Taken before the refused loads. That it still validates afterwards shows that the tracks were
  // kept, not thrown away and rebuilt with the same text.
  ext::MediaTrack* kick = Track(1);
  // In order: no text, a block left open (the one ">" closes TRACK, whatever its indentation), a
  // sound block that is not a project, one ">" too many, and a line before the first block.
  for (const char* bad : {"", "<REAPER_PROJECT\n  <TRACK\n>\n", "<TRACK\n>\n",
                          "<REAPER_PROJECT\n>\n>\n", "NAME x\n<REAPER_PROJECT\n>\n"}) {
    std::string error;
    EXPECT_FALSE(Project().Load(bad, error)) << bad;
    EXPECT_FALSE(error.empty());
  }
  EXPECT_EQ(Project().Save(), before);
  EXPECT_TRUE(SIM_FN(ValidatePtr)(kick, "MediaTrack*"));
}

TEST_F(SimProjectTest, InfoValuesAndStateChunksAgree) {
  ext::MediaTrack* kick = Track(1);
  EXPECT_DOUBLE_EQ(SIM_FN(GetMediaTrackInfo_Value)(kick, "D_VOL"), 0.8);
  EXPECT_DOUBLE_EQ(SIM_FN(GetMediaTrackInfo_Value)(kick, "D_PAN"), -0.25);
  EXPECT_TRUE(SIM_FN(SetMediaTrackInfo_Value)(kick, "D_VOL", 0.5));
  // Setting the volume changes the first field of VOLPAN; the pan of -0.25 and the fields behind
  // it stay.
  EXPECT_NE(TrackChunk(kick).find("\nVOLPAN 0.5 -0.25 -1 -1 1\n"), std::string::npos);

  std::string chunk = TrackChunk(kick);
  chunk.replace(chunk.find("MUTESOLO 0"), 10, "MUTESOLO 1");
  ASSERT_TRUE(SIM_FN(SetTrackStateChunk)(kick, chunk.c_str(), false));
  EXPECT_EQ(SIM_FN(GetMediaTrackInfo_Value)(kick, "B_MUTE"), 1);
  int flags = 0;
  // This function takes the handle as an integer. Bit 8 of the flags means muted, so the mute set
  // through the chunk is seen here by a second route.
  SIM_FN(GetTrackInfo)(reinterpret_cast<std::intptr_t>(kick), &flags);
  EXPECT_EQ(flags & 8, 8);

  // Folder depth lives in the ISBUS line both ways.
  const struct {
    int Track;
    double Depth;
  } folders[] = {{0, 1}, {1, 0}, {2, -1}, {3, 0}};
  // The depth is a change relative to the next track: track 0 opens a folder (1), track 2 closes
  // it (-1), and track 3 lies outside, so the sum is 0.
  for (const auto& f : folders) {
    EXPECT_EQ(SIM_FN(GetMediaTrackInfo_Value)(Track(f.Track), "I_FOLDERDEPTH"), f.Depth);
  }
  SIM_FN(SetMediaTrackInfo_Value)(Track(3), "I_FOLDERDEPTH", -2);
  // The depth is stored as the second field of ISBUS, and a negative one is written with 2 in the
  // first.
  EXPECT_NE(TrackChunk(Track(3)).find("ISBUS 2 -2"), std::string::npos);
  EXPECT_EQ(SIM_FN(GetMediaTrackInfo_Value)(Track(3), "I_FOLDERDEPTH"), -2);
}

TEST_F(SimProjectTest, NamesAndGuidsComeFromTheChunk) {
  char name[64];
  EXPECT_TRUE(SIM_FN(GetTrackName)(Track(3), name, sizeof name));
  EXPECT_STREQ(name, "Piano (left hand)");
  EXPECT_TRUE(SIM_FN(GetTrackName)(Track(2), name, sizeof name));
  // A track without a name answers its one-based number, so index 2 gives "Track 3".
  EXPECT_STREQ(name, "Track 3");
  // Passing a value sets it, passing null reads, as with the GUID below. The name contains blanks
  // and double quotes, so the line has to be written with single quotes to be read back as one
  // word.
  SIM_FN(GetSetMediaTrackInfo)(Track(2), "P_NAME", const_cast<char*>("Toms & \"snare\""));
  EXPECT_NE(TrackChunk(Track(2)).find("NAME 'Toms & \"snare\"'"), std::string::npos);
  const auto* guid =
      static_cast<ext::TGUID*>(SIM_FN(GetSetMediaTrackInfo)(Track(0), "GUID", nullptr));
  EXPECT_EQ(guid->Data1, 0x6C9B35F2u);
}

// A block whose opening line starts with a line's key is no such line: naming the track adds its
// own NAME line and leaves the block, and the project, readable as before.
TEST(SimProjectLines, ABlockNamedLikeALineIsNotReplaced) {
  // A plain TEST has no fixture to reset the shared session, so this one does it at both ends.
  ResetSession();
  const std::string text = "<REAPER_PROJECT 0.1 \"7.0/test\" 0\n"
                           "  MARKER 1 0 Intro 0 0 1\n"
                           "  <TRACK\n    <NAME A\n    >\n  >\n>\n";
  SimProject& project = Session().CurrentProject();
  std::string error;
  ASSERT_TRUE(project.Load(text, error)) << error;
  project.Tracks[0]->SetName("Lead");
  const std::string saved = project.Save();
  EXPECT_NE(saved.find("    <NAME A\n    >\n"), std::string::npos) << saved;
  SimProject again;
  ASSERT_TRUE(again.Load(saved, error)) << error;
  EXPECT_EQ(again.Tracks.size(), 1u);
  EXPECT_EQ(again.Tracks[0]->Name(), "Lead");
  EXPECT_EQ(again.Save(), saved);
  ResetSession();
}

TEST_F(SimProjectTest, TakesFollowTheItemChunk) {
  ext::MediaItem* item = SIM_FN(GetTrackMediaItem)(Track(3), 0);
  ASSERT_EQ(SIM_FN(CountTakes)(item), 2);
  ext::MediaItem_Take* first = SIM_FN(GetMediaItemTake)(item, 0);
  ext::MediaItem_Take* second = SIM_FN(GetMediaItemTake)(item, 1);
  EXPECT_EQ(SIM_FN(GetActiveTake)(item), second); // "TAKE SEL"
  EXPECT_STREQ(SIM_FN(GetTakeName)(first), "Verse take");
  EXPECT_STREQ(SIM_FN(GetTakeName)(second), "Chorus take");
  EXPECT_DOUBLE_EQ(SIM_FN(GetMediaItemTakeInfo_Value)(second, "D_VOL"), 0.5);
  EXPECT_TRUE(SIM_FN(TakeIsMIDI)(second));

  std::string chunk(8192, '\0');
  ASSERT_TRUE(SIM_FN(GetItemStateChunk)(item, chunk.data(), 8192, false));
  // Drops the zero bytes behind the text, so the string holds the chunk alone before it is edited.
  chunk.resize(chunk.find('\0'));
  chunk.replace(chunk.find("Verse take"), 10, "Intro take");
  ASSERT_TRUE(SIM_FN(SetItemStateChunk)(item, chunk.c_str(), false));
  // The chunk's takes are matched with the existing ones instead of replacing them, so an
  // extension's take handle survives its own edit.
  EXPECT_TRUE(SIM_FN(ValidatePtr)(first, "MediaItem_Take*")); // same take, new name
  EXPECT_STREQ(SIM_FN(GetTakeName)(first), "Intro take");

  double offset = 0, length = 0;
  bool reverse = false;
  ext::MediaItem_Take* audio = SIM_FN(GetActiveTake)(SIM_FN(GetTrackMediaItem)(Track(1), 0));
  // The active take's source is a section of a longer one: it starts at 0.5, runs for 2 and plays
  // backwards. Both numbers are exact in binary, so EXPECT_EQ is enough.
  ASSERT_TRUE(SIM_FN(PCM_Source_GetSectionInfo)(SIM_FN(GetMediaItemTake_Source)(audio), &offset,
                                                &length, &reverse));
  EXPECT_EQ(offset, 0.5);
  EXPECT_EQ(length, 2);
  EXPECT_TRUE(reverse);
}

TEST_F(SimProjectTest, DeletedObjectsNoLongerValidate) {
  ext::MediaTrack* piano = Track(3);
  ext::MediaItem* item = SIM_FN(GetTrackMediaItem)(piano, 0);
  ext::MediaItem_Take* take = SIM_FN(GetMediaItemTake)(item, 1);
  ext::ReaProject* project = SIM_FN(EnumProjects)(-1, nullptr, 0);
  EXPECT_TRUE(SIM_FN(ValidatePtr2)(project, take, "MediaItem_Take*"));
  // The pointer is live but the type name is wrong, and the name has to count too.
  EXPECT_FALSE(SIM_FN(ValidatePtr2)(project, take, "MediaItem*"));

  // Kept by reference, because Project() asks for the current tab at each call and a second tab is
  // opened next.
  SimProject& first = Project();
  SimProject& other = Session().NewTab();
  // A handle belongs to one project: a live track does not validate against another tab.
  EXPECT_FALSE(
      SIM_FN(ValidatePtr2)(reinterpret_cast<ext::ReaProject*>(&other), piano, "MediaTrack*"));
  // The handle is the address of the model's SimTrack. Deleting the track must also end the
  // handles of its items and their takes.
  first.DeleteTrack(*reinterpret_cast<SimTrack*>(piano));
  EXPECT_FALSE(SIM_FN(ValidatePtr)(piano, "MediaTrack*"));
  EXPECT_FALSE(SIM_FN(ValidatePtr)(item, "MediaItem*"));
  EXPECT_FALSE(SIM_FN(ValidatePtr)(take, "MediaItem_Take*"));
  EXPECT_EQ(SIM_FN(GetMediaTrackInfo_Value)(piano, "D_VOL"), 0); // a stale handle reads as none
}

TEST_F(SimProjectTest, SelectingATrackMakesItLastTouched) {
  EXPECT_EQ(SIM_FN(GetLastTouchedTrack)(), nullptr);
  SIM_FN(SetMediaTrackInfo_Value)(Track(2), "I_SELECTED", 1);
  EXPECT_EQ(SIM_FN(GetLastTouchedTrack)(), Track(2));
  // One track is already selected in the sample. Selected tracks are listed in track order, so the
  // new one comes second, at index 1.
  EXPECT_EQ(SIM_FN(CountSelectedTracks2)(nullptr, false), 2);
  EXPECT_EQ(SIM_FN(GetSelectedTrack)(nullptr, 1), Track(2));
}

TEST_F(SimProjectTest, UndoBlocksGatherChangesIntoOnePoint) {
  ext::ReaProject* project = SIM_FN(EnumProjects)(-1, nullptr, 0);
  SIM_FN(Undo_BeginBlock2)(project);
  SIM_FN(SetMediaTrackInfo_Value)(Track(0), "D_VOL", 0.25);
  // A state change reported inside an open block makes no undo point of its own. The checks below
  // see the block's name, and a single undo brings the volume from 0.25 back to 1.
  SIM_FN(Undo_OnStateChange2)(project, "inside the block");
  SIM_FN(Undo_EndBlock2)(project, "Change volume", -1);
  EXPECT_STREQ(SIM_FN(Undo_CanUndo2)(project), "Change volume");
  EXPECT_EQ(SIM_FN(Undo_CanRedo2)(project), nullptr);
  EXPECT_EQ(SIM_FN(Undo_DoUndo2)(project), 1);
  EXPECT_DOUBLE_EQ(SIM_FN(GetMediaTrackInfo_Value)(Track(0), "D_VOL"), 1);
  EXPECT_STREQ(SIM_FN(Undo_CanRedo2)(project), "Change volume");
  EXPECT_EQ(SIM_FN(Undo_DoRedo2)(project), 1);
  EXPECT_DOUBLE_EQ(SIM_FN(GetMediaTrackInfo_Value)(Track(0), "D_VOL"), 0.25);
}

// REAPER's undo puts the state back into the tracks that exist before and after: their handles
// (and the last touched track) stay valid, while a track made since goes and one deleted since
// comes back as a new track.
TEST_F(SimProjectTest, UndoKeepsTheTracksThatStayAndTheirHandles) {
  ext::ReaProject* project = SIM_FN(EnumProjects)(-1, nullptr, 0);
  ext::MediaTrack* drums = Track(0);
  ext::MediaTrack* kick = Track(1);
  SIM_FN(SetMediaTrackInfo_Value)(kick, "I_SELECTED", 1);
  // Gives the undo below a state to return to in which the kick is selected and last touched.
  SIM_FN(Undo_OnStateChange2)(project, "select the kick");
  const std::size_t count = Project().Tracks.size();

  SIM_FN(Undo_BeginBlock2)(project);
  SIM_FN(SetMediaTrackInfo_Value)(drums, "D_VOL", 0.25);
  SIM_FN(SetMediaTrackInfo_Value)(kick, "B_MUTE", 1);
  Project().InsertTrack(0);
  // One track more and one less leave the count as it was, so the size alone would not show the
  // undo; the handles below do.
  Project().DeleteTrack(*Project().Tracks.back());
  SIM_FN(Undo_EndBlock2)(project, "changes", -1);
  ext::MediaTrack* made = Track(0);

  ASSERT_EQ(SIM_FN(Undo_DoUndo2)(project), 1);
  EXPECT_EQ(Project().Tracks.size(), count);
  EXPECT_EQ(Track(0), drums);
  EXPECT_EQ(Track(1), kick);
  EXPECT_DOUBLE_EQ(SIM_FN(GetMediaTrackInfo_Value)(drums, "D_VOL"), 1);
  EXPECT_DOUBLE_EQ(SIM_FN(GetMediaTrackInfo_Value)(kick, "B_MUTE"), 0);
  EXPECT_FALSE(SIM_FN(ValidatePtr2)(project, made, "MediaTrack*"));
  // The deleted last track is back under a new handle, which is fetched by position because the
  // old one is gone.
  EXPECT_TRUE(SIM_FN(ValidatePtr2)(project, Track(static_cast<int>(count) - 1), "MediaTrack*"));
  EXPECT_EQ(SIM_FN(GetLastTouchedTrack)(), kick);
  EXPECT_EQ(Project().Save(), Project().UndoPoints().front().State);
}

TEST_F(SimProjectTest, ExtensionStateIsKeptInTheProjectFile) {
  ext::ReaProject* project = SIM_FN(EnumProjects)(0, nullptr, 0);
  SIM_FN(SetProjExtState)(project, "reaqev", "slots", "1=track {6C9B}");
  char value[2048];
  // The answer is the length of the value without its terminator: "1=track {6C9B}" has 14
  // characters.
  EXPECT_EQ(SIM_FN(GetProjExtState)(project, "reaqev", "slots", value, 2048), 14);
  EXPECT_STREQ(value, "1=track {6C9B}");
  SimProject reloaded;
  std::string error;
  ASSERT_TRUE(reloaded.Load(Project().Save(), error)) << error;
  EXPECT_EQ(reloaded.ExtState("reaqev", "slots"), "1=track {6C9B}");
}

TEST_F(SimProjectTest, ChunksLargerThanTheBufferAreCutAndTerminated) {
  char small[16];
  EXPECT_TRUE(SIM_FN(GetTrackStateChunk)(Track(0), small, sizeof small, false));
  // A buffer of 16 holds 15 characters and the terminator, and the call still answers true, so a
  // caller cannot tell a cut chunk from the result.
  EXPECT_EQ(std::string(small), TrackChunk(Track(0)).substr(0, 15));
}

TEST(SimChunkTest, RefusesMalformedChunksWithTheLine) {
  const struct {
    const char* Text;
    const char* Error;
  } cases[] = {
      {"", "line 0: no block"},
      {"NAME x\n", "line 1: the text does not start with a block"},
      {"<A\n  <B\n  >\n", "line 3: a block is not closed"},
      {"<A\n>\n>\n", "line 3: text after the end of the block"},
      {">\n", "line 1: \">\" without an open block"},
  };
  for (const auto& c : cases) {
    const ChunkReadResult read = ReadChunk(c.Text);
    EXPECT_FALSE(read.Ok) << c.Text;
    EXPECT_EQ(read.Error, c.Error) << c.Text;
  }
  std::string deep;
  for (int i = 0; i <= MaxChunkDepth; ++i) {
    deep += "<A\n";
  }
  EXPECT_EQ(ReadChunk(deep).Error, "line 65: blocks nested too deep");
}

TEST(SimChunkTest, QuotesWordsTheWayTheyAreRead) {
  for (const std::string word : {"plain", "", "two words", "say \"hi\"", "it's \"x\""}) {
    const std::vector<std::string> words = SplitChunkLine(JoinChunkWords({"NAME", word}));
    // The count catches bad quoting first: "two words" left bare would give three words, and an
    // empty word left bare would give one. The last sample holds both kinds of quote, so neither
    // can simply enclose it.
    ASSERT_EQ(words.size(), 2u) << word;
    EXPECT_EQ(words[1], word);
  }
}

} // namespace
} // namespace qev::sim
