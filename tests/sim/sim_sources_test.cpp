// Sources made from files in the simulated REAPER: MIDI files read into a source's events with
// their length by the file's tempo, a source set into a take in place of its own (which then
// belongs to the caller), destroying only what the caller owns, and a new item with a take of an
// empty MIDI source whose take values are saved with the project.
#include "extension/host/reapersdk.h"
#include "sim/reaper/sim_midifile.h"
#include "sim/reaper/sim_project.h"
#include "sim/reaper/sim_sources.h"
#include "tests/common/temp_folder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

namespace qev::sim {
namespace {

#define MODEL_FN(name) reinterpret_cast<decltype(ext::TReaperApi::name)>(ModelFunction(#name))
#define SOURCE_FN(name) reinterpret_cast<decltype(ext::TReaperApi::name)>(SourceFunction(#name))
#define MIDI_FN(name) reinterpret_cast<decltype(ext::TReaperApi::name)>(MidiFunction(#name))

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (const int v : values) {
    out += static_cast<char>(v);
  }
  return out;
}

std::string Track(const std::string& events) {
  const auto n = events.size();
  return "MTrk" +
         Bytes({static_cast<int>(n >> 24), static_cast<int>((n >> 16) & 0xFF),
                static_cast<int>((n >> 8) & 0xFF), static_cast<int>(n & 0xFF)}) +
         events;
}

std::string File(int format, int tracks, int division, const std::string& body) {
  return "MThd" + Bytes({0, 0, 0, 6, 0, format, 0, tracks, division >> 8, division & 0xFF}) + body;
}

const std::string EndOfTrack = Bytes({0xFF, 0x2F, 0});

// 60 beats a minute, C4 and E4 of a beat each (the second ended by a note-on of velocity 0 in
// running status), a beat of rest: three seconds at 480 ticks a beat.
std::string ThreeSeconds() {
  return File(
      0, 1, 480,
      Track(Bytes({0,    0xFF, 0x51, 3, 0x0F, 0x42, 0x40, 0,    0x90, 60, 100, 0x83, 0x60,
                   0x80, 60,   0,    0, 0x90, 64,   80,   0x83, 0x60, 64, 0,   0x83, 0x60}) +
            EndOfTrack));
}

TEST(SimMidiFile, FilesAreReadWithTheirTempoAndEveryTrackMerged) {
  SimMidiFile file;
  std::string error;
  ASSERT_TRUE(ReadMidiFile(ThreeSeconds(), file, error)) << error;
  EXPECT_EQ(file.Events.Ticks, 480);
  EXPECT_DOUBLE_EQ(file.Seconds, 3.0);
  ASSERT_EQ(file.Events.Notes.size(), 2u);
  EXPECT_EQ(file.Events.Notes[1].Pitch, 64);
  EXPECT_EQ(file.Events.Notes[1].Start, 480);
  EXPECT_EQ(file.Events.Notes[1].End, 960);

  // A tempo track (120 beats a minute, 240 after a beat) and two tracks: one note still sounding
  // at its track's end, a controller, a program change, a SysEx and a text.
  const std::string tempo = Track(
      Bytes({0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20, 0x87, 0x40, 0xFF, 0x51, 3, 0x03, 0xD0, 0x90, 0}) +
      EndOfTrack);
  const std::string first = Track(Bytes({0, 0x91, 50, 90, 0x8F, 0x00}) + EndOfTrack);
  const std::string second = Track(Bytes({0, 0xB2, 7, 100,  10, 0xC2, 5,   0,   0xF0, 3,   1,
                                          2, 0xF7, 0, 0xFF, 1,  2,    'h', 'i', 0x87, 0x40}) +
                                   EndOfTrack);
  ASSERT_TRUE(ReadMidiFile(File(1, 3, 960, tempo + first + second), file, error)) << error;
  ASSERT_EQ(file.Events.Notes.size(), 1u);
  EXPECT_EQ(file.Events.Notes[0].Channel, 1);
  EXPECT_EQ(file.Events.Notes[0].End, 1920); // 0x8F 0x00 ticks
  EXPECT_EQ(file.Events.EndPosition, 1920);
  EXPECT_DOUBLE_EQ(file.Seconds, 0.5 + 0.25); // a beat at 120, a beat at 240
  ASSERT_EQ(file.Events.CCs.size(), 2u);
  EXPECT_EQ(file.Events.CCs[1].Status, 0xC0);
  ASSERT_EQ(file.Events.Texts.size(), 2u);
  EXPECT_EQ(file.Events.Texts[0].Message, Bytes({1, 2}));
  EXPECT_EQ(file.Events.Texts[1].Message, "hi");
}

TEST(SimMidiFile, WhatIsNoReadableFileIsRefusedWithAReason) {
  const std::string good = ThreeSeconds();
  const std::string cases[] = {
      "",
      "MThx" + good.substr(4),
      File(0, 1, 0xE728, good.substr(14)),                      // frames, not ticks per beat
      File(2, 1, 480, good.substr(14)),                         // format 2
      good.substr(0, good.size() - 5),                          // cut short
      File(0, 1, 480, Track(Bytes({0, 60, 100}) + EndOfTrack)), // data without a status
      File(0, 1, 480, Track(Bytes({0, 0xFF, 1, 0x7F}))),        // a text longer than its track
      File(0, 1, 480, Track(Bytes({0, 0xF2, 1, 2}))),           // a system message
  };
  for (const std::string& bytes : cases) {
    SimMidiFile file;
    std::string error;
    EXPECT_FALSE(ReadMidiFile(bytes, file, error)) << bytes.size();
    EXPECT_FALSE(error.empty());
  }
}

class SimSourcesTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetSession();
    std::string error;
    ASSERT_TRUE(Session().CurrentProject().Load(
        "<REAPER_PROJECT 0.1 \"7.0/test\" 0\n  <TRACK\n    <ITEM\n      POSITION 0\n"
        "      LENGTH 4\n      <SOURCE MIDI\n        HASDATA 1 960 QN\n        E 0 90 30 40\n"
        "        E 960 80 30 00\n        E 0 b0 7b 00\n      >\n    >\n  >\n>\n",
        error))
        << error;
    Take = Session().CurrentProject().Tracks[0]->Items[0]->Takes[0].get();
    TakeHandle = reinterpret_cast<ext::MediaItem_Take*>(Take);
  }
  void TearDown() override { ResetSession(); }

  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = (Folder.Path() / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  double Length(ext::PCM_source* source) {
    double length = -1;
    EXPECT_TRUE(MODEL_FN(PCM_Source_GetSectionInfo)(source, nullptr, &length, nullptr));
    return length;
  }
  bool Valid(ext::PCM_source* source) { return MODEL_FN(ValidatePtr)(source, "PCM_source*"); }

  common::testing::TTempFolder Folder{"qev_sim_sources_"};
  SimTake* Take = nullptr;
  ext::MediaItem_Take* TakeHandle = nullptr;
};

