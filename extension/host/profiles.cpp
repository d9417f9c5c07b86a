// Settings profiles: the schema of a profile, the list of profile files, and switching, cycling
// and deleting profiles.
#include "extension/host/profiles.h"

#include "common/fspath.h"
#include "extension/host/configuration.ini.h"
#include "extension/host/funcs.h"
#include "extension/host/funcs.timing.h"
#include "extension/host/language.h"
#include "extension/host/speaker.h"
#include "platform/files.h"

#include <algorithm>
#include <filesystem>

namespace qev::ext {

// Keeps a set of speech settings per profile, each in its own ini file, and switches between them.
// SetByName is the centre: it finds or creates the key, registers the schema anew, loads the file
// and rebuilds the list; Cycle and Delete switch through it. The list is mirrored in the choices
// of the profiles/current setting as caption=key lines, with the default profile at index 0 and
// entry i of Profiles() at i + 1. fIndex counts in that enumeration, and fKey names the file, so
// the two must move together.
std::unique_ptr<TProfile> profile;
// Both hooks may be empty and are tested before each call. They run when their setting changes and
// again at the end of each SetByName.
std::function<void(bool)> OnSpeakPlayStateSetting;
std::function<void(std::int32_t)> OnTalkingMarkersSetting;

namespace {

// The profile without a file of its own making: Save writes nothing for this key, and it is the
// fallback whenever no valid profile is selected.
constexpr const char* DefaultKey = "default";

enum class TProfileHandler { None, Caption, TalkingMarkers, SpeakPlayState };

struct TProfileSetting {
  const char* Section;
  const char* Key;
  TConfigParamType Type;
  TConfigValue Default;
  std::vector<std::string> Enums = {};
  TProfileHandler Handler = TProfileHandler::None;
};

// In registration order; main/caption defaults to the profile's key, filled in when registered.
const std::vector<TProfileSetting>& ProfileSchema() {
  // Built on the first call and kept, since RegisterParams walks it at every profile switch.
  static const std::vector<TProfileSetting> schema = [] {
    std::vector<TProfileSetting> s = {
        {"main", "caption", cpStr, std::string(), {}, TProfileHandler::Caption},
        {"main", "speak_toggle_names", cpBool, true},
        {"main", "speak_play_state", cpBool, true, {}, TProfileHandler::SpeakPlayState},
        {"main",
         "talking_markers",
         cpEnum,
         0,
         {"by_pass", "during_play_only", "during_record_only", "always"},
         TProfileHandler::TalkingMarkers},
        {"virtual_dialogs", "speak_type_control", cpBool, true},
        {"virtual_dialogs", "speak_position", cpBool, false},
        {"virtual_dialogs", "speak_hotkeys", cpBool, true},
    };
    // Adds a run of yes/no settings sharing one default. A section calls it several times where
    // defaults differ, which keeps the settings in registration order.
    const auto flags = [&s](const char* section, std::initializer_list<const char*> keys,
                            bool value) {
      for (const char* key : keys) {
        s.push_back({section, key, cpBool, value});
      }
    };
    flags("fxs", {"speak_installed", "speak_delta", "speak_offline", "speak_by_pass"}, true);
    flags("track_list",
          {"speak_number", "speak_position", "speak_solo", "speak_mute", "speak_phase",
           "speak_recarmed", "speak_free_mode", "speak_num_of_items", "speak_num_of_fx",
           "speak_num_of_envelopes", "speak_num_of_sends", "speak_num_of_receives",
           "speak_num_selected_items"},
          true);
    flags("track_list", {"speak_color"}, false);
    flags("item_list",
          {"speak_number", "speak_position", "speak_solo", "speak_mute", "speak_phase",
           "speak_loop", "speak_all_takes_play", "speak_locked", "speak_reverse", "speak_pool",
           "speak_num_of_takes", "speak_num_of_fx", "speak_num_of_envelopes",
           "speak_num_selected_items"},
          true);
    // Defaults of enumerations are positions counted from 0, so 2 is "no_speak" here; inserting a
    // choice before it would shift the default.
    s.push_back({"item_list", "speak_color", cpEnum, 2, {"item", "take", "no_speak"}});
    flags("point_list",
          {"speak_number", "speak_position", "speak_shape", "speak_num_selected_items"}, true);
    flags("markers", {"speak_number", "speak_position"}, true);
    flags("markers", {"speak_type"}, false);
    flags("markers", {"speak_name"}, true);
    flags("markers", {"speak_color"}, false);
    flags("midi_editor", {"speak_number"}, false);
    flags("midi_editor", {"speak_position", "speak_mute", "speak_velocity", "speak_channel"}, true);
    s.push_back({"midi_editor",
                 "speak_octave",
                 cpEnum,
                 0,
                 {"before_note", "after_note", "before_note_abs", "after_note_abs", "no_speak"}});
    s.push_back({"midi_editor", "speak_note", cpEnum, 0, {"names", "absolute_values", "no_speak"}});
    s.push_back(
        {"midi_editor", "speak_duration", cpEnum, 0, {"names", "fractions", "ticks", "no_speak"}});
    s.push_back({"midi_editor",
                 "round_duration",
                 cpEnum,
                 0,
                 {"none", "1/128", "1/64", "1/32", "1/16", "1/8", "1/4", "1/2"}});
    flags("midi_editor", {"speak_shape", "speak_num_selected_items"}, true);
    return s;
  }();
  return schema;
}

// A line without "=" is all name and has no value, so it yields no key in ValuePart.
std::string NamePart(const std::string& line) {
  const auto at = line.find('=');
  return at == std::string::npos ? line : line.substr(0, at);
}

std::string ValuePart(const std::string& line) {
  const auto at = line.find('=');
  return at == std::string::npos ? std::string() : line.substr(at + 1);
}

bool SameName(const std::string& a, const std::string& b) {
  return LowerCaseUtf8(a) == LowerCaseUtf8(b);
}

// Null while the settings do not exist; the callers check for it.
TConfigParam* CurrentProfileParam() {
  return conf ? conf->Sections("profiles").ParamByName("current") : nullptr;
}

// The line of the profiles/current enumeration whose name part is `caption`.
const std::string* EnumLineNamed(const std::string& caption) {
  // The result points into the enumeration, which RefreshList overwrites, so callers copy the key
  // out before refreshing. The line's name is trimmed here but the caption is not: pass it
  // trimmed.
  const TConfigParam* current = CurrentProfileParam();
  if (current == nullptr) {
    return nullptr;
  }
  for (const std::string& line : current->Enums) {
    if (SameName(Trim(NamePart(line)), caption)) {
      return &line;
    }
  }
  return nullptr;
}

std::string ProfileFile(const std::string& key) {
  return FindFileNoCase(TDirs.Profiles, key + ".ini");
}

std::string InitialKey() {
  const TConfigParam* current = CurrentProfileParam();
  if (current == nullptr) {
    return DefaultKey;
  }
  // The setting holds a position, which can be out of range if the choices are fewer than when it
  // was stored; that gives the default profile.
  const std::int32_t index = ValueAsInt(current->Value());
  if (index < 0 || index >= static_cast<std::int32_t>(current->Enums.size())) {
    return DefaultKey;
  }
  const std::string key = Trim(ValuePart(current->Enums[index]));
  return key.empty() ? DefaultKey : key;
}

std::string ManagerName(const std::string& key) {
  return std::string("profiles") + platform::ForeignPathDelim + key;
}

std::string ProfilesText(const std::string& key) {
  return lang ? lang->get(key, g_male) : key;
}

} // namespace

std::vector<std::string> GetProfileList() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : ListFolderNoCase(TDirs.Profiles)) {
    // Takes the error instead of an exception, so an entry whose type cannot be read is just left
    // out.
    std::error_code typeError;
    if (entry.is_regular_file(typeError) && HasExtensionNoCase(entry.path(), ".ini")) {
      files.push_back(entry.path());
    }
  }
  std::vector<std::string> list;
  for (const auto& file : files) {
    const std::string key = CleanFileName(FromFsPath(file.stem()));
    TIniDocument document;
    // A file that cannot be read as settings is listed by its name.
    (void)document.Parse(ReadFileToString(FromFsPath(file), 16u << 20).value_or(std::string()));
    // A file with no caption is listed under its key: "rock.ini" gives "rock=rock", or "Hard
    // rock=rock" once it holds a caption.
    const std::string caption = document.Read("main", "caption").value_or(key);
    list.push_back(caption + "=" + key);
  }
  return list;
}

