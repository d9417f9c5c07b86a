// The client's typed settings store: a manager holds named sections, a section holds named,
// typed parameters. Application settings, language settings and the whole shared state of every
// room live here. Local parameters are kept in the manager's ini file; global ones travel to the
// service as Erlang-term text, under a change protocol of batches, change queries, read-only
// marks and step counters that keeps local changes and the service's updates apart.
#pragma once

#include "client/cross_controls/funcs.codec.h"
#include "client/scripter/htscriptparse.registry.h"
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
// A parameter's or section's name as the store compares it: trimmed, lower-case.
std::u16string ConfigKey(std::u16string_view name);

class TCustomIniFile;
class TContainer;
class TSettingsRoom;
struct TSlot;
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
  TParamNotifyEvent() = default;
  TParamNotifyEvent(std::function<void(TConfigParam&)> handler, const void* code = nullptr,
                    std::function<void(TObject& sender)> withSender = {})
      : fHandler(std::move(handler)), fCode(code), fWithSender(std::move(withSender)) {}
  std::function<void(TConfigParam&)> fHandler;
  const void* fCode = nullptr;
  // The same handler given another sender than the parameter: a room hands its change query the
  // description of the change. Empty for handlers that take only the parameter.
  std::function<void(TObject& sender)> fWithSender;
  explicit operator bool() const { return static_cast<bool>(fHandler); }
};

using TParamChangeQuery = std::function<void(TConfigParam& sender, bool& allow)>;
using TConfigChangedEvent = std::function<void(TConfigManager& sender)>;

// An element of game data that a parameter of type cpCard, cpSquare or cpDice names (a card, a
// square of a board, a die); the games provide them.
class TExDataElement : public TObject {
public:
  // The element's index in its game data; parameters store it plus 1.
  virtual int globalIndex() const = 0;
  // cpCard, cpSquare or cpDice: the kind of parameter that may name it.
  virtual TConfigParamType ElementType() const = 0;
};

// What the settings see of the game data objects (card sets, boards, dice) that ex-data
// parameters refer to; the games' TCustomExData and its kinds implement it.
class TSettingsExData : public TObject {
public:
  // Creates the panel item that carries an ex-data parameter; hasPrivatePart comes from the
  // registration's settings flag.
  virtual TObject* Add(TConfigParam& param, bool hasPrivatePart) = 0;
  virtual void RemoveItem(TObject* item) = 0;
  // The item's public parameter has become step- or half-synchronised.
  virtual void MarkStepSynch(TObject* /*item*/, TConfigParam& /*param*/) {}
  virtual void MarkHalfSynch(TObject* /*item*/, TConfigParam& /*param*/) {}
  // The elements by global index, from 0 to Count - 1.
  virtual int Count() const { return 0; }
  virtual TExDataElement* Element(int /*globalIndex*/) const { return nullptr; }
};

// What the settings see of the item that an ex-data parameter carries (a set of cards, a board,
// a set of dice); the games' TCustomExDataItem implements it. Scripts select its
// elements by position; what a position means is the game data's business.
class TSettingsExDataItem : public TObject {
public:
  enum class TKind : uint8_t { Other, Cards, Board, Dice };
  virtual TKind ItemKind() const { return TKind::Other; }
  // A card of a card set or a die of a set of dice; nil for other items.
  virtual TObject* GetAt(int /*index*/) { return nullptr; }
  // A square of a board at x, y; nil for other items.
  virtual TObject* GetAt(int /*x*/, int /*y*/) { return nullptr; }
  // The cards of a card set, of every value, suit and data, counted from position 0.
  virtual int CountCards() const { return 0; }
};

// A room's player as the settings read it.
class TSettingsPlayer : public TObject {
public:
  // Position in the room's player list.
  virtual int realIndex() const = 0;
  virtual std::u16string PlayerName() const = 0;
  // The player's public section (its team is read from it); nil when not bound.
  virtual TConfigSection* PublicSection() const = 0;
};

// What shows a parameter (a settings control or an ex-data panel item).
class TConfigParamView {
public:
  virtual ~TConfigParamView() = default;
  // The committed value changed; an ex-data panel item redraws.
  virtual void ParamChanged(TConfigParam& /*param*/) {}
  // The parameter is going away or lets go of its view.
  virtual void DetachParam() = 0;
  // The control or item as scripts see it.
  virtual TObject* ViewObject() = 0;
  // An ex-data panel item keeps its own state: resetting the visualisation leaves it alone.
  virtual bool IsExDataItem() const { return false; }
};

class TConfigParam : public TObject {
public:
  TConfigParam(TConfigSection* aOwner, std::u16string aName, TConfigParamType aType,
               const Variant& aDefVal, bool aLocal = true, bool aSettings = false);
  ~TConfigParam() override;
  std::u16string ClassName() const override { return u"TConfigParam"; }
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

  // The values as scripts and users see them. The game types name objects: a card, square or
  // die of the game data, a player of a game room, an element of an ex-data item.
  Variant extractedValue(TSlot* args = nullptr, int count = 0) const;
  Variant extractedOldValue() const;
  Variant extractedRealValue() const;
  // Converts a script value to the stored form and sets it (read-only marks, batches and change
  // queries apply); the step counter counts one step. Throws EConvertError for a value that
  // does not convert.
  void compressValue(const Variant& res);
  // The display text: the format function's, else (aMode below 0) the team list, enumeration
  // name, set text, card count or the value's text. Never raises: failures are logged.
  std::u16string formattedValue(int16_t aMode, bool aInit);

