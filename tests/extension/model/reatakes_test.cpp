#include "model_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qev::ext {
namespace {

// An item with three takes, the second of them named with two-byte letters.
std::string ItemText(const std::string& secondName) {
  return "    <ITEM\n      POSITION 0\n      LENGTH 4\n"
         "      NAME first\n      TAKEVOLPAN 0 0 -1\n"
         "      <SOURCE MIDI\n        HASDATA 1 960 QN\n        CFGEDITVIEW 0 0,125 60\n      >\n"
         "      TAKE\n      NAME " +
         secondName +
         "\n      <SOURCE MIDIPOOL\n        HASDATA 1 480 QN\n      >\n"
         "      TAKE\n      NAME third\n"
         "      <SOURCE SECTION\n        LENGTH 2\n        STARTPOS 0.5\n        MODE 2\n"
         "        <SOURCE WAVE\n          FILE a.wav\n        >\n      >\n    >\n";
}

class TakeTest : public ModelTest {
protected:
  void LoadTakes(const std::string& secondName) {
    Load("<REAPER_PROJECT 0.1\n" + TrackText({"A"}, ItemText(secondName)) + ">\n");
  }
  TItem& Item() { return *Project().tracks(0)->items(0); }
  TTake& Take(int index) { return *Item().takes(index); }
};

TEST_F(TakeTest, EachTakeGetsItsOwnPartOfTheItemChunk) {
  LoadTakes("second");
  const std::string chunk = Item().GetStateChunk();
  ASSERT_EQ(TTake::FindTakeParts(chunk).size(), 3u);

  int start = -1;
  const std::string first = Take(0).GetStateChunk(&start);
  EXPECT_EQ(static_cast<std::size_t>(start), chunk.find("NAME first") + 1);
  EXPECT_EQ(first.substr(0, 11), "NAME first\n");
  EXPECT_EQ(first.substr(first.size() - 3), "\n>\n"); // up to the next take's TAKE line

  const std::string last = Take(2).GetStateChunk(&start);
  const std::size_t third = chunk.find("NAME third");
  EXPECT_EQ(static_cast<std::size_t>(start), third + 1);
  EXPECT_EQ(last, chunk.substr(third, chunk.size() - 1 - third));
  EXPECT_EQ(last.back(), '\n'); // the item's closing ">" is not part of it

  // Searching from the part's start reaches that take's lines, not the item's own.
  std::string expected = chunk;
  expected.replace(expected.find("LENGTH 2"), 8, "LENGTH 3");
  EXPECT_EQ(reaper::SetChunkValue(chunk, "LENGTH", 1, "3", start), expected);
}

// Empty take lanes ("TAKE NULL") have no NAME line: the takes after them are found by their TAKE
// lines, so each reads its own ticks, zoom and source.
TEST_F(TakeTest, TakesAfterEmptyLanesReadTheirOwnPart) {
  Load(FixtureText("take-lanes.RPP"));
  ASSERT_EQ(Item().countTakes(), 6);
  EXPECT_EQ(Item().takes(0), nullptr);
  EXPECT_EQ(Item().takes(2), nullptr);
  EXPECT_EQ(Item().takes(5), nullptr);
  TTake& verse = *Item().takes(1);
  TTake& chorus = *Item().takes(3);
  TTake& bass = *Item().takes(4);
  EXPECT_EQ(Item().activeTake(), &chorus);
  EXPECT_EQ(verse.numTicks(), 960);
  EXPECT_DOUBLE_EQ(verse.hZoom(), 0.125 * 960 * 2);
  EXPECT_EQ(chorus.numTicks(), 480);
  EXPECT_DOUBLE_EQ(chorus.hZoom(), 0.25 * 480 * 2);
  EXPECT_EQ(verse.GetStateChunk().rfind("NAME \"Verse MIDI\"\n", 0), 0u);
  EXPECT_EQ(chorus.GetStateChunk().rfind("NAME \"Chorus MIDI\"\n", 0), 0u);
  EXPECT_EQ(bass.GetStateChunk().rfind("NAME bass.wav\n", 0), 0u);
  EXPECT_EQ(bass.GetStateChunk().find("HASDATA"), std::string::npos);
  EXPECT_THROW(bass.numTicks(), EModelError);
  EXPECT_TRUE(verse.isMIDI());
  EXPECT_FALSE(bass.isMIDI());
  EXPECT_EQ(bass.Source().Length(), 4);
  EXPECT_EQ(bass.Index(), 4);

  const std::vector<TTake::TPart> parts = TTake::FindTakeParts(Item().GetStateChunk());
  ASSERT_EQ(parts.size(), 6u);
  for (const std::size_t empty : {0u, 2u, 5u}) {
    EXPECT_EQ(parts[empty].Begin, parts[empty].End) << empty;
  }
}

TEST_F(TakeTest, PositionsCountCharactersNotBytes) {
  LoadTakes("second");
  int asciiStart = 0;
  const std::string ascii = Take(2).GetStateChunk(&asciiStart);
  LoadTakes("s\xC3\xA9\xC3\xA7ond"); // the same length in characters
  reaper::ClearProjects();
  int start = 0;
  EXPECT_EQ(Take(2).GetStateChunk(&start), ascii);
  EXPECT_EQ(start, asciiStart);
  EXPECT_EQ(Take(1).GetStateChunk().substr(0, 14), "NAME s\xC3\xA9\xC3\xA7ond\n");
}

// A first take written without a TAKE line, here without a NAME line either, starts at its
// first take line; the item's own lines before it are not part of it.
TEST_F(TakeTest, AFirstTakeWithoutNameOrTakeLineStartsAtItsSource) {
  Load("<REAPER_PROJECT 0.1\n" +
       TrackText({"A"}, "    <ITEM\n      POSITION 1\n      <SOURCE MIDI\n"
                        "        HASDATA 1 96 QN\n      >\n    >\n") +
       ">\n");
  int start = -1;
  EXPECT_EQ(Take(0).GetStateChunk(&start), "<SOURCE MIDI\nHASDATA 1 96 QN\n>\n");
  EXPECT_EQ(start, 18);
  EXPECT_EQ(Take(0).numTicks(), 96);
  // A chunk with no take lines at all has no parts: a take then gets the whole chunk.
  EXPECT_TRUE(TTake::FindTakeParts("<ITEM\nPOSITION 1\n>").empty());
}

TEST_F(TakeTest, TicksAreReadOnceAndZoomAcceptsEitherDecimalSeparator) {
  LoadTakes("second");
  TTake& take = Take(0);
  EXPECT_EQ(take.numTicks(), 960);
  EXPECT_DOUBLE_EQ(take.hZoom(), 0.125 * 960 * 2);
  std::string chunk = Item().GetStateChunk();
  chunk.replace(chunk.find("HASDATA 1 960"), 13, "HASDATA 1 120");
  ASSERT_TRUE(Item().SetStateChunk(chunk));
  EXPECT_EQ(take.numTicks(), 960);               // kept for the wrapper's life
  EXPECT_THROW(Take(2).numTicks(), EModelError); // an audio take has no ticks line
  EXPECT_TRUE(Take(1).Pooled());
  EXPECT_FALSE(Take(0).Pooled());
}

TEST_F(TakeTest, PhaseIsTheSignOfTheVolume) {
  LoadTakes("second");
  TTake& take = Take(0); // its volume is exactly 0
  EXPECT_TRUE(take.Phase());
  take.SetPhase(false);
  EXPECT_TRUE(take.Phase());
  take.SetVolume(0.5);
  take.SetPhase(true);
  EXPECT_EQ(take.Volume(), -0.5);
  take.SetPhase(false);
  EXPECT_EQ(take.Volume(), 0.5);
}

TEST_F(TakeTest, LilyPondNotationIsStoredTrimmed) {
  LoadTakes("second");
  TTake& take = Take(0);
  EXPECT_FALSE(take.isLilypond());
  EXPECT_EQ(take.lilyPondData(), "");
  take.SetLilyPondData("\r\n\n2.24|english|abc|2026-12-12|0:1\r\\relative { c' }\n\n");
  EXPECT_TRUE(take.isLilypond());
  EXPECT_EQ(take.lilyPondData(), "2.24|english|abc|2026-12-12|0:1\r\\relative { c' }");
}

TEST_F(TakeTest, NamesSourcesAndIdentity) {
  LoadTakes("second");
  bool speakPool = false;
  ModelServices.ProfileFlag = [&](std::string_view section, std::string_view key) {
    return section == "item_list" && key == "speak_pool" && speakPool;
  };
  EXPECT_EQ(Take(1).name(), "second");
  speakPool = true;
  EXPECT_EQ(Take(1).name(), "_app_pooled second");
  EXPECT_EQ(Take(0).name(), "first");
  EXPECT_EQ(Take(2).Hash(), "null"); // audio has no MIDI hash
  EXPECT_EQ(Take(0).Hash().size(), 16u);
  EXPECT_EQ(Take(0).GUId().size(), 38u);
  EXPECT_TRUE(Take(2).Source().reverse());
  EXPECT_EQ(Take(2).Source().startPos(), 0.5);
  EXPECT_EQ(Take(2).Source().Length(), 2);
  EXPECT_EQ(Take(0).Source().Length(), 4); // a whole source is as long as its item
  EXPECT_TRUE(Take(0).isMIDI());
  EXPECT_FALSE(Take(2).isMIDI());
  EXPECT_EQ(Take(2).Index(), 2);
}

} // namespace
} // namespace qev::ext
