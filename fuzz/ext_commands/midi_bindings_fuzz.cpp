// Random programs against the MIDI bindings in the simulated REAPER, its MIDI editor open on a
// take with notes, controllers and a text event: the bytes pick statements (event lists, values,
// deletes, inserts, navigation, the filter, the editor and its preview, speech) and their
// arguments (nil, numbers, texts, arrays, events alive and deleted). Nothing may crash, and a
// program may stop only for an error of the script itself, never for one a binding raised.
#include "extension/commands/reacommands.bindings.h"
#include "extension/commands/reacommands.dialoghost.h"
#include "extension/host/configuration.h"
#include "extension/host/language.h"
#include "extension/host/reapersdk.h"
#include "extension/model/midieditor.h"
#include "extension/model/ureaper.h"
#include "fuzz/ext_commands/statement_reader.h"
#include "fuzz/ext_host/quiet_settings_folder.h"
#include "fuzz/fuzz_target.h"
#include "platform/win_sim.h"
#include "sim/reaper/sim_midieditor.h"
#include "sim/reaper/sim_project.h"
#include "sim/reaper/sim_reaper.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace midi_bindings_fuzz {

using namespace qev::ext;

namespace {

// Input bytes are turned into a script, which is compiled and run against the MIDI bindings over a
// freshly built simulated REAPER holding this project. Program draws statements and arguments
// through TReader, so equal bytes give the same program text. A script that does not compile is
// skipped, and one that stops is searched for the texts in BindingMessages, where a match traps.
// The surrounding objects are global, so each run sets them up in order and takes them down before
// it returns.
const char* const Project = "<REAPER_PROJECT 0.1 \"7.0/test\" 0\n  TEMPO 120 4 4\n"
                            "  <TRACK\n    <ITEM\n      POSITION 0\n      LENGTH 4\n"
                            "      <SOURCE MIDI\n        HASDATA 1 960 QN\n"
                            "        E 0 90 3c 64\n        E 0 90 40 5a\n"
                            "        E 480 80 3c 00\n        E 0 80 40 00\n"
                            "        E 0 b0 07 64\n        <X 480 0\n          /wF2ZXJzZQ==\n"
                            "        >\n        e 0 91 43 50\n        e 480 81 43 00\n"
                            "        E 0 e0 00 40\n        E 6240 b0 7b 00\n"
                            "        EVTFILTER 0 -1 -1 -1 -1 0 0 0 0 -1 -1 -1 -1 0 -1 0 -1 -1\n"
                            "      >\n    >\n  >\n>\n";

// The entries are pasted as script source, so the quoted ones are script strings and the single
// letters are variables that Program declares. The first entry is what an exhausted input picks,
// so a statement cut short by the end of the input is filled up with nil.
const char* const Arguments[] = {
    "nil",        "0",           "1",           "-1",       "2",     "127",  "1000",
    "2147483647", "0.5",         "1.5",         "-0.25",    "1e300", "true", "\"\"",
    "\"abc\"",    "[]",          "e",           "[60, 64]", "m",     "f",    "l",
    "t",          "v",           "mcCCs",       "176",      "224",   "259",  "m.Notes[0]",
    "m.CCs[0]",   "new TList()", "sectionMain",
};

// Each $ is replaced by an argument drawn on its own. The variables are shared by the whole
// program, so a deleted event stays in e for the statements after it. Adding or moving entries
// changes which statement a byte picks, and saved inputs then give other programs.
const char* const Statements[] = {
    "e = m.Notes[$];",
    "e = m.CCs[$];",
    "e = m.TextSysExs[$];",
    "e = m.selectedNotes[$];",
    "e = m.selectedCCs[$];",
    "e = m.selectedTextSysExs[$];",
    "v = e.Delete();",
    "e.Update();",
    "v = e.Name; v = e.Index;",
    "e.Selected = $;",
    "e.Muted = $;",
    "e.Channel = $;",
    "e.PPQPosition = $;",
    "e.Position = $;",
    "e.Memorized = $;",
    "e.Data = $;",
    "v = e.Data;",
    "e.Pitch = $;",
    "e.Velocity = $;",
    "e.EndPPQPos = $;",
    "e.endPos = $;",
    "v = e.DurationStr + e.pitchStr;",
    "e.Value = $;",
    "e.Msg = $;",
    "e.Msg2 = $;",
    "e.Shape = $;",
    "e.Beztension = $;",
    "v = e.ValueStr + e.shapeStr;",
    "e.eventType = $;",
    "v = m.insertNote($, $, $, $, $, $, $);",
    "v = m.insertCC($, $, $, $, $, $, $);",
    "m.beginUpdate();",
    "m.endUpdate();",
    "m.ResetNotesMemorized();",
    "m.ResetCCsMemorized();",
    "m.ResetTextSysExsMemorized();",
    "m.ResetAllMemorized();",
    "v = m.getNotesByBoundaries($, $, $);",
    "v = m.getUniqueNotes($);",
    "e = m.NextNote($, $, $, $);",
    "e = m.prevNote($, $, $, $);",
    "e = m.NextCC($, $, $);",
    "e = m.prevCC($, $, $);",
    "m.unselectAll();",
    "m.unselectAllNotes();",
    "m.unselectAllCCs();",
    "m.unselectAllTextSysExs();",
    "v = m.countCCsOf($, $);",
    "m.activeEvent = $;",
    "e = m.activeEvent;",
    "m.CursorContext = $;",
    "v = m.Hash + m.countSelectedNotes + m.countEnabledCCs + m.countTextSysEx;",
    "f.Load();",
    "f.Save();",
    "f.Reset();",
    "f.Channels = $;",
    "f.EventType = $;",
    "f.LenLo = $;",
    "v = f.eventTypeStr;",
    "MidiEditor.sendNote($, $, $, $, $);",
    "MidiEditor.sendNoteOn($, $, $);",
    "MidiEditor.sendNoteOff($);",
    "MidiEditor.allNotesOff();",
    "MidiEditor.Position = $;",
    "MidiEditor.gridDivision = $;",
    "MidiEditor.HZoom = $;",
    "MidiEditor.activeNoteRow = $;",
    "MidiEditor.keySnap = $;",
    "v = MidiEditor.RoundChordPosition + MidiEditor.GridPPQ + MidiEditor.gridStr;",
    "v = MidiEditor.getNoteName($, $);",
    "v = MidiEditor.getNotePitch($, $, $);",
    "v = MidiEditor.getNoteDuration($, $, $);",
    "v = MidiEditor.getNoteOctave($, $);",
    "v = MidiEditor.LaneToMsg($);",
    "MidiEditor.setTakeForInlineEditor($);",
    "MidiEditor.unsetTakeForInlineEditor();",
    "MidiEditor.Update();",
    "t = MidiEditor.Take;",
    "m = t.Midi;",
    "say.midiEvent($, $);",
    "say.toggle($, $);",
    "say.command($);",
    "v = $;",
};

// The messages the MIDI bindings raise; a script stopped by one of them was not reported to.
const char* const BindingMessages[] = {
    "no longer exists", "belongs to another take", "A TList is expected",
    "Data holds",       "No TMidiCursorContext",   "has no take",
    "No TGender"};

using fuzzing::TReader;

// Draws one byte for a statement, then one for each $ in it, until the input ends or 40 statements
// are written. The bytes 0 and 1 pick "e = m.Notes[$];" and the argument "0", giving "e =
// m.Notes[0];".
std::string Program(TReader& in) {
  std::string body;
  for (int statements = 0; in.More() && statements < 40; ++statements) {
    for (char ch : std::string(Statements[in.Pick(std::size(Statements))])) {
      body +=
          ch == '$' ? std::string(Arguments[in.Pick(std::size(Arguments))]) : std::string(1, ch);
    }
    body += '\n';
  }
  // The opening assignments give m, f, l and e a value before the first random statement, so even
  // a short program reaches the objects behind them.
  return "TMIDI m; TMidiFilter f; variant e; variant v; TList l; variant t;\n"
         "{\n t = MidiEditor.Take; m = t.Midi; f = m.Filter; l = new TList(); e = m.Notes[0];\n" +
         body + " say.text(\"end\");\n}\n";
}

} // namespace