// InitialKey is called twice because the base class is constructed before fKey, which therefore
// cannot be used for the manager's name.
TProfile::TProfile() : TConfigManager(ManagerName(InitialKey())), fKey(InitialKey()) {
  if (const TConfigParam* current = CurrentProfileParam()) {
    fIndex = ValueAsInt(current->Value());
  }
  RegisterParams();
  (void)Load(false);
  RefreshList();
}

TProfile::~TProfile() = default;

// Reads the folder on the first call after a refresh and keeps the result. The reference is good
// only until RefreshList drops the list.
const std::vector<std::string>& TProfile::Profiles() {
  if (!fProfiles) {
    fProfiles = GetProfileList();
  }
  return *fProfiles;
}

// Starts from empty sections, so no value of the previous profile survives a switch. fKey must
// already name the new profile, as it becomes the default caption.
void TProfile::RegisterParams() {
  ClearSections();
  for (const TProfileSetting& setting : ProfileSchema()) {
    const TConfigValue defaultValue =
        setting.Handler == TProfileHandler::Caption ? TConfigValue(fKey) : setting.Default;
    TConfigParam& param =
        Sections(setting.Section).RegisterParam(setting.Key, setting.Type, defaultValue, true);
    param.addEnums(setting.Enums);
    switch (setting.Handler) {
    case TProfileHandler::Caption:
      param.OnChanged = [this](TConfigParam& p, const TConfigValue& old) {
        CaptionChanged(p, old);
      };
      break;
    case TProfileHandler::TalkingMarkers:
      param.OnChanged = [](TConfigParam& p, const TConfigValue&) {
        if (OnTalkingMarkersSetting) {
          OnTalkingMarkersSetting(ValueAsInt(p.Value()));
        }
      };
      break;
    case TProfileHandler::SpeakPlayState:
      param.OnChanged = [](TConfigParam& p, const TConfigValue&) {
        if (OnSpeakPlayStateSetting) {
          OnSpeakPlayStateSetting(ValueAsBool(p.Value()));
        }
        Beep();
      };
      break;
    case TProfileHandler::None:
      break;
    }
  }
}

