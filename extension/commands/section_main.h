// The built-in commands of the main key section and of the MIDI editors' and media explorer's
// sections: the switches a user reaches first (the extension, speech, training mode, language,
// help), the utility commands algorithms build on (call_custom, sleep, say) and the developer's
// commands. Each handler runs on REAPER's UI thread when its command runs.
#pragma once

#include "extension/commands/reacommands.sections.h"
#include "extension/commands/reacommands.sources.h"
#include "extension/host/glob.h"

#include <string>
#include <string_view>

namespace qev::ext {

// The main section's built-in commands: a class without instances whose methods are the
// handlers the second pass of BuildSectionMain gives the commands.
class TSectionMain {
public:
  TSectionMain() = delete;

  // Adds the built-ins to `main` in their order, with their conditions; keeps the references
  // other parts read.
  static void AddBuiltinCommands(TSection& main);

  static void ExtensionSwitch(TCommand& command, bool& done);
  static void ScreenreaderSwitch(TCommand& command, bool& done);
  static void TrainingModeExecute(TCommand& command, bool& done);
  static void HookMidiDeviceExecute(TCommand& command, bool& done);
  static void LilypondEditorExecute(TCommand& command, bool& done);
  static void CreateItemLilypondExecute(TCommand& command, bool& done);
  static void CallCustomExecute(TCommand& command, bool& done);
  static void SleepExecute(TCommand& command, bool& done);
  static void SayExecute(TCommand& command, bool& done);
  static void IgnoreHiddenEnvelopesExecute(TCommand& command, bool& done);
  static void CheckUpdatesExecute(TCommand& command, bool& done);
  // Inverts main/<key>, shows and speaks the new state with the gender form given.
  static void SettingSwitch(TCommand& command, std::string_view key, TGender gender);
  static void ChangeHistoryExecute(TCommand& command, bool& done);
  static void KeymapChangeHistoryExecute(TCommand& command, bool& done);
  static void HelpExecute(TCommand& command, bool& done);
  static void DeveloperModeExecute(TCommand& command, bool& done);
  static void ReloadAlgorithmsExecute(TCommand& command, bool& done);
  static void HookAlgorithmExecute(TCommand& command, bool& done);
  static void PublishAlgorithmsExecute(TCommand& command, bool& done);
  static void CopyKeychainExecute(TCommand& command, bool& done);
  static void SwitchLanguageExecute(TCommand& command, bool& done);
  static void MultiselectModeExecute(TCommand& command, bool& done);
  static void AboutExecute(TCommand& command, bool& done);
  static void CommunityClientExecute(TCommand& command, bool& done);
};

// The pages of the service's help on its web host.
std::string HelpPageUrl(std::string_view path);
// The user manual of the current keymap; the local keymap has the manual of "advanced".
std::string UserManualUrl();

// The MIDI editor's six setting toggles (midi_editor/<key> of conf): a class without instances.
class TSectionMIDIEditor {
public:
  TSectionMIDIEditor() = delete;

  static void ChordModeExecute(TCommand& command, bool& done);
  static void PreviewModeExecute(TCommand& command, bool& done);
  static void PreviewShortModeExecute(TCommand& command, bool& done);
  static void AutoHZoomOfEventExecute(TCommand& command, bool& done);
  static void SkipEmptyCCLaneExecute(TCommand& command, bool& done);
  static void CCLaneSnapExecute(TCommand& command, bool& done);
};

// The key sections of the MIDI editor ("sectionMidiEditor", prefix "me", REAPER section 32060),
// the MIDI event list ("SectionMIDIEventList", "ml", 32061), the inline MIDI editor
// ("SectionMIDIInline", "mi", 32062) and the media explorer ("SectionMediaExplorer", "mx", 32063).
// With register false (compile thread): created in `building` and their folder's algorithms
// loaded. With register true (UI thread, after the swap): their built-in commands added.
void BuildSectionMidiEditor(bool registerPass, TSectionList* building = nullptr,
                            TSourceContext* context = nullptr);
void BuildSectionMIDIEventList(bool registerPass, TSectionList* building = nullptr,
                               TSourceContext* context = nullptr);
void BuildSectionMIDIInline(bool registerPass, TSectionList* building = nullptr,
                            TSourceContext* context = nullptr);
void BuildSectionMediaExplorer(bool registerPass, TSectionList* building = nullptr,
                               TSourceContext* context = nullptr);

} // namespace qev::ext
