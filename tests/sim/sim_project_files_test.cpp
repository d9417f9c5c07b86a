// Project files as REAPER writes them survive the simulated REAPER: what it does not change is
// written back byte for byte, and take lanes (empty ones too) keep their order and selection.
#include "sim/reaper/sim_fx.h"
#include "sim/reaper/sim_project.h"
#include "tests/common/temp_folder.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace qev::sim {
namespace {

// Turns a function name into a call through the type that TReaperApi declares for it. The same
// token serves as the member name and as the lookup string, so a misspelt name does not compile,
// and the arguments are checked against the extension's own signature.
#define SIM_FN(name) reinterpret_cast<decltype(ext::TReaperApi::name)>(ModelFunction(#name))
// The same for the TrackFX functions, which are looked up through FxFunction instead of
// ModelFunction.
#define SIM_FX(name) reinterpret_cast<decltype(ext::TReaperApi::name)>(FxFunction(#name))

// A source root in the environment wins. Without one, three steps up from this source file lead
// from the file to sim, then to tests, then to the root that holds tests/sim/fixtures.
std::string FixturePath(const std::string& name) {
  const char* root = std::getenv("QEV_SOURCE_DIR");
  const std::filesystem::path folder =
      root != nullptr ? std::filesystem::path(root)
                      : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
  return (folder / "tests" / "sim" / "fixtures" / name).string();
}

// The files of the round-trip test below. A fixture added here is checked there without further
// code, while the other tests load theirs by name.
constexpr const char* Fixtures[] = {"take-lanes.RPP", "reaper-written.RPP",
                                    "unix-no-final-line-end.RPP", "markers.RPP",
                                    "items-indented-deeper.RPP"};

// The session is shared by the whole process, so it is reset on both sides of each test. Tracks,
// tabs and undo points of one test would otherwise show up in the next.
class SimProjectFileTest : public ::testing::Test {
protected:
  void SetUp() override { ResetSession(); }
  void TearDown() override { ResetSession(); }