void TProfile::RefreshList() {
  TConfigParam* current = CurrentProfileParam();
  // Dropped before anything else, so the Profiles() call below reads the folder again and sees
  // files just created or deleted.
  fProfiles.reset();
  if (current == nullptr) {
    return;
  }
  // Captions keep their case in the list the user picks from.
  current->Enums.assign(1, "default=default");
  for (const std::string& line : Profiles()) {
    current->Enums.push_back(line);
  }
}

void TProfile::SetByName(const std::string& aName) {
  std::string caption = Trim(aName);
  const std::string* line = EnumLineNamed(caption);
  // A listed caption leads to its existing key. Any other name starts a new profile, with a key
  // made fit for a file name while the caption keeps the text as typed.
  const std::string key = line != nullptr ? Trim(ValuePart(*line)) : CleanFileName(aName);
  fKey = key;
  SetName(ManagerName(key));
  // Asked before anything is saved, since the Save below creates the file and would make a new
  // profile look like an old one.
  const bool isNew = !platform::FileExists(ProfileFile(key));

  Quiet = true;
  RegisterParams();
  (void)Load(true);
  if (key != DefaultKey) {
    if (isNew) {
      Sections("main").SetParams("caption", caption);
      (void)Save();
    } else {
      // The file's own caption replaces the given name, because the position is searched by
      // caption further down.
      caption = ValueAsString(Sections("main").GetParams("caption"));
    }
  }
  Quiet = false;
  RefreshList();

  // Stays -1 when no file matches, as for the default profile, so fIndex becomes 0. A match on the
  // third file, i = 2, gives 3, one past its place in the list because of the default line.
  std::int32_t position = -1;
  const std::vector<std::string>& list = Profiles();
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (SameName(NamePart(list[i]), caption)) {
      position = static_cast<std::int32_t>(i);
      break;
    }
  }
  fIndex = position + 1;
  if (TConfigParam* current = CurrentProfileParam()) {
    current->SetValue(fIndex);
  }
  // Hands the new profile's values to the hooks explicitly, after the switch is complete.
  if (OnSpeakPlayStateSetting) {
    OnSpeakPlayStateSetting(ValueAsBool(Sections("main").GetParams("speak_play_state")));
  }
  if (OnTalkingMarkersSetting) {
    OnTalkingMarkersSetting(ValueAsInt(Sections("main").GetParams("talking_markers")));
  }
}