QEV_FUZZ_TARGET(fuzz_ext_midi_bindings, const std::uint8_t* data, std::size_t size) {
  // Longer inputs add nothing: a statement has at most 7 arguments, so 40 statements use up to 40
  // * 8 = 320 bytes.
  if (size > 4096) {
    return 0;
  }
  (void)fuzzing::QuietSettingsFolder("midi_bindings");
  qev::platform::ScopedSimWindowSystem windows;
  // Held by pointer so that it can be destroyed explicitly at the end, while the window system it
  // was built under still exists.
  auto reaper = std::make_unique<qev::sim::SimReaper>(
      qev::sim::SimReaper::Options{"/opt/reaper", "/res", {}});
  // A failed setup traps instead of returning, since otherwise every input would pass without
  // testing a binding.
  if (!ImportReaperApi(reaper->PluginInfo())) {
    __builtin_trap();
  }
  reaper::Initialize();
  std::string error;
  // The load has to succeed before the editor is opened below, which takes the first take of the
  // first item on the first track without checking that they exist.
  if (!qev::sim::Session().CurrentProject().Load(Project, error)) {
    __builtin_trap();
  }
  (void)reaper::activeProject();
  // conf and lang are global pointers, filled anew for each input and reset at the end, so no run
  // works with the previous run's objects.
  conf = std::make_unique<TConfigManager>("qev");
  lang = std::make_unique<TLang>();
  MidiEditor::SetDefaults();
  MidiEditor::Initialize();
  qev::sim::OpenMidiEditor(*qev::sim::Session().CurrentProject().Tracks[0]->Items[0]->Takes[0]);

  TReader in(data, size);
  const std::string program = Program(in);
  {
    // Declared before the engine and so still alive when the engine is freed; the frame bindings
    // are registered with it.
    TFrameHost host;
    host.Say = [](const std::string&, bool) {};
    auto engine = std::make_unique<script::Engine>();
    // Errors that are reported here are dropped, as reporting is the accepted outcome. An error
    // that stops the script shows in ErrorMessage instead.
    engine->OnHostError = [](const std::string&, const std::string&) {};
    RegisterFrameBindings(*engine, host);
    RegisterGlobalBindings(*engine, fuzzing::QuietSettingsFolder("midi_bindings"));
    RegisterSettingsBindings(*engine);
    RegisterReaperBindings(*engine);
    RegisterMidiBindings(*engine);
    // Both a failed compile and a completed run skip the search; just a script that stopped while
    // running is examined.
    if (engine->Compile(program) && !engine->Run()) {
      for (const char* message : BindingMessages) {
        // The entries are fragments, so a match anywhere in the message counts, whatever name or
        // value surrounds it.
        if (engine->ErrorMessage().find(message) != std::string::npos) {
          __builtin_trap();
        }
      }
    }
    // The preview plays what the program queued, over a take it may have emptied.
    windows.System().RunFor(std::chrono::milliseconds(400));
    // Takes the engine by reference and therefore has to come before the reset. Both come after
    // the timed run above, so the preview plays while the engine still exists.
    EngineFreed(*engine);
    engine.reset();
  }
  // The teardown runs roughly against the setup order: the editor goes first, then lang and conf,
  // then the model and REAPER. The window system is last, when it leaves scope.
  MidiEditor::Finalize();
  qev::sim::ResetMidiEditor();
  lang.reset();
  conf.reset();
  reaper::Finalize();
  reaper.reset();
  return 0;
}

} // namespace midi_bindings_fuzz
