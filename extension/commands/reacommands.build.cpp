// One build of the algorithms on the compile thread: the builders' first pass over the sources
// and the compile of what they generated.
#include "extension/commands/reacommands.dialoghost.h"
#include "extension/commands/reacommands.keymaps.h"
#include "extension/commands/reacommands.reaper.h"
#include "extension/commands/reacommands.startup.h"
#include "extension/commands/section_main.h"
#include "extension/host/configuration.h"
#include "extension/model/speaker.describe.h"

namespace qev::ext {

// Builds one complete set of algorithms from the settings: it wires up the script engine, reads
// the sources into sections and compiles the result. The options and the source context carry
// folders, keymap and callbacks to the parts that do the work, and both point into the set being
// filled. The caller must have created set.Sections already. True means that the set can be
// published; on false the compile thread frees it.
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
  // Reads the flag at the time of each call, since publishing clears and sets it again.
  options.AlgorithmsReady = [] { return CommandState.AlgorithmsReady.load(); };
  TCompileSet* built = &set;
  const std::string keymapFolder = KeymapFolderOf(settings.Keymap);
  // Run with the engine to fill. It goes through built->Algorithms, so it must not be called
  // before that member is assigned below, and the set must outlive it.
  options.Bindings = [built, keymapFolder](script::Engine& engine) {
    built->Algorithms->Frame.Sections = built->Sections.get();
    RegisterFrameBindings(engine, built->Algorithms->Frame);
    RegisterGlobalBindings(engine, keymapFolder);
    RegisterSettingsBindings(engine);
    RegisterReaperBindings(engine);
    RegisterModelPartsBindings(engine);
    RegisterMidiBindings(engine);
    RegisterMenuBindings(engine);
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
  // False with a list selects the building pass; BuildSectionVirtualDialogs would take a null list
  // for the registering pass.
  BuildSectionMain(false, set.Sections.get(), &context);
  BuildSectionMidiEditor(false, set.Sections.get(), &context);
  BuildSectionMIDIEventList(false, set.Sections.get(), &context);
  BuildSectionMIDIInline(false, set.Sections.get(), &context);
  BuildSectionMediaExplorer(false, set.Sections.get(), &context);
  BuildSectionVirtualDialogs(false, set.Sections.get(), &context);
  // Comes after the virtual dialogs' section, which it looks up in the list by name.
  LoadEtcFolders(false, set.Sections.get(), &context);
  return set.Algorithms->Compile(settings.DeveloperMode, settings.DeveloperMode);
}

} // namespace qev::ext
