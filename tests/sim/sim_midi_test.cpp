// A MIDI take's events in the simulated REAPER: read from the source block, changed by the
// MIDI_* functions with and without sorting, written back into the item chunk and the project
// file, and positions converted along the tempo map; the MIDI editor's key snap button.
#include "extension/host/reapersdk.h"
#include "platform/win_sim.h"
#include "sim/reaper/sim_midi.h"
#include "sim/reaper/sim_midieditor.h"
#include "sim/reaper/sim_project.h"

#include <gtest/gtest.h>
#include <string>

namespace qev::sim {
namespace {

// Takes both the function's type and its lookup string from one name, so the two cannot drift
// apart. A name the lookup does not know would surface as a call through a bad pointer and not as
// a compile error.
#define MIDI_FN(name) reinterpret_cast<decltype(ext::TReaperApi::name)>(MidiFunction(#name))
#define EDITOR_FN(name) reinterpret_cast<decltype(ext::TReaperApi::name)>(MidiEditorFunction(#name))
// MIDI_GetHash is fetched through this one: it comes from the project model's table and not from
// that of the MIDI functions.
#define MODEL_FN(name) reinterpret_cast<decltype(ext::TReaperApi::name)>(ModelFunction(#name))

// C4 on beat 1 (selected), E4 on beat 2 muted on channel 2, a CC 7 with a linear shape, a
// pitch bend, a text event and a SysEx; the source ends on beat 4.
const std::string Source = "      <SOURCE MIDI\n"
                           "        HASDATA 1 960 QN\n"
                           "        CCINTERP 32\n"
                           "        e 0 90 3c 60\n"
                           "        E 0 b0 07 40 1\n"
                           "        e 480 80 3c 00\n"
                           "        Em 480 91 40 50\n"
                           "        <X 0 0\n"
                           "          /wFoZWxsbw==\n"
                           "        >\n"
                           "        E 240 e0 00 40\n"
                           "        Em 240 81 40 00\n"
                           "        <x 0 0\n"
                           "          8AECA/c=\n"
                           "        >\n"
                           "        E 1440 b0 7b 00\n"
                           "        CCINTERP 32\n"
                           "        GUID {AAAAAAAA-0000-0000-0000-000000000001}\n"
                           "        KEYSNAP 0\n"
                           "        EVTFILTER 0 -1 -1 -1 -1 0 0 0 0 -1 -1 -1 -1 0 -1 0 -1 -1\n"
                           "      >\n";

// Wraps a source block in a one-track project whose item starts at 2 s. The source must bring its
// own indentation and a final line break, as the item's closing line follows it directly. The
// tempo text may span several lines, which is how a tempo envelope is added.
std::string ProjectWith(const std::string& source, const std::string& tempo = "TEMPO 120 4 4") {
  return "<REAPER_PROJECT 0.1 \"7.0/test\" 0\n  " + tempo +
         "\n  <TRACK\n    NAME keys\n    <ITEM\n      POSITION 2\n      LENGTH 4\n"
         "      NAME clip\n" +
         source + "    >\n  >\n>\n";
}

class SimMidiTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetSession();
    // Load uses a fatal assertion, which leaves only Load itself; the framework still sees the
    // failure and skips the test body.
    Load(ProjectWith(Source));
  }
  void TearDown() override { ResetSession(); }

  void Load(const std::string& text) {
    std::string error;
    ASSERT_TRUE(Session().CurrentProject().Load(text, error)) << error;
  }
  // Fetched anew on every call, because tests load again in mid-course and a stored reference
  // would then point into the old project.
  static SimTake& Take() { return *Session().CurrentProject().Tracks[0]->Items[0]->Takes[0]; }
  static ext::MediaItem_Take* Handle() { return reinterpret_cast<ext::MediaItem_Take*>(&Take()); }
  static std::string ItemChunk() { return Session().CurrentProject().Tracks[0]->Items[0]->Chunk(); }