TEST_F(SimSourcesTest, ASourceFromAFileReplacesTheTakesAndTheOldOneIsTheCallersToDestroy) {
  const auto create = SOURCE_FN(PCM_Source_CreateFromFileEx);
  const auto destroy = SOURCE_FN(PCM_Source_Destroy);
  const auto takeSource = MODEL_FN(GetMediaItemTake_Source);
  const auto takeInfo = MODEL_FN(GetSetMediaItemTakeInfo);
  const std::string path = Write("song.mid", ThreeSeconds());
  EXPECT_EQ(create(path.c_str(), true), nullptr); // MIDI import refused
  EXPECT_EQ(create(Write("song.wav", ThreeSeconds()).c_str(), false), nullptr);
  EXPECT_EQ(create((path + ".gone.mid").c_str(), false), nullptr);

  ext::PCM_source* made = create(path.c_str(), false);
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(Valid(made));
  EXPECT_DOUBLE_EQ(Length(made), 3.0);
  ext::PCM_source* old = takeSource(TakeHandle);
  ASSERT_NE(old, nullptr);
  // Only a source of its own can be given: the take's current one is refused.
  EXPECT_EQ(takeInfo(TakeHandle, "P_SOURCE", old), nullptr);

  EXPECT_EQ(takeInfo(TakeHandle, "P_SOURCE", made), made);
  EXPECT_EQ(takeSource(TakeHandle), made);
  int notes = 0;
  EXPECT_EQ(MIDI_FN(MIDI_CountEvts)(TakeHandle, &notes, nullptr, nullptr), 2);
  EXPECT_DOUBLE_EQ(Length(made), 3.0);
  // The chunk keeps its indentation and the project saves and loads the same.
  const std::string saved = Session().CurrentProject().Save();
  EXPECT_NE(saved.find("      <SOURCE MIDI\n        HASDATA 1 480 QN\n"), std::string::npos)
      << saved;
  SimProject copy;
  std::string error;
  ASSERT_TRUE(copy.Load(saved, error)) << error;
  EXPECT_EQ(copy.Save(), saved);

  // The old source lives on with its block until its owner destroys it; the take's is refused.
  EXPECT_TRUE(Valid(old));
  EXPECT_EQ(reinterpret_cast<SimSource*>(old)->Type(), "MIDI");
  destroy(made);
  EXPECT_TRUE(Valid(made));
  destroy(old);
  EXPECT_FALSE(Valid(old));
  EXPECT_TRUE(Session().OwnSources.empty());
}

