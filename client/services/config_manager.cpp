// The settings store's model: sections and their order, registration, values under the change
// protocol, batches and deferred events, step counters, increments, enumerations and sets.
#include "client/services/config_manager.h"

#include "client/cross_controls/funcs.codec.h"
#include "client/cross_controls/funcs.h"
#include "client/cross_controls/funcs.iou.h"
#include "client/cross_controls/funcs.system.h"
#include "client/services/config_manager.controls.h"
#include "common/scoped_flag.h"
#include "common/utf.h"

#include <algorithm>

namespace qev::client {

namespace {

// The folder a new manager starts with: the constructor copies it into fFolder, so
// SetDefaultFolder reaches only managers made after the call. As a function-local static it is
// built on first use, whoever asks first.
std::u16string& DefaultFolder() {
  static std::u16string folder;
  return folder;
}

// Both sides go through ConfigKey, so a script may write the names with other case or blanks
// around them. An empty list matches nothing, and then Clear and ResetToDefaultValues treat every
// parameter.
bool InNameList(std::u16string_view name, const std::vector<Variant>& list) {
  const std::u16string key = ConfigKey(name);
  return std::any_of(list.begin(), list.end(),
                     [&](const Variant& v) { return ConfigKey(v.ToText()) == key; });
}

} // namespace

// The one form in which names are stored and looked up: " Size " and "size" are the same key. The
// constructors of TConfigParam and TConfigSection keep the name as given, so whoever makes one has
// to pass a key already.
std::u16string ConfigKey(std::u16string_view name) {
  return LowerAscii(TrimStr(name));
}

// An array's depth is one more than that of its most deeply nested item. It has to be worked out
// before the items are moved away.
Variant ArrayValue(std::vector<Variant> items) {
  VarArray array;
  for (const Variant& item : items) {
    array.Depth = std::max(array.Depth, NestingAsElement(item) + 1);
  }
  array.Items = std::move(items);
  return Variant::OfArray(std::move(array));
}

// ---------------------------------------------------------------------------------------------
// TConfigParam

TConfigParam::TConfigParam(TConfigSection* aOwner, std::u16string aName, TConfigParamType aType,
                           const Variant& aDefVal, bool aLocal, bool aSettings)
    : fOwner(aOwner), fName(std::move(aName)), fType(aType), fValue(aDefVal), fDefVal(aDefVal),
      fOldVal(aDefVal), fNewVal(aDefVal), fLocal(aLocal), fVisible(aSettings),
      fHasEnums(aType == cpEnum || aType == cpSet) {}

// The view lets go first. The manager's deferred list holds plain pointers, so the parameter must
// take itself out or FireDeferredChanges would follow a dead one. The manager is reached through
// fOwner, which therefore has to outlive the parameter.
TConfigParam::~TConfigParam() {
  if (fControl)
    fControl->DetachParam();
  if (TConfigManager* manager = Manager()) {
    auto& deferred = manager->fDeferredEvents;
    deferred.erase(std::remove(deferred.begin(), deferred.end(), this), deferred.end());
  }
  if (fType == cpExData && fExData && fObject)
    fExData->RemoveItem(fObject);
}

// Null for a parameter outside a section or a section outside a manager. Callers take that as a
// store with no batch, no change query and no log.
TConfigManager* TConfigParam::Manager() const {
  return fOwner ? fOwner->Owner() : nullptr;
}
TObject* TConfigParam::GetUser() const {
  return fOwner ? fOwner->GetUser() : nullptr;
}
TObject* TConfigParam::GetPlayer() const {
  return fOwner ? fOwner->GetPlayer() : nullptr;
}

// Only such a parameter asks OnParamChangeQuery before it changes. After halfSynch it holds one
// mode at most and no longer asks.
bool TConfigParam::isFullySynchronised() const {
  return fParamSynchModes.Has(hsSerialize) && fParamSynchModes.Has(hsUnserialize);
}

// Inside a batch a waiting change already reads as done: with fValue 3, SetValue(5) makes this
// return 5, while fValue stays 3 until ApplyDeferredChange commits it.
Variant TConfigParam::GetValue() const {
  TConfigManager* manager = Manager();
  if (manager && manager->fUpdating && fChangeEventLater)
    return fNewVal;
  return fValue;
}

// Lists are compared by their encoded text, and a value that is no array counts as a list of one,
// so 5 equals [5] for these types.
bool TConfigParam::SameValue(const Variant& a, const Variant& b) const {
  try {
    if (fType == cpDynArr || fType == cpExData) {
      auto items = [](const Variant& v) {
        return v.IsArray() ? v.RawArray().Items : std::vector<Variant>{v};
      };
      return EncodeTypedList(items(a)) == EncodeTypedList(items(b));
    }
    return VarEquals(a, b);
  } catch (const std::exception&) {
    // Values that can't be compared count as different, so SetValue goes on with the change
    // instead of failing here.
    return false;
  }
}

// The last step of both the immediate and the deferred change. It fires no event: SetValue calls
// DoChanged itself, ApplyDeferredChange queues the parameter. fChanged is what picks the parameter
// when only changes are serialized.
void TConfigParam::Commit(const Variant& value) {
  fChanged = true;
  if (fOwner)
    fOwner->fChanged = true;
  fOldVal = fValue;
  fValue = value;
}

// A change ends in one of three ways: committed with its event at once, parked in fNewVal until
// the batch ends, or left to OnParamChangeQuery, which decides through allow. Setting an equal
// value returns before the read-only check, so it doesn't throw even on a read-only parameter.
void TConfigParam::SetValue(const Variant& value) {
  // In a batch this compares with the waiting value. With fValue 3 and 5 waiting, SetValue(3)
  // still gets through and makes fNewVal 3; at the end of the batch nothing differs and nothing is
  // committed.
  if (SameValue(GetValue(), value))
    return;
  TConfigManager* manager = Manager();
  if (fReadOnly || (fOwner && fOwner->fReadOnly)) {
    std::u16string where =
        (manager ? manager->Name() : u"") + u"." + (fOwner ? fOwner->Name() : u"") + u"." + fName;
    throw EConfigError("Can't change parameter, read-only: " + common::Utf16ToUtf8(where) +
                       " (old value: " + common::Utf16ToUtf8(VarToParamStr(fValue, true)) +
                       ", new value: " + common::Utf16ToUtf8(VarToParamStr(value, true)) + ").");
  }
  const bool hasQuery = manager && manager->OnParamChangeQuery;
  bool allow = !isFullySynchronised() || fLocal || !hasQuery;
  // Stored before the query is called, and kept when the change isn't allowed; fValue moves only
  // in Commit.
  fNewVal = value;
  // A local parameter skips both the batch and the query. fChangeImmediately skips only the batch:
  // a fully synchronised parameter still has to ask the query.
  if (!fLocal && !fChangeImmediately && manager && manager->fUpdating) {
    allow = false;
    fChangeEventLater = true;
  } else if (isFullySynchronised() && !fLocal && hasQuery) {
    allow = false;
    // Starts as refused, so the value changes here only if the handler sets allow.
    manager->OnParamChangeQuery(*this, allow);
  }
  if (!allow)
    return;
  // The value is in place before the event, so handlers and the view read the new one.
  Commit(value);
  DoChanged();
}

// The handler runs before the view is told, and fControl is read only afterwards, so a control
// that the handler has swapped is the one updated. With events disabled both are skipped, though
// the value stays committed.
void TConfigParam::DoChanged() {
  TConfigManager* manager = Manager();
  if (manager && !manager->fEventsEnabled)
    return;
  if (OnChanged)
    OnChanged.fHandler(*this);
  if (fControl)
    fControl->ParamChanged(*this);
}

// Called for each parameter when a batch ends. A refusal throws and leaves fChangeEventLater set;
// the exception also carries EndUpdate out before any event fires, while parameters handled
// earlier stay committed.
void TConfigParam::ApplyDeferredChange() {
  if (!fChangeEventLater)
    return;
  TConfigManager* manager = Manager();
  const bool hasQuery = manager && manager->OnParamChangeQuery;
  // Asked even when the value is the same as before, which is how parameters flagged by Prepare
  // reach the query. Local ones need no test, as neither SetValue nor Prepare defers them.
  bool allow = !isFullySynchronised() || !hasQuery;
  if (!allow)
    manager->OnParamChangeQuery(*this, allow);
  if (!allow)
    throw EConfigError(
        "error_synchronize_data#" + common::Utf16ToUtf8(fOwner ? fOwner->Name() : u"") + "." +
        common::Utf16ToUtf8(fName) + "=" + common::Utf16ToUtf8(FormatForDisplay(fNewVal)));
  // A batch that came back to the starting value commits nothing and queues no event.
  if (!SameValue(fValue, fNewVal)) {
    Commit(fNewVal);
    if (manager) {
      auto& deferred = manager->fDeferredEvents;
      // The parameter may still be waiting from an earlier batch because canCallChangedEventNow
      // held it back. One entry is enough, since the handler reads the latest value anyway.
      if (std::find(deferred.begin(), deferred.end(), this) == deferred.end())
        deferred.push_back(this);
    }
  }
  fChangeEventLater = false;
}

bool TConfigParam::canCallChangedEventNow() const {
  TConfigManager* manager = Manager();
  return !manager || manager->CanCallChangedEventNow(*this);
}

// Used when a global parameter is registered again. It writes the fields directly, so no event,
// query or read-only check takes part.
void TConfigParam::InitToDefault() {
  fValue = fDefVal;
  fOldVal = fDefVal;
  fChanged = false;
}

// The opposite direction to ResetToDefaultValue: the present value becomes the default, and later
// resets return to it.
void TConfigParam::setToDefaultValue() {
  fDefVal = fValue;
  fLoaded = false;
  fChanged = false;
}

// Goes round SetValue, so handlers and the view hear nothing and read-only parameters are reset
// too. A step counter in use starts again at 1.
void TConfigParam::ResetToDefaultValue() {
  fValue = fDefVal;
  fOldVal = fDefVal;
  fNewVal = fDefVal;
  fChanged = false;
  stepSynchReset();
}

// This also drops a waiting change: GetValue falls back to fValue and ApplyDeferredChange passes
// the parameter by.
void TConfigParam::resetChangeFlag() {
  fChanged = false;
  fChangeEventLater = false;
}

// Marks the parameter as waiting with its own present value, so that the end of the batch asks the
// query about it even if nobody touches it. Without the copy into fNewVal, a value wanted earlier
// could be committed then.
void TConfigParam::Prepare() {
  if (!fLocal && fVisible) {
    fNewVal = fValue;
    fChangeEventLater = true;
  }
}

// Assigning the handler that is already set passes even where the property is read-only. An empty
// event has no code to match, so clearing does need fAvailableChangeQueryEvent.
void TConfigParam::SetOnChangeQuery(TParamNotifyEvent event) {
  if (event.fCode && event.fCode == fOnChangeQuery.fCode)
    return;
  if (!fAvailableChangeQueryEvent)
    throw EConfigError("TConfigParam.OnChangeQuery: Property is read only!");
  fOnChangeQuery = std::move(event);
}

// Cuts every tie to outside objects. With fObject and fExData empty, the destructor no longer
// calls RemoveItem on them.
void TConfigParam::eraseObject() {
  fObject = nullptr;
  fExData = nullptr;
  OnChanged = {};
  fOnChangeQuery = {};
  if (fControl)
    fControl->DetachParam();
  // DetachParam of a TParamControl deletes the link without resetting this pointer, so it has to
  // be cleared here.
  fControl = nullptr;
}

// Takes a view as it is, wraps a plain control in a TParamControl, and for null just lets go of
// the present one; other objects are refused with an exception before anything is detached. The
// view test comes first, so an object that is both is used directly.
void TConfigParam::setControlObject(TObject* control) {
  // Assigning the present control again must do nothing, because the branches below would first
  // detach it.
  if (control && control == getControl())
    return;
  if (auto* view = dynamic_cast<TConfigParamView*>(control)) {
    if (fControl)
      fControl->DetachParam();
    fControl = view;
    return;
  }
  if (auto* widget = dynamic_cast<TControl*>(control)) {
    // Bind detaches the former view of this parameter and the former parameter of the control, so
    // neither is done here.
    TParamControl::Bind(*this, *widget);
    return;
  }
  if (control)
    throw EConfigError("Control of " + common::Utf16ToUtf8(fName) + ": " +
                       common::Utf16ToUtf8(control->ClassName()) + " is no control");
  if (fControl)
    fControl->DetachParam();
  fControl = nullptr;
}

// Turns step counting on; 0 means off. From here on the value is written with its step in front,
// as in "1/text", and readers can tell a stale one.
TConfigParam& TConfigParam::stepSynch() {
  fStepSynch = 1;
  if (fType == cpExData && fExData && fObject)
    fExData->MarkStepSynch(fObject, *this);
  return *this;
}

// Makes the parameter one-way. Normally it is then only received; a developer without a server in
// a room store gets hsDeveloper instead, with which SerializeErlang writes it only for SynchRole
// 2.
TConfigParam& TConfigParam::halfSynch() {
  TConfigManager* manager = Manager();
  bool developer = manager && manager->IsRoomStore() && manager->IsDeveloperWithoutServer();
  fParamSynchModes = developer ? TParamSynchModes{hsDeveloper} : TParamSynchModes{hsUnserialize};
  if (fType == cpExData && fExData && fObject)
    fExData->MarkHalfSynch(fObject, *this);
  return *this;
}

// SetValue doesn't count steps itself; Increment calls this before it changes the value, so that
// the new value goes out under the higher number.
void TConfigParam::stepSynchIncrement() {
  if (isStepSynch())
    ++fStepSynch;
}

// A counter of 0 stays 0, so a reset never turns step counting on.
void TConfigParam::stepSynchReset() {
  if (fStepSynch != 0)
    fStepSynch = 1;
}

Variant TConfigParam::Inc(int aNum) {
  return Increment(aNum, TVarOp::Add);
}

Variant TConfigParam::Dec(int aNum) {
  return Increment(aNum, TVarOp::Sub);
}

// The counter goes up even if the step leaves the value as it was. The result is read back through
// GetValue: in a batch it is the waiting value, and after a refused change the old one.
Variant TConfigParam::Increment(int aNum, TVarOp op) {
  stepSynchIncrement();
  // In 64 bits, because the lowest Integer has no 32-bit negation.
  const int64_t delta = op == TVarOp::Add ? int64_t{aNum} : -int64_t{aNum};
  switch (fType) {
  case cpBool:
    // Two flips cancel out, so only an odd step changes the value: Inc(3) flips it, Inc(2)
    // doesn't. The test is against 0 because -3 % 2 is -1 in C++.
    if (delta % 2 != 0)
      SetValue(Variant(!GetValue().AsBoolean()));
    break;
  case cpInt:
  case cpUint:
  case cpInt64:
  case cpUInt64:
  case cpFloat:
    // Uses aNum with the operator and not delta, which already carries the sign: Dec(2) subtracts
    // 2.
    SetValue(VarBinary(op, GetValue(), Variant(int32_t{aNum})));
    break;
  case cpEnum: {
    const int64_t count = static_cast<int64_t>(fEnums.size());
    // With no names there is nothing to step through, and the remainder below would divide by
    // zero.
    if (count == 0)
      break;
    // The index wraps at both ends. With three names, Inc(1) from 2 gives 3 % 3 = 0; Dec(1) from 0
    // gives -1 % 3 = -1, which the correction turns into 2.
    int64_t n = (GetValue().AsInt64() + delta) % count;
    if (n < 0)
      n += count;
    SetValue(Variant(static_cast<int32_t>(n)));
    break;
  }
  default:
    break;
  }
  return GetValue();
}

// A name's position is its meaning: the value of an enum, the bit number in a set. The order of
// the calls therefore matters, and every peer has to add the names in the same one. Other types
// ignore the call.
void TConfigParam::addEnum(std::u16string_view name) {
  if (fHasEnums)
    fEnums.push_back(ConfigKey(name));
}

void TConfigParam::addEnums(const std::vector<Variant>& names) {
  for (const auto& name : names)
    addEnum(name.ToText());
}

// With red, green and blue, " Green " gives 1. An unknown or blank name gives the default value
// and no error.
int64_t TConfigParam::EnumIndexOf(std::u16string_view name) const {
  const std::u16string key = ConfigKey(name);
  if (!key.empty())
    for (size_t i = 0; i < fEnums.size(); ++i)
      if (fEnums[i] == key)
        return static_cast<int64_t>(i);
  return fDefVal.AsInt64();
}

// Reads names with or without braces: for a, b and c, "{a,c}" sets bits 0 and 2 and gives 5. Names
// that aren't known are left out without an error.
int64_t TConfigParam::SetFromText(std::u16string_view text) const {
  if (text.empty())
    return fDefVal.AsInt64();
  if (text.size() >= 2 && text.front() == u'{' && text.back() == u'}')
    text = text.substr(1, text.size() - 2);
  int64_t bits = 0;
  // Tested again after the braces are gone, because "{}" is the empty set while a wholly empty
  // text means the default.
  if (text.empty())
    return bits;
  for (const auto& piece : Explode(u",", text)) {
    const std::u16string key = ConfigKey(piece);
    // A set is 32 bits wide, so names from the 33rd on can't be stored.
    for (size_t i = 0; i < fEnums.size() && i < 32; ++i)
      if (fEnums[i] == key)
        bits |= int64_t{1} << i;
  }
  // Bit 31 makes the result negative, the same signed form in which TypedValueFromText delivers a
  // set.
  return static_cast<int32_t>(static_cast<uint32_t>(bits));
}

// The reverse of SetFromText: 5 gives "{a,c}". Names come out in the order they were added,
// whatever the order in the text that set them.
std::u16string TConfigParam::SetToText(int64_t value) const {
  StringArray names;
  for (size_t i = 0; i < fEnums.size() && i < 32; ++i)
    if ((static_cast<uint64_t>(value) >> i) & 1)
      names.push_back(fEnums[i]);
  return u"{" + Implode(u",", names) + u"}";
}

std::u16string TConfigParam::formattedValue() const {
  return FormatForDisplay(GetValue());
}

// Must yield some text even if the value doesn't convert to the parameter's type.
// ApplyDeferredChange builds its error message with it, and an exception from here would take the
// place of that error.
std::u16string TConfigParam::FormatForDisplay(const Variant& value) const {
  try {
    return TypedText(value);
  } catch (const std::exception&) {
    return VarToParamStr(value, false);
  }
}

// ---------------------------------------------------------------------------------------------
// TConfigSection

TConfigSection::TConfigSection(TConfigManager* aOwner, std::u16string aName)
    : fOwner(aOwner), fName(std::move(aName)) {}

// Taken from the end, so that no removal has to move the parameters behind it.
TConfigSection::~TConfigSection() {
  while (!fParams.empty())
    RemoveParam(fParams.size() - 1);
}

void TConfigSection::RemoveParam(size_t index) {
  // The parameter leaves the list before it is freed, so its clean-up never sees itself there.
  std::unique_ptr<TConfigParam> param = std::move(fParams[index]);
  fParams.erase(fParams.begin() + static_cast<std::ptrdiff_t>(index));
  param.reset();
}

// The pointer stays valid while other parameters are added or moved, as the list holds them by
// unique_ptr; it ends when this one is removed.
TConfigParam* TConfigSection::Find(std::u16string_view aName) const {
  const std::u16string key = ConfigKey(aName);
  for (const auto& p : fParams)
    if (p->fName == key)
      return p.get();
  return nullptr;
}

// A name already registered keeps its parameter, and the new type, default and flags are ignored.
// A global one returns to its own default, a local one keeps its value: registered with 10,
// changed to 15 and registered again with 20, a global parameter reads 10.
TConfigParam& TConfigSection::RegisterParam(std::u16string_view aName, TConfigParamType aType,
                                            const Variant& aDefVal, bool aLocal, bool aSettings,
                                            bool clearNames) {
  const std::u16string key = ConfigKey(aName);
  TConfigParam* param = Find(key);
  if (param) {
    if (!aLocal)
      param->InitToDefault();
  } else {
    fParams.push_back(std::make_unique<TConfigParam>(this, key, aType, aDefVal, aLocal, aSettings));
    param = fParams.back().get();
  }
  // Whoever registers again also adds the names again; without this they would pile up behind the
  // old ones.
  if (clearNames && param->fHasEnums)
    param->fEnums.clear();
  return *param;
}

// Cards, squares and dice keep the object given; cpExData keeps the container and the item that
// its Add returns. All four need a TSettingsExData, and the check comes before anything is added.
TConfigParam& TConfigSection::RegisterObject(std::u16string_view aName, TConfigParamType aType,
                                             TObject* aDefVal, bool aLocal, bool aSettings) {
  auto* exData = dynamic_cast<TSettingsExData*>(aDefVal);
  const bool needsExData =
      aType == cpCard || aType == cpExData || aType == cpSquare || aType == cpDice;
  if (needsExData && !exData)
    throw EConfigError("Register exData param: TCustomExData parameter incorrect!");
  const std::u16string key = ConfigKey(aName);
  TConfigParam* param = Find(key);
  if (!param) {
    Variant def = aType == cpExData ? ArrayValue({}) : Variant::OfInt(varByte, 0);
    // A cpExData parameter is never marked visible itself; the wish to show it goes to Add below.
    fParams.push_back(std::make_unique<TConfigParam>(this, key, aType, def, aLocal,
                                                     aType == cpExData ? false : aSettings));
    param = fParams.back().get();
  }
  // Done for a known parameter as well, so registering again puts the new object in place of the
  // old one.
  if (aType == cpCard || aType == cpSquare || aType == cpDice) {
    param->fObject = aDefVal;
  } else if (aType == cpExData) {
    param->fExData = exData;
    param->fObject = exData->Add(*param, aSettings);
  }
  return *param;
}

// Chooses the Variant kind from the C++ type, so that signed and unsigned defaults of 32 and 64
// bits stay distinct. A uint64_t goes through int64_t only to carry its bits.
template <typename T>
TConfigParam& TConfigSection::Register(std::u16string_view aName, TConfigParamType aType,
                                       const T& aDefVal, bool aLocal, bool aSettings) {
  Variant def;
  if constexpr (std::is_same_v<T, std::u16string>)
    def = Variant(aDefVal);
  else if constexpr (std::is_same_v<T, bool>)
    def = Variant(aDefVal);
  else if constexpr (std::is_same_v<T, int32_t>)
    def = Variant(aDefVal);
  else if constexpr (std::is_same_v<T, int64_t>)
    def = Variant(aDefVal);
  else if constexpr (std::is_same_v<T, uint64_t>)
    def = Variant::OfInt(varUInt64, static_cast<int64_t>(aDefVal));
  else if constexpr (std::is_same_v<T, uint32_t>)
    def = Variant::OfInt(varLongWord, aDefVal);
  else if constexpr (std::is_same_v<T, double>)
    def = Variant(aDefVal);
  else
    def = ArrayValue(aDefVal);
  // A default given as an array leaves the enum names of an existing parameter alone.
  constexpr bool clearNames = !std::is_same_v<T, std::vector<Variant>>;
  return RegisterParam(aName, aType, def, aLocal, aSettings, clearNames);
}

// Each use makes the local and the global form for one type of default; they differ only in the
// flag passed on. Arg is evaluated inside the function, where aDefVal is known.
#define QEV_REGISTER_OVERLOADS(Type, Arg)                                                          \
  TConfigParam& TConfigSection::addLocalParam(std::u16string_view aName, TConfigParamType aType,   \
                                              Type aDefVal, bool aSettings) {                      \
    return Register(aName, aType, Arg, true, aSettings);                                           \
  }                                                                                                \
  TConfigParam& TConfigSection::addGlobalParam(std::u16string_view aName, TConfigParamType aType,  \
                                               Type aDefVal, bool aSettings) {                     \
    return Register(aName, aType, Arg, false, aSettings);                                          \
  }

// The const char16_t* pair further down is needed beside this one: without it a literal would go
// to the bool overload, since C++ prefers pointer to bool over a conversion to a string class. A
// null pointer there becomes empty text.
QEV_REGISTER_OVERLOADS(const std::u16string&, aDefVal)
QEV_REGISTER_OVERLOADS(const char16_t*, std::u16string(aDefVal ? aDefVal : u""))
QEV_REGISTER_OVERLOADS(int32_t, aDefVal)
QEV_REGISTER_OVERLOADS(int64_t, aDefVal)
QEV_REGISTER_OVERLOADS(uint64_t, aDefVal)
QEV_REGISTER_OVERLOADS(bool, aDefVal)
QEV_REGISTER_OVERLOADS(double, aDefVal)
QEV_REGISTER_OVERLOADS(uint32_t, aDefVal)
QEV_REGISTER_OVERLOADS(const std::vector<Variant>&, aDefVal)
#undef QEV_REGISTER_OVERLOADS

TConfigParam& TConfigSection::addLocalParam(std::u16string_view aName, TConfigParamType aType,
                                            TObject* aDefVal, bool aSettings) {
  return RegisterObject(aName, aType, aDefVal, true, aSettings);
}

TConfigParam& TConfigSection::addGlobalParam(std::u16string_view aName, TConfigParamType aType,
                                             TObject* aDefVal, bool aSettings) {
  return RegisterObject(aName, aType, aDefVal, false, aSettings);
}

// Removes the parameters altogether, unlike ResetToDefaultValues. It runs backwards because each
// removal shifts those behind it.
void TConfigSection::Clear(const std::vector<Variant>& exludeParms) {
  for (size_t i = fParams.size(); i-- > 0;)
    if (!InNameList(fParams[i]->fName, exludeParms))
      RemoveParam(i);
}

void TConfigSection::resetChangeFlag() {
  for (auto& p : fParams)
    p->resetChangeFlag();
  fChanged = false;
}

void TConfigSection::Prepare() {
  if (!isEditable())
    return;
  for (auto& p : fParams)
    p->Prepare();
}

void TConfigSection::Done() {
  for (auto& p : fParams)
    p->Done();
}

void TConfigSection::stepSynchReset() {
  for (auto& p : fParams)
    p->stepSynchReset();
}

// Runs from last to first, as EndUpdate does with the sections, so the last parameter of the last
// section is queued, and has its event, first.
void TConfigSection::ApplyDeferredChanges() {
  for (size_t i = fParams.size(); i-- > 0;)
    fParams[i]->ApplyDeferredChange();
}

// Only the handlers go; a view linked to the parameter is still told of changes.
void TConfigSection::ClearChangeEvent() {
  for (auto& p : fParams)
    p->OnChanged = {};
}

bool TConfigSection::paramExists(std::u16string_view aName) const {
  return Find(aName) != nullptr;
}

// Compares addresses and never follows aParam, so the pointer may belong to another section.
bool TConfigSection::isContained(const TConfigParam* aParam) const {
  return std::any_of(fParams.begin(), fParams.end(),
                     [&](const auto& p) { return p.get() == aParam; });
}

// The others keep their order: moving b in a, b, c, d gives a, c, d, b. Serialization follows this
// order too. An unknown name changes nothing.
void TConfigSection::MoveToEnd(std::u16string_view aName) {
  const std::u16string key = ConfigKey(aName);
  auto it =
      std::find_if(fParams.begin(), fParams.end(), [&](const auto& p) { return p->fName == key; });
  if (it != fParams.end())
    std::rotate(it, it + 1, fParams.end());
}

void TConfigSection::SetToDefaultValues() {
  for (auto& p : fParams)
    p->setToDefaultValue();
}

void TConfigSection::ResetToDefaultValues(const std::vector<Variant>& exludeParms) {
  for (auto& p : fParams)
    if (!InNameList(p->fName, exludeParms))
      p->ResetToDefaultValue();
}

// Ends in an exception whatever log says, which is why its callers return nothing after it. The
// section's whole text goes into the message; it is written with onlychanged false, so the change
// flags stay as they are.
void TConfigSection::RaiseUnregistered(std::u16string_view aName, bool log) {
  std::u16string text = ConfigKey(aName) + u": parameter don't registered! Data=\"" +
                        SerializeErlang(false, true, false) + u"\"";
  if (log && fOwner)
    fOwner->Log(text);
  throw EConfigError(common::Utf16ToUtf8(text));
}

TConfigParam& TConfigSection::Get(std::u16string_view aName) {
  if (TConfigParam* param = Find(aName))
    return *param;
  RaiseUnregistered(aName, true);
}

// Unlike Get, a missing name isn't logged here, only thrown.
Variant TConfigSection::pGetParamValue(std::u16string_view aIndex) {
  if (TConfigParam* param = Find(aIndex))
    return param->GetValue();
  RaiseUnregistered(aIndex, false);
}

void TConfigSection::pSetParamValue(std::u16string_view aIndex, const Variant& aValue) {
  TConfigParam* param = Find(aIndex);
  if (!param)
    RaiseUnregistered(aIndex, false);
  param->SetValue(aValue);
}

const std::vector<std::u16string>* TConfigSection::pGetEnums(std::u16string_view name) {
  TConfigParam* param = Find(name);
  if (!param)
    throw EConfigError(common::Utf16ToUtf8(ConfigKey(name)) + ": parameter don't registered!");
  return param->Enums();
}

// A section with no user can be edited until parameter done of section i__ reads true. If either
// is missing, or the value is no boolean, it counts as not done. A user's section can be edited
// only while that user is the one signed in.
bool TConfigSection::isEditable() const {
  if (!fUser) {
    TConfigSection* info = fOwner ? fOwner->Find(u"i__") : nullptr;
    TConfigParam* done = info ? info->Find(u"done") : nullptr;
    if (!done)
      return true;
    try {
      return !done->GetValue().AsBoolean();
    } catch (const std::exception&) {
      return true;
    }
  }
  return fOwner && fOwner->IsSignedInUser(fUser);
}

// ---------------------------------------------------------------------------------------------
// TConfigManager

namespace {

// Settings handlers that run now on this thread, and the ones whose owner went while one ran:
// those are freed when none runs any more, at the start of the next one.
thread_local int tRunningHandlers = 0;
thread_local std::vector<std::unique_ptr<TObject>> tRetiredHandlers;

} // namespace

// Compares addresses only, and only in this thread's list, so it can be asked about a handler
// whose owner has gone.
bool TSettingsHandlerRun::Retired(const TObject* handler) {
  return std::any_of(tRetiredHandlers.begin(), tRetiredHandlers.end(),
                     [&](const auto& retired) { return retired.get() == handler; });
}

// Only an outermost run clears the list: at count 0 no retired handler can still be on the call
// stack. A nested run has to leave them, since one of them may be what called it.
TSettingsHandlerRun::TSettingsHandlerRun() {
  if (tRunningHandlers == 0)
    tRetiredHandlers.clear();
  ++tRunningHandlers;
}

// Frees nothing, so Retired still knows the handlers after the run, until the next outermost one
// starts.
TSettingsHandlerRun::~TSettingsHandlerRun() {
  --tRunningHandlers;
}

// A handler may close the very panel that owns it. While one runs, the handlers therefore move to
// the retired list; otherwise clearing frees them at once.
void TConfigManager::RetirePanelHandlers() {
  for (auto& handler : fPanelHandlers)
    if (tRunningHandlers > 0)
      tRetiredHandlers.push_back(std::move(handler));
  fPanelHandlers.clear();
}

TConfigManager::TConfigManager(std::u16string_view aStrID)
    : fFolder(DefaultFolder()), fName(aStrID) {}

TConfigManager::~TConfigManager() {
  RetirePanelHandlers();
  // Sections go first, so that freed parameters find the deferred list still there.
  while (!fSections.empty())
    fSections.pop_back();
}

void TConfigManager::SetDefaultFolder(std::u16string_view folder) {
  DefaultFolder() = folder;
}

void TConfigManager::Log(std::u16string_view text) {
  WriteLog(text);
}

// These sections are kept behind the ordinary ones, and Serialize leaves them out unless it is
// asked for all.
bool TConfigManager::IsTrailingSection(std::u16string_view name) {
  const std::u16string head = LowerAscii(name.substr(0, 3));
  return head == u"u__" || head == u"r__" || head == u"t__" || head == u"s__";
}

// Differs from IsTrailingSection in u__: such a section stands at the end but is still written
// when server sections are skipped.
bool TConfigManager::IsSerializedSection(std::u16string_view name) {
  const std::u16string head = LowerAscii(name.substr(0, 3));
  return head != u"r__" && head != u"t__" && head != u"s__";
}

TConfigSection* TConfigManager::Find(std::u16string_view aName) const {
  const std::u16string key = ConfigKey(aName);
  for (const auto& s : fSections)
    if (s->Name() == key)
      return s.get();
  return nullptr;
}

// Makes the section if it is missing. The first fOrdinaryCount entries are the ordinary ones: with
// a, b, u__1 and a count of 2, a new c goes to index 2, giving a, b, c, u__1 and a count of 3.
TConfigSection& TConfigManager::get(std::u16string_view aName) {
  if (TConfigSection* section = Find(aName))
    return *section;
  const std::u16string key = ConfigKey(aName);
  auto section = std::make_unique<TConfigSection>(this, key);
  TConfigSection& result = *section;
  if (IsTrailingSection(key)) {
    fSections.push_back(std::move(section));
  } else {
    fSections.insert(fSections.begin() + fOrdinaryCount, std::move(section));
    ++fOrdinaryCount;
  }
  return result;
}

bool TConfigManager::SectionExists(std::u16string_view aName) const {
  return Find(aName) != nullptr;
}

bool TConfigManager::DeleteSection(std::u16string_view aName) {
  const std::u16string key = ConfigKey(aName);
  for (size_t i = 0; i < fSections.size(); ++i) {
    if (fSections[i]->Name() != key)
      continue;
    // Held here so that the section is out of the list, and the count is right, before its
    // parameters are destroyed on return.
    std::unique_ptr<TConfigSection> section = std::move(fSections[i]);
    fSections.erase(fSections.begin() + static_cast<std::ptrdiff_t>(i));
    if (static_cast<int>(i) < fOrdinaryCount)
      --fOrdinaryCount;
    return true;
  }
  return false;
}

// The sections themselves stay, so references to them and their order hold; only their parameters
// are removed.
void TConfigManager::Clear(const std::vector<std::u16string>& exludeSecs) {
  for (auto& section : fSections) {
    const std::u16string name = section->Name();
    bool excluded = std::any_of(exludeSecs.begin(), exludeSecs.end(),
                                [&](const std::u16string& e) { return ConfigKey(e) == name; });
    if (!excluded)
      section->Clear();
  }
}

void TConfigManager::resetChanged() {
  for (auto& section : fSections)
    section->resetChangeFlag();
}

void TConfigManager::Prepare() {
  for (auto& section : fSections)
    section->Prepare();
}

void TConfigManager::Done() {
  for (auto& section : fSections)
    section->Done();
}

void TConfigManager::stepSynchReset() {
  for (auto& section : fSections)
    section->stepSynchReset();
}

// Batches don't nest: setting true twice and false once ends the batch. The flag is off before
// EndUpdate runs, so what handlers change from there is committed at once and not parked again.
void TConfigManager::SetUpdating(bool value) {
  if (value == fUpdating)
    return;
  fUpdating = value;
  if (!value)
    EndUpdate();
}

// All waiting values are committed before the first event, so a handler sees the whole batch and
// not half of it. If a change is refused, the exception skips the events and OnConfigChanged;
// those already queued wait for a later call.
void TConfigManager::EndUpdate() {
  for (size_t i = fSections.size(); i-- > 0;)
    fSections[i]->ApplyDeferredChanges();
  FireDeferredChanges();
  if (OnConfigChanged)
    OnConfigChanged(*this);
}

void TConfigManager::FireDeferredChanges() {
  // A handler may end another batch and so come back here. The inner call returns, and the loop
  // already running picks up what was added.
  if (fFiring)
    return;
  const common::ScopedFlag firing(fFiring, true);
  // An index and not an iterator, because handlers can add to the list or remove from it.
  size_t position = 0;
  while (position < fDeferredEvents.size()) {
    TConfigParam* param = fDeferredEvents[position];
    if (!param->canCallChangedEventNow()) {
      // An event that can't fire yet keeps its place for a later call. With A, B, C and B held
      // back, A and C fire and B remains.
      ++position;
      continue;
    }
    // Removed before its handler runs, so that the handler can cause a new entry for the same
    // parameter. The next entry slides into this position, which is why it doesn't advance.
    fDeferredEvents.erase(fDeferredEvents.begin() + static_cast<std::ptrdiff_t>(position));
    param->DoChanged();
  }
}

std::u16string TConfigManager::IniPath() const {
  return JoinPathU(fFolder, fName + u".ini");
}

// Puts the host from section init in place of the service prefix, wherever the prefix occurs in
// url. The setting is a bare host, as the scheme is added here. With no settings, no host or no
// prefix, url comes back unchanged.
std::u16string ApplyHostOverride(std::u16string_view url, const TConfigManager* appSettings,
                                 std::u16string_view serviceWebPrefix) {
  if (!appSettings)
    return std::u16string(url);
  TConfigSection* init = appSettings->Find(u"init");
  TConfigParam* host = init ? init->Find(u"host") : nullptr;
  const std::u16string value = host ? TrimStr(host->GetValue().ToText()) : u"";
  if (value.empty() || serviceWebPrefix.empty())
    return std::u16string(url);
  return ReplaceAll(url, serviceWebPrefix, u"https://" + value);
}

} // namespace qev::client
