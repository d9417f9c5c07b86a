// Typed, named settings kept in ini files: a manager owns one file, the file holds sections, a
// section holds registered parameters. Only registered parameters are read and written; every
// other key of the file survives a save untouched.
#pragma once

#include "extension/host/funcs.files.h"
#include "extension/host/glob.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qev::ext {

// A setting's value as scripts see it.
using TConfigValue = std::variant<bool, std::int32_t, std::uint32_t, double, std::string>;

// Variant comparison: numbers (and Booleans as 0 and 1) by value whatever their kind, texts by
// their bytes; a text never equals a number.
bool SameValue(const TConfigValue& a, const TConfigValue& b);
bool ValueAsBool(const TConfigValue& value);
std::int32_t ValueAsInt(const TConfigValue& value);
double ValueAsFloat(const TConfigValue& value);
std::string ValueAsString(const TConfigValue& value);

enum TConfigParamType : std::uint8_t { cpBool, cpInt, cpUint, cpFloat, cpStr, cpEnum, cpSet };

// Surrounding blanks removed, then lower-cased: how every section and parameter name is looked up.
std::string NormalizeConfigName(std::string_view name);

// Raised by the indexed accessors for a name the section does not hold.
class EConfigError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class TConfigSection;
class TConfigManager;
// A virtual dialog: the settings dialog's, which lives in the layers above; this store only hands
// it on.
class TDialog;

class TConfigParam {
public:
  using TChangedEvent = std::function<void(TConfigParam& param, const TConfigValue& oldValue)>;

  TConfigParam(TConfigSection& owner, std::string name, TConfigParamType type,
               TConfigValue defaultValue, bool visible, std::string cmdID);

  const std::string& Name() const { return fName; }
  TConfigSection& Owner() const { return fOwner; }
  TConfigParamType Type() const { return fType; }
  const TConfigValue& Value() const { return fValue; }
  const TConfigValue& DefaultValue() const { return fDefaultValue; }
  // Stores v unless it equals the current value; marks the change and raises OnChanged with the
  // old value (unless the manager is Quiet).
  void SetValue(const TConfigValue& v);

  void addEnum(std::string_view item);
  void addEnums(const std::vector<std::string>& items);

  // An enumerated setting's value as the index of its entry: the place of the text among the
  // entries (0 when it is none of them), or the number it holds.
  int EnumIndex() const;

  // The value as the file holds it, and a file text (nothing: the key is missing) as a value.
  std::string ValueToText() const;
  TConfigValue TextToValue(const std::optional<std::string>& text) const;
  // A number text that is no number of this parameter: not one at all, not finite, or outside
  // Min to Max. TextToValue reads it as the default; Load logs its line.
  bool RefusesNumber(const std::optional<std::string>& text) const;

  bool Changed() const { return fChanged; }
  bool Loaded() const { return fLoaded; }

  TGender Gender = g_neuter;
  std::string CmdID;
  std::int32_t Min;
  std::int32_t Max = 2147483647;
  bool Visible;
  // For items of the form name=value: store the value part instead of the name part.
  bool SaveValuePart = false;
  // Item texts of a cpEnum, member names of a cpSet; unused by the other types.
  std::vector<std::string> Enums;
  TChangedEvent OnChanged;

private:
  friend class TConfigSection;
  friend class TConfigManager;

  TConfigSection& fOwner;
  std::string fName;
  TConfigParamType fType;
  TConfigValue fValue;
  TConfigValue fDefaultValue;
  bool fChanged = false;
  bool fLoaded = false;
};

class TConfigSection {
public:
  TConfigSection(TConfigManager& owner, std::string name);

  const std::string& Name() const { return fName; }
  TConfigManager& Owner() const { return fOwner; }

  // Registers a parameter, or re-registers one of that name: its type, default, value and
  // visibility stay, its enumeration items are emptied and its command becomes aCmdID.
  TConfigParam& RegisterParam(std::string_view aName, TConfigParamType aType,
                              const TConfigValue& aDefVal, bool aSettings = false,
                              std::string_view aCmdID = {});
  bool paramExists(std::string_view aName) const;
  TConfigParam* ParamByName(std::string_view aName) const;
  // The indexed properties; both raise EConfigError for an unregistered name.
  const TConfigValue& GetParams(std::string_view aName) const;
  void SetParams(std::string_view aName, const TConfigValue& value);
  const std::vector<std::string>& GetEnums(std::string_view aName) const;
  // The parameter at that position of the section, or null.
  TConfigParam* Items(size_t index) const;
  // Frees one parameter on its own (scripts may); it leaves the section's list first.
  void FreeParam(TConfigParam* param);