  struct Note {
    bool Selected, Muted;
    double Start, End;
    int Channel, Pitch, Velocity;
  };
  // A function that returns a value cannot use a fatal assertion, so a failed read is reported and
  // the zeroed note is returned.
  static Note GetNote(int index) {
    Note n{};
    EXPECT_TRUE(MIDI_FN(MIDI_GetNote)(Handle(), index, &n.Selected, &n.Muted, &n.Start, &n.End,
                                      &n.Channel, &n.Pitch, &n.Velocity));
    return n;
  }

  // Built before SetUp and destroyed after TearDown, so the simulated window system is there for
  // the whole life of the session's content, including an open editor.
  platform::ScopedSimWindowSystem fWindows;
};

TEST_F(SimMidiTest, EventsAreReadFromTheSourceBlock) {
  int notes = 0, ccs = 0, texts = 0;
  // The total is the sum of the three kinds. A note-on and its note-off count as one note, and the
  // closing all-notes-off marks the source's end without counting as a CC.
  EXPECT_EQ(MIDI_FN(MIDI_CountEvts)(Handle(), &notes, &ccs, &texts), 6);
  EXPECT_EQ(notes, 2);
  EXPECT_EQ(ccs, 2);
  EXPECT_EQ(texts, 2);

  const Note c4 = GetNote(0);
  EXPECT_TRUE(c4.Selected);
  EXPECT_FALSE(c4.Muted);
  EXPECT_EQ(c4.Start, 0);
  // Times in the block are distances from the previous event, so they add up over all kinds: the
  // note-off stands 480 after the tick-0 events.
  EXPECT_EQ(c4.End, 480);
  EXPECT_EQ(c4.Pitch, 60);
  // The data bytes are hexadecimal: 3c is 60 and the velocity 60 is 96.
  EXPECT_EQ(c4.Velocity, 96);
  const Note e4 = GetNote(1);
  EXPECT_TRUE(e4.Muted);
  // Channels count from 0, so status 91 means channel 1 here. The note starts at 480 + 480 = 960
  // and ends after two more steps of 240, at 1440.
  EXPECT_EQ(e4.Channel, 1);
  EXPECT_EQ(e4.Start, 960);
  EXPECT_EQ(e4.End, 1440);

  int status = 0, chan = 0, msg2 = 0, msg3 = 0, shape = 0;
  double position = 0, tension = 0;
  ASSERT_TRUE(
      MIDI_FN(MIDI_GetCC)(Handle(), 1, nullptr, nullptr, &position, &status, &chan, &msg2, &msg3));
  EXPECT_EQ(status, 0xE0);
  // A pitch bend carries its low seven bits first: 0x40 * 128 + 0 = 8192, the centre. It stands
  // 240 after the text event at 960, hence at 1200.
  EXPECT_EQ(msg3 * 128 + msg2, 8192);
  EXPECT_EQ(position, 1200);
  ASSERT_TRUE(MIDI_FN(MIDI_GetCCShape)(Handle(), 0, &shape, &tension));
  // The shape is the extra word at the end of the CC's line, "E 0 b0 07 40 1".
  EXPECT_EQ(shape, 1);

  char message[16] = {};
  // The size goes both ways: the buffer's capacity on the way in, the message's length on the way
  // out. It must therefore be set again before the next call.
  int size = sizeof message;
  int type = 0;
  bool selected = false;
  ASSERT_TRUE(
      MIDI_FN(MIDI_GetTextSysexEvt)(Handle(), 0, nullptr, nullptr, nullptr, &type, message, &size));
  EXPECT_EQ(type, 1);
  EXPECT_EQ(std::string(message, size), "hello");
  size = sizeof message;
  ASSERT_TRUE(MIDI_FN(MIDI_GetTextSysexEvt)(Handle(), 1, &selected, nullptr, nullptr, &type,
                                            message, &size));
  // A SysEx is told from the text events by type -1, and the lower-case x of its block marks it as
  // selected.
  EXPECT_EQ(type, -1);
  EXPECT_TRUE(selected);
  // The length is given explicitly on both sides, since a SysEx is raw bytes and not a
  // zero-terminated string.
  EXPECT_EQ(std::string(message, size), std::string("\x01\x02\x03", 3));

  // Past the last event of a kind there is nothing.
  EXPECT_FALSE(MIDI_FN(MIDI_GetNote)(Handle(), 2, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr));
  EXPECT_FALSE(MIDI_FN(MIDI_GetCC)(Handle(), -1, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr));
}

