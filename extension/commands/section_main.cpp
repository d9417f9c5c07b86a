// The main key section: the sections of REAPER's main keys that a compile builds, and the
// built-in commands the second pass gives the main section, in their order and with their
// conditions.
#include "extension/commands/section_main.h"

#include "extension/commands/reacommands.h"
#include "extension/commands/reacommands.reaper.h"
#include "extension/commands/reacommands.startup.h"
#include "extension/dialogs/mididevicehook.h"
#include "extension/host/configuration.h"
#include "platform/files.h"

namespace qev::ext {

namespace {

// Gives 1 or 0 for a switch kept in the main settings, and 0 while conf does not exist yet.
// Commands below that are not switches pass -1 instead.
int MainToggle(std::string_view key) {
  return conf && ValueAsBool(conf->Sections("main").GetParams(key)) ? 1 : 0;
}

// The handler captures the key as a string_view, so it holds a pointer and no copy of the text.
// The key must outlive every command built with it; the string literals passed below do.
TCommandExecuteEvent Switch(std::string_view key, TGender gender) {
  return [key, gender](TCommand& command, bool&) {
    TSectionMain::SettingSwitch(command, key, gender);
  };
}

} // namespace

// Has to run before the second pass of the MIDI editor's sections: those share the commands kept
// in CommandState here. The loop below also clears the chord and preview references that
// BuildSectionMidiEditor sets, so running this after it would lose them for the inline editor.
void TSectionMain::AddBuiltinCommands(TSection& main) {
  // A reference of the set swapped out must not reach the sections built next, which share what
  // these name.
  for (TCommand** kept : {&CommandState.ReloadAlgorithmsCommand, &CommandState.HookAlgorithmCommand,
                          &CommandState.PublishAlgorithmsCommand, &CommandState.CopyKeychainCommand,
                          &CommandState.ChordModeCommand, &CommandState.PreviewModeCommand,
                          &CommandState.PreviewShortModeCommand}) {
    *kept = nullptr;
  }
  CommandState.QevEnabledCommand =
      main.AddBuiltinCommand("qev_enabled", &ExtensionSwitch, MainToggle("enabled"));
  CommandState.ScreenreaderEnabledCommand = main.AddBuiltinCommand(
      "screenreader_enabled", &ScreenreaderSwitch, MainToggle("screenreader_enabled"));
  // The starting state comes from CommandState and not from the settings, so a command rebuilt by
  // a compile shows the mode that is on at that moment.
  CommandState.TrainingModeCommand =
      main.AddBuiltinCommand("training_mode", &TrainingModeExecute, CommandState.TrainingMode);
  // As with training mode, the state is the running flag and not a saved setting; a rebuild in the
  // middle of a session keeps showing it.
  main.AddBuiltinCommand("hook_midi_device", &HookMidiDeviceExecute, MidiDeviceHookFlag ? 1 : 0);
  main.AddBuiltinCommand("lilypond_editor", &LilypondEditorExecute, -1);
  main.AddBuiltinCommand("create_item_lilypond", &CreateItemLilypondExecute, -1);
  CommandState.CallCustomCommand = main.AddBuiltinCommand("call_custom", &CallCustomExecute, -1);
  CommandState.SleepCommand = main.AddBuiltinCommand("sleep", &SleepExecute, -1);
  CommandState.SayCommand = main.AddBuiltinCommand("say", &SayExecute, -1);
  main.AddBuiltinCommand("ignore_hidden_envelopes", &IgnoreHiddenEnvelopesExecute,
                         MainToggle("ignore_hidden_envelopes"));
  main.AddBuiltinCommand("check_updates", &CheckUpdatesExecute, -1);
  main.AddBuiltinCommand("seek_play", Switch("seek_play", g_neuter), MainToggle("seek_play"));
  main.AddBuiltinCommand("navigation_from_cursor", Switch("navigation_from_cursor", g_neuter),
                         MainToggle("navigation_from_cursor"));
  main.AddBuiltinCommand("change_all_selected_in_virtmode",
                         Switch("change_all_selected_in_virtmode", g_neuter),
                         MainToggle("change_all_selected_in_virtmode"));
  main.AddBuiltinCommand("region_auto_time_select", Switch("region_auto_time_select", g_neuter),
                         MainToggle("region_auto_time_select"));
  main.AddBuiltinCommand("silent_scrubbing", Switch("silent_scrubbing", g_male),
                         MainToggle("silent_scrubbing"));
  main.AddBuiltinCommand("show_change_history", &ChangeHistoryExecute, -1);
  main.AddBuiltinCommand("show_change_history_keymap", &KeymapChangeHistoryExecute, -1);
  CommandState.HelpCommand = main.AddBuiltinCommand("help", &HelpExecute, -1);
  main.AddBuiltinCommand("block_control_keys", Switch("block_control_keys", g_male),
                         MainToggle("block_control_keys"));
  // The developer's commands exist only where the algorithms' sources do, and all but the switch
  // itself only in developer mode: switching it recompiles.
  if (platform::FolderExists(TDirs.Algorithms)) {
    main.AddBuiltinCommand("developer_mode", &DeveloperModeExecute, DeveloperMode ? 1 : 0);
    if (DeveloperMode) {
      CommandState.ReloadAlgorithmsCommand =
          main.AddBuiltinCommand("reload_algorithms", &ReloadAlgorithmsExecute, -1);
      CommandState.HookAlgorithmCommand =
          main.AddBuiltinCommand("hook_algorithm", &HookAlgorithmExecute, 0);
      CommandState.PublishAlgorithmsCommand =
          main.AddBuiltinCommand("publish_algorithms", &PublishAlgorithmsExecute, -1);
      // Outside developer mode this reference stays null from the loop above. The inline MIDI
      // editor lists it among its shared commands all the same, which works because ShareAll skips
      // null entries.
      CommandState.CopyKeychainCommand =
          main.AddBuiltinCommand("copy_keychain", &CopyKeychainExecute, -1);
    }
  }
  main.AddBuiltinCommand("switch_language", &SwitchLanguageExecute, -1);
  CommandState.MultiselectModeCommand = main.AddBuiltinCommand(
      "multiselect_mode", &MultiselectModeExecute, CommandState.MultiselectMode ? 1 : 0);
  main.AddBuiltinCommand("about", &AboutExecute, -1);
  main.AddBuiltinCommand("community_client", &CommunityClientExecute, -1);
}

// Called twice for each compile. The first pass, with a list to build in, creates the sections and
// loads the algorithms; the second adds the built-ins to the main section. A null list is treated
// as the second pass even when registerPass is false.
void BuildSectionMain(bool registerPass, TSectionList* building, TSourceContext* context) {
  if (registerPass || building == nullptr) {
    if (TSection* main = sections::Main(false)) {
      TSectionMain::AddBuiltinCommands(*main);
    }
    return;
  }
  TSection* main =
      TSection::CreateWithInfo("sectionMain", reaper_calls::SectionFromUniqueID(0), "", *building);
  // REAPER may lack some of these sections, so an id without info is passed over and leaves a gap
  // in the names: the section with id 3 is "sectionMainAlter3" whether or not id 2 exists.
  for (int i = 1; i <= 16; ++i) {
    if (KbdSectionInfo* info = reaper_calls::SectionFromUniqueID(i)) {
      TSection::CreateWithInfo("sectionMainAlter" + std::to_string(i), info, "", *building);
    }
  }
  if (KbdSectionInfo* info = reaper_calls::SectionFromUniqueID(100)) {
    TSection::CreateWithInfo("sectionMainRecord", info, "", *building);
  }
  // Algorithms are loaded into the main section only; the alternative and recording sections are
  // created without any from here. Without a context the sections are still created, but nothing
  // is loaded.
  if (context != nullptr) {
    TSectionSources(*context, main->UniqueId(), main).LoadAll("main", "main");
  }
}

} // namespace qev::ext
