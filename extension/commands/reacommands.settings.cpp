// The extension's settings schema (qev.ini) as one table, registered in table order, and the
// start-up steps that register, load and apply it.
#include "extension/commands/reacommands.h"

#include "extension/commands/reacommands.keymaps.h"
#include "extension/commands/reacommands.press.h"
#include "extension/commands/reacommands.reaper.h"
#include "extension/commands/reacommands.sections.h"
#include "extension/commands/reacommands.startup.h"
#include "extension/dialogs/mididevicehook.h"
#include "extension/host/configuration.h"
#include "extension/host/funcs.files.h"
#include "extension/host/funcs.h"
#include "extension/host/funcs.log.h"
#include "extension/host/funcs.timing.h"
#include "extension/host/glob.h"
#include "extension/host/language.h"
#include "extension/host/profiles.h"
#include "extension/host/screenreader.h"
#include "extension/model/lilypond.app.h"
#include "platform/files.h"

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <vector>

namespace qev::ext {

std::atomic<bool> ExtensionEnabled{true};
bool DeveloperMode = false;

namespace {

enum class TOnChange {
  None,
  Nothing, // a handler that does nothing
  Enabled,
  Screenreader,
  Accelerator,
  MultipressRate,
  PeakInspector,
  Lilypond
};

struct TSettingDefinition {
  const char* Section;
  const char* Key;
  TConfigParamType Type;
  TConfigValue Default;
  std::vector<std::string> Enums;
  bool User;
  const char* Command = "";
  TGender Gender = g_male;
  TOnChange OnChange = TOnChange::None;
};

const std::vector<std::string> CheckUpdateModes = {"real_time", "only_start", "daily", "weekly",
                                                   "only_request"};

// main/enabled and main/developer_mode default to the flags they mirror, as they are when the
// table is read.
std::vector<TSettingDefinition> SettingsSchema() {
  const bool enabled = ExtensionEnabled.load();
  return {
      {"main",
       "enabled",
       cpBool,
       enabled,
       {},
       true,
       "_QEV_QEV_ENABLED",
       g_male,
       TOnChange::Enabled},
      {"main",
       "screenreader_enabled",
       cpBool,
       true,
       {},
       true,
       "_QEV_SCREENREADER_ENABLED",
       g_male,
       TOnChange::Screenreader},
      {"main",
       "screenreader_mode",
       cpEnum,
       2,
       {"none", "com_interfaces", "tolk_library", "jaws_or_nvda_old_api", "tooltips"},
       true,
       "",
       g_male,
       TOnChange::Nothing},
      {"main", "developer_mode", cpBool, DeveloperMode, {}, false},
      {"main", "developer_mode_temp", cpBool, false, {}, false},
      {"main", "closed_folder", cpBool, true, {}, true},
      {"main",
       "block_control_keys",
       cpBool,
       false,
       {},
       true,
       "_QEV_BLOCK_CONTROL_KEYS",
       g_male,
       TOnChange::Accelerator},
      {"main", "auto_undock_media_explorer", cpBool, true, {}, true},
      {"main", "seek_play", cpBool, true, {}, true, "_QEV_SEEK_PLAY"},
      {"main", "navigation_from_cursor", cpBool, true, {}, true, "_QEV_NAVIGATION_FROM_CURSOR"},
      {"main", "optimize_definition", cpBool, false, {}, false},
      {"main", "ignore_hidden_envelopes", cpBool, true, {}, true, "_QEV_IGNORE_HIDDEN_ENVELOPES"},
      {"main",
       "change_all_selected_in_virtmode",
       cpBool,
       true,
       {},
       true,
       "_QEV_CHANGE_ALL_SELECTED_IN_VIRTMODE"},
      {"main", "region_auto_time_select", cpBool, false, {}, true, "_QEV_REGION_AUTO_TIME_SELECT"},
      {"main", "change_format_when_speaking_position", cpBool, true, {}, true},
      {"main", "beep_enabled", cpBool, true, {}, true},
      {"main", "silent_scrubbing", cpBool, false, {}, true, "_QEV_SILENT_SCRUBBING"},
      {"main", "algorithms_path", cpStr, std::string(), {}, true},
      {"main",
       "rate_multipress",
       cpEnum,
       2,
       {"slowest", "slow", "normal", "fast", "fastest"},
       true,
       "",
       g_female,
       TOnChange::MultipressRate},
      {"main",
       "sensitivity_longpress",
       cpEnum,
       1,
       {"minimum", "normal", "maximum"},
       true,
       "",
       g_female},
      {"main", "last_check_update_app", cpStr, std::string(), {}, false},
      {"main", "last_check_update_alg", cpStr, std::string(), {}, false},
      {"main", "check_updates_app", cpEnum, 0, CheckUpdateModes, true, "_QEV_CHECK_UPDATES"},
      {"main", "delete_files", cpStr, std::string(), {}, false},
      {"main", "check_updates_alg", cpEnum, 0, CheckUpdateModes, true, "_QEV_CHECK_UPDATES"},
      {"fx_param_correct", "spark_mercuriall", cpBool, true, {}, false},
      {"fx_param_correct", "roland_cloud", cpBool, true, {}, false},
      {"fx_param_correct", "kontakt_native_instruments", cpBool, true, {}, false},
      {"peak_inspector", "enabled", cpBool, false, {}, false, "", g_male, TOnChange::PeakInspector},
      {"peak_inspector", "hout", cpEnum, -1, {}, false},
      {"peak_inspector", "master", cpBool, true, {}, false},
      {"peak_inspector", "beep_enabled", cpBool, true, {}, false},
      {"peak_inspector", "speak_enabled", cpBool, false, {}, false},
      {"peak_inspector", "threshold", cpFloat, 1.0, {}, false},
      {"peak_inspector", "track_index", cpInt, 0, {}, false},
      {"peak_inspector", "beep_volume", cpUint, std::uint32_t{100}, {}, false},
      {"peak_inspector", "beep_range", cpFloat, 3.0, {}, false},
      {"peak_inspector", "channels", cpUint, std::uint32_t{131072}, {}, false},
      {"profiles", "skip_default_profile_when_switching", cpBool, false, {}, true},
      {"profiles", "current", cpEnum, 0, {"default"}, true, "_QEV_SWITCH_PROFILE"},
      {"virtual_dialogs", "navigation_arrow", cpEnum, 0, {"horizontal", "vertical", "none"}, true},
      {"virtual_dialogs", "initial_volume_step", cpEnum, 0, {"0.01 DB", "0.1 DB", "1 DB"}, true},
      {"virtual_dialogs", "cyclic_movement", cpBool, true, {}, true},
      {"virtual_dialogs", "use_quiet_mode", cpBool, false, {}, true},
      {"virtual_dialogs", "hook_midi_device", cpEnum, 1, {"off=-2", "all=-1"}, true},
      {"virtual_dialogs", "embed_hook_midi_in_training_mode", cpBool, true, {}, true},
      {"lilypond", "library_path", cpStr, std::string(), {}, true, "", g_male, TOnChange::Lilypond},
      {"lilypond",
       "notation_language",
       cpEnum,
       3,
       {"nederlands", "catalan", "deutsch", "english", "espanol", "français", "italiano", "norsk",
        "portugues", "suomi", "svenska", "vlaams"},
       true},
  };
}

// A built-in command that mirrors a setting shows its state, on toolbars too.
void ReflectToggle(TCommand* command, bool on) {
  if (command == nullptr) {
    return;
  }
  command->SetToggle(on);
  reaper_calls::RefreshToolbar2(0, command->ID);
}

void OnEnabledChanged(TConfigParam& param, const TConfigValue&) {
  const bool on = ValueAsBool(param.Value());
  ExtensionEnabled = on;
  ReflectToggle(CommandState.QevEnabledCommand, on);
}

void OnScreenreaderChanged(TConfigParam& param, const TConfigValue&) {
  TSection* main = sections::Main();
  const std::int32_t id = reaper_calls::NamedCommandLookup("_QEV_SCREENREADER_ENABLED");
  ReflectToggle(main != nullptr && id != 0 ? main->FindCommand(id) : nullptr,
                ValueAsBool(param.Value()));
}

void OnAcceleratorChanged(TConfigParam& param, const TConfigValue&) {
  TSectionCommon::RegisterAccelerator(ValueAsBool(param.Value()));
}

void OnMultipressRateChanged(TConfigParam&, const TConfigValue&) {
  TPressTimers::Multipress().SetInterval(std::chrono::milliseconds(MultipressInterval()));
}

// The inspector follows without saving: the setting holds the value already, and this may run
// while qev.ini is read, where a save would drop the change events of the settings after it.
void OnPeakInspectorChanged(TConfigParam& param, const TConfigValue&) {
  if (TPeakInspector* inspector = PeakInspector()) {
    inspector->FollowEnabledSetting(ValueAsBool(param.Value()));
  }
}

// Each new folder gets a new program object, the first one too: the object exists once a folder
// has been set (also by qev.ini), and the LilyPond commands work only through it. A folder whose
// program sits in its "bin" folder (the installation's own folder was chosen) becomes that "bin"
// folder; the change comes back here and finds the program.
void OnLilypondChanged(TConfigParam& param, const TConfigValue&) {
  LilypondApp = std::make_unique<TAppLilypond>();
  if (LilypondApp->Initialized()) {
    return;
  }
  const std::string folder = NormalizeFolderPath(ValueAsString(param.Value()));
  const std::string bin = platform::JoinPath(folder, "bin");
  if (platform::FileExists(platform::JoinPath(bin, LilypondProgramName))) {
    param.SetValue(bin);
  }
}

TConfigParam::TChangedEvent HandlerOf(TOnChange kind) {
  switch (kind) {
  case TOnChange::None:
    return {};
  case TOnChange::Nothing:
    return [](TConfigParam&, const TConfigValue&) {};
  case TOnChange::Enabled:
    return &OnEnabledChanged;
  case TOnChange::Screenreader:
    return &OnScreenreaderChanged;
  case TOnChange::Accelerator:
    return &OnAcceleratorChanged;
  case TOnChange::MultipressRate:
    return &OnMultipressRateChanged;
  case TOnChange::PeakInspector:
    return &OnPeakInspectorChanged;
  case TOnChange::Lilypond:
    return &OnLilypondChanged;
  }
  return {};
}

TConfigParam& Register(TConfigManager& manager, const TSettingDefinition& definition) {
  TConfigParam& param = manager.Sections(definition.Section)
                            .RegisterParam(definition.Key, definition.Type, definition.Default,
                                           definition.User, definition.Command);
  param.addEnums(definition.Enums);
  param.Gender = definition.Gender;
  param.OnChanged = HandlerOf(definition.OnChange);
  return param;
}

TConfigSection& Main() {
  return conf->Sections("main");
}

// Whether the path is a regular file inside REAPER's resource folder (links followed before the
// comparison, so none leads outside it).
bool IsInsideResources(const std::string& path) {
  const char* resources = ReaperApi.GetResourcePath ? ReaperApi.GetResourcePath() : nullptr;
  if (resources == nullptr || *resources == '\0') {
    return false;
  }
  std::error_code error;
  const std::filesystem::path root = std::filesystem::weakly_canonical(ToFsPath(resources), error);
  if (error) {
    return false;
  }
  const std::filesystem::path file = std::filesystem::weakly_canonical(ToFsPath(path), error);
  if (error || !std::filesystem::is_regular_file(file, error)) {
    return false;
  }
  const auto [rootEnd, fileAt] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
  return rootEnd == root.end() && fileAt != file.end();
}

// The files an update could not replace while REAPER held them. Only regular files inside
// REAPER's resource folder are deleted; any other entry of the list is refused. Each is logged.
void DeletePendingFiles() {
  const std::string list = ValueAsString(Main().GetParams("delete_files"));
  if (list.empty()) {
    return;
  }
  for (const std::string& file : Explode("|", list)) {
    if (file.empty() || !platform::FileExists(file)) {
      continue;
    }
    if (!IsInsideResources(file)) {
      writelog("main/delete_files: " + file +
               " is no file inside REAPER's resource folder; it is not deleted");
    } else if (FileDelete(file)) {
      writelog("main/delete_files: deleted " + file);
    } else {
      writelog("main/delete_files: " + file + " cannot be deleted");
    }
  }
  Main().SetParams("delete_files", std::string());
  (void)conf->Save();
}

} // namespace

void TSectionCommon::RegisterSettings() {
  conf = std::make_unique<TConfigManager>("qev");
  for (TSettingDefinition definition : SettingsSchema()) {
    if (std::string_view(definition.Key) == "hook_midi_device" && MidiHook) {
      // One entry per MIDI input device, as the devices are now.
      MidiHook->Refresh();
      definition.Enums = MidiHook->SettingEntries();
    }
    Register(*conf, definition);
  }
  (void)conf->Load();
  (void)conf->Save();
  if (ValueAsBool(Main().GetParams("block_control_keys"))) {
    RegisterAccelerator(true);
  }
  DeveloperMode = ValueAsBool(Main().GetParams("developer_mode"));
  ExtensionEnabled = ValueAsBool(Main().GetParams("enabled"));
  profile = std::make_unique<TProfile>();
}

void TSectionCommon::LoadSettings(const TReaperPluginInfo& rec) {
  const std::vector<std::string> languages = lang ? lang->Items : std::vector<std::string>{};
  Register(*conf, {"main", "language", cpEnum, 0, languages, true, "_QEV_SWITCH_LANGUAGE"});
  (void)conf->Load();
  DeletePendingFiles();
  (void)conf->Load(true);
  ScreenreaderModeApply();
  if (lang) {
    lang->Init(ValueAsInt(Main().GetParams("language")));
  }
  LoadKeymaps(false, &rec);
}

void TSectionCommon::FreeSettings() {
  // REAPER would call into the unloaded library through an accelerator left registered.
  RegisterAccelerator(false);
  CommandState.KeymapSettings = nullptr;
  KeymapConfig.reset();
  profile.reset();
  conf.reset();
  KeySectionNames.reset();
}

void ScreenreaderModeApply() {
  if (!conf) {
    return;
  }
  const std::int32_t mode = ValueAsInt(Main().GetParams("screenreader_mode"));
  SetScreenreaderMode(mode >= srComInterfaces && mode <= srTooltips ? mode : srNone);
  SetScreenreaderMuted(!ValueAsBool(Main().GetParams("screenreader_enabled")));
}

std::string GetAlgorithmsPathSetting() {
  return conf ? ValueAsString(Main().GetParams("algorithms_path")) : std::string();
}

void SetAlgorithmsPathSetting(const std::string& path) {
  if (!conf || GetAlgorithmsPathSetting() == path) {
    return;
  }
  Main().SetParams("algorithms_path", path);
  // Saved at once: the settings load that follows reads qev.ini again and would bring the path
  // that was just found unusable back.
  (void)conf->Save();
}

} // namespace qev::ext
