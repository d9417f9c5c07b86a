// Random programs against the algorithms' bindings in the simulated REAPER: the bytes pick the
// project (the sample project of `make run` or a small one with an envelope and regions),
// statements (global functions, dialogs and controls, settings, speech, language, string lists,
// and the object model: projects, tracks, items, takes, markers, effects and their parameters,
// envelopes, sends, undo and the transport) and their arguments (nil, numbers, texts, arrays,
// objects alive and freed). Nothing may crash, and every error of a binding must be reported: a
// program may stop only for an error of the script itself (a member of nil, a value that is no
// object), never for one a binding raised.
#include "extension/commands/reacommands.bindings.h"
#include "extension/commands/reacommands.dialoghost.h"
#include "extension/dialogs/dialoghost.h"
#include "extension/dialogs/virtcontrols.dialog.h"
#include "extension/host/configuration.h"
#include "extension/host/glob.h"
#include "extension/host/language.h"
#include "extension/host/reapersdk.h"
#include "extension/model/ureaper.h"
#include "fuzz/ext_commands/statement_reader.h"
#include "fuzz/ext_host/quiet_settings_folder.h"
#include "fuzz/fuzz_target.h"
#include "platform/win_sim.h"
#include "sim/reaper/sim_project.h"
#include "sim/reaper/sim_reaper.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

