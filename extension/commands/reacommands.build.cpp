// One build of the algorithms on the compile thread: the builders' first pass over the sources
// and the compile of what they generated.
#include "extension/commands/reacommands.dialoghost.h"
#include "extension/commands/reacommands.reaper.h"
#include "extension/commands/reacommands.startup.h"
#include "extension/host/configuration.h"
#include "extension/model/speaker.describe.h"

namespace qev::ext {

namespace {

bool MainSetting(std::string_view key) {
  return conf && ValueAsBool(conf->Sections("main").GetParams(key));
}

// The extension switch: what the dispatcher lets through while the extension is off.
void ExtensionSwitch(TCommand& command, bool&) {
  if (!conf) {
    return;
  }
  conf->Sections("main").SetParams("enabled", !MainSetting("enabled"));
  (void)conf->Save();
  describe::toggle(&command, {}, g_female, false);
}

void AddBuiltinCommands(TSection& main) {
  CommandState.QevEnabledCommand =
      main.AddBuiltinCommand("qev_enabled", &ExtensionSwitch, MainSetting("enabled") ? 1 : 0);
}

} // namespace

void BuildSectionMain(bool registerPass, TSectionList* building, TSourceContext* context) {
  if (registerPass || building == nullptr) {
    if (TSection* main = sections::Main(false)) {
      AddBuiltinCommands(*main);
    }
    return;
  }
  TSection* main =
      TSection::CreateWithInfo("sectionMain", reaper_calls::SectionFromUniqueID(0), "", *building);
  for (int i = 1; i <= 16; ++i) {
    if (KbdSectionInfo* info = reaper_calls::SectionFromUniqueID(i)) {
      TSection::CreateWithInfo("sectionMainAlter" + std::to_string(i), info, "", *building);
    }
  }
  if (KbdSectionInfo* info = reaper_calls::SectionFromUniqueID(100)) {
    TSection::CreateWithInfo("sectionMainRecord", info, "", *building);
  }
  if (context != nullptr) {
    TSectionSources(*context, main->UniqueId(), main).LoadAll("main", "main");
  }
}

bool BuildAlgorithmSet(TCompileSet& set, const TBuildSettings& settings,
                       const TBuildReports& reports) {
  TAlgorithmsOptions options;
  options.Base = settings.Dirs.Base;
  options.Algorithms = settings.Dirs.Algorithms;
  options.Modules = settings.Dirs.Modules;
  options.Languages = settings.Dirs.Languages;
  options.Configurations = settings.Dirs.Configurations;
  options.Keymap = settings.Keymap;
  options.LanguageCode = settings.LanguageCode;
  options.DeveloperMode = settings.DeveloperMode;
  options.Report = reports.Report;
  options.RequestRecompile = reports.RequestRecompile;
  options.AlgorithmsReady = [] { return CommandState.AlgorithmsReady.load(); };
  TCompileSet* built = &set;
  options.Bindings = [built](script::Engine& engine) {
    built->Algorithms->Frame.Sections = built->Sections.get();
    RegisterFrameBindings(engine, built->Algorithms->Frame);
    RegisterReaperBindings(engine);
    RegisterDialogBindings(engine);
  };
  set.Definitions = std::make_unique<TDefCommands>(options.Algorithms);
  set.Algorithms = std::make_unique<TAlgorithms>(options);
  set.Algorithms->Definitions = set.Definitions.get();

  TSourceContext context;
  context.DeveloperMode = settings.DeveloperMode;
  context.Algorithms = settings.Dirs.Algorithms;
  context.CyclicSwitchings = settings.Dirs.CyclicSwitchings;
  context.Multipressing = settings.Dirs.Multipressing;
  context.Keymap = settings.Keymap;
  context.OptimizeDefinition = settings.OptimizeDefinition;
  context.Parts = set.Algorithms.get();
  context.Definitions = set.Definitions.get();
  context.MessageBox = reports.MessageBox;

  LoadActionScripts(context, "#def");
  BuildSectionMain(false, set.Sections.get(), &context);
  BuildSectionVirtualDialogs(false, set.Sections.get(), &context);
  return set.Algorithms->Compile(settings.DeveloperMode, settings.DeveloperMode);
}

} // namespace qev::ext
