// The client's typed settings store: a manager holds named sections, a section holds named,
// typed parameters. Application settings, language settings and the whole shared state of every
// room live here. Local parameters are kept in the manager's ini file; global ones travel to the
// service as Erlang-term text, under a change protocol of batches, change queries, read-only
// marks and step counters that keeps local changes and the service's updates apart.
#pragma once

#include "client/cross_controls/funcs.codec.h"
#include "client/scripter/htscriptparse.values.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qev::client {

// A variant array of `items` from index 0, as settings of list types hold them.
Variant ArrayValue(std::vector<Variant> items);

class TMemIniFile;
class TConfigParam;
class TConfigSection;
class TConfigManager;

enum TConfigParamType : uint8_t {
  cpBool,
  cpInt,
  cpUint,
  cpInt64,
  cpUInt64,
  cpFloat,
  cpStr,
  cpUStr,
  cpDynArr,
  cpPlayer,
  cpCard,
  cpExData,
  cpEnum,
  cpSet,
  cpSquare,
  cpDice,
};

enum TParamSynchMode : uint8_t { hsDeveloper, hsSerialize, hsUnserialize };

// A set of TParamSynchMode.
class TParamSynchModes {
public:
  constexpr TParamSynchModes() = default;
  constexpr TParamSynchModes(std::initializer_list<TParamSynchMode> modes) {
    for (auto m : modes)
      fBits = static_cast<uint8_t>(fBits | (1u << m));
  }
  constexpr bool Has(TParamSynchMode m) const { return (fBits & (1u << m)) != 0; }
  constexpr bool operator==(const TParamSynchModes&) const = default;

private:
  uint8_t fBits = 0;
};

// Errors of the store that reach scripts and callers: read-only changes, refused deferred
// changes, unknown parameter names, bad registrations.
class EConfigError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A handler of parameter events. Its code identifies it (a script function, a host routine), so
// that assigning the same handler again is recognised; a handler without a code is never equal
// to another.
struct TParamNotifyEvent {
  std::function<void(TConfigParam&)> fHandler;
  const void* fCode = nullptr;
  explicit operator bool() const { return static_cast<bool>(fHandler); }
};

using TParamChangeQuery = std::function<void(TConfigParam& sender, bool& allow)>;
using TConfigChangedEvent = std::function<void(TConfigManager& sender)>;

// The game data objects (card sets, boards, dice) that ex-data parameters refer to; the rooms
// provide them.
class TCustomExData : public TObject {
public:
  // Creates the panel item that carries an ex-data parameter; hasPrivatePart comes from the
  // registration's settings flag.
  virtual TObject* Add(TConfigParam& param, bool hasPrivatePart) = 0;
  virtual void RemoveItem(TObject* item) = 0;
  // The item's public parameter has become step- or half-synchronised.
  virtual void MarkStepSynch(TObject* /*item*/, TConfigParam& /*param*/) {}
  virtual void MarkHalfSynch(TObject* /*item*/, TConfigParam& /*param*/) {}
};

// What shows a parameter (a settings control or an ex-data panel item).
class TConfigParamView {
public:
  virtual ~TConfigParamView() = default;
  // The committed value changed; an ex-data panel item redraws.
  virtual void ParamChanged(TConfigParam& /*param*/) {}
  // The parameter is going away or lets go of its view.
  virtual void DetachParam() = 0;
};

class TConfigParam {
public:
  TConfigParam(TConfigSection* aOwner, std::u16string aName, TConfigParamType aType,
               const Variant& aDefVal, bool aLocal = true, bool aSettings = false);
  ~TConfigParam();
  TConfigParam(const TConfigParam&) = delete;
  TConfigParam& operator=(const TConfigParam&) = delete;

