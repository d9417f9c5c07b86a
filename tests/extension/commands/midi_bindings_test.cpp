// The MIDI-editor algorithms' script interface: each script file in scripts/midi runs with every
// binding registered over the project take.rpp beside it, REAPER's MIDI editor open on its take,
// and what it speaks, every error a binding reported and what the MIDI output received must be
// the text of the .expected file beside it. The tests below the runner need a step the script
// cannot take itself.
#include "extension/commands/reacommands.bindings.h"
#include "extension/commands/reacommands.dialoghost.h"
#include "extension/model/midieditor.h"
#include "extension/model/reaitems.h"
#include "extension/model/reamidi.h"
#include "extension/model/reaprojects.h"
#include "extension/model/reatakes.h"
#include "extension/model/reatracks.h"
#include "extension/model/speaker.describe.h"
#include "extension/model/ureaper.h"
#include "sim/reaper/sim_midieditor.h"
#include "tests/common/temp_folder.h"
#include "tests/extension/commands/command_model_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace qev::ext::testing {
namespace {

std::filesystem::path MidiScriptsFolder() {
  const char* source = std::getenv("QEV_SOURCE_DIR");
  return source == nullptr
             ? std::filesystem::path()
             : std::filesystem::path(source) / "tests/extension/commands/scripts/midi";
}

class MidiBindings : public CommandModel {
protected:
  void SetUp() override {
    CommandModel::SetUp();
    reaper::Initialize();
    MidiEditor::SetDefaults();
    MidiEditor::Initialize();
    // Each test speaks the channel of its first event, whatever an earlier one spoke.
    describe::LastSpokenMidiChannel = -1;
    Host.Sections = Building.get();
    Engine = std::make_unique<script::Engine>();
    Engine->OnHostError = [this](const std::string& where, const std::string& message) {
      Spoken.push_back("error " + where + ": " + message);
    };
    RegisterFrameBindings(*Engine, Host);
    RegisterGlobalBindings(*Engine, "/keymaps/advanced");
    RegisterSettingsBindings(*Engine);
    RegisterReaperBindings(*Engine);
    RegisterMidiBindings(*Engine);
  }
  void TearDown() override {
    EngineFreed(*Engine);
    Engine.reset();
    MidiEditor::Finalize();
    sim::ResetMidiEditor();
    reaper::Finalize();
    CommandModel::TearDown();
    // Tearing the command system down may reset the MIDI editor state (a reload of the
    // algorithms does), making its preview window again in this test's window system: it goes
    // with the test, or the next test's preview would time on a window its system never had.
    MidiEditor::Finalize();
  }

  void LoadProject(const std::string& text) {
    std::string error;
    ASSERT_TRUE(sim::Session().CurrentProject().Load(text, error)) << error;
  }
  static sim::SimTake& SimTakeOf(std::size_t track) {
    return *sim::Session().CurrentProject().Tracks[track]->Items[0]->Takes[0];
  }
  static TTake& TakeOf(int track) {
    return *reaper::activeProject()->tracks(track)->items(0)->takes(0);
  }

  // Compiles and runs the program; a script error that stopped it ends the output.
  std::string Run(const std::string& program) {
    if (!Engine->Compile(program)) {
      return "compile error: " + Engine->ErrorMessage();
    }
    if (!Engine->Run()) {
      Spoken.push_back("stopped: " + Engine->ErrorMessage());
    }
    return Output();
  }
  std::string Call(const std::string& routine) {
    script::Value none;
    if (!Engine->CallRoutine(Engine->FindRoutine(routine), {}, &none)) {
      Spoken.push_back("stopped: " + Engine->ErrorMessage());
    }
    return Output();
  }
  std::string Output() {
    std::string text;
    for (const std::string& line : Spoken) {
      text += line + "\n";
    }
    Spoken.clear();
    return text;
  }
  // What REAPER's MIDI output received, one message a line in hexadecimal.
  static std::string MidiOut() {
    std::string text;
    for (const sim::SimStuffedMessage& m : sim::MidiEditorState().Stuffed) {
      char line[48];
      std::snprintf(line, sizeof line, "midi out %02x %02x %02x\n", m.Msg1, m.Msg2, m.Msg3);
      text += line;
    }
    return text;
  }