TEST_F(SimMidiTest, AnUnchangedTakeIsSavedByteForByte) {
  const std::string text = ProjectWith(Source);
  // Reading a note makes the take's events get parsed; this alone must not lead to the source
  // lines being written anew.
  MIDI_FN(MIDI_GetNote)(Handle(), 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(Session().CurrentProject().Save(), text);
}

// Every change reaches the item chunk, and the chunk read back gives the same events.
TEST_F(SimMidiTest, ChangedEventsRoundTripThroughTheProjectFile) {
  const bool yes = true, no = false;
  const int pitch = 62;
  // Arguments passed as null keep their value, so only the selection and the pitch change here.
  ASSERT_TRUE(MIDI_FN(MIDI_SetNote)(Handle(), 0, &no, nullptr, nullptr, nullptr, nullptr, &pitch,
                                    nullptr, nullptr));
  // The last argument asks for no sorting, which makes no difference to the index: at tick 1920
  // the note comes after both others anyway.
  ASSERT_TRUE(MIDI_FN(MIDI_InsertNote)(Handle(), true, false, 1920, 2400, 9, 67, 100, &yes));
  ASSERT_TRUE(MIDI_FN(MIDI_InsertCC)(Handle(), false, true, 100, 0xB0, 3, 1, 127));
  ASSERT_TRUE(MIDI_FN(MIDI_SetCCShape)(Handle(), 0, 5, 0.25, nullptr));
  // At tick 10 this lies before the text event at 960, so it becomes index 0 and moves the SysEx
  // from index 1 to 2, the index deleted next.
  ASSERT_TRUE(MIDI_FN(MIDI_InsertTextSysexEvt)(Handle(), false, false, 10, 5, "la la", 5));
  ASSERT_TRUE(MIDI_FN(MIDI_DeleteTextSysexEvt)(Handle(), 2)); // the SysEx, sorted after "la la"

  const std::string saved = Session().CurrentProject().Save();
  EXPECT_NE(saved.find("KEYSNAP 0"), std::string::npos); // the source's other lines stay
  EXPECT_NE(saved.find("GUID {AAAAAAAA-0000-0000-0000-000000000001}"), std::string::npos);
  // The old project is dropped first, so everything read below can come only from the saved text.
  ResetSession();
  Load(saved);

  int notes = 0, ccs = 0, texts = 0;
  MIDI_FN(MIDI_CountEvts)(Handle(), &notes, &ccs, &texts);
  // Notes are 2 + 1 inserted, CCs 2 + 1 inserted, and texts 2 + 1 inserted - 1 deleted.
  EXPECT_EQ(notes, 3);
  EXPECT_EQ(ccs, 3);
  EXPECT_EQ(texts, 2);
  const Note changed = GetNote(0);
  EXPECT_EQ(changed.Pitch, 62);
  EXPECT_FALSE(changed.Selected);
  const Note inserted = GetNote(2);
  EXPECT_EQ(inserted.Channel, 9);
  EXPECT_EQ(inserted.Start, 1920);
  EXPECT_EQ(inserted.End, 2400);
  EXPECT_TRUE(inserted.Selected);

  int shape = 0, chan = 0;
  double tension = 0, position = -1;
  bool muted = false;
  // The inserted CC at tick 100 sorts between the one at 0 and the pitch bend at 1200, so it has
  // index 1, and the shape set earlier stays with index 0.
  ASSERT_TRUE(MIDI_FN(MIDI_GetCC)(Handle(), 1, nullptr, &muted, &position, nullptr, &chan, nullptr,
                                  nullptr));
  EXPECT_EQ(position, 100);
  EXPECT_EQ(chan, 3);
  EXPECT_TRUE(muted);
  ASSERT_TRUE(MIDI_FN(MIDI_GetCCShape)(Handle(), 0, &shape, &tension));
  EXPECT_EQ(shape, 5);
  EXPECT_EQ(tension, 0.25);
  char message[16] = {};
  int size = sizeof message, type = 0;
  ASSERT_TRUE(
      MIDI_FN(MIDI_GetTextSysexEvt)(Handle(), 0, nullptr, nullptr, nullptr, &type, message, &size));
  EXPECT_EQ(type, 5);
  EXPECT_EQ(std::string(message, size), "la la");
}

TEST_F(SimMidiTest, NoSortKeepsIndexesUntilTheSort) {
  const bool yes = true;
  const double late = 3000;
  // With the no-sort flag the note keeps index 0 although it now starts after the other one. Only
  // the start is given, so the end moves along: 480 + 3000 = 3480.
  ASSERT_TRUE(MIDI_FN(MIDI_SetNote)(Handle(), 0, nullptr, nullptr, &late, nullptr, nullptr, nullptr,
                                    nullptr, &yes));
  EXPECT_EQ(GetNote(0).Start, 3000); // still index 0
  EXPECT_EQ(GetNote(0).End, 3480);   // the length kept
  MIDI_FN(MIDI_Sort)(Handle());
  // After the sort E4 at 960 comes first, and the moved note has become index 1. Indexes taken
  // before a sort must not be used after it.
  EXPECT_EQ(GetNote(0).Pitch, 64);
  EXPECT_EQ(GetNote(1).Start, 3000);

  // Without the no-sort argument the write sorts at once.
  const double early = 0;
  ASSERT_TRUE(MIDI_FN(MIDI_SetNote)(Handle(), 1, nullptr, nullptr, &early, nullptr, nullptr,
                                    nullptr, nullptr, nullptr));
  // The moved note was index 1 when written, and the sort done by that same call brings it back to
  // index 0.
  EXPECT_EQ(GetNote(0).Pitch, 60);
}

TEST_F(SimMidiTest, WritesOutsideTheirRangesAreRefused) {
  // Each value lies just outside its range: channels end at 15, pitches at 127, and velocity 0 is
  // refused because MIDI reads a note-on with velocity 0 as a note-off.
  const int badChannel = 16, badPitch = 128, badVelocity = 0;
  const double negative = -1, beforeStart = 100;
  // Each row sets one argument and leaves the rest null, so a refusal can only be due to that one.
  struct Case {
    const int* Chan;
    const int* Pitch;
    const int* Vel;
    const double* Start;
    const double* End;
  } cases[] = {{&badChannel, nullptr, nullptr, nullptr, nullptr},
               {nullptr, &badPitch, nullptr, nullptr, nullptr},
               {nullptr, nullptr, &badVelocity, nullptr, nullptr},
               {nullptr, nullptr, nullptr, &negative, nullptr},
               {nullptr, nullptr, nullptr, nullptr, &negative}};
  for (const Case& c : cases) {
    EXPECT_FALSE(MIDI_FN(MIDI_SetNote)(Handle(), 0, nullptr, nullptr, c.Start, c.End, c.Chan,
                                       c.Pitch, c.Vel, nullptr));
  }
  const double start = 960;
  // Moves C4 to 960, where E4 also starts. Whichever of them sorts first, the end of 100 tried
  // next lies before the start of note 0.
  ASSERT_TRUE(MIDI_FN(MIDI_SetNote)(Handle(), 0, nullptr, nullptr, &start, nullptr, nullptr,
                                    nullptr, nullptr, nullptr));
  // An end before the start.
  EXPECT_FALSE(MIDI_FN(MIDI_SetNote)(Handle(), 0, nullptr, nullptr, nullptr, &beforeStart, nullptr,
                                     nullptr, nullptr, nullptr));
  // 0x90 is a note-on status, which a CC insert must not accept. The text type 16 is likewise out
  // of range, and note 5 does not exist.
  EXPECT_FALSE(MIDI_FN(MIDI_InsertCC)(Handle(), false, false, 0, 0x90, 0, 1, 1));
  EXPECT_FALSE(MIDI_FN(MIDI_InsertTextSysexEvt)(Handle(), false, false, 0, 16, "x", 1));
  EXPECT_FALSE(MIDI_FN(MIDI_DeleteNote)(Handle(), 5));
}

TEST_F(SimMidiTest, SelectionIsEnumeratedInIndexOrder) {
  const auto next = MIDI_FN(MIDI_EnumSelNotes);
  // The search starts after the given index, so -1 finds the first selected event, and a result of
  // -1 means there are no more.
  EXPECT_EQ(next(Handle(), -1), 0);
  EXPECT_EQ(next(Handle(), 0), -1);
  // The selected SysEx has index 1 among the text events: each kind is counted by itself.
  EXPECT_EQ(MIDI_FN(MIDI_EnumSelTextSysexEvts)(Handle(), -1), 1);
  // Selecting all reaches the notes and the CCs alike, and taking the selection away leaves
  // nothing to enumerate.
  MIDI_FN(MIDI_SelectAll)(Handle(), true);
  EXPECT_EQ(next(Handle(), 0), 1);
  EXPECT_EQ(MIDI_FN(MIDI_EnumSelCC)(Handle(), 0), 1);
  MIDI_FN(MIDI_SelectAll)(Handle(), false);
  EXPECT_EQ(next(Handle(), -1), -1);
}

TEST_F(SimMidiTest, TheHashFollowsTheEvents) {
  char before[64] = {}, after[64] = {};
  // The false asks for a hash over all events and not only the notes. A changed velocity, with
  // position and pitch untouched, must already give another value.
  ASSERT_TRUE(MODEL_FN(MIDI_GetHash)(Handle(), false, before, 64));
  const int velocity = 1;
  ASSERT_TRUE(MIDI_FN(MIDI_SetNote)(Handle(), 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, &velocity, nullptr));
  ASSERT_TRUE(MODEL_FN(MIDI_GetHash)(Handle(), false, after, 64));
  EXPECT_NE(std::string(before), std::string(after));
}

// The item starts at 2 s; at 120 a quarter note is half a second, at 60 (from 4 s) one second.
TEST_F(SimMidiTest, TicksFollowTheTempoMap) {
  // The tempo argument is more than one line: it closes its own TEMPOENVEX block and is indented
  // to fit the header that ProjectWith puts around it.
  Load(ProjectWith(Source, "TEMPO 120 4 4\n  <TEMPOENVEX\n    PT 0 120 1\n    PT 4 60 1\n  >"));
  const auto toTime = MIDI_FN(MIDI_GetProjTimeFromPPQPos);
  const auto toTicks = MIDI_FN(MIDI_GetPPQPosFromProjTime);
  // With 960 ticks to the quarter note, 3840 ticks are four quarters of half a second, so 2 + 2 =
  // 4 s, right at the tempo change. The next 960 ticks take a full second, giving 5 s. A negative
  // position lies before the item's start: 2 - 0.5 = 1.5 s.
  const struct {
    double Ticks, Time;
  } cases[] = {{0, 2}, {960, 2.5}, {3840, 4}, {4800, 5}, {-960, 1.5}};
  for (const auto& c : cases) {
    // Both directions are checked on the same pairs, so the two conversions must be inverses
    // across the tempo change and before the item.
    EXPECT_NEAR(toTime(Handle(), c.Ticks), c.Time, 1e-9) << c.Ticks;
    EXPECT_NEAR(toTicks(Handle(), c.Time), c.Ticks, 1e-6) << c.Time;
  }
}

TEST_F(SimMidiTest, UnreadableSourcesAreLeftAlone) {
  // Each line breaks one rule: a step that is no number, a status that is not hexadecimal, a
  // missing data byte, a negative step, and a shape word outside the known shapes.
  const struct {
    const char* Line;
  } cases[] = {
      {"E x 90 3c 60"}, {"E 0 zz 3c 60"}, {"E 0 90"}, {"E -5 90 3c 60"}, {"E 0 b0 07 40 9"}};
  for (const auto& c : cases) {
    const std::string text = ProjectWith("      <SOURCE MIDI\n        HASDATA 1 960 QN\n        " +
                                         std::string(c.Line) + "\n      >\n");
    Load(text);
    // Such a take counts as having no events, and the count accepts null for all three outputs.
    EXPECT_EQ(MIDI_FN(MIDI_CountEvts)(Handle(), nullptr, nullptr, nullptr), 0) << c.Line;
    // Writing has to be refused as well: the block would otherwise be rebuilt from events that
    // were never understood, and the original line would be lost.
    EXPECT_FALSE(MIDI_FN(MIDI_InsertNote)(Handle(), false, false, 0, 1, 0, 1, 1, nullptr));
    EXPECT_EQ(Session().CurrentProject().Save(), text) << c.Line;
  }
}

// Lines that read as events must write as lines that read as the same events, and again as the
// same lines: an all-notes-off with a shape word stays an event (not the end marker), and an
// event the model does not know keeps its blanks, quotes and control bytes.
TEST(SimMidiEvents, EventsWrittenReadBackAsTheSameEventsAndLines) {
  // The first case is the end marker's message plus a shape word, the second has extra words and
  // odd blanks, the third has a status too short to know and control bytes, and the last a quoted
  // flag with no blank after it.
  const std::string cases[] = {
      "<SOURCE MIDI\n  E 1440 b0 7b 0 0\n>\n",
      "<SOURCE MIDI\n  E 480 80 3c 00 QN  ' 480 80AM 480\n>\n",
      std::string("<SOURCE MIDI\n  E 0 b 07 40 5 S\x01\x02U\n>\n"),
      // A quoted flag word with its delta right after the closing quote.
      "<SOURCE MIDI\n  \"E\"480 80 3c 00\n>\n",
  };
  for (const std::string& text : cases) {
    SimMidiEvents events;
    std::string error;
    ASSERT_TRUE(ReadMidiEvents(text, events, error)) << text << error;
    // The writer gives only the event lines, so the block's opening and closing lines are put
    // around them before reading again.
    const std::string written = "<SOURCE MIDI\n" + WriteMidiEvents(events, "  ") + ">\n";
    SimMidiEvents again;
    ASSERT_TRUE(ReadMidiEvents(written, again, error)) << written << error;
    // Were the all-notes-off taken for the end marker on the second read, this count would drop by
    // one.
    EXPECT_EQ(again.CCs.size(), events.CCs.size()) << written;
    EXPECT_EQ(again.Others.size(), events.Others.size()) << written;
    // Compared with the first writing and not with the input: the first pass may change how a line
    // looks, but a second pass must change nothing more.
    EXPECT_EQ("<SOURCE MIDI\n" + WriteMidiEvents(again, "  ") + ">\n", written) << text;
  }
}

TEST_F(SimMidiTest, ANoteOfNoLengthSurvivesTheWriting) {
  // Note-on and note-off fall on tick 480 together, where C4 also ends. The on must be written
  // before its own off, or the reread would not pair them.
  ASSERT_TRUE(MIDI_FN(MIDI_InsertNote)(Handle(), false, false, 480, 480, 0, 70, 90, nullptr));
  const std::string saved = Session().CurrentProject().Save();
  Load(saved);
  // Sorted by start, it lies between C4 at 0 and E4 at 960.
  const Note note = GetNote(1);
  EXPECT_EQ(note.Pitch, 70);
  EXPECT_EQ(note.Start, 480);
  EXPECT_EQ(note.End, 480);
}

TEST_F(SimMidiTest, TheKeySnapButtonTogglesTheTakesLine) {
  auto& windows = fWindows.System();
  const platform::Hwnd editor = OpenMidiEditor(Take());
  EXPECT_EQ(EDITOR_FN(MIDIEditor_GetActive)(), editor);
  EXPECT_EQ(EDITOR_FN(MIDIEditor_GetTake)(editor), Handle());
  // The button shows its state in its caption: with the colon key snap is on, without it off. The
  // source says KEYSNAP 0, so only the plain caption exists at first.
  EXPECT_EQ(windows.FindChildWindow(editor, "Button", "Key snap:"), nullptr);
  const platform::Hwnd button = windows.FindChildWindow(editor, "Button", "Key snap");
  ASSERT_NE(button, nullptr);

  // Posted messages wait in the queue, so the click takes effect only in RunUntilIdle, after both
  // the press and the release have been sent.
  windows.PostWindowMessage(button, platform::WmLButtonDown, 1, 0);
  windows.PostWindowMessage(button, platform::WmLButtonUp, 0, 0);
  windows.RunUntilIdle();
  EXPECT_TRUE(TakeKeySnap(Take()));
  EXPECT_NE(ItemChunk().find("KEYSNAP 1\n"), std::string::npos);
  // The same window with a new caption, so a handle found before the click stays good after it.
  EXPECT_EQ(windows.FindChildWindow(editor, "Button", "Key snap:"), button);

  CloseMidiEditor();
  EXPECT_EQ(EDITOR_FN(MIDIEditor_GetActive)(), nullptr);
  // An empty class name shows that the button was destroyed along with the editor.
  EXPECT_EQ(windows.GetWindowClass(button), "");
}

TEST_F(SimMidiTest, EditorSettingsGridAndStuffedMessages) {
  const platform::Hwnd editor = OpenMidiEditor(Take());
  EXPECT_EQ(EDITOR_FN(MIDIEditor_GetSetting_int)(editor, "active_note_row"), 60);
  EXPECT_TRUE(EDITOR_FN(MIDIEditor_SetSetting_int)(editor, "active_note_row", 72));
  // Note rows are pitches and end at 127. The refused write must leave the 72 set before it in
  // place, which the next read confirms.
  EXPECT_FALSE(EDITOR_FN(MIDIEditor_SetSetting_int)(editor, "active_note_row", 128));
  EXPECT_EQ(EDITOR_FN(MIDIEditor_GetSetting_int)(editor, "active_note_row"), 72);
  // Without an editor the setting reads as 0 and does not fall back to the open one.
  EXPECT_EQ(EDITOR_FN(MIDIEditor_GetSetting_int)(nullptr, "active_note_row"), 0);
  EXPECT_EQ(EDITOR_FN(MIDIEditor_GetMode)(editor), 0);

  EDITOR_FN(SetMIDIEditorGrid)(nullptr, 0.5);
  // Starts at -1 so that the 0 expected below proves the function wrote it; the note length output
  // may be null.
  double swing = -1;
  EXPECT_EQ(EDITOR_FN(MIDI_GetGrid)(Handle(), &swing, nullptr), 0.5);
  EXPECT_EQ(swing, 0);

  EDITOR_FN(StuffMIDIMessage)(2, 0x90, 60, 81);
  const SimStuffedMessage expected{2, 0x90, 60, 81};
  // The message is recorded with its mode and three bytes in call order, and exactly one entry
  // must be there.
  ASSERT_EQ(MidiEditorState().Stuffed.size(), 1u);
  EXPECT_EQ(MidiEditorState().Stuffed[0], expected);
}

} // namespace
} // namespace qev::sim
