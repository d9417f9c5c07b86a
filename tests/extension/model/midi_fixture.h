// Tests of MIDI takes and the MIDI editor: a project with one MIDI item (at 0 s, 8 s long, 120
// quarter notes a minute, 960 ticks a quarter note) whose notes a test gives, the simulated
// editor open on it, the editor's settings registered and its section commands recorded.
#pragma once

#include "extension/model/midieditor.h"
#include "extension/model/reamidi.h"
#include "model_fixture.h"
#include "sim/reaper/sim_midi.h"
#include "sim/reaper/sim_midieditor.h"

#include <string>
#include <vector>

namespace qev::ext {

struct NoteSpec {
  double Start;
  double End;
  int Pitch;
  int Channel = 0;
  bool Selected = false;
};

inline std::string MidiItemText(const sim::SimMidiEvents& events,
                                const std::string& extraSourceLines = {}) {
  return "    <ITEM\n      POSITION 0\n      LENGTH 8\n      NAME clip\n"
         "      <SOURCE MIDI\n        HASDATA 1 960 QN\n" +
         sim::WriteMidiEvents(events, "        ") + extraSourceLines +
         "        KEYSNAP 0\n"
         "        EVTFILTER 0 -1 -1 -1 -1 0 0 0 0 -1 -1 -1 -1 0 -1 0 -1 -1\n"
         "      >\n    >\n";
}

class MidiTest : public ModelTest {
protected:
  void SetUp() override {
    ModelTest::SetUp();
    conf = std::make_unique<TConfigManager>("qev-midi-test", "/nonexistent");
    conf->Sections("main").RegisterParam("seek_play", cpBool, false);
    MidiEditor::SetDefaults();
    MidiEditor::Initialize();
    ModelServices.ExecuteMidiEditorAction = [this](int command) { fEditorCommands.push_back(command); };
    ModelServices.MidiEditorToggleState = [this](int) { return fStepInputToggle; };
    ModelServices.ExecuteMainAction = [this](int command) { fMainCommands.push_back(command); };
  }

  void TearDown() override {
    MidiEditor::Finalize();
    sim::ResetMidiEditor();
    ModelTest::TearDown();
  }

  void LoadNotes(const std::vector<NoteSpec>& notes, const std::vector<sim::SimMidiCC>& ccs = {},
                 const std::vector<std::string>& otherTracks = {}) {
    sim::SimMidiEvents events;
    for (const NoteSpec& n : notes) {
      events.Notes.push_back({n.Start, n.End, n.Channel, n.Pitch, 100, 0, n.Selected, false});
    }
    events.CCs = ccs;
    events.EndPosition = 4 * 4 * 960;
    events.HasEnd = true;
    std::string text = "<REAPER_PROJECT 0.1 \"7.0/test\" 0\n  TEMPO 120 4 4\n";
    for (const std::string& name : otherTracks) {
      text += TrackText({name});
    }
    text += TrackText({"keys"}, MidiItemText(events)) + ">\n";
    Load(text);
    reaper::activeProject();
  }

  static int KeysTrackIndex() { return Project().countTracks() - 1; }
  static sim::SimTake& SimTake() {
    return *sim::Session().CurrentProject().Tracks.back()->Items[0]->Takes[0];
  }
  static TTake& Take() { return *Project().tracks(KeysTrackIndex())->items(0)->takes(0); }
  static TMIDI& Midi() { return *Take().Midi(); }

  static void OpenEditor() {
    sim::MidiEditorState().KeySnapCaption = "_app_key_snap"; // the text no language gives
    sim::OpenMidiEditor(SimTake());
    // Scripts reach the events through the editor's take, which resolves it.
    MidiEditor::Take();
  }

  static void SetSetting(std::string_view name, const TConfigValue& value) {
    conf->Sections("midi_editor").SetParams(name, value);
  }

  std::vector<int> fEditorCommands;
  std::vector<int> fMainCommands;
  int fStepInputToggle = 0;
};

} // namespace qev::ext