void TProfile::Delete(const std::string& aName) {
  const std::string* line = EnumLineNamed(Trim(aName));
  // Copied, as RefreshList below replaces the line it comes from. An unknown name leaves the key
  // empty, so nothing is deleted.
  const std::string key = line != nullptr ? Trim(ValuePart(*line)) : std::string();
  if (!key.empty() && platform::FileExists(ProfileFile(key))) {
    FileDelete(ProfileFile(key));
  }
  RefreshList();
  // Deleting the profile in use falls back to the default one, after the refresh has taken its
  // line away.
  if (!key.empty() && key == fKey) {
    SetByName(DefaultKey);
  }
}

void TProfile::Cycle() {
  const std::vector<std::string>& list = Profiles();
  if (list.empty()) {
    say::error(ProfilesText("_app_no_profiles"));
    return;
  }
  // The list leaves out the default profile, so its size is itself a valid index. With two files
  // the order is 0, 1, 2 and then 0 again, or 1 when the default is to be skipped.
  std::int32_t next = fIndex + 1;
  if (next > static_cast<std::int32_t>(list.size())) {
    const TConfigParam* skip =
        conf ? conf->Sections("profiles").ParamByName("skip_default_profile_when_switching")
             : nullptr;
    next = skip != nullptr && ValueAsBool(skip->Value()) ? 1 : 0;
  }
  // NamePart returns a copy, which matters because SetByName rebuilds the list while still using
  // the name.
  SetByName(next == 0 ? std::string(DefaultKey) : NamePart(Profiles()[next - 1]));
  const std::string caption = ValueAsString(Sections("main").GetParams("caption"));
  // A caption no language file translates is spoken as it is, with underscores read as spaces.
  say::text(ProfilesText("_app_" + (caption.empty() ? fKey : caption)));
  // SetByName changes the selected index in memory only; saving here makes the choice outlast the
  // session.
  if (conf) {
    (void)conf->Save();
  }
}

TFileStatus TProfile::Save() {
  if (fKey == DefaultKey) {
    return {};
  }
  return TConfigManager::Save();
}

void TProfile::CaptionChanged(TConfigParam& param, const TConfigValue& oldValue) {
  // Ignores changes made while the object is being constructed, when the global does not hold it
  // yet.
  if (profile.get() != this) {
    return;
  }
  const std::string caption = Trim(ValueAsString(param.Value()));
  // Captions must be unique, since profiles are found by them; a taken one is answered with a beep
  // and the old value is put back.
  if (EnumLineNamed(caption) != nullptr) {
    Beep();
    Quiet = true;
    param.SetValue(oldValue);
    Quiet = false;
    return;
  }
  TConfigParam* current = CurrentProfileParam();
  if (current == nullptr || fIndex < 0 ||
      fIndex >= static_cast<std::int32_t>(current->Enums.size())) {
    return;
  }
  std::string& line = current->Enums[fIndex];
  if (line.find('=') == std::string::npos) {
    return;
  }
  const std::string value = ValuePart(line);
  // Only the caption half changes, so the file keeps its name: "Rock=rock" renamed to Jazz becomes
  // "Jazz=rock", and an empty caption shows the key, "rock=rock".
  line = (caption.empty() ? value : caption) + "=" + value;
}

} // namespace qev::ext
