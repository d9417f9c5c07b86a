// The key sections of the MIDI editor, the MIDI event list, the inline MIDI editor and the media
// explorer, and the MIDI editor's six toggles over the settings of midi_editor. The inline editor
// holds copies of the MIDI editor's toggles, so either flips the one setting.
#include "extension/commands/reacommands.h"
#include "extension/commands/reacommands.reaper.h"
#include "extension/commands/section_main.h"
#include "extension/host/configuration.h"
#include "extension/model/speaker.describe.h"

namespace qev::ext {

namespace {

// The fixed facts of one key section, used by both passes: the first creates the section from
// them, the second finds it again by ObjectName. The views point at string literals, so the rows
// own nothing.
struct TSectionRow {
  std::string_view ObjectName;
  std::string_view Prefix;
  std::int32_t Id;
  std::string_view Folder;
  std::string_view Definitions;
};

constexpr TSectionRow MidiEditorRow{"sectionMidiEditor", "me", 32060, "midieditor", "medit"};
constexpr TSectionRow EventListRow{"SectionMIDIEventList", "ml", 32061, "midieventlist", "mevents"};
constexpr TSectionRow InlineRow{"SectionMIDIInline", "mi", 32062, "midiinline", "minline"};
constexpr TSectionRow ExplorerRow{"SectionMediaExplorer", "mx", 32063, "mediaexplorer", "mexplor"};

// Creates the section and then loads its definitions, cyclic switchings, multipress entries and
// keychains. The definitions go by a name of their own beside the folder: for the MIDI editor
// "medit" and "midieditor". Without a context the section is created but stays unfilled.
void BuildFirstPass(const TSectionRow& row, TSectionList& building, TSourceContext* context) {
  TSection* section = TSection::CreateWithInfo(
      row.ObjectName, reaper_calls::SectionFromUniqueID(row.Id), row.Prefix, building);
  if (context == nullptr) {
    return;
  }
  TSectionSources sources(*context, section->UniqueId(), section);
  sources.LoadDefinitions(std::string(row.Definitions), std::string(row.Folder));
  sources.LoadCyclicSwitchings(std::string(row.Folder));
  sources.LoadMultipressing(std::string(row.Folder));
  sources.LoadKeychains(std::string(row.Folder));
}

// The section of the set just published, with the main section whose commands it copies.
TSection* SecondPassSection(const TSectionRow& row) {
  return sections::ByName(row.ObjectName, false);
}

void ShareAll(TSection& section, std::initializer_list<TCommand*> commands) {
  for (TCommand* command : commands) {
    // Null entries are normal and not an error: the reference to copy_keychain, for one, is set
    // only in developer mode.
    if (command != nullptr) {
      (void)section.ShareCommand(command);
    }
  }
}

// The setting, or null before the MIDI editor state has registered it.
TConfigParam* EditorParam(std::string_view key) {
  // The section is looked for first, so that asking for a setting early does not go through
  // Sections for one that is not there.
  if (!conf || !conf->SectionExists("midi_editor")) {
    return nullptr;
  }
  return conf->Sections("midi_editor").ParamByName(key);
}

// A setting that is not registered reads as off, the same as one that is off; FlipEditorSetting
// therefore tests for the parameter itself.
bool EditorSetting(std::string_view key) {
  const TConfigParam* param = EditorParam(key);
  return param != nullptr && ValueAsBool(param->Value());
}

void FlipEditorSetting(TCommand& command, std::string_view key) {
  // Without this test an unregistered setting would read as off and be written as on.
  if (EditorParam(key) == nullptr) {
    return;
  }
  const bool on = !EditorSetting(key);
  conf->Sections("midi_editor").SetParams(key, on);
  // Only the command that was run gets the new toggle state here, and the toolbar refresh below
  // names only the section that owns it.
  command.SetToggle(on);
  describe::toggle(&command, {}, g_male, false);
  reaper_calls::RefreshToolbar2(command.Owner().UniqueId(), command.ID);
  (void)conf->Save();
}

// The toggle state a new command starts with: the saved setting, whatever the previous
// compile's command showed.
int EditorToggle(std::string_view key) {
  // Gives 1 or 0 and never -1, so these commands show a state from the start, "off" when the
  // setting is missing.
  return EditorSetting(key) ? 1 : 0;
}

} // namespace

// This handler and the five after it differ only in the key they pass on. The key must match the
// one given to EditorToggle when the command is added, or a compile would bring the command back
// with another setting's state.
void TSectionMIDIEditor::ChordModeExecute(TCommand& command, bool&) {
  FlipEditorSetting(command, "chord_mode");
}
void TSectionMIDIEditor::PreviewModeExecute(TCommand& command, bool&) {
  FlipEditorSetting(command, "preview_mode");
}
void TSectionMIDIEditor::PreviewShortModeExecute(TCommand& command, bool&) {
  FlipEditorSetting(command, "preview_short_mode");
}
void TSectionMIDIEditor::AutoHZoomOfEventExecute(TCommand& command, bool&) {
  FlipEditorSetting(command, "auto_hzoom_of_event");
}
void TSectionMIDIEditor::SkipEmptyCCLaneExecute(TCommand& command, bool&) {
  FlipEditorSetting(command, "skip_empty_cc_lane");
}
void TSectionMIDIEditor::CCLaneSnapExecute(TCommand& command, bool&) {
  FlipEditorSetting(command, "cc_lane_snap");
}

// The first pass needs a list to build in; a call without one falls through to the second pass
// even when registerPass is false. The three other sections below decide in the same way.
void BuildSectionMidiEditor(bool registerPass, TSectionList* building, TSourceContext* context) {
  if (!registerPass && building != nullptr) {
    BuildFirstPass(MidiEditorRow, *building, context);
    return;
  }
  TSection* section = SecondPassSection(MidiEditorRow);
  if (section == nullptr) {
    return;
  }
  // These references come from the main section's second pass, which therefore has to run first;
  // otherwise they would be null or belong to the set before.
  ShareAll(*section, {CommandState.QevEnabledCommand, CommandState.ScreenreaderEnabledCommand,
                      CommandState.CallCustomCommand});
  // This command and the next two are kept in CommandState because the inline editor shares them,
  // so this section's second pass has to come before that of BuildSectionMIDIInline.
  CommandState.ChordModeCommand = section->AddBuiltinCommand(
      "chord_mode", &TSectionMIDIEditor::ChordModeExecute, EditorToggle("chord_mode"));
  CommandState.PreviewModeCommand = section->AddBuiltinCommand(
      "preview_mode", &TSectionMIDIEditor::PreviewModeExecute, EditorToggle("preview_mode"));
  CommandState.PreviewShortModeCommand =
      section->AddBuiltinCommand("preview_short_mode", &TSectionMIDIEditor::PreviewShortModeExecute,
                                 EditorToggle("preview_short_mode"));
  // From here on the references are not kept, so these three toggles exist in the MIDI editor
  // only.
  section->AddBuiltinCommand("auto_hzoom_of_event", &TSectionMIDIEditor::AutoHZoomOfEventExecute,
                             EditorToggle("auto_hzoom_of_event"));
  section->AddBuiltinCommand("skip_empty_cc_lane", &TSectionMIDIEditor::SkipEmptyCCLaneExecute,
                             EditorToggle("skip_empty_cc_lane"));
  section->AddBuiltinCommand("cc_lane_snap", &TSectionMIDIEditor::CCLaneSnapExecute,
                             EditorToggle("cc_lane_snap"));
}

void BuildSectionMIDIEventList(bool registerPass, TSectionList* building, TSourceContext* context) {
  if (!registerPass && building != nullptr) {
    BuildFirstPass(EventListRow, *building, context);
    return;
  }
  // No commands of its own are added here; the section gets just the extension and speech
  // switches, taken from the main section.
  if (TSection* section = SecondPassSection(EventListRow)) {
    ShareAll(*section, {CommandState.QevEnabledCommand, CommandState.ScreenreaderEnabledCommand});
  }
}

void BuildSectionMIDIInline(bool registerPass, TSectionList* building, TSourceContext* context) {
  if (!registerPass && building != nullptr) {
    BuildFirstPass(InlineRow, *building, context);
    return;
  }
  if (TSection* section = SecondPassSection(InlineRow)) {
    // Draws on two earlier second passes: the chord and preview toggles come from the MIDI editor,
    // the rest from the main section. Run before either, it would silently lack those commands,
    // since null references are skipped.
    ShareAll(*section, {CommandState.QevEnabledCommand, CommandState.ScreenreaderEnabledCommand,
                        CommandState.TrainingModeCommand, CommandState.ChordModeCommand,
                        CommandState.PreviewModeCommand, CommandState.PreviewShortModeCommand,
                        CommandState.CopyKeychainCommand, CommandState.CallCustomCommand,
                        CommandState.SleepCommand, CommandState.SayCommand});
  }
}

void BuildSectionMediaExplorer(bool registerPass, TSectionList* building, TSourceContext* context) {
  if (!registerPass && building != nullptr) {
    BuildFirstPass(ExplorerRow, *building, context);
    return;
  }
  // A section that was not published is passed over without a message, as in the other second
  // passes.
  if (TSection* section = SecondPassSection(ExplorerRow)) {
    ShareAll(*section, {CommandState.QevEnabledCommand, CommandState.ScreenreaderEnabledCommand});
  }
}

} // namespace qev::ext