  TFrameHost Host;
  std::unique_ptr<script::Engine> Engine;
};

class MidiScriptFiles : public MidiBindings, public ::testing::WithParamInterface<std::string> {};

TEST_P(MidiScriptFiles, SpeakAndPlayWhatIsExpectedBesideThem) {
  const std::filesystem::path folder = MidiScriptsFolder();
  ASSERT_FALSE(folder.empty()) << "QEV_SOURCE_DIR is not set";
  const std::filesystem::path script = folder / (GetParam() + ".qev");
  const std::filesystem::path expected = folder / (GetParam() + ".expected");
  ASSERT_TRUE(std::filesystem::exists(script)) << script;
  ASSERT_TRUE(std::filesystem::exists(expected)) << expected;
  LoadProject(common::testing::ReadWholeFile(folder / "take.rpp"));
  // The model finds the editor's take in the projects it holds.
  reaper::activeProject();
  sim::OpenMidiEditor(SimTakeOf(0));
  std::string output = Run(common::testing::ReadWholeFile(script));
  // As after a compile: the sections the main block filled are published, and then REAPER's
  // keys reach them; a script's `published` stands for what runs then.
  Publish();
  Host.Sections = const_cast<TSectionList*>(TSectionLists::Published());
  if (Engine->IsRoutine("published")) {
    output += Call("published");
  }
  // Notes the preview still holds are played as virtual time passes.
  Sim.System().RunFor(200ms);
  EXPECT_EQ(output + MidiOut(), common::testing::ReadWholeFile(expected));
}

const std::string MidiScripts[] = {"delete-by-kind", "event-values",      "insert-and-count",
                                   "navigation",     "filter-round-trip", "notes-into-lists",
                                   "preview",        "commands-spoken"};

INSTANTIATE_TEST_SUITE_P(Scripts, MidiScriptFiles, ::testing::ValuesIn(MidiScripts),
                         [](const auto& info) {
                           std::string name;
                           for (char c : info.param) {
                             name += c == '-' ? '_' : c;
                           }
                           return name;
                         });

// Every script file has a case above: a new one cannot be forgotten.
TEST(MidiScriptFilesListed, EveryScriptBesideTheTestRuns) {
  const std::filesystem::path folder = MidiScriptsFolder();
  ASSERT_FALSE(folder.empty()) << "QEV_SOURCE_DIR is not set";
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".qev") {
      found.push_back(entry.path().stem().string());
    }
  }
  std::vector<std::string> listed(std::begin(MidiScripts), std::end(MidiScripts));
  std::sort(found.begin(), found.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(found, listed);
}

std::string MidiTrack(const std::string& name, const std::string& events) {
  return "  <TRACK\n    NAME " + name +
         "\n    <ITEM\n      POSITION 0\n      LENGTH 4\n      <SOURCE MIDI\n"
         "        HASDATA 1 960 QN\n" +
         events + "        E 7680 b0 7b 00\n      >\n    >\n  >\n";
}

// Two MIDI takes and an audio one.
const std::string TwoTakes = "<REAPER_PROJECT 0.1 \"7.0/test\" 0\n  TEMPO 120 4 4\n" +
                             MidiTrack("a", "        E 0 90 3c 64\n        E 480 80 3c 00\n") +
                             MidiTrack("b", "        E 0 90 40 64\n        E 480 80 40 00\n") +
                             "  <TRACK\n    NAME audio\n    <ITEM\n      POSITION 0\n"
                             "      LENGTH 1\n      <SOURCE WAVE\n        FILE \"a.wav\"\n"
                             "      >\n    >\n  >\n>\n";

TEST_F(MidiBindings, AnEventOfAnotherTakeIsRefusedAsTheActiveEvent) {
  LoadProject(TwoTakes);
  reaper::activeProject();
  ASSERT_EQ(Run(R"(
void use(TMIDI a, TMIDI b) {
  a.activeEvent = b.Notes[0];
  b.Notes[0].Delete();
  say.text(BoolToStr(assigned(a.activeEvent)));
  a.activeEvent = a.Notes[0];
  say.text(IntToStr(a.activeEvent.Pitch) + " " + BoolToStr(a.Owner == b.Owner));
}
{ }
)"),
            "");
  std::vector<script::Value> args{ModelObjectValue(*Engine, TakeOf(0).Midi(), "TMIDI"),
                                  ModelObjectValue(*Engine, TakeOf(1).Midi(), "TMIDI")};
  script::Value none;
  ASSERT_TRUE(Engine->CallRoutine(Engine->FindRoutine("use"), args, &none))
      << Engine->ErrorMessage();
  // Kept, the deleted event of the other take would have been left dangling here.
  EXPECT_EQ(Output(), "error TMidi.ACTIVEEVENT: The event belongs to another take\n"
                      "0\n"
                      "60 0\n");
  EXPECT_EQ(TakeOf(1).Midi()->countNotes(), 0);
}

TEST_F(MidiBindings, ATakeReachesItsEventsOnlyWhenItIsMidi) {
  LoadProject(TwoTakes);
  reaper::activeProject();
  ASSERT_EQ(Run(R"(
void use(TTake midi, TTake audio) {
  say.text(IntToStr(midi.Midi.countNotes) + " " + BoolToStr(midi.Midi.Owner == midi) + " " +
           BoolToStr(assigned(audio.Midi)));
  MidiEditor.setTakeForInlineEditor(audio);
  say.text(BoolToStr(MidiEditor.isInline) + " " + BoolToStr(MidiEditor.Take == audio));
  MidiEditor.unsetTakeForInlineEditor();
  say.text(BoolToStr(assigned(MidiEditor.Take)));
}
{ }
)"),
            "");
  std::vector<script::Value> args{ModelObjectValue(*Engine, &TakeOf(1), "TTake"),
                                  ModelObjectValue(*Engine, &TakeOf(2), "TTake")};
  script::Value none;
  ASSERT_TRUE(Engine->CallRoutine(Engine->FindRoutine("use"), args, &none))
      << Engine->ErrorMessage();
  EXPECT_EQ(Output(), "1 -1 0\n-1 -1\n0\n");
}

} // namespace
} // namespace qev::ext::testing
