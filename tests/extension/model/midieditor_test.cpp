// The MIDI editor state: its take (and the inline take), settings, clamps, key snap through the
// editor's button or the chunk, and the note preview in virtual time with what it does to the
// user's tracks.
#include "midi_fixture.h"

#include <chrono>

namespace qev::ext {
namespace {

using namespace std::chrono_literals;

class MidiEditorTest : public MidiTest {
protected:
  // Returns a copy, which stays as it was when later ticks send more.
  std::vector<sim::SimStuffedMessage> Stuffed() const { return sim::MidiEditorState().Stuffed; }
  // One tick of the preview timer is 10 ms of virtual time. The clock moves only when a test runs
  // it, so the tick on which a message goes out can be stated exactly.
  void Tick(int ticks = 1) {
    for (int i = 0; i < ticks; ++i) {
      fWindows.System().RunFor(10ms);
    }
  }
  static bool Armed(int track) {
    return ReaperApi.GetMediaTrackInfo_Value(ReaperApi.GetTrack(nullptr, track), "I_RECARM") != 0;
  }
  static void Arm(int track, bool on) {
    ReaperApi.SetMediaTrackInfo_Value(ReaperApi.GetTrack(nullptr, track), "I_RECARM", on ? 1 : 0);
  }
  // Asks for the track's index on each call instead of keeping it, since a test may move tracks in
  // between.
  static double KeysInfo(const char* key) {
    return ReaperApi.GetMediaTrackInfo_Value(ReaperApi.GetTrack(nullptr, KeysTrackIndex()), key);
  }
  // The mode says where the message goes: 0 is the virtual keyboard, 2 the same on its current
  // channel, and 16 and up a hardware output. Then come the status byte and two data bytes.
  static sim::SimStuffedMessage Msg(int mode, int a, int b, int c) { return {mode, a, b, c}; }
};

TEST_F(MidiEditorTest, LaneNumbersToStatus) {
  // A lane is not a status byte: 0 to 127 are plain controllers, 0x100 and up the 14-bit ones, and
  // 513 to 515 are pitch, program and channel pressure. Lanes without a channel message, such as
  // velocity at 512, give 1000, which no status byte can equal.
  const struct {
    int Lane, Status;
  } cases[] = {{7, 176},    {0x105, 176}, {-1, 176},  {513, 224}, {514, 192},
               {515, 208}, {512, 1000},  {516, 1000}, {600, 1000}};
  for (const auto& c : cases) {
    EXPECT_EQ(MidiEditor::LaneToMsg(c.Lane), c.Status) << c.Lane;
  }
}

TEST_F(MidiEditorTest, SettingsAreRegisteredInTheOrderOfTheTable) {
  const std::vector<std::string> expected = {
      "chord_mode",     "round_chord_position", "sort_chord_notes",  "preview_mode",
      "preview_short_mode", "skip_empty_cc_lane", "cc_lane_snap",    "force_save_changes",
      "auto_hzoom_of_event", "note_c",            "note_d",            "note_e",
      "note_f",         "note_g",               "note_a",            "note_b",
      "sharp",          "flat",                 "natural",           "octave_subsubcontr",
      "octave_subcontr", "octave_contr",        "octave_big",        "octave_small",
      "octave1",        "octave2",              "octave3",           "octave4",
      "octave5",        "octave6"};
  TConfigSection& section = conf->Sections("midi_editor");
  // Stops the test on a wrong count, because the loop below asks for items by index.
  ASSERT_EQ(section.Count(), static_cast<int>(expected.size()));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(section.Items(i)->Name(), expected[i]);
  }
  EXPECT_EQ(ValueAsString(section.GetParams("note_c")), "_app_note_c");
  EXPECT_EQ(section.ParamByName("chord_mode")->CmdID, "midieditor|_QEV_CHORD_MODE");
}

TEST_F(MidiEditorTest, TheChordWindowFollowsItsSetting) {
  LoadNotes({});
  OpenEditor();
  // From 1 to 10 the window doubles with each setting, starting at 3.75 ticks, which is 1/1024 of
  // a whole note of 3840 ticks. Setting 5 is therefore 3.75 * 16 = 60. Both 0 and 11, one past the
  // last, mean no window.
  const struct {
    int Setting;
    double Ticks;
  } cases[] = {{0, 0}, {1, 3.75}, {5, 60}, {8, 480}, {9, 960}, {10, 1920}, {11, 0}};
  for (const auto& c : cases) {
    SetSetting("round_chord_position", c.Setting);
    EXPECT_EQ(MidiEditor::RoundChordPosition(), c.Ticks) << c.Setting;
  }
}

TEST_F(MidiEditorTest, InlineValuesAreClamped) {
  LoadNotes({});
  OpenEditor();
  MidiEditor::SetActiveNoteRow(72); // REAPER's own row while there is no inline take
  EXPECT_EQ(sim::MidiEditorState().Ints["active_note_row"], 72);
  MidiEditor::SetActiveNoteRow(300); // REAPER refuses it (and the user hears a beep)
  EXPECT_EQ(sim::MidiEditorState().Ints["active_note_row"], 72);

  MidiEditor::setTakeForInlineEditor(&Take());
  EXPECT_TRUE(MidiEditor::isInline());
  EXPECT_EQ(fMainCommands, std::vector<int>{CmdOpenInlineEditor});
  // Channels are held to 0..15 and note rows to 0..127, while a velocity of 200 is stored as
  // given.
  const struct {
    void (*Set)(int);
    int (*Get)();
    int Value, Stored;
  } cases[] = {
      {&MidiEditor::SetDefaultNoteChannel, &MidiEditor::defaultNoteChannel, 20, 15},
      {&MidiEditor::SetDefaultNoteChannel, &MidiEditor::defaultNoteChannel, -3, 0},
      {&MidiEditor::SetDefaultNoteVelocity, &MidiEditor::defaultNoteVelocity, 200, 200},
      {&MidiEditor::SetActiveNoteRow, &MidiEditor::activeNoteRow, 300, 127},
      {&MidiEditor::SetActiveNoteRow, &MidiEditor::activeNoteRow, -5, 0},
  };
  for (const auto& c : cases) {
    c.Set(c.Value);
    EXPECT_EQ(c.Get(), c.Stored) << c.Value;
  }
  EXPECT_EQ(sim::MidiEditorState().Ints["active_note_row"], 72); // REAPER was not told
  MidiEditor::unsetTakeForInlineEditor();
  EXPECT_FALSE(MidiEditor::isInline());
}

TEST_F(MidiEditorTest, TheCachedTakeKeepsItsActiveEvent) {
  LoadNotes({{0, 10, 60}});
  OpenEditor();
  TTake* take = MidiEditor::Take();
  ASSERT_EQ(take, &Take());
  // Set after the first Take(), so it can be lost only if a later call resolves the take again.
  // The next test shows that resolving drops the event.
  Midi().SetActiveEvent(Midi().Notes(0));
  EXPECT_EQ(MidiEditor::Take(), take);
  EXPECT_NE(Midi().activeEvent(), nullptr);

  // The editor closed and opened again on the same take: the cached wrapper answers.
  sim::CloseMidiEditor();
  // The closed editor has no take to offer, but the wrapper must survive for the reopening below.
  EXPECT_EQ(MidiEditor::Take(), nullptr);
  OpenEditor();
  EXPECT_EQ(MidiEditor::Take(), take);
  EXPECT_NE(Midi().activeEvent(), nullptr);
}

TEST_F(MidiEditorTest, ATakeResolvedAnewLosesItsActiveEvent) {
  LoadNotes({{0, 10, 60}});
  // Set before the first Take() of this test, which is the call that resolves the take and clears
  // the event.
  Midi().SetActiveEvent(Midi().Notes(0));
  OpenEditor();
  EXPECT_EQ(MidiEditor::Take(), &Take());
  EXPECT_EQ(Midi().activeEvent(), nullptr);
}

TEST_F(MidiEditorTest, WithoutATakeTheModelsErrorReachesTheScript) {
  // The project has a take, but OpenEditor is not called and no inline take is set.
  LoadNotes({});
  EXPECT_EQ(MidiEditor::Take(), nullptr);
  EXPECT_THROW(MidiEditor::keySnap(), EModelError);
  EXPECT_THROW(MidiEditor::SetKeySnap(true), EModelError);
  EXPECT_THROW(MidiEditor::sendNote(60, 0), EModelError);
  EXPECT_THROW(MidiEditor::numTicks(), EModelError);
  EXPECT_THROW(MidiEditor::GridPPQ(), EModelError);
  EXPECT_THROW(MidiEditor::Update(), EModelError);
  // The failed sendNote threw before a message went out.
  EXPECT_TRUE(Stuffed().empty());
  // What only asks REAPER about the editor answers what REAPER answers for none.
  EXPECT_EQ(MidiEditor::Mode(), meUnknown);
  EXPECT_EQ(MidiEditor::lastClickedCCLaneStr(), "CC 0");
}

TEST_F(MidiEditorTest, TheLaneNameFallsBackToItsNumber) {
  LoadNotes({});
  OpenEditor();
  EXPECT_EQ(MidiEditor::lastClickedCCLaneStr(), "CC 7");
  // The editor's own name wins over the number once there is one, with the spaces around it
  // trimmed.
  sim::MidiEditorState().Strings["last_clicked_cc_lane"] = " Volume ";
  EXPECT_EQ(MidiEditor::lastClickedCCLaneStr(), "Volume");
}

TEST_F(MidiEditorTest, KeySnapThroughTheEditorsButton) {
  LoadNotes({});
  OpenEditor();
  EXPECT_FALSE(MidiEditor::keySnap());
  MidiEditor::SetKeySnap(true);
  EXPECT_FALSE(MidiEditor::keySnap()); // the clicks are posted
  // Delivers the posted clicks. Code that reads keySnap() right after SetKeySnap() sees the old
  // value on this path.
  fWindows.System().RunUntilIdle();
  EXPECT_TRUE(MidiEditor::keySnap());
  MidiEditor::SetKeySnap(true); // the same value: nothing
  fWindows.System().RunUntilIdle();
  EXPECT_TRUE(MidiEditor::keySnap());
  MidiEditor::SetKeySnap(false);
  fWindows.System().RunUntilIdle();
  EXPECT_FALSE(MidiEditor::keySnap());
}

TEST_F(MidiEditorTest, KeySnapThroughTheChunkWhenNoButtonShows) {
  LoadNotes({});
  OpenEditor();
  // The button is recognised by its caption, so with this one it is not found and the take's chunk
  // is changed instead.
  sim::MidiEditorState().KeySnapCaption = "Snap to key"; // REAPER in another language
  MidiEditor::SetKeySnap(true);
  // No message loop has run here: unlike the button, the chunk takes effect within the call.
  EXPECT_TRUE(MidiEditor::keySnap());
  EXPECT_TRUE(sim::TakeKeySnap(SimTake()));

  // An inline take has no editor window and hence no button, which leads to the chunk as well.
  sim::CloseMidiEditor();
  MidiEditor::setTakeForInlineEditor(&Take());
  MidiEditor::SetKeySnap(false);
  EXPECT_FALSE(MidiEditor::keySnap());
}

TEST_F(MidiEditorTest, APreviewNoteAndItsNoteOffInVirtualTime) {
  LoadNotes({});
  OpenEditor();
  MidiEditor::sendNote(60, 0);
  // Played at once on REAPER's virtual keyboard; its note-off waits two ticks.
  EXPECT_EQ(Stuffed(), (std::vector{Msg(2, 0x90, 60, 81)}));
  ASSERT_EQ(MidiEditor::PendingNotes().size(), 1u);
  // The low byte of a queued message counts the ticks still to wait. It goes out on the tick after
  // the count has run down, so 2 means the third tick.
  EXPECT_EQ(MidiEditor::PendingNotes()[0] & 0xFF, 2u);
  Tick(2);
  EXPECT_EQ(Stuffed().size(), 1u);
  Tick();
  EXPECT_EQ(Stuffed().back(), Msg(2, 0x80, 60, 81)); // the note-off carries the velocity
  EXPECT_TRUE(MidiEditor::PendingNotes().empty());

  // Thirty ticks of lingering, then the preview ends with the three controller resets.
  Tick(30);
  EXPECT_TRUE(MidiEditor::PreviewActive());
  Tick();
  EXPECT_FALSE(MidiEditor::PreviewActive());
  EXPECT_FALSE(MidiEditor::PreviewTimerEnabled());
  // Kept in a variable because Stuffed() returns a new vector each time, and the two iterators
  // below must come from the same one.
  const std::vector<sim::SimStuffedMessage> all = Stuffed();
  const std::vector<sim::SimStuffedMessage> tail(all.end() - 3, all.end());
  // Controllers 120, 121 and 123 are all sound off, reset all controllers and all notes off.
  EXPECT_EQ(tail, (std::vector{Msg(2, 0xB0, 120, 0), Msg(2, 0xB0, 121, 0), Msg(2, 0xB0, 123, 0)}));
}

TEST_F(MidiEditorTest, StartsAreCountedInQuarterNotes) {
  LoadNotes({});
  OpenEditor();
  // The arguments are pitch, length, velocity, channel and start. Start and length are counted on
  // different scales: 960 is one tick as a start but 16 ticks as a length, so the note-off waits 1
  // + 16 = 17.
  MidiEditor::sendNote(64, 960, 90, 0, 960);
  EXPECT_TRUE(Stuffed().empty());
  ASSERT_EQ(MidiEditor::PendingNotes().size(), 2u);
  EXPECT_EQ(MidiEditor::PendingNotes()[0] & 0xFF, 1u);
  EXPECT_EQ(MidiEditor::PendingNotes()[1] & 0xFF, 17u); // 960 / 60 sixteenths after it
  Tick();
  EXPECT_TRUE(Stuffed().empty());
  Tick();
  EXPECT_EQ(Stuffed(), (std::vector{Msg(2, 0x90, 64, 90)}));

  // Empties the queue, so that index 0 below is the new note.
  MidiEditor::allNotesOff();
  // A start 200 quarter notes away is cut to 127 ticks. The note-off keeps its distance of two
  // ticks after it, which gives 129 and still fits the low byte.
  MidiEditor::sendNote(62, 100, 81, 0, 200 * 960);
  ASSERT_EQ(MidiEditor::PendingNotes().size(), 2u);
  EXPECT_EQ(MidiEditor::PendingNotes()[0] & 0xFF, 127u);
  EXPECT_EQ(MidiEditor::PendingNotes()[1] & 0xFF, 129u);
}

TEST_F(MidiEditorTest, AllNotesOffSendsOnlyTheQueuedNoteOffs) {
  LoadNotes({});
  OpenEditor();
  MidiEditor::sendNote(60, 960, 81, 0, 960 * 3); // both queued
  MidiEditor::sendNote(62, 0);                    // note-on at once, note-off queued
  // Forgets the note-on that 62 sent at once, so the comparison sees what allNotesOff sends.
  sim::MidiEditorState().Stuffed.clear();
  MidiEditor::allNotesOff();
  // Note 60 never sounded, yet its note-off is sent; its queued note-on is dropped.
  EXPECT_EQ(Stuffed(), (std::vector{Msg(2, 0x80, 60, 81), Msg(2, 0x80, 62, 81)}));
  EXPECT_TRUE(MidiEditor::PendingNotes().empty());
}

// With fewer than 16 ticks per quarter note a sixteenth has no whole tick.
TEST_F(MidiEditorTest, FewTicksPerQuarterNoteDoNotDivideByZero) {
  Load("<REAPER_PROJECT 0.1\n" +
       TrackText({"keys"}, "    <ITEM\n      POSITION 0\n      LENGTH 8\n      <SOURCE MIDI\n"
                           "        HASDATA 1 8 QN\n      >\n    >\n") +
       ">\n");
  reaper::activeProject();
  OpenEditor();
  MidiEditor::sendNote(60, 10);
  ASSERT_EQ(MidiEditor::PendingNotes().size(), 1u);
  // The source has 8 ticks per quarter note, and 8 / 16 is 0 in whole numbers. The length is then
  // taken as it stands: 10 ticks.
  EXPECT_EQ(MidiEditor::PendingNotes()[0] & 0xFF, 10u);
}

TEST_F(MidiEditorTest, TheChannelStaysInTheStatusBytesLowBits) {
  LoadNotes({});
  OpenEditor();
  // Channels wrap to their low four bits: 17 becomes 1, 16 becomes 0 and 31 becomes 15. Without
  // the mask, 16 would spill into the upper half of the status byte and change the kind of
  // message.
  MidiEditor::sendNote(60, 0, 81, 17);
  // The calls that take a list of pitches send at once through mode 0 and add nothing to the
  // queue.
  MidiEditor::sendNoteOn({61, 62}, 70, 16);
  MidiEditor::sendNoteOff({61}, 0, 31);
  const std::vector<sim::SimStuffedMessage> expected = {
      Msg(2, 0x91, 60, 81), Msg(0, 0x90, 61, 70), Msg(0, 0x90, 62, 70), Msg(0, 0x8F, 61, 0)};
  EXPECT_EQ(Stuffed(), expected);
  // The second byte of a queued message is its status, here a note-off on channel 1.
  EXPECT_EQ((MidiEditor::PendingNotes()[0] >> 8) & 0xFF, 0x81u);
}

TEST_F(MidiEditorTest, APreviewArmsTheTakesTrackAndGivesEveryTrackBackItsState) {
  // A and B come first, so the take's track has index 2.
  LoadNotes({}, {}, {"A", "B"});
  Arm(0, true);
  Arm(1, true);
  // Step input is on, and the preview has to switch it off and on again. Both are the same toggle
  // command, which is why it is expected once during the preview and twice after it.
  fStepInputToggle = 1;
  OpenEditor();
  MidiEditor::sendNote(60, 0);
  // Notes from the virtual keyboard reach the tracks that are armed, so the user's tracks are
  // disarmed and the take's track alone is left to play.
  EXPECT_FALSE(Armed(0));
  EXPECT_FALSE(Armed(1));
  EXPECT_TRUE(Armed(2));
  EXPECT_EQ(KeysInfo("I_RECMON"), 1);
  EXPECT_EQ(KeysInfo("I_RECINPUT"), PreviewAllMidiInputs);
  EXPECT_EQ(fEditorCommands, std::vector<int>{CmdMidiStepInput});

  // While it plays, the user moves track B to the top and inserts a track in front of all.
  ReaperApi.SetMediaTrackInfo_Value(ReaperApi.GetTrack(nullptr, 1), "I_SELECTED", 1);
  // The order goes from A, B, keys to B, A, keys, and the insertion puts a new track in front.
  // States given back by index would arm the new track; they have to follow the tracks themselves.
  ASSERT_TRUE(ReaperApi.ReorderSelectedTracks(0, 0));
  sim::Session().CurrentProject().InsertTrack(0);
  // More than enough: the note-off goes out on tick 3 and the preview ends 31 ticks later.
  Tick(40);
  EXPECT_FALSE(MidiEditor::PreviewActive());
  EXPECT_FALSE(Armed(0)); // the new track
  EXPECT_TRUE(Armed(1));  // B
  EXPECT_TRUE(Armed(2));  // A
  EXPECT_FALSE(Armed(3)); // the take's track
  EXPECT_EQ(KeysInfo("I_RECMON"), 1); // it was monitoring before
  EXPECT_EQ(KeysInfo("I_RECINPUT"), 0);
  EXPECT_EQ(fEditorCommands, (std::vector<int>{CmdMidiStepInput, CmdMidiStepInput}));
}

TEST_F(MidiEditorTest, FinalizeEndsARunningPreview) {
  LoadNotes({}, {}, {"A"});
  Arm(0, true);
  OpenEditor();
  MidiEditor::sendNote(60, 960);
  ASSERT_TRUE(MidiEditor::PreviewActive());
  MidiEditor::Finalize();
  EXPECT_FALSE(MidiEditor::PreviewActive());
  EXPECT_TRUE(Armed(0));
  EXPECT_FALSE(Armed(1));
  EXPECT_EQ(Stuffed().back(), Msg(2, 0xB0, 123, 0));
  EXPECT_EQ(Stuffed()[1], Msg(2, 0x80, 60, 81)); // the queued note-off went first
  // Finalize has shut the state down, and the second half needs it running again.
  MidiEditor::Initialize();

  // Reset too, and it keeps the inline take.
  MidiEditor::setTakeForInlineEditor(&Take());
  MidiEditor::sendNote(60, 960);
  ASSERT_TRUE(MidiEditor::PreviewActive());
  MidiEditor::Reset();
  EXPECT_FALSE(MidiEditor::PreviewActive());
  EXPECT_TRUE(Armed(0));
  EXPECT_TRUE(MidiEditor::isInline());
}

TEST_F(MidiEditorTest, AHardwareOutputTakesThePreviewWithoutArming) {
  LoadNotes({}, {}, {"A"});
  Arm(0, true);
  // The upper bits hold the output device and the low five the channel, where 0 sends on all of
  // them. Device 3 makes the stuff mode 16 + 3 = 19.
  ReaperApi.SetMediaTrackInfo_Value(ReaperApi.GetTrack(nullptr, 1), "I_MIDIHWOUT", 3 << 5);
  OpenEditor();
  MidiEditor::sendNote(60, 0);
  EXPECT_TRUE(MidiEditor::HasMidiOut());
  EXPECT_EQ(MidiEditor::GetStuffMode(), 19);
  // The notes go straight to the device, so no track has to be armed or disarmed.
  EXPECT_TRUE(Armed(0));
  EXPECT_FALSE(Armed(1));
  EXPECT_EQ(Stuffed()[0].Mode, 19);
}

TEST_F(MidiEditorTest, GridAndScaleComeFromTheEditor) {
  LoadNotes({});
  OpenEditor();
  sim::MidiEditorState().Grid = 0.5;
  EXPECT_EQ(MidiEditor::gridDivision(), 0.5);
  // The grid is in quarter notes: 0.5 * 960 ticks.
  EXPECT_EQ(MidiEditor::GridPPQ(), 480);
  MidiEditor::SetGridDivision(1);
  EXPECT_EQ(MidiEditor::gridDivision(), 1);
  EXPECT_EQ(MidiEditor::scaleName(), "_app_none");
  // REAPER's name is expected back without the spaces around it.
  sim::MidiEditorState().ScaleName = " major ";
  sim::MidiEditorState().ScaleRoot = 2;
  EXPECT_EQ(MidiEditor::scaleName(), "major");
  EXPECT_EQ(MidiEditor::scaleRoot(), 2);
  EXPECT_EQ(MidiEditor::numTicks(), 960);
}

} // namespace
} // namespace qev::ext