  // Values and the change protocol.
  Variant GetValue() const;
  void SetValue(const Variant& value);
  void DoChanged();
  void ApplyDeferredChange();
  bool canCallChangedEventNow() const;
  bool SameValue(const Variant& a, const Variant& b) const;
  void InitToDefault();
  void setToDefaultValue();
  void ResetToDefaultValue();
  void resetChangeFlag();
  void Prepare();
  void Done() { fAvailableChangeQueryEvent = false; }
  void SetReadonly() { fReadOnly = true; }
  void SetOnChangeQuery(TParamNotifyEvent event);
  void eraseObject();

  // Step synchronisation.
  TConfigParam& halfSynch();
  TConfigParam& stepSynch();
  void stepSynchIncrement();
  bool isStepSynch() const { return fStepSynch != 0; }
  void stepSynchReset();
  uint32_t stepCounter() const { return fStepSynch; }

  // Increments; enumerations wrap round their names both ways.
  Variant Inc(int aNum = 1);
  Variant Dec(int aNum = 1);

  // Enumerations and sets.
  void addEnum(std::u16string_view name);
  void addEnums(const std::vector<Variant>& names);
  int64_t EnumIndexOf(std::u16string_view name) const;
  int64_t SetFromText(std::u16string_view text) const;
  std::u16string SetToText(int64_t value) const;
  const std::vector<std::u16string>* Enums() const { return fHasEnums ? &fEnums : nullptr; }

  // The value as a settings control shows it (the typed text of the current value).
  std::u16string formattedValue() const;

  // Ini form.
  void LoadFromIni(const TMemIniFile& ini, std::u16string_view section, std::u16string_view key,
                   bool reloadChangedParams);
  void SaveToIni(std::u16string_view section, std::u16string_view key, TMemIniFile& ini);

  // Erlang-term form.
  std::u16string SerializeErlang(bool onlychanged, bool resetchangedflag, bool ignorsynchmode);
  bool UnserializeErlang(std::u16string_view value, bool ignorSynchMode);
  std::u16string ValueToText() const;
  // The value text without its step prefix; nothing when the prefix names an older step than
  // the parameter's counter (the value is stale and must not be applied). Adopts newer steps.
  std::optional<std::u16string> StripStepPrefix(std::u16string_view value);

  // Properties.
  TConfigParamType ParamType() const { return fType; }
  const std::u16string& Name() const { return fName; }
  TConfigSection* Owner() const { return fOwner; }
  TConfigManager* Manager() const;
  bool isLocal() const { return fLocal; }
  bool Visible() const { return fVisible; }
  void setVisible(bool v) { fVisible = v; }
  bool ReadOnly() const { return fReadOnly; }
  bool General() const { return fGeneral; }
  void setGeneral(bool v) { fGeneral = v; }
  bool Changed() const { return fChanged; }
  void setChanged(bool v) { fChanged = v; }
  bool Loaded() const { return fLoaded; }
  bool changeEventLater() const { return fChangeEventLater; }
  bool changeImmediately() const { return fChangeImmediately; }
  void setChangeImmediately(bool v) { fChangeImmediately = v; }
  bool availableChangeQueryEvent() const { return fAvailableChangeQueryEvent; }
  void setAvailableChangeQueryEvent(bool v) { fAvailableChangeQueryEvent = v; }
  TParamSynchModes paramSynchModes() const { return fParamSynchModes; }
  void setParamSynchModes(TParamSynchModes modes) { fParamSynchModes = modes; }
  bool isFullySynchronised() const;
  const Variant& oldValue() const { return fOldVal; }
  const Variant& newValue() const { return fNewVal; }
  const Variant& realValue() const { return fValue; }
  const Variant& defaultValue() const { return fDefVal; }
  TObject* Obj() const { return fObject; }
  TConfigParamView* Control() const { return fControl; }
  void setControl(TConfigParamView* control) { fControl = control; }
  TObject* GetUser() const;
  TObject* GetPlayer() const;