  static SimProject& Project() { return Session().CurrentProject(); }
  // Loads a fixture into the current tab and answers its bytes.
  static std::string LoadFixture(const std::string& name) {
    std::string error;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
    // function that answers a string.
    EXPECT_TRUE(Project().LoadFile(FixturePath(name), error)) << error;
    // Read from disk, not from the project, so that a comparison with Save() has an independent
    // side.
    return common::testing::ReadWholeFile(FixturePath(name));
  }
  // Item 0 of track 0; the null project stands for the current one. The tests that call it load a
  // project whose first track has an item.
  static ext::MediaItem* FirstItem() {
    return SIM_FN(GetTrackMediaItem)(SIM_FN(GetTrack)(nullptr, 0), 0);
  }
  static std::string ItemChunk(ext::MediaItem* item) {
    // The buffer starts out as zeros and the answer is built from c_str(), so the string ends at
    // the chunk's terminator and does not carry the rest of the 65536 bytes. A fixture with a
    // longer chunk would need a larger buffer here.
    std::string buffer(65536, '\0');
    EXPECT_TRUE(SIM_FN(GetItemStateChunk)(item, buffer.data(), 65536, false));
    return buffer.c_str();
  }
  static std::string TrackChunk(ext::MediaTrack* track) {
    std::string buffer(65536, '\0');
    EXPECT_TRUE(SIM_FN(GetTrackStateChunk)(track, buffer.data(), 65536, false));
    return buffer.c_str();
  }
  // The track's chunk set back with its mute changed: the file changes in that line alone.
  static void ExpectOneLineChangedBack(ext::MediaTrack* track, std::string chunk,
                                       std::string bytes) {
    // Both texts are ten characters long and the first match is replaced, so the rest of the
    // MUTESOLO line stays. The search has no indentation in it, which lets the same edit fit the
    // unindented chunk and the indented file. Both strings are the helper's own copies; a text
    // without "MUTESOLO 0" would make replace throw.
    chunk.replace(chunk.find("MUTESOLO 0"), 10, "MUTESOLO 1");
    ASSERT_TRUE(SIM_FN(SetTrackStateChunk)(track, chunk.c_str(), false));
    bytes.replace(bytes.find("MUTESOLO 0"), 10, "MUTESOLO 1");
    EXPECT_EQ(Project().Save(), bytes);
  }
};

TEST_F(SimProjectFileTest, AnUnchangedProjectIsSavedAsTheSameBytes) {
  for (const char* name : Fixtures) {
    const std::string bytes = LoadFixture(name);
    // Without this guard an empty read could be compared with an empty project and prove nothing.
    ASSERT_FALSE(bytes.empty()) << name;
    EXPECT_EQ(Project().Save(), bytes) << name;
    SimProject again;
    std::string error;
    // The saved text goes into a second project and is saved again, which shows that the text is
    // also read in full, beyond the first project merely handing back what it was given.
    ASSERT_TRUE(again.Load(Project().Save(), error)) << name << ": " << error;
    EXPECT_EQ(again.Save(), bytes) << name;
  }
}

TEST_F(SimProjectFileTest, AChangedValueRewritesOnlyItsOwnLine) {
  const std::string bytes = LoadFixture("reaper-written.RPP");
  ASSERT_EQ(Project().Tracks.size(), 1u); // the byte-order mark does not hide the project
  ext::MediaTrack* track = SIM_FN(GetTrack)(nullptr, 0);
  EXPECT_DOUBLE_EQ(SIM_FN(GetMediaTrackInfo_Value)(track, "D_VOL"), 0.8);
  ASSERT_TRUE(SIM_FN(SetMediaTrackInfo_Value)(track, "D_VOL", 0.5));
  std::string expected = bytes;
  // The blank after 0.8 is part of the match, so that a value such as 0.85 is not taken for it,
  // and the remaining fields of the line stay in the expected text as the file has them.
  expected.replace(expected.find("VOLPAN 0.8 "), 11, "VOLPAN 0.5 ");
  EXPECT_EQ(Project().Save(), expected);

  // A line the track lacks is added in the file's own indentation and line ends.
  ASSERT_TRUE(SIM_FN(SetMediaTrackInfo_Value)(track, "I_PERFFLAGS", 2));
  // The new PERF line has to stand among the track's own lines, directly before the first item,
  // with CR LF and the four blanks its neighbours have.
  EXPECT_NE(Project().Save().find("\r\n    PERF 2\r\n    <ITEM"), std::string::npos);
}

TEST_F(SimProjectFileTest, StateChunksComeUnindentedAndGoBackInPlace) {
  const std::string bytes = LoadFixture("reaper-written.RPP");
  ext::MediaTrack* track = SIM_FN(GetTrack)(nullptr, 0);
  const std::string chunk = TrackChunk(track);
  // rfind with start position 0 can match at the very beginning and nowhere else, so this reads as
  // "starts with".
  EXPECT_EQ(
      chunk.rfind("<TRACK '{5D1E2F30-4A5B-4C6D-8E7F-90A1B2C3D4E5}'\nNAME \"Lead vocal\"\n", 0), 0u);
  EXPECT_EQ(chunk.find('\r'), std::string::npos);
  // The blanks at the end of the note line belong to its text. Indentation is stripped at the
  // front of a line, but nothing may be trimmed at its end.
  EXPECT_NE(chunk.find("\n|Take two was the one   \n"), std::string::npos);
  ASSERT_TRUE(SIM_FN(SetTrackStateChunk)(track, chunk.c_str(), false));
  // The chunk went out without indentation or CR, yet setting it back unchanged must give the
  // file's bytes, so the project has to match the chunk's lines with those it already holds.
  EXPECT_EQ(Project().Save(), bytes);

  // A chunk changed by an extension takes the file's indentation and line ends.
  ExpectOneLineChangedBack(track, chunk, bytes);
}

TEST_F(SimProjectFileTest, EmptyTakeLanesKeepTheirPlaces) {
  const std::string bytes = LoadFixture("take-lanes.RPP");
  ext::MediaItem* item = FirstItem();
  // Empty lanes count as takes: three named takes and three empty lanes make 6.
  ASSERT_EQ(SIM_FN(CountTakes)(item), 6);
  // Lanes 0, 2 and 5 are empty: REAPER hands out no take for them.
  const char* names[] = {nullptr, "Verse MIDI", nullptr, "Chorus MIDI", "bass.wav", nullptr};
  for (int i = 0; i < 6; ++i) {
    // The index is the lane, not the position among the real takes. "Chorus MIDI" is the second
    // real take but is found at 3, and IP_TAKENUMBER must answer 3 as well.
    ext::MediaItem_Take* take = SIM_FN(GetMediaItemTake)(item, i);
    if (names[i] == nullptr) {
      EXPECT_EQ(take, nullptr) << i;
      continue;
    }
    ASSERT_NE(take, nullptr) << i;
    EXPECT_STREQ(SIM_FN(GetTakeName)(take), names[i]);
    EXPECT_EQ(SIM_FN(GetMediaItemTakeInfo_Value)(take, "IP_TAKENUMBER"), i);
  }
  ext::MediaItem_Take* chorus = SIM_FN(GetMediaItemTake)(item, 3);
  // The active take is also counted in lanes. If the empty lanes were skipped, index 3 would point
  // past the three real takes.
  EXPECT_EQ(SIM_FN(GetActiveTake)(item), chorus);
  EXPECT_DOUBLE_EQ(SIM_FN(GetMediaItemTakeInfo_Value)(chorus, "D_VOL"), 0.5);

  // A change elsewhere in the item leaves the lanes and the active take as they were.
  ASSERT_TRUE(SIM_FN(SetMediaItemTakeInfo_Value)(chorus, "D_VOL", 0.25));
  // A separate project reads the saved text, so the lane count and the active take are checked in
  // what was written and not in the model that was changed.
  SimProject reloaded;
  std::string error;
  ASSERT_TRUE(reloaded.Load(Project().Save(), error)) << error;
  EXPECT_EQ(reloaded.Tracks[0]->Items[0]->Takes.size(), 6u);
  EXPECT_EQ(reloaded.Tracks[0]->Items[0]->ActiveTake, 3);

  // Choosing another take moves the SEL mark, and nothing else.
  ASSERT_TRUE(SIM_FN(SetMediaItemInfo_Value)(item, "I_CURTAKE", 1));
  const std::string saved = Project().Save();
  // The mark moves by rewriting two TAKE lines: lane 1 gains SEL and lane 3 loses it. The third
  // search checks that the empty last lane is still written just before the item closes.
  EXPECT_NE(saved.find("\r\n      TAKE SEL\r\n      NAME \"Verse MIDI\""), std::string::npos);
  EXPECT_NE(saved.find("\r\n      TAKE\r\n      NAME \"Chorus MIDI\""), std::string::npos);
  EXPECT_NE(saved.find("\r\n      TAKE NULL\r\n    >\r\n"), std::string::npos);
  ASSERT_TRUE(reloaded.Load(saved, error)) << error;
  EXPECT_EQ(reloaded.Tracks[0]->Items[0]->ActiveTake, 1);
  // Both changes are taken back, the selection to 3 and the volume from 0.25 to 0.5. The file must
  // then match byte for byte, so the rewritten lines have to come out in the form the file had.
  ASSERT_TRUE(SIM_FN(SetMediaItemInfo_Value)(item, "I_CURTAKE", 3));
  ASSERT_TRUE(SIM_FN(SetMediaItemTakeInfo_Value)(chorus, "D_VOL", 0.5));
  EXPECT_EQ(Project().Save(), bytes);
}

TEST_F(SimProjectFileTest, ReadingAGuidWritesNone) {
  const std::string bytes = LoadFixture("take-lanes.RPP");
  ext::MediaItem_Take* audio = SIM_FN(GetMediaItemTake)(FirstItem(), 4); // has no GUID line
  const auto* first =
      static_cast<ext::TGUID*>(SIM_FN(GetSetMediaItemTakeInfo)(audio, "GUID", nullptr));
  ASSERT_NE(first, nullptr);
  // A copy of the value, because the second call may answer the same address; comparing through
  // the two pointers would then compare the GUID with itself.
  const ext::TGUID kept = *first;
  const auto* second =
      static_cast<ext::TGUID*>(SIM_FN(GetSetMediaItemTakeInfo)(audio, "GUID", nullptr));
  EXPECT_EQ(std::memcmp(&kept, second, sizeof kept), 0);
  // The OR is zero just when the three fields are all zero, so this refuses a blank GUID.
  EXPECT_NE(kept.Data1 | kept.Data2 | kept.Data3, 0u);
  // The GUID made for the take is remembered between the two reads but must not reach the file, or
  // merely looking at a project would change it.
  EXPECT_EQ(Project().Save(), bytes);
}

TEST_F(SimProjectFileTest, TheProjectsOwnLinesAreKeptAsRead) {
  const std::string bytes = LoadFixture("reaper-written.RPP");
  // Fields are counted with the key as 0, so 2 is the second value after TIMEMODE.
  EXPECT_DOUBLE_EQ(Project().HeaderValue("TIMEMODE", 2, 0), 5);
  EXPECT_EQ(Project().ExtState("otherext", "key"), "a value");
  Project().SetExtState("reaqev", "slots", "1=x");
  const std::string saved = Project().Save();
  // The new section goes into the existing EXTSTATE block, after the one already there, at the
  // same depth and with CR LF. The value 1=x has no blanks and is written bare, while "a value"
  // keeps its quotes.
  EXPECT_NE(saved.find("\r\n  <EXTSTATE\r\n    <otherext\r\n      key \"a value\"\r\n    >\r\n"
                       "    <reaqev\r\n      slots 1=x\r\n    >\r\n  >\r\n"),
            std::string::npos);
  // Everything after the changed block is still as read.
  const std::size_t tracks = bytes.find("  <TRACK '");
  EXPECT_EQ(saved.substr(saved.find("  <TRACK '")), bytes.substr(tracks));
}

TEST_F(SimProjectFileTest, WhatIsNotAProjectFileIsRefusedAtOnceAndSaysWhy) {
  const std::string bytes = LoadFixture("take-lanes.RPP");
  // The process id in the name keeps test runs that overlap in time out of each other's folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("qev-sim-files-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string fifo = (folder / "pipe.RPP").string();
  // Opening a pipe for reading waits until someone opens it for writing, and nobody does here. The
  // kind of file must therefore be checked before the open, or this test would hang instead of
  // failing.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string text = (folder / "text.RPP").string();
  std::ofstream(text) << "not a project\n";
  // Sparse: it takes no room, and a read of it would take a while and 256 MB.
  const std::string huge = (folder / "huge.RPP").string();
  // The stream is a temporary that closes at the end of the statement, so its text is on disk
  // before the size is changed. The file starts like a project and is one byte over the limit,
  // which leaves its size as the reason for refusal.
  std::ofstream(huge) << "<REAPER_PROJECT\n";
  std::filesystem::resize_file(huge, MaxChunkBytes + 1);
  const struct {
    std::string Path;
    std::string Error;
  } cases[] = {
      {(folder / "missing.RPP").string(), "the file does not exist"},
      {fifo, "not a regular file (a folder, a pipe or a device)"},
      {folder.string(), "not a regular file (a folder, a pipe or a device)"},
      {text, "line 1: the text does not start with a block"},
      {huge, "the file is larger than 256 MB"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(Project().LoadFile(c.Path, error)) << c.Path;
    // Each message starts with the path that was asked for, so the caller can show it as it is.
    EXPECT_EQ(error, c.Path + ": " + c.Error);
  }
  // After five refusals the project still has its content and its file name, so a failed load must
  // not touch either before the new text has been accepted.
  EXPECT_EQ(Project().Save(), bytes);
  EXPECT_EQ(Project().FileName, FixturePath("take-lanes.RPP"));
  std::filesystem::remove_all(folder);
}

TEST_F(SimProjectFileTest, AnEffectChainReadFromAFileChangesOnlyItsOwnLines) {
  const std::string bytes = LoadFixture("reaper-written.RPP");
  ext::MediaTrack* track = SIM_FN(GetTrack)(nullptr, 0);
  // The track's normal chain and its record chain are counted apart; the fixture has one effect in
  // the first and none in the second.
  ASSERT_EQ(SIM_FX(TrackFX_GetCount)(track), 1);
  EXPECT_EQ(SIM_FX(TrackFX_GetRecCount)(track), 0);
  char name[256] = {};
  ASSERT_TRUE(SIM_FX(TrackFX_GetFXName)(track, 0, name, 256));
  EXPECT_STREQ(name, "VST: Example Compressor");
  const ext::TGUID* guid = SIM_FX(TrackFX_GetFXGUID)(track, 0);
  ASSERT_NE(guid, nullptr);
  EXPECT_EQ(GuidText(*guid), "{A1B2C3D4-E5F6-4708-99AA-BBCCDDEEFF00}");
  EXPECT_EQ(SIM_FX(TrackFX_GetNumParams)(track, 0), 0); // a plug-in this machine lacks
  EXPECT_TRUE(SIM_FX(TrackFX_GetEnabled)(track, 0));

  SIM_FX(TrackFX_SetEnabled)(track, 0, false);
  std::string expected = bytes;
  // The file stores bypass, the opposite of enabled, so switching the effect off turns the first
  // field from 0 to 1. The other two fields stay.
  expected.replace(expected.find("BYPASS 0 0 0"), 12, "BYPASS 1 0 0");
  EXPECT_EQ(Project().Save(), expected);
  EXPECT_FALSE(SIM_FX(TrackFX_GetEnabled)(track, 0));

  // The chunk written back keeps the effect, and its GUID keeps its address.
  ASSERT_TRUE(SIM_FN(SetTrackStateChunk)(track, TrackChunk(track).c_str(), false));
  // This compares addresses, not GUID values: an extension may hold on to the pointer, so setting
  // a chunk must keep the existing effect rather than build an equal one.
  EXPECT_EQ(SIM_FX(TrackFX_GetFXGUID)(track, 0), guid);
  EXPECT_EQ(Project().Save(), expected);

  // An effect added by name goes into the same block and reads back from the file.
  EXPECT_EQ(SIM_FX(TrackFX_AddByName)(track, "Sim EQ", false, -1), 1);
  EXPECT_EQ(SIM_FX(TrackFX_AddByName)(track, "Sim EQ", false, 0), 1); // found, not added
  EXPECT_EQ(SIM_FX(TrackFX_AddByName)(track, "nothing like it", false, -1), -1);
  // The offset 0x1000000 addresses the record chain, here its slot 0. The final false asks for a
  // copy, not a move, which is why the counts after reloading are 2 and 1.
  SIM_FX(TrackFX_CopyToTrack)(track, 1, track, 0x1000000, false);
  SimProject again;
  std::string error;
  ASSERT_TRUE(again.Load(Project().Save(), error)) << error;
  EXPECT_EQ(again.Tracks[0]->Fx.Count(), 2);
  EXPECT_EQ(again.Tracks[0]->RecFx.Count(), 1);
  EXPECT_EQ(again.Tracks[0]->Fx.At(1)->Name, "VST: Sim EQ (Sim Audio)");
  EXPECT_FALSE(again.Tracks[0]->Fx.Enabled(0));
  // The copy must get a GUID of its own, or the two effects could not be told apart.
  EXPECT_NE(again.Tracks[0]->RecFx.At(0)->GuidText, again.Tracks[0]->Fx.At(1)->GuidText);
}

// Another tool's file: four blanks or a tab per level, CR LF line ends.
TEST_F(SimProjectFileTest, ChunksOfAFileIndentedInItsOwnWayComeWithoutBlanksAndGoBackAsTheyWere) {
  // Neither step is the two blanks per level of REAPER's own files, so code that assumes a fixed
  // width per level fails for one of the two.
  for (const std::string step : {"    ", "\t"}) {
    const std::string bytes = "<REAPER_PROJECT 0.1 \"7.0/other\" 0\r\n" + step + "<TRACK\r\n" +
                              step + step + "NAME Bass\r\n" + step + step + "MUTESOLO 0 0 0\r\n" +
                              step + step + "<ITEM\r\n" + step + step + step +
                              "POSITION 6.45161290322581\r\n" + step + step + step +
                              "LENGTH 2\r\n" + step + step + ">\r\n" + step + ">\r\n>\r\n";
    std::string error;
    ASSERT_TRUE(Project().Load(bytes, error)) << error;
    ext::MediaTrack* track = SIM_FN(GetTrack)(nullptr, 0);
    const std::string chunk = TrackChunk(track);
    // Every level comes out flush left, nested items included, and CR LF becomes LF. The position
    // keeps its digits as they are in the file.
    EXPECT_EQ(chunk, "<TRACK\nNAME Bass\nMUTESOLO 0 0 0\n<ITEM\nPOSITION 6.45161290322581\n"
                     "LENGTH 2\n>\n>\n");
    EXPECT_EQ(ItemChunk(FirstItem()), "<ITEM\nPOSITION 6.45161290322581\nLENGTH 2\n>\n");
    ASSERT_TRUE(SIM_FN(SetTrackStateChunk)(track, chunk.c_str(), false));
    EXPECT_EQ(Project().Save(), bytes) << "the items are not indented anew";

    // The helper edits copies, and the next round loads a new text, so the changed mute does not
    // carry over.
    ExpectOneLineChangedBack(track, chunk, bytes);
  }
}

// Another tool's file that indents a track's items one level deeper than its own lines, and an
// effect chain's lines not at all: a track chunk set back keeps every line it leaves alone as
// the file had it, and changed and new lines take their neighbours' indentation.
TEST_F(SimProjectFileTest, ATrackChunkSetBackKeepsTheIndentationOfTheLinesItLeavesAlone) {
  // Each case makes one edit twice: chunkFrom to chunkTo in the unindented chunk, and fileFrom to
  // fileTo in the text expected from Save(). An empty "from" means no edit on that side. The last
  // case edits the chunk alone, so blanks, tabs and a CR put around its lines must leave the file
  // as it was.
  const struct {
    const char* what;
    const char* chunkFrom;
    const char* chunkTo;
    const char* fileFrom;
    const char* fileTo;
  } cases[] = {
      {"unchanged", "", "", "", ""},
      {"a changed line", "MUTESOLO 0 0 0\n", "MUTESOLO 1 0 0\n", "    MUTESOLO 0 0 0\n",
       "    MUTESOLO 1 0 0\n"},
      {"a changed line of the effect chain", "LASTSEL 0\n", "LASTSEL 1\n", "    LASTSEL 0\n",
       "    LASTSEL 1\n"},
      {"a line added to the track", "MUTESOLO 0 0 0\n", "MUTESOLO 0 0 0\nPERF 2\n",
       "    MUTESOLO 0 0 0\n", "    MUTESOLO 0 0 0\n    PERF 2\n"},
      {"a line added to an item", "NAME Ending\n", "NAME Ending\nMUTE 1 0\n",
       "        NAME Ending\n", "        NAME Ending\n        MUTE 1 0\n"},
      {"an item removed",
       "<ITEM\nPOSITION 0\nLENGTH 2.58064516129032\nNAME \"Verse one\"\n<SOURCE WAVE\n"
       "FILE \"bass.wav\"\n>\n>\n",
       "",
       "      <ITEM\n        POSITION 0\n        LENGTH 2.58064516129032\n"
       "        NAME \"Verse one\"\n        <SOURCE WAVE\n          FILE \"bass.wav\"\n"
       "        >\n      >\n",
       ""},
      {"an item added", "NAME Ending\n>\n",
       "NAME Ending\n>\n<ITEM\nPOSITION 9\nLENGTH 1\n<SOURCE WAVE\nFILE x.wav\n>\n>\n",
       "        NAME Ending\n      >\n",
       "        NAME Ending\n      >\n      <ITEM\n        POSITION 9\n        LENGTH 1\n"
       "        <SOURCE WAVE\n          FILE x.wav\n        >\n      >\n"},
      {"the chunk's lines indented by the extension", "NAME Bass\nMUTESOLO 0 0 0\n",
       "  NAME Bass\n\tMUTESOLO 0 0 0\r\n", "", ""},
  };
  for (const auto& c : cases) {
    // Loaded anew for each case, because the one before has already changed the project.
    const std::string bytes = LoadFixture("items-indented-deeper.RPP");
    ext::MediaTrack* track = SIM_FN(GetTrack)(nullptr, 0);
    std::string chunk = TrackChunk(track);
    std::string expected = bytes;
    if (*c.chunkFrom != '\0') {
      // A fixture that no longer holds the text stops the test here with the case's name; replace
      // would otherwise throw on the missing position.
      ASSERT_NE(chunk.find(c.chunkFrom), std::string::npos) << c.what;
      chunk.replace(chunk.find(c.chunkFrom), std::strlen(c.chunkFrom), c.chunkTo);
    }
    if (*c.fileFrom != '\0') {
      ASSERT_NE(expected.find(c.fileFrom), std::string::npos) << c.what;
      expected.replace(expected.find(c.fileFrom), std::strlen(c.fileFrom), c.fileTo);
    }
    ASSERT_TRUE(SIM_FN(SetTrackStateChunk)(track, chunk.c_str(), false)) << c.what;
    EXPECT_EQ(Project().Save(), expected) << c.what;
  }
}

// REAPER keeps the values it is given as numbers; only the file holds them as text.
TEST_F(SimProjectFileTest, TheCursorAndItemValuesReadBackAsTheNumbersGivenNotTheirText) {
  std::string error;
  ASSERT_TRUE(Project().Load("<REAPER_PROJECT 0.1 \"7.0/test\" 0\n  CURSOR 0\n  <TRACK\n"
                             "    <ITEM\n      POSITION 6.45161290322581\n      LENGTH 1\n"
                             "    >\n  >\n>\n",
                             error))
      << error;
  ext::MediaItem* item = FirstItem();
  const double position = SIM_FN(GetMediaItemInfo_Value)(item, "D_POSITION");
  // EXPECT_EQ and not EXPECT_DOUBLE_EQ, which would let the last few bits differ. An extension may
  // compare cursor and item positions exactly.
  EXPECT_EQ(position, 6.45161290322581);
  SIM_FN(SetEditCurPos2)(nullptr, position, false, false);
  EXPECT_EQ(SIM_FN(GetCursorPosition)(), position) << "the cursor goes exactly to the item";

  // A third has no finite decimal form, so number and text must differ: the model answers the
  // exact double, while the saved line holds 0.33333333333333.
  const double third = 1.0 / 3.0;
  ASSERT_TRUE(SIM_FN(SetMediaItemInfo_Value)(item, "D_LENGTH", third));
  EXPECT_EQ(SIM_FN(GetMediaItemInfo_Value)(item, "D_LENGTH"), third);
  EXPECT_NE(Project().Save().find("LENGTH 0.33333333333333\n"), std::string::npos);
  // A chunk set from outside holds text: its values are what the text says.
  ASSERT_TRUE(SIM_FN(SetItemStateChunk)(item, ItemChunk(item).c_str(), false));
  // Setting the item's own chunk back is therefore not neutral for the number. It is now what the
  // text says, a little less than a third.
  EXPECT_EQ(SIM_FN(GetMediaItemInfo_Value)(item, "D_LENGTH"), 0.33333333333333);
}

} // namespace
} // namespace qev::sim
