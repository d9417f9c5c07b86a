// The MIDI editor's event filter of a take: read from the item's EVTFILTER line, written back
// only when a value changed, with reals in five decimals.
#include "midi_fixture.h"

namespace qev::ext {
namespace {

class MidiFilterTest : public MidiTest {
protected:
  void LoadFilterLine(const std::string& line) {
    sim::SimMidiEvents events;
    events.Notes.push_back({0, 10, 0, 60, 100, 0, false, false});
    Load("<REAPER_PROJECT 0.1\n" + TrackText({"keys"}, MidiItemText(events, line)) + ">\n");
    reaper::activeProject();
  }
  static TMidiFilter& Filter() { return Midi().Filter(); }
  static std::string ItemChunk() {
    return sim::Session().CurrentProject().Tracks[0]->Items[0]->Chunk();
  }
  // The first EVTFILTER line of the item.
  static std::string FilterLine() {
    const std::string chunk = ItemChunk();
    const std::size_t at = chunk.find("\nEVTFILTER ");
    return chunk.substr(at + 1, chunk.find('\n', at + 1) - at - 1);
  }
};

TEST_F(MidiFilterTest, LoadReadsTheFirstLineWithDefaultsForMissingValues) {
  // The fixture's own line follows this one: the first wins.
  LoadFilterLine("        EVTFILTER 3 144 60 1 127 0 1 2 3 0,5 1.25\n");
  Filter().Load();
  const struct {
    TMidiFilter::TField Field;
    double Value;
  } cases[] = {{TMidiFilter::fChannels, 3},  {TMidiFilter::fEventType, 144},
               {TMidiFilter::fKey, 60},      {TMidiFilter::fLen, 3},
               {TMidiFilter::fLenLo, 0.5},   {TMidiFilter::fLenHi, 1.25},
               {TMidiFilter::fPosLo, -1},    {TMidiFilter::fPos, 0},
               {TMidiFilter::fParamHi, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(Filter().Get(c.Field), c.Value) << TMidiFilter::Fields[c.Field].Name;
  }
  EXPECT_FALSE(Filter().Changed());
  EXPECT_EQ(Filter().eventTypeStr(), "_app_notes");
}

TEST_F(MidiFilterTest, ANonIntegerValueFailsWithTheEarlierValuesStored) {
  LoadFilterLine("        EVTFILTER 5 176 x 1\n");
  EXPECT_THROW(Filter().Load(), EModelError);
  EXPECT_EQ(Filter().Get(TMidiFilter::fChannels), 5);
  EXPECT_EQ(Filter().Get(TMidiFilter::fEventType), 176);
  EXPECT_EQ(Filter().Get(TMidiFilter::fValLo), 0); // never read: a new filter holds zeros
}

TEST_F(MidiFilterTest, WritingTheSameValueChangesNothing) {
  LoadNotes({{0, 10, 60}});
  Filter().Load();
  Midi().SetActiveEvent(Midi().Notes(0));
  const std::string before = ItemChunk();
  Filter().Set(TMidiFilter::fChannels, 0);
  Filter().Set(TMidiFilter::fLenLo, -1);
  EXPECT_FALSE(Filter().Changed());
  Filter().Save();
  EXPECT_EQ(ItemChunk(), before);
  EXPECT_NE(Midi().activeEvent(), nullptr);

  Filter().Reset(); // the reset values differ from the line's, but only writes mark a change
  Filter().Save();
  EXPECT_EQ(ItemChunk(), before);
}

TEST_F(MidiFilterTest, SaveWritesEveryValueAndKeepsTheChangedFlag) {
  LoadNotes({{0, 10, 60}});
  Filter().Load();
  Midi().SetActiveEvent(Midi().Notes(0));
  Filter().Set(TMidiFilter::fEventType, 176);
  Filter().Set(TMidiFilter::fLenLo, 0.5);
  Filter().Set(TMidiFilter::fPosRepeat, 2.123456);
  Filter().Save();
  EXPECT_EQ(FilterLine(),
            "EVTFILTER 0 176 -1 -1 -1 0 0 0 0 0.50000 -1 -1 -1 0 2.12346 0 -1 -1");
  EXPECT_TRUE(Filter().Changed());
  EXPECT_EQ(Midi().activeEvent(), nullptr);
  EXPECT_TRUE(fMainCommands.empty());
  EXPECT_EQ(Filter().eventTypeStr(), "_app_ccs");

  // Read back, and with the inline editor open the inline editor is refreshed.
  Filter().Load();
  EXPECT_EQ(Filter().Get(TMidiFilter::fLenLo), 0.5);
  MidiEditor::setTakeForInlineEditor(&Take());
  fMainCommands.clear();
  Filter().Set(TMidiFilter::fKey, 61);
  Filter().Save();
  EXPECT_EQ(fMainCommands, std::vector<int>{CmdRefreshInlineEditor});
}

TEST_F(MidiFilterTest, AnItemWithoutTheLineIsWrittenBackUnchanged) {
  Load("<REAPER_PROJECT 0.1\n" +
       TrackText({"keys"}, "    <ITEM\n      POSITION 0\n      LENGTH 8\n      <SOURCE MIDI\n"
                           "        HASDATA 1 960 QN\n      >\n    >\n") +
       ">\n");
  reaper::activeProject();
  Filter().Load();
  EXPECT_EQ(Filter().Get(TMidiFilter::fEventType), -1);
  const std::string before = ItemChunk();
  Filter().Set(TMidiFilter::fEventType, 224);
  Filter().Save();
  EXPECT_EQ(ItemChunk(), before);
}

} // namespace
} // namespace qev::ext