  TParamNotifyEvent OnChanged;
  TParamNotifyEvent OnVisualization;
  const TParamNotifyEvent& OnChangeQuery() const { return fOnChangeQuery; }

private:
  friend class TConfigSection;
  Variant ReadIniValue(const TMemIniFile& ini, std::u16string_view section,
                       std::u16string_view key) const;
  std::u16string IniText() const;
  std::u16string FormatForDisplay(const Variant& value) const;
  Variant TypedValueFromText(std::u16string_view text) const;
  std::u16string TypedText(const Variant& value) const;
  // Inc and Dec: op is TVarOp::Add or TVarOp::Sub.
  Variant Increment(int aNum, TVarOp op);
  void Commit(const Variant& value);
  void LogFailure(std::u16string_view what, const std::exception& error);

  bool fChangeEventLater = false;
  bool fAvailableChangeQueryEvent = true;
  bool fChangeImmediately = false;
  TParamSynchModes fParamSynchModes{hsSerialize, hsUnserialize};
  TConfigSection* fOwner;
  TObject* fObject = nullptr;
  TCustomExData* fExData = nullptr; // the ex-data that fObject (an item) belongs to
  std::u16string fName;
  TConfigParamType fType;
  Variant fValue, fDefVal, fOldVal, fNewVal;
  bool fLocal;
  bool fChanged = false;
  bool fLoaded = false;
  bool fVisible;
  bool fReadOnly = false;
  bool fGeneral = true;
  bool fHasEnums = false;
  std::vector<std::u16string> fEnums;
  uint32_t fStepSynch = 0;
  TConfigParamView* fControl = nullptr;
  TParamNotifyEvent fOnChangeQuery;
};

class TConfigSection {
public:
  TConfigSection(TConfigManager* aOwner, std::u16string aName);
  ~TConfigSection();
  TConfigSection(const TConfigSection&) = delete;
  TConfigSection& operator=(const TConfigSection&) = delete;

  // Registration: a name already registered returns the first parameter, whose type, default
  // and kind stay as first registered.
  TConfigParam& addLocalParam(std::u16string_view aName, TConfigParamType aType,
                              const std::u16string& aDefVal, bool aSettings = false);
  TConfigParam& addLocalParam(std::u16string_view aName, TConfigParamType aType,
                              const char16_t* aDefVal, bool aSettings = false);
  TConfigParam& addLocalParam(std::u16string_view aName, TConfigParamType aType, int32_t aDefVal,
                              bool aSettings = false);
  TConfigParam& addLocalParam(std::u16string_view aName, TConfigParamType aType, int64_t aDefVal,
                              bool aSettings = false);
  TConfigParam& addLocalParam(std::u16string_view aName, TConfigParamType aType, uint64_t aDefVal,
                              bool aSettings = false);
  TConfigParam& addLocalParam(std::u16string_view aName, TConfigParamType aType, bool aDefVal,
                              bool aSettings = false);
  TConfigParam& addLocalParam(std::u16string_view aName, TConfigParamType aType, double aDefVal,
                              bool aSettings = false);
  TConfigParam& addLocalParam(std::u16string_view aName, TConfigParamType aType, uint32_t aDefVal,
                              bool aSettings = false);
  TConfigParam& addLocalParam(std::u16string_view aName, TConfigParamType aType,
                              const std::vector<Variant>& aDefVal, bool aSettings = false);
  TConfigParam& addLocalParam(std::u16string_view aName, TConfigParamType aType, TObject* aDefVal,
                              bool aSettings = false);

