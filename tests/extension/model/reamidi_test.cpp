// A MIDI take's events through TMIDI: wrapper lookups and their list order, navigation note by
// note and chord by chord with its fallbacks, CC values, counts, distinct pitches, deletes and
// the update bracket.
#include "midi_fixture.h"

#include <algorithm>
#include <random>

namespace qev::ext {
namespace {

constexpr double Quarter = 960;

class MidiEventsTest : public MidiTest {
protected:
  static double Seconds(double ticks) { return ticks / Quarter * 0.5; }
  static int IndexOf(const TMidiNote* note) { return note != nullptr ? note->Index() : -1; }
};

TEST_F(MidiEventsTest, AnEmptyTakeHasNoNextOrPreviousNote) {
  LoadNotes({});
  OpenEditor();
  EXPECT_EQ(Midi().NextNote(), nullptr);
  EXPECT_EQ(Midi().prevNote(), nullptr);
  EXPECT_EQ(Midi().NextCC(), nullptr);
  EXPECT_EQ(Midi().countNotes(), 0);
}

TEST_F(MidiEventsTest, NavigationFallsBackToTheGivenNoteOrTheOtherDirection) {
  LoadNotes({{0, 480, 60}, {960, 1440, 64}, {1920, 2400, 67}});
  OpenEditor();
  TMidiNote* last = Midi().Notes(2);
  EXPECT_EQ(Midi().NextNote(last), last);
  EXPECT_EQ(Midi().prevNote(Midi().Notes(0)), Midi().Notes(0));

  // The cursor after the last note: nothing lies ahead, so the last note before it answers.
  MidiEditor::SetPosition(Seconds(3000));
  EXPECT_EQ(IndexOf(Midi().NextNote()), 2);
  MidiEditor::SetPosition(0);
  EXPECT_EQ(IndexOf(Midi().prevNote()), 0); // a note at the cursor counts as before it
}

TEST_F(MidiEventsTest, NotesAtTheReferencePositionAreReached) {
  LoadNotes({{0, 480, 60}, {960, 1440, 64}, {960, 1440, 67}});
  OpenEditor();
  MidiEditor::SetPosition(Seconds(960));
  EXPECT_EQ(IndexOf(Midi().NextNote()), 1);
  EXPECT_EQ(IndexOf(Midi().NextNote(Midi().Notes(1))), 2); // the next note of the same chord
  EXPECT_EQ(IndexOf(Midi().prevNote(Midi().Notes(2))), 1);
}

// The active note at the cursor; the chord window of "1/512" is 960 / 256 = 3.75 ticks, so the
// note 2 ticks later still belongs to the current chord, and the next chord is at 960 and 961.
TEST_F(MidiEventsTest, ChordByChordPicksByTheSortSetting) {
  LoadNotes({{0, 480, 60}, {2, 480, 64}, {960, 1440, 67}, {960, 1440, 72}, {961, 1440, 65},
             {1920, 2400, 62}});
  OpenEditor();
  const struct {
    int Sort;
    int Expected;
  } cases[] = {{0, 3}, {1, 4}, {2, 2}};
  for (const auto& c : cases) {
    SetSetting("sort_chord_notes", c.Sort);
    Midi().SetActiveEvent(Midi().Notes(0));
    MidiEditor::SetPosition(0);
    EXPECT_EQ(IndexOf(Midi().NextNote(nullptr, false, true)), c.Expected) << c.Sort;
  }
  // Backwards from the chord at 960 the next chord down is the one at 0 and 2: its highest
  // note among those before the first one found.
  SetSetting("sort_chord_notes", 0);
  Midi().SetActiveEvent(Midi().Notes(3));
  MidiEditor::SetPosition(Seconds(960));
  EXPECT_EQ(IndexOf(Midi().prevNote(nullptr, false, true)), 1);
}

// At 97 quarter notes a minute the times of most ticks are not exact in binary; the cursor set
// to the active note's time still stands on that note, so the next note follows it.
TEST_F(MidiEventsTest, TheCursorOnTheActiveNoteStandsOnItsTick) {
  std::vector<NoteSpec> notes;
  for (int i = 0; i < 60; ++i) {
    notes.push_back({i * 37.0 + 11, i * 37.0 + 20, 60 + i % 12});
  }
  LoadNotes(notes);
  SimProject().SetHeaderValue("TEMPO", 1, 97, "TEMPO 120 4 4");
  OpenEditor();
  for (int i = 0; i + 1 < 60; ++i) {
    Midi().SetActiveEvent(Midi().Notes(i));
    MidiEditor::SetPosition(Midi().Notes(i)->Position());
    ASSERT_EQ(IndexOf(Midi().NextNote()), i + 1) << i;
    MidiEditor::SetPosition(Midi().Notes(i + 1)->Position());
    Midi().SetActiveEvent(Midi().Notes(i + 1));
    ASSERT_EQ(IndexOf(Midi().prevNote()), i) << i;
  }
}

TEST_F(MidiEventsTest, SamePitchSwitchesTheChordPickOff) {
  LoadNotes({{0, 480, 60}, {2, 480, 64}, {960, 1440, 60}});
  OpenEditor();
  MidiEditor::SetPosition(0);
  EXPECT_EQ(IndexOf(Midi().NextNote(nullptr, false, true, false)), 1); // the highest of the chord
  EXPECT_EQ(IndexOf(Midi().NextNote(nullptr, false, true, true)), 0);
  // From a given note, same pitch follows that note's pitch.
  EXPECT_EQ(IndexOf(Midi().NextNote(Midi().Notes(0), false, false, true)), 2);
}

TEST_F(MidiEventsTest, SameChannelFollowsTheGivenNote) {
  LoadNotes({{0, 480, 60, 1}, {960, 1440, 62, 0}, {1920, 2400, 64, 1}});
  OpenEditor();
  EXPECT_EQ(IndexOf(Midi().NextNote(Midi().Notes(0), true)), 2);
  EXPECT_EQ(IndexOf(Midi().NextNote(Midi().Notes(0), false)), 1);
}

TEST_F(MidiEventsTest, NotesOutsideTheItemAreSkipped) {
  // The item is 8 s long: 16 quarter notes.
  LoadNotes({{0, 480, 60}, {16 * Quarter, 16 * Quarter + 10, 62}});
  OpenEditor();
  EXPECT_EQ(Midi().NextNote(Midi().Notes(0)), Midi().Notes(0));
}

// Lookups keep wrappers most recent first; a wrapper found at position 64 stays, one at 65 moves
// to the front.
TEST_F(MidiEventsTest, WrappersFarDownTheListMoveToTheFront) {
  std::vector<NoteSpec> notes;
  for (int i = 0; i < 70; ++i) {
    notes.push_back({i * 10.0, i * 10.0 + 5, 60});
  }
  LoadNotes(notes);
  for (int i = 0; i < 70; ++i) {
    Midi().Notes(i);
  }
  std::vector<int> order = Midi().NoteListOrder();
  ASSERT_EQ(order[64], 5);
  ASSERT_EQ(order[65], 4);
  Midi().Notes(5);
  EXPECT_EQ(Midi().NoteListOrder(), order);
  Midi().Notes(4);
  order.erase(order.begin() + 65);
  order.insert(order.begin(), 4);
  EXPECT_EQ(Midi().NoteListOrder(), order);
}

// The list as a plain vector searched from its start, as the lookups were first written.
struct ReferenceList {
  std::vector<int> Indexes;
  void Lookup(int index) {
    const auto found = std::find(Indexes.begin(), Indexes.end(), index);
    if (found == Indexes.end()) {
      Indexes.insert(Indexes.begin(), index);
      return;
    }
    if (found - Indexes.begin() > 64) {
      Indexes.erase(found);
      Indexes.insert(Indexes.begin(), index);
    }
  }
  void Delete(int index) {
    std::erase(Indexes, index);
    for (int& i : Indexes) {
      i -= i > index ? 1 : 0;
    }
  }
  void Reset(std::size_t count) {
    if (Indexes.size() > count) {
      Indexes.resize(count);
    }
  }
};

TEST_F(MidiEventsTest, WrapperListsFollowTheLinearListOrder) {
  std::vector<NoteSpec> notes;
  for (int i = 0; i < 300; ++i) {
    notes.push_back({i * 10.0, i * 10.0 + 5, 40 + i % 40});
  }
  LoadNotes(notes);
  ReferenceList reference;
  std::mt19937 random(2024); // a fixed sequence of operations
  for (int step = 0; step < 3000; ++step) {
    const int count = Midi().countNotes();
    const int roll = static_cast<int>(random() % 100);
    const int index = static_cast<int>(random() % static_cast<unsigned>(std::max(count, 1)));
    if (roll < 90 && count > 0) {
      reference.Lookup(index);
      ASSERT_EQ(Midi().Notes(index)->Index(), index);
    } else if (roll < 97 && count > 0) {
      reference.Lookup(index);
      reference.Delete(index);
      ASSERT_TRUE(Midi().Notes(index)->Delete());
    } else {
      ReaperApi.MIDI_DeleteNote(Take().Handle(), count - 1); // behind the model's back
      reference.Reset(static_cast<std::size_t>(Midi().countNotes()));
      Midi().ResetNotesMemorized();
    }
    ASSERT_EQ(Midi().NoteListOrder(), reference.Indexes) << "step " << step;
  }
}

TEST_F(MidiEventsTest, DeletingANoteReindexesTheLaterWrappers) {
  LoadNotes({{0, 100, 60}, {200, 300, 62}, {400, 500, 64}, {600, 700, 65}});
  TMidiNote* first = Midi().Notes(0);
  TMidiNote* third = Midi().Notes(2);
  TMidiNote* fourth = Midi().Notes(3);
  Midi().SetActiveEvent(Midi().Notes(1));
  ASSERT_TRUE(Midi().Notes(1)->Delete());
  EXPECT_EQ(Midi().activeEvent(), nullptr);
  EXPECT_EQ(first->Index(), 0);
  EXPECT_EQ(third->Index(), 1);
  EXPECT_EQ(third->Pitch(), 64);
  EXPECT_EQ(fourth->Index(), 2);
  EXPECT_EQ(Midi().Notes(1), third);
  EXPECT_EQ(Midi().countNotes(), 3);
  // A delete REAPER refuses changes nothing.
  TMidiNote* gone = Midi().Notes(2);
  ASSERT_TRUE(ReaperApi.MIDI_DeleteNote(Take().Handle(), 2));
  EXPECT_FALSE(gone->Delete());
  EXPECT_FALSE(Midi().Notes(2)->Enabled());
}

TEST_F(MidiEventsTest, ValuesOfPitchBendAndControllers) {
  LoadNotes({}, {{0, 0xE0, 0, 0, 64}, {10, 0xB0, 0, 7, 100}});
  TMidiCC& bend = *Midi().CCs(0);
  TMidiCC& volume = *Midi().CCs(1);
  EXPECT_EQ(bend.Value(), 8192);
  bend.SetValue(100);
  EXPECT_EQ(bend.Msg2(), 100);
  EXPECT_EQ(bend.Msg3(), 0);
  bend.SetValue(8192);
  EXPECT_EQ(bend.Msg2(), 0);
  EXPECT_EQ(bend.Msg3(), 64);
  EXPECT_EQ(volume.Value(), 100);
  volume.SetValue(50);
  EXPECT_EQ(volume.Msg2(), 7);
  EXPECT_EQ(volume.Msg3(), 50);
  bend.Update();
  EXPECT_EQ(bend.Value(), 8192); // REAPER holds what the wrapper says
  EXPECT_EQ(volume.ValueStr(), "50 _app_value");
}

TEST_F(MidiEventsTest, AWriteREAPERRefusesLeavesTheWrapper) {
  LoadNotes({{0, 480, 60}});
  TMidiNote& note = *Midi().Notes(0);
  note.SetPitch(200);
  note.SetChannel(16);
  note.SetVelocity(0);
  EXPECT_EQ(note.Pitch(), 60);
  EXPECT_EQ(note.Channel(), 0);
  EXPECT_EQ(note.Velocity(), 100);
  note.SetPitch(61);
  EXPECT_EQ(note.Pitch(), 61);
}

TEST_F(MidiEventsTest, CountingCCsOfALane) {
  LoadNotes({}, {{0, 0xB0, 0, 7, 1},
                 {1, 0xB0, 1, 7, 2},
                 {2, 0xB0, 0, 10, 3},
                 {3, 0xE0, 0, 0, 64},
                 {4, 0xE0, 2, 5, 64},
                 {5, 0xD0, 0, 9, 0}});
  const struct {
    int Lane, Channel, Expected;
  } cases[] = {{7, -1, 2}, {7, 1, 1}, {10, -1, 1}, {513, -1, 2}, {513, 2, 1},
               {515, -1, 1}, {512, -1, 0}, {0x107, -1, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(Midi().countCCsOf(c.Lane, c.Channel), c.Expected) << c.Lane << " " << c.Channel;
  }
}

TEST_F(MidiEventsTest, UniqueNotesCountEachPitchOnce) {
  LoadNotes({{0, 100, 60}, {480, 580, 64}, {960, 1060, 60}});
  std::vector<TMidiNote*> notes;
  EXPECT_EQ(Midi().getUniqueNotes(&notes), 2u);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0]->Index(), 0);
  EXPECT_EQ(std::get<std::int64_t>(notes[0]->Data), 2);
  EXPECT_EQ(notes[1]->Pitch(), 64);
  EXPECT_EQ(std::get<std::int64_t>(notes[1]->Data), 1);