  // Settings controls: builds the control of the parameter's type inside aParent (a container)
  // and returns it, or nil for the types that show none.
  TObject* Visualization(TObject* aParent);
  // Takes the control's state into the value.
  void resetVisualization();
  // The change handlers of the controls.
  void checkboxClickEvent(TObject* sender);
  void TrackBarChangedEvent(TObject* sender);
  void ComboBoxChangedEvent(TObject* sender);
  void textEditChangedEvent(TObject* sender);
  TObject* getControl() const { return fControl ? fControl->ViewObject() : nullptr; }

  // Ini form: the settings' own files, or an ini file a script gives.
  void LoadFromIni(const TCustomIniFile& ini, std::u16string_view section, std::u16string_view key,
                   bool reloadChangedParams);
  void SaveToIni(std::u16string_view section, std::u16string_view key, TCustomIniFile& ini);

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
  // The Control a script assigns: nil lets go of the present one; a view (an ex-data panel item)
  // or a toolkit control takes its place, a control linked so that whichever of the two goes
  // first lets go of the other. Anything else raises EConfigError and changes nothing.
  void setControlObject(TObject* control);
  TObject* GetUser() const;
  TObject* GetPlayer() const;

  TParamNotifyEvent OnChanged;
  // Called with the control built for the parameter (its panel, or the check box).
  std::function<void(TConfigParam&, TObject& sender)> OnVisualization;
  // A script routine that gives the display text (parameter, mode, init); run in the room's
  // script for a room store, else in the main interface's.
  TScriptEvent onFormatValue;
  const TParamNotifyEvent& OnChangeQuery() const { return fOnChangeQuery; }

private:
  friend class TConfigSection;
  Variant ScriptView(const Variant& stored) const;
  std::u16string PlainDisplayText();
  Variant ReadIniValue(const TCustomIniFile& ini, std::u16string_view section,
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
  TSettingsExData* fExData = nullptr; // the ex-data that fObject (an item) belongs to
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

class TConfigSection : public TObject {
public:
  TConfigSection(TConfigManager* aOwner, std::u16string aName);
  ~TConfigSection() override;
  std::u16string ClassName() const override { return u"TConfigSection"; }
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
  // Moves the named parameter, when present, behind all others.
  void MoveToEnd(std::u16string_view aName);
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
  // The controls of every visible parameter in order (only when editable); the first built.
  TObject* Visualization(TObject* aParent);
  void resetVisualization();

  TConfigManager* Owner() const { return fOwner; }
  const std::u16string& Name() const { return fName; }
  int Count() const { return static_cast<int>(fParams.size()); }
  TConfigParam& Param(int index) const { return *fParams[static_cast<size_t>(index)]; }
  bool Changed() const { return fChanged; }
  void setChanged(bool v) { fChanged = v; }

  void LoadFromIni(const TCustomIniFile& ini, std::u16string_view sectionName,
                   bool reloadChangedParams);
  void SaveToIni(std::u16string_view sectionName, TCustomIniFile& ini);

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

// Marks a settings handler (a control's or a command's event) running on this thread while it
// lives. Handlers whose owner goes while one runs are kept until none runs, so that the running
// one is not freed under itself.
class TSettingsHandlerRun {
public:
  // Whether the handler's owner went: it then does nothing until it is freed.
  static bool Retired(const TObject* handler);
  TSettingsHandlerRun();
  ~TSettingsHandlerRun();
  TSettingsHandlerRun(const TSettingsHandlerRun&) = delete;
  TSettingsHandlerRun& operator=(const TSettingsHandlerRun&) = delete;
};

class TConfigManager : public TObject {
public:
  explicit TConfigManager(std::u16string_view aStrID);
  ~TConfigManager() override;
  std::u16string ClassName() const override { return u"TConfigManager"; }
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
  // A room store's room interface; nil for other managers.
  virtual TSettingsRoom* RoomInterf() const { return nullptr; }
  // A game room's store: its game's start and its players in list order.
  virtual bool IsGameRoomStore() const { return false; }
  virtual bool isStart() const { return false; }
  virtual int countPlayers() const { return 0; }
  virtual TSettingsPlayer* PlayerAt(int /*index*/) const { return nullptr; }

  // One section's controls in a panel inside aParent; nil when aParent is no container or the
  // section is missing.
  TObject* Show(TObject* aParent, std::u16string_view aSection);
  // The room settings panel inside the room interface: every section's controls, the "hide"
  // check box, the "done" button and the "close" and "rules" commands. The first control built.
  TObject* Visualization(TSettingsRoom& aRoom, bool aHideChecked, std::function<void()> aOnClose,
                         std::function<void()> aOnDone);

private:
  friend class TConfigParam;
  friend class TConfigSection;
  bool WalkSectionTerms(std::u16string_view list, bool ignorSynchMode,
                        const TConfigSection* onlySection);

  std::vector<TConfigParam*> fDeferredEvents;
  // The room panel's own handlers ("hide", "done", "close", "rules"), kept while the manager
  // lives; controls hold them by handle and forget them when they go.
  std::vector<std::unique_ptr<TObject>> fPanelHandlers;
  // Frees the panel's handlers, or keeps those for later while a handler runs (the one running
  // may be among them).
  void RetirePanelHandlers();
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