  TConfigParam& addGlobalParam(std::u16string_view aName, TConfigParamType aType,
                               const std::u16string& aDefVal, bool aSettings = false);
  TConfigParam& addGlobalParam(std::u16string_view aName, TConfigParamType aType,
                               const char16_t* aDefVal, bool aSettings = false);
  TConfigParam& addGlobalParam(std::u16string_view aName, TConfigParamType aType, int32_t aDefVal,
                               bool aSettings = false);
  TConfigParam& addGlobalParam(std::u16string_view aName, TConfigParamType aType, int64_t aDefVal,
                               bool aSettings = false);
  TConfigParam& addGlobalParam(std::u16string_view aName, TConfigParamType aType, uint64_t aDefVal,
                               bool aSettings = false);
  TConfigParam& addGlobalParam(std::u16string_view aName, TConfigParamType aType, bool aDefVal,
                               bool aSettings = false);
  TConfigParam& addGlobalParam(std::u16string_view aName, TConfigParamType aType, double aDefVal,
                               bool aSettings = false);
  TConfigParam& addGlobalParam(std::u16string_view aName, TConfigParamType aType, uint32_t aDefVal,
                               bool aSettings = false);
  TConfigParam& addGlobalParam(std::u16string_view aName, TConfigParamType aType,
                               const std::vector<Variant>& aDefVal, bool aSettings = false);
  TConfigParam& addGlobalParam(std::u16string_view aName, TConfigParamType aType, TObject* aDefVal,
                               bool aSettings = false);

  void Clear(const std::vector<Variant>& exludeParms = {});
  void resetChangeFlag();
  void Prepare();
  void Done();
  void stepSynchReset();
  void ApplyDeferredChanges();
  void ClearChangeEvent();
  bool paramExists(std::u16string_view aName) const;
  bool isContained(const TConfigParam* aParam) const;
  void SetReadonly() { fReadOnly = true; }
  void UnsetReadonly() { fReadOnly = false; }
  bool ReadOnly() const { return fReadOnly; }
  void SetToDefaultValues();
  void ResetToDefaultValues(const std::vector<Variant>& exludeParms = {});
  // The named parameter; a missing name is logged and raised.
  TConfigParam& Get(std::u16string_view aName);
  TConfigParam* Find(std::u16string_view aName) const;
  Variant pGetParamValue(std::u16string_view aIndex);
  void pSetParamValue(std::u16string_view aIndex, const Variant& aValue);
  const std::vector<std::u16string>* pGetEnums(std::u16string_view name);
  void setUser(TObject* aValue) { fUser = aValue; }
  void setPlayer(TObject* aValue) { fPlayer = aValue; }
  TObject* GetUser() const { return fUser; }
  TObject* GetPlayer() const { return fPlayer; }
  bool isEditable() const;

  TConfigManager* Owner() const { return fOwner; }
  const std::u16string& Name() const { return fName; }
  int Count() const { return static_cast<int>(fParams.size()); }
  TConfigParam& Param(int index) const { return *fParams[static_cast<size_t>(index)]; }
  bool Changed() const { return fChanged; }
  void setChanged(bool v) { fChanged = v; }

  void LoadFromIni(const TMemIniFile& ini, std::u16string_view sectionName,
                   bool reloadChangedParams);
  void SaveToIni(std::u16string_view sectionName, TMemIniFile& ini);

  std::u16string SerializeErlang(bool onlychanged, bool resetchangedflag, bool ignorsynchmode);
  bool UnserializeErlang(std::u16string_view data, bool ignorSynchMode);
  bool UnserializeParams(std::u16string_view text, bool ignorSynchMode);

private:
  friend class TConfigParam;
  template <typename T>
  TConfigParam& Register(std::u16string_view aName, TConfigParamType aType, const T& aDefVal,
                         bool aLocal, bool aSettings);
  TConfigParam& RegisterParam(std::u16string_view aName, TConfigParamType aType,
                              const Variant& aDefVal, bool aLocal, bool aSettings, bool clearNames);
  TConfigParam& RegisterObject(std::u16string_view aName, TConfigParamType aType, TObject* aDefVal,
                               bool aLocal, bool aSettings);
  void RemoveParam(size_t index);
  [[noreturn]] void RaiseUnregistered(std::u16string_view aName, bool log);

  TConfigManager* fOwner;
  std::u16string fName;
  std::vector<std::unique_ptr<TConfigParam>> fParams;
  bool fChanged = false;
  bool fReadOnly = false;
  TObject* fUser = nullptr;
  TObject* fPlayer = nullptr;
};

