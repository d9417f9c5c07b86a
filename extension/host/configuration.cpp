// Settings managers, sections and parameters: registration, value changes with their events,
// and reading and writing the ini file.
#include "extension/host/configuration.h"

#include "common/filebytes.h"
#include "extension/host/configuration.ini.h"
#include "extension/host/funcs.h"
#include "extension/host/funcs.log.h"
#include "extension/host/funcs.timing.h"
#include "platform/files.h"

#include <algorithm>
#include <utility>

namespace qev::ext {

std::unique_ptr<TConfigManager> conf;

namespace {

// Both functions are empty until a hook is set, and the two Show methods test for that. Setting a
// default-constructed hook clears them again.
TSettingsDialogHook gSettingsDialog;

} // namespace

void SetSettingsDialogHook(TSettingsDialogHook hook) {
  gSettingsDialog = std::move(hook);
}

// Parameters, sections and enumeration items are stored in this form as well, so lookups can
// compare plain strings: " Live " and "live" are one name.
std::string NormalizeConfigName(std::string_view name) {
  return LowerCaseUtf8(Trim(name));
}

// ---- TConfigParam ----

TConfigParam::TConfigParam(TConfigSection& owner, std::string name, TConfigParamType type,
                           TConfigValue defaultValue, bool visible, std::string cmdID)
    : CmdID(std::move(cmdID)), Min(type == cpUint ? 0 : -2147483647 - 1), Visible(visible),
      fOwner(owner), fName(std::move(name)), fType(type), fValue(defaultValue),
      fDefaultValue(std::move(defaultValue)) {}

// Stores v as given, neither converted to the parameter's type nor held to Min and Max. A value
// equal under SameValue is ignored even if its kind differs: 1 does not replace true. The fChanged
// mark stays set after the event, and under Quiet without one, so the next successful Load raises
// OnChanged for it unless a Save clears the mark first.
void TConfigParam::SetValue(const TConfigValue& v) {
  if (SameValue(v, fValue)) {
    return;
  }
  fChanged = true;
  fOwner.Changed = true;
  // The new value is in place before the event, so a handler that reads Value() sees it and gets
  // the old one as its argument.
  TConfigValue old = std::exchange(fValue, v);
  if (OnChanged && !fOwner.Owner().Quiet) {
    OnChanged(*this, old);
  }
}

void TConfigParam::addEnum(std::string_view item) {
  Enums.push_back(NormalizeConfigName(item));
}

void TConfigParam::addEnums(const std::vector<std::string>& items) {
  for (const auto& item : items) {
    addEnum(item);
  }
}

// ---- TConfigSection ----

TConfigSection::TConfigSection(TConfigManager& owner, std::string name)
    : fOwner(owner), fName(std::move(name)) {}

TConfigParam& TConfigSection::RegisterParam(std::string_view aName, TConfigParamType aType,
                                            const TConfigValue& aDefVal, bool aSettings,
                                            std::string_view aCmdID) {
  // Keeping the existing parameter preserves a value already loaded or set, along with its
  // OnChanged and limits. The caller has to add the enumeration items again, since they are
  // cleared here.
  if (TConfigParam* existing = ParamByName(aName)) {
    existing->Enums.clear();
    existing->CmdID = aCmdID;
    return *existing;
  }
  // Each parameter is its own allocation, so references handed out earlier stay valid when the
  // list grows.
  fParams.push_back(std::make_unique<TConfigParam>(*this, NormalizeConfigName(aName), aType,
                                                   aDefVal, aSettings, std::string(aCmdID)));
  return *fParams.back();
}

bool TConfigSection::paramExists(std::string_view aName) const {
  return ParamByName(aName) != nullptr;
}

// The section keeps ownership: the pointer is good until FreeParam, ClearSections or the end of
// the manager.
TConfigParam* TConfigSection::ParamByName(std::string_view aName) const {
  const std::string name = NormalizeConfigName(aName);
  const auto it = std::find_if(fParams.begin(), fParams.end(),
                               [&](const auto& param) { return param->Name() == name; });
  return it == fParams.end() ? nullptr : it->get();
}

namespace {

// Turns the null of ParamByName into EConfigError for the accessors that return references or set
// a value and so have no way to report a missing name.
TConfigParam& Registered(const TConfigSection& section, std::string_view name) {
  TConfigParam* param = section.ParamByName(name);
  if (!param) {
    throw EConfigError(NormalizeConfigName(name) + ": parameter don't registered!");
  }
  return *param;
}

} // namespace

const TConfigValue& TConfigSection::GetParams(std::string_view aName) const {
  return Registered(*this, aName).Value();
}

void TConfigSection::SetParams(std::string_view aName, const TConfigValue& value) {
  Registered(*this, aName).SetValue(value);
}

const std::vector<std::string>& TConfigSection::GetEnums(std::string_view aName) const {
  return Registered(*this, aName).Enums;
}

TConfigParam* TConfigSection::Items(size_t index) const {
  return index < fParams.size() ? fParams[index].get() : nullptr;
}

// Matches by address, so null or a parameter of another section removes nothing. Pointers and
// references to the freed parameter are invalid afterwards.
void TConfigSection::FreeParam(TConfigParam* param) {
  std::erase_if(fParams, [&](const auto& owned) { return owned.get() == param; });
}

void TConfigSection::Show(bool spk, TDialog* dlg) {
  if (gSettingsDialog.ShowSection) {
    gSettingsDialog.ShowSection(*this, spk, dlg);
  } else {
    Beep();
  }
}

int TConfigSection::countSettings() const {
  return static_cast<int>(std::count_if(fParams.begin(), fParams.end(),
                                        [](const auto& param) { return param->Visible; }));
}

// ---- TConfigManager ----

TConfigManager::TConfigManager(std::string name, std::string folder)
    : fName(std::move(name)), fFolder(std::move(folder)) {}

TConfigManager::~TConfigManager() = default;

std::string TConfigManager::FilePath() const {
  const std::string folder = fFolder.empty() ? TDirs.Configurations : fFolder;
  std::string name = fName + ".ini";
  // A name such as "profiles\live" must use the platform's delimiter before it is split:
  // otherwise, where "\" is no delimiter, it would be one file name and not a file in the folder
  // profiles.
  std::replace(name.begin(), name.end(), platform::ForeignPathDelim, platform::PathDelim);
  const std::string path = platform::JoinPath(folder, name);
  // The file is found as Windows finds it: "Live.INI" is the profile "live".
  const std::filesystem::path fsPath = ToFsPath(path);
  return FindFileNoCase(FromFsPath(fsPath.parent_path()), FromFsPath(fsPath.filename()));
}

// Looking a section up creates it, so a misspelt name yields a new empty section and no error; ask
// SectionExists where a read must leave the list alone. The reference stays valid while other
// sections are added.
TConfigSection& TConfigManager::Sections(std::string_view name) {
  const std::string normalised = NormalizeConfigName(name);
  for (const auto& section : fSections) {
    if (section->Name() == normalised) {
      return *section;
    }
  }
  fSections.push_back(std::make_unique<TConfigSection>(*this, normalised));
  return *fSections.back();
}

void TConfigManager::Show(std::string_view aName) {
  if (gSettingsDialog.ShowManager) {
    gSettingsDialog.ShowManager(*this, aName);
  } else {
    Beep();
  }
}

bool TConfigManager::SectionExists(std::string_view name) const {
  const std::string normalised = NormalizeConfigName(name);
  return std::any_of(fSections.begin(), fSections.end(),
                     [&](const auto& section) { return section->Name() == normalised; });
}

void TConfigManager::ClearSections() {
  fSections.clear();
}

std::vector<std::string> TConfigManager::sectionList() const {
  std::vector<std::string> names;
  for (const auto& section : fSections) {
    names.push_back(section->Name());
  }
  return names;
}

// A section's mark records that a value was set, not that it differs from the file: changing a
// value and changing it back still counts.
bool TConfigManager::Changed() const {
  return std::any_of(fSections.begin(), fSections.end(),
                     [](const auto& section) { return section->Changed; });
}

namespace {

// The present file as an ini document: empty when there is no file; an error when it exists but
// cannot be read (nor read as text), so that a save never replaces a file it could not read.
TFileStatus ReadDocument(const std::string& path, TIniDocument& document) {
  const common::TReadResult read =
      common::ReadRegularFile(ToFsPath(path), TIniDocument::MaxFileSize);
  if (read.Failure == common::TReadFailure::Missing) {
    // No file is a success with an empty document, which lets the first Save create it.
    return {};
  }
  if (!read.Bytes) {
    return {read.Error};
  }
  if (std::string refused = document.Parse(*read.Bytes); !refused.empty()) {
    return {path + ": " + refused};
  }
  return {};
}

} // namespace

// Works in two passes: first the values of all sections, then the events, so a handler that reads
// other settings finds them loaded too. A file that cannot be read returns before either pass.
TFileStatus TConfigManager::Load(bool reloadChangedParameters) {
  const std::string path = FilePath();
  // A save that the program's end cut short left its temporary file; the file itself is whole.
  common::RemoveLeftTemporaries(ToFsPath(path));
  TIniDocument document;
  if (TFileStatus status = ReadDocument(path, document); !status) {
    // Every step of the start reads the file again: one record says it.
    if (status.Error != fUnreadable) {
      fUnreadable = status.Error;
      writelog(status.Error + "; the settings keep the values they had");
    }
    return status;
  }
  fUnreadable.clear();
  // Without a file the values stay and fLoaded stays unset, so a later plain Load still reads them
  // once the file exists; events already owed go out all the same.
  if (platform::FileExists(path)) {
    for (const auto& section : fSections) {
      for (const auto& param : section->fParams) {
        // A plain Load thus picks up only parameters registered since the last one and leaves
        // values in use alone.
        if (param->fLoaded && !reloadChangedParameters) {
          continue;
        }
        const TConfigValue before = param->fValue;
        // Set even when the file lacks the key, so the parameter counts as read from then on.
        param->fLoaded = true;
        const std::optional<std::string> text = document.Read(section->Name(), param->Name());
        if (param->RefusesNumber(text)) {
          writelog(path + ": [" + section->Name() + "] " + param->Name() + "=" + *text +
                   " is not a value of this setting; its default is used");
        }
        param->fValue = param->TextToValue(text);
        if (!SameValue(before, param->fValue) && !Quiet) {
          param->fChanged = true;
        }
      }
      section->Changed = false;
    }
  }
  // The change events owed so far, including those of values set since the last save, carry the
  // value the parameter now holds.
  for (const auto& section : fSections) {
    // Counting by index lets a handler register another parameter in this section, which could
    // invalidate iterators into the list.
    for (size_t i = 0; i < section->fParams.size(); ++i) {
      TConfigParam& param = *section->fParams[i];
      if (!param.fChanged) {
        continue;
      }
      // Cleared before the call, so a handler that loads again does not get the same event a
      // second time, and a mark it sets itself by SetValue is not lost.
      param.fChanged = false;
      if (param.OnChanged) {
        // A copy, so the argument stays steady if the handler sets the parameter. Unlike in
        // SetValue, it is the present value and not the old one.
        const TConfigValue now = param.fValue;
        param.OnChanged(param, now);
      }
    }
  }
  return {};
}

TFileStatus TConfigManager::Save() {
  const std::string path = FilePath();
  const std::string folder = FromFsPath(ToFsPath(path).parent_path());
  if (!folder.empty() && !ForceFolders(folder)) {
    return {folder + ": cannot create the folder"};
  }
  TIniDocument document;
  // The present file is the base of the new one: its other keys survive because only registered
  // ones are altered below. If it cannot be read, nothing is written.
  if (TFileStatus status = ReadDocument(path, document); !status) {
    return status;
  }
  for (const auto& section : fSections) {
    for (const auto& param : section->fParams) {
      // Drops the event still owed for this parameter, so the next Load does not raise it for a
      // value already saved.
      param->fChanged = false;
      // Only departures from the default are stored. With a default of true, a value of true or 1
      // removes the key, and false writes it.
      if (SameValue(param->fValue, param->fDefaultValue)) {
        document.DeleteKey(section->Name(), param->Name());
        continue;
      }
      document.Write(section->Name(), param->Name(), param->ValueToText());
    }
    section->Changed = false;
  }
  return WriteStringToFile(path, document.Text());
}

} // namespace qev::ext
