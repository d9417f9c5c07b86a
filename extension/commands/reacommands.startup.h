// The deferred start of the command system and its compiles: what one build reads, the builders
// of its sections, and the compile thread the static class keeps.
#pragma once

#include "extension/commands/reacommands.compiler.h"
#include "extension/commands/reacommands.sources.h"
#include "extension/host/glob.h"
#include "extension/host/updater.h"
#include "extension/model/peakwatch.h"

#include <functional>
#include <string>

namespace qev::ext {

// What a build reads of the settings, taken on the UI thread when a compile starts: the worker
// never reads settings REAPER's thread may be changing.
struct TBuildSettings {
  bool DeveloperMode = false;
  bool OptimizeDefinition = false;
  std::string LanguageCode = "en";
  std::string Keymap = "advanced";
  TDirsRecord Dirs;
};

// Where a build's messages go: the compile thread hands each to the UI thread.
struct TBuildReports {
  std::function<void(const std::string& report, bool developerMode)> Report;
  std::function<void(const std::string& text, const std::string& title)> MessageBox;
  // No compiled program could be loaded and none was asked for: compile from the sources.
  std::function<void()> RequestRecompile;
};

// The main key section and its variants. With register false (on the compile thread): creates
// sectionMain, sectionMainAlter1 to 16 and sectionMainRecord where REAPER has those sections in
// `building`, the list of the set under construction, then loads the main folder's definitions,
// cyclic switchings, multi-press lists and key chains into sectionMain. With register true (on the
// UI thread, after the swap): adds the built-in commands to sectionMain (section_main.h).
void BuildSectionMain(bool registerPass, TSectionList* building = nullptr,
                      TSourceContext* context = nullptr);

// The virtual dialogs' key section "SectionVirtualDialogs" (prefix "vd", REAPER section 43734).
// With register false (compile thread): created in `building`, the set's own list, and the
// "virtualdialogs" folder's algorithms loaded into it (its definitions under the name "minline").
// With register true: the main section's copy_keychain, sleep, say and call_custom shared into it,
// in that order.
void BuildSectionVirtualDialogs(bool registerPass, TSectionList* building = nullptr,
                                TSourceContext* context = nullptr);
// The shared lists of multipressing\etc: with register false (compile thread), each folder N of
// it gives its multi-press lists and key chains (for the section scripts reach as sections("N"))
// to the set under construction, beside the virtual dialogs' section; with register true it does
// nothing.
void LoadEtcFolders(bool registerPass, TSectionList* building = nullptr,
                    TSourceContext* context = nullptr);
// REAPER's section of the virtual dialogs, registered once (REAPER's thread, before a compile
// starts) when REAPER does not have it yet, its id recorded in the keymap settings.
inline constexpr std::int32_t VirtualDialogsSectionId = 43734;
void RegisterVirtualDialogsSection();

// The first pass of one build and its compile, on the compile thread, into the set's own list.
bool BuildAlgorithmSet(TCompileSet& set, const TBuildSettings& settings,
                       const TBuildReports& reports);

// The compile thread the static class keeps (null before the first compile and after unload).
TThreadCompiler* CompileThread();

// What the first tick of the start timer starts that reaches past REAPER: the peak inspector's
// sound output and thread, and the automatic update check. What is left empty here the host is
// asked for (host_replacements.h), and failing that the system's is used. Tests fill it.
struct TStartOutside {
  platform::AudioOutput* Audio = nullptr;
  // False: the inspector is made without its thread (the test runs its passes).
  bool InspectorThread = true;
  std::function<void(const TUpdateCheckValues&)> CheckUpdates;
};
TStartOutside& StartOutside();

// The peak inspector the command system keeps: made by the first tick, freed at unload.
TPeakInspector* PeakInspector();

} // namespace qev::ext
