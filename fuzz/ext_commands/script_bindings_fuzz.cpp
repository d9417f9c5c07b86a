// Random programs against the algorithms' bindings in the simulated REAPER: the bytes pick
// statements (global functions, dialogs and controls, tracks, settings, speech, language, string
// lists) and their arguments (nil, numbers, texts, arrays, objects alive and freed). Nothing may
// crash, and every error of a binding must be reported: a program may stop only for an error of
// the script itself (a member of nil, a value that is no object), never for one a binding raised.
#include "extension/commands/reacommands.bindings.h"
#include "extension/commands/reacommands.dialoghost.h"
#include "extension/dialogs/dialoghost.h"
#include "extension/dialogs/virtcontrols.dialog.h"
#include "extension/host/configuration.h"
#include "extension/host/glob.h"
#include "extension/host/language.h"
#include "extension/host/reapersdk.h"
#include "extension/model/ureaper.h"
#include "fuzz/ext_host/quiet_settings_folder.h"
#include "platform/win_sim.h"
#include "sim/reaper/sim_project.h"
#include "sim/reaper/sim_reaper.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

using namespace qev::ext;

namespace {

const std::string& Folder() {
  return fuzzing::QuietSettingsFolder("script_bindings");
}

const char* const Arguments[] = {
    "nil",        "0",          "1",           "-1",          "2147483647",
    "40001",      "1.5",        "-0.25",       "true",        "\"\"",
    "\"0\"",      "\"abc\"",    "\"40001\"",   "\"_NOSUCH\"", "\"h\"",
    "\"nosuch\"", "\"a=1\"",    "\"Ctrl+F5\"", "[]",          "[\"a\", \"\", 0]",
    "[1, [2]]",   "d",          "b",           "t",           "s",
    "p",          "sl",         "v",           "conf",        "clUnknown",
    "g_female",   "ccReceives", "VK_F12",      "pathKeymap",  "\"main\"",
    "\"level\"",  "\"Sim EQ\""};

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
};

// The messages a binding raises; a script stopped by one of them was not reported to.
const char* const BindingMessages[] = {"no longer exists",           "The dialog was closed",
                                       "parameter don't registered", "Method event not found",
                                       "The settings are gone",      "No string list given",
                                       "Not a control of this kind"};

class TReader {
public:
  TReader(const std::uint8_t* data, std::size_t size) : fData(data), fSize(size) {}
  bool More() const { return fAt < fSize; }
  std::size_t Pick(std::size_t count) { return More() ? fData[fAt++] % count : 0; }

private:
  const std::uint8_t* fData;
  std::size_t fSize;
  std::size_t fAt = 0;
};

std::string Program(TReader& in) {
  std::string body;
  for (int statements = 0; in.More() && statements < 40; ++statements) {
    const std::string pattern = Statements[in.Pick(sizeof(Statements) / sizeof(Statements[0]))];
    for (char ch : pattern) {
      if (ch == '$') {
        body += Arguments[in.Pick(sizeof(Arguments) / sizeof(Arguments[0]))];
      } else {
        body += ch;
      }
    }
    body += '\n';
  }
  return "TDialog d; TButton b; TTrack t; TConfigSection s; TConfigParam p; TStringList sl;\n"
         "variant v; int k = 0; int m = 0;\n"
         "void h(TObject sender) { say.text(\"h\"); }\n"
         "{\n d = new TDialog(\"f\"); b = d.addButton(\"b\", \"h\"); t = firstTrack;\n"
         " sl = new TStringList(); s = conf.Sections[\"fz\"];\n"
         " p = s.RegisterParam(\"level\", cpInt, 1);\n" +
         body + " say.text(\"end\");\n}\n";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) {
    return 0;
  }
  (void)Folder();
  qev::platform::ScopedSimWindowSystem windows;
  auto reaper = std::make_unique<qev::sim::SimReaper>(
      qev::sim::SimReaper::Options{"/opt/reaper", "/res", {}});
  if (!ImportReaperApi(reaper->PluginInfo())) {
    __builtin_trap();
  }
  reaper::Initialize();
  ConnectVirtualDialogs();
  std::string error;
  (void)qev::sim::Session().CurrentProject().Load(
      "<REAPER_PROJECT 0.1 \"7.0/test\" 0\n  MARKER 1 2 m 0 0\n  MARKER 1 4 r 1 0\n"
      "  MARKER 1 8 \"\" 1\n  <TRACK\n    <VOLENV2\n      ACT 1 -1\n      PT 0 1 0\n    >\n"
      "  >\n  <TRACK\n  >\n>\n",
      error);
  conf = std::make_unique<TConfigManager>("qev");
  lang = std::make_unique<TLang>();

  TReader in(data, size);
  const std::string program = Program(in);
  {
    TFrameHost host;
    host.Say = [](const std::string&, bool) {};
    auto engine = std::make_unique<qev::ext::script::Engine>();
    engine->OnHostError = [](const std::string&, const std::string&) {};
    RegisterFrameBindings(*engine, host);
    RegisterGlobalBindings(*engine, Folder());
    RegisterReaperBindings(*engine);
    RegisterModelPartsBindings(*engine);
    RegisterMenuBindings(*engine);
    RegisterDialogBindings(*engine);
    RegisterSettingsBindings(*engine);
    if (engine->Compile(program) && !engine->Run()) {
      for (const char* message : BindingMessages) {
        if (engine->ErrorMessage().find(message) != std::string::npos) {
          __builtin_trap();
        }
      }
    }
    EngineFreed(*engine);
    CancelAllDialogs();
    engine.reset();
  }
  lang.reset();
  conf.reset();
  DisconnectVirtualDialogs();
  reaper::Finalize();
  reaper.reset();
  return 0;
}