namespace script_bindings_fuzz {

using namespace qev::ext;

namespace {

// The input picks a project and then a script, which is compiled and run with the whole set of
// bindings registered. Statement fills one pattern, the two Program functions wrap the filled
// patterns in fixed declarations and assignments, and the engine runs the result. On the first
// input a program made of all the patterns must compile, because later a program that does not
// compile is silently skipped. A script stopped by a text from BindingMessages traps. REAPER,
// conf, lang and the dialogs are global state, set up and taken down around each run.
const std::string& Folder() {
  return fuzzing::QuietSettingsFolder("script_bindings");
}

// Entries are script source and have to fit the declarations in Program: the single and double
// letters are its variables, "h" in quotes names its handler, and "level" is the parameter it
// registers. Renaming one of these there without changing it here alters what is tested or stops
// programs from compiling. nil stays first, because an exhausted input picks entry 0 and
// EveryStatement relies on that.
const char* const Arguments[] = {
    "nil",        "0",          "1",           "-1",          "2147483647",
    "40001",      "1.5",        "-0.25",       "true",        "\"\"",
    "\"0\"",      "\"abc\"",    "\"40001\"",   "\"_NOSUCH\"", "\"h\"",
    "\"nosuch\"", "\"a=1\"",    "\"Ctrl+F5\"", "[]",          "[\"a\", \"\", 0]",
    "[1, [2]]",   "d",          "b",           "t",           "s",
    "p",          "sl",         "v",           "conf",        "clUnknown",
    "g_female",   "ccReceives", "VK_F12",      "pathKeymap",  "\"main\"",
    "\"level\"",  "\"Sim EQ\"", "i",           "tk",          "mk",
    "mr",         "f",          "fp",          "pr",          "3.999"};

// The patterns work on shared variables, so their order in a program matters: after "d.Close();"
// the later statements on d meet a closed dialog, and "d = new TDialog($, $);" replaces it. A new
// pattern has to compile with nil for every $, or the check at the first input traps. Inserting
// one in the middle also changes which pattern a byte picks in saved inputs.
const char* const Statements[] = {
    "v = Explode($, $, $);",
    "v = implode($, $);",
    "v = ReplaceAll($, $, $);",
    "v = ReplaceOne($, $, $);",
    "v = ParseKeyName($, k, m);",
    "v = FormatKeyName($, $);",
    "v = CompareFloat($, $, $);",
    "v = assigned($);",
    "v = fetchVariant($);",
    "v = validateTrack($);",
    "v = validateItem($);",
    "v = validateTake($);",
    "v = CursorContextToString($);",
    "v = DB2Val($);",
    "v = Val2DB($);",
    "Beep;",
    "test;",
    "v = ShowMessageBox($, $, $);",
    "addColornamesToStrings($);",
    "v = sections($, $);",
    "v = IndexToNameKeymap($);",
    "writelog($);",
    "v = activeItem; v = activeTake; v = activeTrack; v = masterTrack;",
    "v = OpenUrlByDefaultBrouser($); v = OpenFolder($); v = OpenFileByDefaultEditor($);",
    "v = getUserInputs($, $, $);",
    "d.Name = $;",
    "v = d.addSlider($, $, $, $, $, $);",
    "v = d.addListBox($, $, $, $);",
    "v = d.addLengthSlider($, $, $, $);",
    "v = d.addCheckbox($, $, $);",
    "v = d.addEdit($, $, $);",
    "d.cancelFilter($);",
    "d.Show($);",
    "d.Close();",
    "d.Cancel();",
    "b.Click();",
    "b.Caption = $;",
    "b.Data = $;",
    "v = b.Desc;",
    "v = d.findControl($);",
    "v = d.Controls[$];",
    "v = d.popupMenu.addCommand($, $, $);",
    "v = d.popupMenu.insertAction($, $, $);",
    "d = new TDialog($, $);",
    "b = d.addButton($, $);",
    "d.Obj = $;",
    "d.Data = $;",
    "d.Focused = $;",
    "v = t.name;",
    "t = firstTrack;",
    "s = conf.Sections[$];",
    "v = s.Params[$];",
    "s.Params[$] = $;",
    "p = s.RegisterParam($, $, $);",
    "p.Value = $;",
    "p.onChanged = $;",
    "v = s.Enums[$];",
    "v = s.Items[$];",
    "p.addEnum($);",
    "p.addEnums($);",
    "s.Show($, $);",
    "say.lang($, $, $);",
    "say.error($, $, $);",
    "say.text($, $);",
    "say.color($);",
    "say.extended($, $);",
    "say.onoff($, $, $);",
    "v = lang.get($, $, $);",
    "sl.addStrings($);",
    "v = sl.ValueFromIndex[$];",
    "sl.Add($);",
    "v = reaper.mainMenu;",
    "v = activeProject.projectMarkers[$]; v = activeProject.projectRegions.FindNearest($);",
    "activeProject.projectMarkers.Active = $; v = activeProject.projectMarkers.Active;",
    "v = activeProject.projectMarkers.add($, $); activeProject.projectMarkers.Delete($);",
    "v = activeProject.tempoMarkers[$]; v = activeProject.selectedEnvelope;",
    "v = t.FX[$]; v = t.addFxByName($, $, $); v = t.FX.lastSel;",
    "v = t.FX[0].Params[$].ChangeValue($, $); v = t.FX[0].RoutingInput.values[$, $];",
    "t.FX[0].RoutingOutput.values[$, $] = $; t.FX[0].moveTo($, $);",
    "v = t.Envelopes[$]; v = t.Envelopes.Find($); v = t.Envelopes.Active;",
    "v = t.Envelopes[0].Points.add($, $, $, $, $); v = t.Envelopes[0].Items.UnselectAll();",
    "v = activeProject.CreateSend(t, $); v = t.Sends[$]; v = t.Receives.AddSend($, $);",
    "say.projectMarker($, $, $); say.envelope($, $, $); say.stretchMarker($, $, $, $);",
    "v = $;",
    "t = pr.tracks[$]; t = pr.NextTrack(t, $); t = pr.prevTrack(t);",
    "v = t.Volume; t.Volume = $; t.Pan = $; t.muted = $; t.name = $;",
    "v = t.getStateValue($, $, $);",
    "i = t.items[$]; v = i.Position; i.Position = $;",
    "i = t.nextItem; i = t.prevItem; t.activeItem = $;",
    "tk = i.activeTake; v = tk.name; v = tk.Source.Length;",
    "say.item($, $, $); say.track($, $, $);",
    "mk = pr.projectMarkers; mr = mk[$]; v = mr.Name; v = mr.position; mk.Active = mr;",
    "f = t.FX[$]; fp = f.Params[$]; v = fp.valueFormatted; fp.Value = $;",
    "v = d.addFXParamSlider($);",
    "pr.Undo_beginBlock; t.Volume = $; pr.Undo_endBlock($, $);",
    "v = pr.doUndo; v = pr.doRedo; v = pr.canUndo;",
    "pr.Play($); v = pr.playState; v = pr.playPosition; pr.Pause; pr.Stop;",
    "pr.Position = $; v = pr.Position;",
    "pr.slots[$] = $; v = pr.slots[$];",
    "pr = reaper.projects[$];",
};

// The messages a binding raises; a script stopped by one of them was not reported to.
const char* const BindingMessages[] = {"no longer exists",           "The dialog was closed",
                                       "parameter don't registered", "Method event not found",
                                       "The settings are gone",      "No string list given",
                                       "Not a control of this kind"};

using fuzzing::TReader;

// Copies the pattern and draws one byte for each $, so two placeholders in one pattern get
// independent arguments. With byte 6, "v = DB2Val($);" becomes "v = DB2Val(1.5);"; with no bytes
// left it becomes "v = DB2Val(nil);".
std::string Statement(const char* pattern, TReader& in) {
  std::string text;
  for (const char* ch = pattern; *ch != '\0'; ++ch) {
    if (*ch == '$') {
      text += Arguments[in.Pick(sizeof(Arguments) / sizeof(Arguments[0]))];
    } else {
      text += *ch;
    }
  }
  return text + '\n';
}

// Wraps a body in the fixed part of the script. d, b, t, sl, s, p, pr and mk are assigned before
// the body, while i, tk, mr, f and fp stay unassigned until a statement sets them. A member used
// on one of those too early is an error of the script itself, which the target accepts.
std::string Program(const std::string& body) {
  return "TDialog d; TButton b; TTrack t; TConfigSection s; TConfigParam p; TStringList sl;\n"
         "TProject pr; TItem i; TTake tk; TProjectMarkers mk; TProjectMarker mr; TFX f;\n"
         "TFXParam fp; variant v; int k = 0; int m = 0;\n"
         "void h(TObject sender) { say.text(\"h\"); }\n"
         "{\n d = new TDialog(\"f\"); b = d.addButton(\"b\", \"h\"); t = firstTrack;\n"
         " sl = new TStringList(); s = conf.Sections[\"fz\"];\n"
         " p = s.RegisterParam(\"level\", cpInt, 1);\n"
         " pr = reaper.activeProject; mk = pr.projectMarkers;\n" +
         body + " say.text(\"end\");\n}\n";
}

// Draws a statement, then its arguments, until the input ends or 40 statements are written. Input
// that ends inside a statement still yields a whole one, with nil for the arguments left.
std::string Program(TReader& in) {
  std::string body;
  for (int statements = 0; in.More() && statements < 40; ++statements) {
    body += Statement(Statements[in.Pick(sizeof(Statements) / sizeof(Statements[0]))], in);
  }
  return Program(body);
}

// Every statement once, each argument nil: a statement naming a member the bindings lack keeps
// every program holding it from compiling, and the fuzzer from ever running it.
std::string EveryStatement() {
  std::string body;
  for (const char* pattern : Statements) {
    // A reader over no bytes answers each Pick with 0, the index of nil, and never touches the
    // null pointer.
    TReader none(nullptr, 0);
    body += Statement(pattern, none);
  }
  return Program(body);
}

// Used by both the compile check and the fuzzed run, so that a pattern which passes the check
// finds the same bindings later. Registering a group in just one of the two places would make the
// check meaningless. The host passed in has to outlive the engine.
void RegisterEveryBinding(qev::ext::script::Engine& engine, TFrameHost& host) {
  RegisterFrameBindings(engine, host);
  RegisterGlobalBindings(engine, Folder());
  RegisterReaperBindings(engine);
  RegisterModelPartsBindings(engine);
  RegisterMidiBindings(engine);
  RegisterMenuBindings(engine);
  RegisterDialogBindings(engine);
  RegisterSettingsBindings(engine);
}

// The sample project of `make run`: three tracks, items with takes, markers and an effect.
const std::string& SampleProject() {
  // Read once per process and kept, since the text is the same for every input. A file that cannot
  // be opened gives an empty text here without an error, and the failure surfaces at the Load that
  // uses it.
  static const std::string text = [] {
    std::ifstream in(QEV_SAMPLE_PROJECT, std::ios::binary);
    std::ostringstream read;
    read << in.rdbuf();
    return read.str();
  }();
  return text;
}

} // namespace

QEV_FUZZ_TARGET(fuzz_ext_script_bindings, const std::uint8_t* data, std::size_t size) {
  // The cap loses nothing: one byte picks the project, and 40 statements of at most 10 arguments
  // use 40 * 11 = 440 more, so bytes past 441 are not read.
  if (size > 4096) {
    return 0;
  }
  (void)Folder();
  // Built before the simulated REAPER and destroyed after it, as it leaves scope at the end of the
  // function.
  qev::platform::ScopedSimWindowSystem windows;
  auto reaper = std::make_unique<qev::sim::SimReaper>(
      qev::sim::SimReaper::Options{"/opt/reaper", "/res", {}});
  if (!ImportReaperApi(reaper->PluginInfo())) {
    __builtin_trap();
  }
  reaper::Initialize();
  // Paired with DisconnectVirtualDialogs at the end; an early return added between the two would
  // leave the dialogs connected for the next input.
  ConnectVirtualDialogs();
  TReader in(data, size);
  std::string error;
  // An even first byte loads the sample project and an odd one the small project below. Empty
  // input picks 0 and so runs the sample project with an empty body.
  if (in.Pick(2) == 0) {
    if (!qev::sim::Session().CurrentProject().Load(SampleProject(), error)) {
      __builtin_trap(); // the sample project is missing or no longer reads
    }
  } else {
    (void)qev::sim::Session().CurrentProject().Load(
        "<REAPER_PROJECT 0.1 \"7.0/test\" 0\n  MARKER 1 2 m 0 0\n  MARKER 1 4 r 1 0\n"
        "  MARKER 1 8 \"\" 1\n  <TRACK\n    <VOLENV2\n      ACT 1 -1\n      PT 0 1 0\n    >\n"
        "  >\n  <TRACK\n  >\n>\n",
        error);
  }
  // Both globals are filled before an engine is created, so the compile check and the fuzzed
  // program run with them in place.
  conf = std::make_unique<TConfigManager>("qev");
  lang = std::make_unique<TLang>();

  // Evaluated on the first input and remembered, as the result does not depend on the input. The
  // program is compiled but not run, and its engine is freed before the host when the lambda ends.
  static const bool everyStatementCompiles = [] {
    TFrameHost host;
    auto engine = std::make_unique<qev::ext::script::Engine>();
    RegisterEveryBinding(*engine, host);
    return engine->Compile(EveryStatement());
  }();
  // This is where a misspelled or removed member shows up; in the run below the failed compile
  // would just skip the program.
  if (!everyStatementCompiles) {
    __builtin_trap();
  }
  const std::string program = Program(in);
  {
    TFrameHost host;
    // Speech is discarded, so a program may speak any number of texts without output.
    host.Say = [](const std::string&, bool) {};
    auto engine = std::make_unique<qev::ext::script::Engine>();
    // Reported errors are swallowed and the script may go on, so what is left in ErrorMessage
    // after a failed Run is the error that stopped it.
    engine->OnHostError = [](const std::string&, const std::string&) {};
    RegisterEveryBinding(*engine, host);
    if (engine->Compile(program) && !engine->Run()) {
      for (const char* message : BindingMessages) {
        // Compared by fragment, so the object names and values around the text do not matter. A
        // binding that raises a new message needs its fragment added to BindingMessages, or the
        // stop passes as the script's own error.
        if (engine->ErrorMessage().find(message) != std::string::npos) {
          __builtin_trap();
        }
      }
    }
    // The order matters: the engine is announced as freed and the dialogs the program left open
    // are cancelled while the engine object still exists, and the reset follows. Dialogs left over
    // would otherwise carry into the next input.
    EngineFreed(*engine);
    CancelAllDialogs();
    engine.reset();
  }
  // lang and conf go after the engine and the dialogs are gone, so neither is left running without
  // them. The model is finalized before the simulated REAPER it was initialized over is destroyed.
  lang.reset();
  conf.reset();
  DisconnectVirtualDialogs();
  reaper::Finalize();
  reaper.reset();
  return 0;
}

} // namespace script_bindings_fuzz