  std::vector<TMidiNote*> range;
  EXPECT_EQ(Midi().getNotesByBoundaries(&range, 0, Seconds(960)), 2u);
  EXPECT_EQ(Midi().getNotesByBoundaries(nullptr, Seconds(480), Seconds(961)), 2u);
}

TEST_F(MidiEventsTest, SelectionCountsAndRanks) {
  LoadNotes({{0, 10, 60, 0, true}, {20, 30, 62}, {40, 50, 64, 0, true}});
  EXPECT_EQ(Midi().countSelectedNotes(), 2);
  EXPECT_EQ(Midi().countEnabledNotes(), 3);
  EXPECT_EQ(Midi().selectedNotes(1)->Index(), 2);
  EXPECT_EQ(Midi().selectedNotes(2), nullptr);
  Midi().unselectAllNotes();
  EXPECT_EQ(Midi().countSelectedNotes(), 0);
}

TEST_F(MidiEventsTest, TheUpdateBracketSortsOnceAtItsEnd) {
  LoadNotes({{0, 10, 60}, {20, 30, 62}});
  Midi().beginUpdate();
  Midi().Notes(0)->SetPPQPosition(100);
  EXPECT_EQ(Midi().Notes(0)->Pitch(), 60); // not yet sorted
  Midi().beginUpdate();                      // brackets do not nest
  Midi().endUpdate();
  EXPECT_EQ(Midi().Notes(0)->Pitch(), 62);
  EXPECT_FALSE(Midi().UpdateFlag);
}

TEST_F(MidiEventsTest, SelectingACCNeverSorts) {
  LoadNotes({}, {{0, 0xB0, 0, 1, 1}, {10, 0xB0, 0, 2, 2}});
  const bool noSort = true;
  const double late = 500;
  ASSERT_TRUE(ReaperApi.MIDI_SetCC(Take().Handle(), 0, nullptr, nullptr, &late, nullptr, nullptr,
                                   nullptr, nullptr, &noSort));
  Midi().CCs(1)->SetSelected(true);
  EXPECT_FALSE(Midi().UpdateFlag);
  EXPECT_EQ(Midi().CCs(0)->PPQPosition(), 500);
  EXPECT_TRUE(Midi().CCs(1)->Selected());
}

TEST_F(MidiEventsTest, TheZoomCommandFollowsANewActiveNote) {
  LoadNotes({{0, 10, 60}}, {{0, 0xB0, 0, 1, 1}});
  Midi().SetActiveEvent(Midi().Notes(0));
  EXPECT_TRUE(fEditorCommands.empty());
  SetSetting("auto_hzoom_of_event", true);
  Midi().SetActiveEvent(Midi().CCs(0));
  Midi().SetActiveEvent(Midi().Notes(0));
  EXPECT_EQ(fEditorCommands, std::vector<int>{CmdMidiZoomToEvent});
}

TEST_F(MidiEventsTest, TextAndSysExEvents) {
  LoadNotes({});
  const std::string longText(3000, 'x');
  ASSERT_TRUE(ReaperApi.MIDI_InsertTextSysexEvt(Take().Handle(), false, false, 0, 1,
                                                longText.data(), 3000));
  EXPECT_EQ(Midi().countTextSysEx(), 1);
  EXPECT_EQ(Midi().TextSysExs(0)->Message(), longText);
  Midi().TextSysExs(0)->SeteventType(5);
  EXPECT_EQ(Midi().TextSysExs(0)->eventType(), 5);
  EXPECT_TRUE(Midi().TextSysExs(0)->Delete());
  EXPECT_EQ(Midi().countTextSysEx(), 0);
}

TEST_F(MidiEventsTest, InsertsConvertProjectTime) {
  LoadNotes({});
  Midi().beginUpdate();
  ASSERT_TRUE(Midi().insertNote(true, false, 1.0, 1.5, 2, 70, 90));
  ASSERT_TRUE(Midi().insertNote(false, false, 0.5, 0.75, 2, 71, 90));
  EXPECT_EQ(Midi().Notes(0)->Pitch(), 70); // no sort inside the bracket
  Midi().endUpdate();
  EXPECT_EQ(Midi().Notes(0)->Pitch(), 71);
  EXPECT_EQ(Midi().Notes(1)->PPQPosition(), 2 * Quarter);
  EXPECT_DOUBLE_EQ(Midi().Notes(1)->endPos(), 1.5);
  ASSERT_TRUE(Midi().insertCC(false, false, 0.5, 0xB0, 0, 7, 10));
  EXPECT_EQ(Midi().CCs(0)->PPQPosition(), Quarter);
  EXPECT_FALSE(Midi().Hash().empty());
}

} // namespace
} // namespace qev::ext