class TConfigManager {
public:
  explicit TConfigManager(std::u16string_view aStrID);
  virtual ~TConfigManager();
  TConfigManager(const TConfigManager&) = delete;
  TConfigManager& operator=(const TConfigManager&) = delete;

  // The client's configuration folder, taken by managers created afterwards.
  static void SetDefaultFolder(std::u16string_view folder);

  virtual void Log(std::u16string_view text);
  // Writes the ini file (to a temporary name, renamed into place), or deletes it when nothing is
  // left to store. Throws EConfigError when the file cannot be written; the old file then stays.
  virtual void Save();
  void Load(bool reloadChangedParams = false);
  void LoadFromStream(const ByteStream& stream, bool reloadChangedParams);
  bool SaveToStream(ByteStream& stream);

  std::u16string Serialize(bool onlychanged, bool all, bool resetchangedflag,
                           bool skipServerSections, bool ignorsynchmode);
  bool Unserialize(std::u16string_view data, bool ignorSynchMode);

  TConfigSection& get(std::u16string_view aName);
  TConfigSection* Find(std::u16string_view aName) const;
  bool SectionExists(std::u16string_view aName) const;
  bool DeleteSection(std::u16string_view aName);
  void Clear(const std::vector<std::u16string>& exludeSecs = {});
  void resetChanged();
  void Prepare();
  void Done();
  void stepSynchReset();
  void SetUpdating(bool value);
  bool Updating() const { return fUpdating; }
  void EndUpdate();
  void FireDeferredChanges();
  static bool IsTrailingSection(std::u16string_view name);
  static bool IsSerializedSection(std::u16string_view name);

  const std::u16string& Name() const { return fName; }
  int count() const { return fOrdinaryCount; }
  int SectionCount() const { return static_cast<int>(fSections.size()); }
  TConfigSection& Section(int index) const { return *fSections[static_cast<size_t>(index)]; }
  const std::u16string& Folder() const { return fFolder; }
  void setFolder(std::u16string_view folder) { fFolder = folder; }
  std::u16string IniPath() const;
  bool EventsEnabled() const { return fEventsEnabled; }
  void setEventsEnabled(bool v) { fEventsEnabled = v; }

  TParamChangeQuery OnParamChangeQuery;
  TConfigChangedEvent OnConfigChanged;

  // What a room settings store changes; a plain manager answers as below.
  virtual bool IsRoomStore() const { return false; }
  // 2 while a room store transfers its whole state.
  virtual int SynchRole() const { return 0; }
  // A room store of a development package without a server link.
  virtual bool IsDeveloperWithoutServer() const { return false; }
  // False while a player's parameter must wait for the game's real start.
  virtual bool CanCallChangedEventNow(const TConfigParam& /*param*/) const { return true; }
  virtual bool LoadsFromIni(const TConfigParam& param) const { return param.isLocal(); }
  virtual bool SavesToIni(const TConfigParam& param) const { return param.isLocal(); }
  // Whether a section's user is the signed-in user.
  virtual bool IsSignedInUser(TObject* /*user*/) const { return false; }

private:
  friend class TConfigParam;
  friend class TConfigSection;
  bool WalkSectionTerms(std::u16string_view list, bool ignorSynchMode,
                        const TConfigSection* onlySection);

  std::vector<TConfigParam*> fDeferredEvents;
  bool fFiring = false;
  std::u16string fFolder;
  int fOrdinaryCount = 0;
  std::vector<std::unique_ptr<TConfigSection>> fSections;
  bool fUpdating = false;
  bool fEventsEnabled = true;
  std::u16string fName;
};

// Download addresses: the service's web prefix replaced by "https://" and the settings' non-empty
// init.host.
std::u16string ApplyHostOverride(std::u16string_view url, const TConfigManager* appSettings,
                                 std::u16string_view serviceWebPrefix);

} // namespace qev::client