  int Count() const { return static_cast<int>(fParams.size()); }
  int countSettings() const;

  // Fills a dialog with a control per visible parameter: with dlg, appends them to that dialog;
  // without, fills the manager's settings dialog, speaking it when spk is set.
  void Show(bool spk = true, TDialog* dlg = nullptr);

  bool Changed = false;
  // Offered in the settings dialog's list of sections.
  bool Settings = true;

private:
  friend class TConfigManager;

  TConfigManager& fOwner;
  std::string fName;
  std::vector<std::unique_ptr<TConfigParam>> fParams; // in order of registration
};

class TConfigManager {
public:
  // An empty folder means the configurations folder, looked up each time the path is built.
  explicit TConfigManager(std::string name, std::string folder = {});
  virtual ~TConfigManager();
  TConfigManager(const TConfigManager&) = delete;
  TConfigManager& operator=(const TConfigManager&) = delete;

  const std::string& Name() const { return fName; }
  // <folder>/<Name>.ini; a name may hold a sub-folder ("profiles\default").
  std::string FilePath() const;

  // The section of that name, created empty when it does not exist.
  TConfigSection& Sections(std::string_view name);
  bool SectionExists(std::string_view name) const;
  // Frees every section and parameter, without saving.
  void ClearSections();
  // The normalised section names in order of first use.
  std::vector<std::string> sectionList() const;
  int count() const { return static_cast<int>(fSections.size()); }
  bool Changed() const;

  // Reads the registered parameters from the file (with reloadChangedParameters false, only
  // those not read before), then raises the owed change events with the values now held. A file
  // that exists but cannot be read (a folder, a pipe) changes nothing and is written to the log,
  // once until it reads again.
  TFileStatus Load(bool reloadChangedParameters = false);
  // Writes every registered parameter into the file, dropping keys equal to their default and
  // keeping every key the manager does not register. The file is replaced atomically.
  virtual TFileStatus Save();

  // Opens the settings dialog on a section ("main" when empty).
  void Show(std::string_view aName = {});

  // While set, loading marks nothing changed and value changes raise no events.
  bool Quiet = false;

  // Values taken when the settings dialog opens.
  std::int32_t MemKeymapCurrent = 0;
  std::int32_t MemScreenreaderMode = 0;
  std::int32_t MemLanguage = 0;
  bool MemScreenreaderEnabled = false;
  bool MemEnabled = false;

  // The settings dialog showing this manager's sections while it is open.
  TDialog* SettingsDialog = nullptr;
  // Called with the settings dialog once a section has filled it.
  std::function<void(TDialog* dialog)> OnDialog;
  // Expires when the manager is freed: what may outlive it (a dialog's controls) asks first.
  std::weak_ptr<void> Lifetime() const { return fLifetime; }

protected:
  // A manager that moves to another file (a profile being switched).
  void SetName(std::string name) { fName = std::move(name); }

private:
  std::string fName;
  std::string fFolder;
  std::string fUnreadable; // the read error last logged
  std::vector<std::unique_ptr<TConfigSection>> fSections;
  std::shared_ptr<void> fLifetime = std::make_shared<char>(0);
};

// The settings dialog, which needs the virtual dialogs and the command system above this store:
// the command system installs it at start-up and clears it at unload. While none is installed,
// showing settings only beeps.
struct TSettingsDialogHook {
  std::function<void(TConfigManager& manager, std::string_view name)> ShowManager;
  std::function<void(TConfigSection& section, bool speak, TDialog* dialog)> ShowSection;
};
void SetSettingsDialogHook(TSettingsDialogHook hook);

// The main settings (qev.ini), created by the command system at start-up.
extern std::unique_ptr<TConfigManager> conf;

} // namespace qev::ext