TEST_F(SimSourcesTest, ANewItemGetsATakeWithAnEmptyMidiSourceAndSavesWithItsTakeValues) {
  SimProject& project = Session().CurrentProject();
  const auto track = reinterpret_cast<ext::MediaTrack*>(project.Tracks[0].get());
  const auto takeInfo = MODEL_FN(GetSetMediaItemTakeInfo);
  EXPECT_EQ(MODEL_FN(AddMediaItemToTrack)(reinterpret_cast<ext::MediaTrack*>(&project.Master())),
            nullptr);
  ext::MediaItem* item = MODEL_FN(AddMediaItemToTrack)(track);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(MODEL_FN(GetTrackNumMediaItems)(track), 2);
  EXPECT_EQ(MODEL_FN(CountTakes)(item), 0);
  EXPECT_EQ(MODEL_FN(GetActiveTake)(item), nullptr);

  ext::MediaItem_Take* take = MODEL_FN(AddTakeToMediaItem)(item);
  ASSERT_NE(take, nullptr);
  EXPECT_EQ(MODEL_FN(GetActiveTake)(item), take);
  EXPECT_EQ(takeInfo(take, "P_SOURCE", nullptr), nullptr); // nothing to hand out yet
  EXPECT_FALSE(MODEL_FN(TakeIsMIDI)(take));

  const auto create = SOURCE_FN(PCM_Source_CreateFromType);
  EXPECT_EQ(create("WAVE"), nullptr);
  ext::PCM_source* midi = create("MIDI");
  ASSERT_NE(midi, nullptr);
  EXPECT_EQ(takeInfo(take, "P_SOURCE", midi), midi);
  // The take had no source to give back, so none is left for anybody to destroy.
  EXPECT_TRUE(Session().OwnSources.empty());
  EXPECT_TRUE(MODEL_FN(TakeIsMIDI)(take));
  int notes = -1;
  EXPECT_EQ(MIDI_FN(MIDI_CountEvts)(take, &notes, nullptr, nullptr), 0);
  EXPECT_EQ(notes, 0);

  // Take values with line breaks, control characters and every quote come back as they went in,
  // also after a save and a load; setting a value again replaces it.
  const std::string notation = "2.24|english|h|d|0:1\r\\relative {\r\r}  ";
  const std::string quotes = "say \"a\" 'b' `c`";
  EXPECT_STREQ(static_cast<const char*>(takeInfo(take, "P_EXT:lilypond", (void*)"first")), "first");
  EXPECT_EQ(takeInfo(take, "P_EXT:absent", nullptr), nullptr);
  takeInfo(take, "P_EXT:lilypond", const_cast<char*>(notation.c_str()));
  takeInfo(take, "P_EXT:plain", const_cast<char*>("a plain value"));
  takeInfo(take, "P_EXT:quotes", const_cast<char*>(quotes.c_str()));
  const std::string saved = project.Save();
  // A value a word keeps stands on a line of its key; the others are kept in base64.
  EXPECT_NE(saved.find("      <EXT\n        <lilypond\n"
                       "          Mi4yNHxlbmdsaXNofGh8ZHwwOjENXHJlbGF0aXZlIHsNDX0gIA==\n"
                       "        >\n        plain \"a plain value\"\n"),
            std::string::npos)
      << saved;
  EXPECT_EQ(saved.find("first"), std::string::npos);
  SimProject copy;
  std::string error;
  ASSERT_TRUE(copy.Load(saved, error)) << error;
  EXPECT_EQ(copy.Save(), saved);
  SimTake& loaded = *copy.Tracks[0]->Items[1]->Takes[0];
  EXPECT_EQ(loaded.ExtValue("lilypond"), notation);
  EXPECT_EQ(loaded.ExtValue("plain"), "a plain value");
  EXPECT_EQ(loaded.ExtValue("quotes"), quotes);
  EXPECT_EQ(loaded.Source().Type(), "MIDI");

  // A second take follows on its own TAKE line; the first stays the active one.
  ext::MediaItem_Take* second = MODEL_FN(AddTakeToMediaItem)(item);
  EXPECT_EQ(MODEL_FN(CountTakes)(item), 2);
  EXPECT_EQ(MODEL_FN(GetActiveTake)(item), take);
  EXPECT_EQ(MODEL_FN(GetMediaItemTake)(item, 1), second);
}

} // namespace
} // namespace qev::sim
