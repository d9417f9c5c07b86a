// The settings classes as scripts see them: TConfigManager, TConfigSection and TConfigParam with
// their constructors and methods, the TConfigParamType constants, and the three member handlers
// through which scripts reach sections and parameters by name, assign values and, in rooms,
// change values as synchronisation steps.
#include "client/services/config_manager.h"

#include "client/cross_controls/funcs.h"
#include "client/scripter/htscriptparse.errors.h"
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.library.classes.h"
#include "client/scripter/htscriptparse.registry.h"
#include "client/services/config_manager.rooms.h"
#include "client/services/config_manager.script.h"
#include "client/services/scriptargs.h"
#include "client/services/userinfo.h"
#include "common/utf.h"

namespace qev::client {

namespace {

// The member name of an assignment ("name__set") without its suffix; false for a read or call.
bool AssignedName(std::u16string& name) {
  // The comparison is exact, so callers run the name through ConfigKey before they ask. The name
  // is passed by reference and changes only when the suffix is there; a plain read or call keeps
  // its name untouched and gives false.
  if (!name.ends_with(u"__set"))
    return false;
  // Five is the length of "__set": "val__set" has eight characters and becomes "val". A name that
  // is nothing but the suffix becomes empty, and it is then up to the caller's lookup to reject
  // it.
  name.resize(name.size() - 5);
  return true;
}

// Turns nil and values that hold no object alike into nullptr, so callers can hand the result
// straight to dynamic_cast, which gives nullptr for nullptr. The emptiness test comes first, and
// AsObject is reached only for a value that says it is an object.
TObject* ObjectArg(const Variant& v) {
  return v.IsEmptyOrNull() || !v.IsObject() ? nullptr : v.AsObject();
}

// Operations of the store raise their own errors; scripts see them as script errors at the
// member's place.
template <typename F> bool AsScriptErrors(THtScriptParser& engine, F body) {
  try {
    return body();
  } catch (const ScriptException&) {
    // An error that is already a script error goes on unchanged. Without this clause it could be
    // reported a second time through RuntimeError and lose the place where it was first raised.
    throw;
  } catch (const std::exception& e) {
    // RuntimeError has to leave by an exception: no statement after it supplies the bool that this
    // function returns. The text of the caught error is taken as UTF-8, which is what the store's
    // own EConfigError messages are built in.
    engine.RuntimeError(common::Utf8ToUtf16(e.what()));
  }
}

// A script routine as a parameter event; nil (or anything but a routine) is no handler.
TScriptEvent EventOf(const Variant& value) {
  // A fresh event has no routine, so a failed cast simply returns it as it is and the property
  // setters use that to clear a handler. The routine's Owner goes in along with it, so both travel
  // together when the event is copied.
  TScriptEvent event;
  if (auto* func = dynamic_cast<TScriptFunc*>(ObjectArg(value)))
    event.Set(func, func->Owner);
  return event;
}

// Builds the three parts of a parameter event from one routine: a call with the parameter as
// sender, the routine itself, and a call with some other object as sender. Both lambdas hold their
// own copy of the event, so they do not depend on the local variable. An unassigned event gives an
// empty result, which removes the handler.
TParamNotifyEvent ParamEventOf(const Variant& value) {
  TScriptEvent event = EventOf(value);
  if (!event.Assigned())
    return {};
  return {[event](TConfigParam& sender) { event.AsNotifyEvent(sender); }, event.Func(),
          [event](TObject& sender) { event.AsNotifyEvent(sender); }};
}

// The synchronisation modes as scripts see a set: bit i for the mode of ordinal i. Scripts
// assign an array of ordinals or the bits themselves; bits of no mode are dropped.
int32_t ModeBits(TParamSynchModes modes) {
  // Inverse of ModesOf, and both must agree on the bits. A set of hsDeveloper (bit 0) and
  // hsUnserialize (bit 2) gives 1 + 4 = 5, and ModesOf(5) picks the same pair from its table.
  int32_t bits = 0;
  for (TParamSynchMode m : {hsDeveloper, hsSerialize, hsUnserialize})
    if (modes.Has(m))
      bits |= 1 << m;
  return bits;
}

// Accepts two forms and brings both to one bit mask. The array [0, 2] becomes 1 | 4 = 5, the same
// as assigning the number 5; repeated ordinals set the same bit again and change nothing. Nil and
// an empty array give the empty set.
TParamSynchModes ModesOf(const Variant& value) {
  int64_t bits = 0;
  if (value.IsArray()) {
    // Masking with 31 keeps the shift count between 0 and 31, since a negative or too large count
    // would be undefined. The ordinal -1 thus becomes bit 31, which the final mask drops, while 33
    // wraps round to bit 1.
    for (const Variant& v : value.RawArray().Items)
      bits |= int64_t{1} << (v.AsInteger() & 31);
  } else if (!value.IsEmptyOrNull()) {
    bits = value.AsInt64();
  }
  // The position in this table is the bit mask itself, so the order of the entries is fixed by the
  // ordinals of the modes: entry 3 is bits 0 and 1, entry 6 is bits 1 and 2. A new mode needs
  // twice the entries, a wider mask below and a place in the loop of ModeBits.
  static constexpr TParamSynchModes kModes[8] = {{},
                                                 {hsDeveloper},
                                                 {hsSerialize},
                                                 {hsDeveloper, hsSerialize},
                                                 {hsUnserialize},
                                                 {hsDeveloper, hsUnserialize},
                                                 {hsSerialize, hsUnserialize},
                                                 {hsDeveloper, hsSerialize, hsUnserialize}};
  return kModes[bits & 7];
}

} // namespace

// The call form of assignment, name(value) or val(value, flag), ends here from both the section
// and the parameter handler. It reports nothing about whether the value was taken: a refused or
// cancelled step returns normally, and the handlers read the parameter afterwards to give the
// script the value that really stands.
void SynchronisedAssignment(TConfigParam& param, const Variant& value, bool flag) {
  TConfigManager* manager = param.Manager();
  if (!manager || !manager->IsRoomStore()) {
    // Outside a room store there is no step to make, so the value is stored directly. An exception
    // from compressValue is not caught on this path and reaches the script as an error through
    // AsScriptErrors, unlike in a room.
    param.compressValue(value);
    return;
  }
  // In a game room, an assignment made while isStart() is false is dropped silently, before any
  // step is prepared. The script sees this only by reading the value back.
  if (manager->IsGameRoomStore() && !manager->isStart())
    return;
  // synchPrepare must come before the value changes, because it opens the step that synchDone
  // completes or synchCancel takes back; when it refuses, nothing has been touched yet. A room
  // store may have no interface at the moment, and then the value is stored without a step.
  TSettingsRoom* room = manager->RoomInterf();
  if (room && !room->synchPrepare(1))
    return;
  // Storing the value and finishing the step share one try block, so a failure in either of them
  // cancels the step. The exception ends here even when there is no room interface to cancel with.
  try {
    param.compressValue(value);
    if (room)
      room->synchDone(flag);
  } catch (const std::exception&) {
    // The room puts its settings back as they were before the step; the script goes on.
    if (room)
      room->synchCancel(true);
  }
}

// Registers a parameter from the script arguments (name, type, default, settings). The first two
// are read without a check, so the caller must make sure of at least two; SectionMember lets two
// to four through. The returned reference is to the parameter that the section made.
TConfigParam& RegisterParamFromScript(TConfigSection& section, bool local, TScriptArgs args) {
  const std::u16string name = args[0].ToText();
  // Only the low seven bits count, so 129 is read as type 1 and -1 as 127. A number that matches
  // no case below reaches the default branch and is refused there, before anything is added to the
  // section.
  const auto type = static_cast<TConfigParamType>(args[1].AsInteger() & 0x7F);
  // Each branch that uses the default tests this flag before reading it. With two arguments the
  // parameter starts from the zero value of its type: false, 0, an empty text or an empty list.
  // The types that hold an object have no such start value and throw instead.
  const bool withDefault = args.Count() >= 3;
  const bool settings = args.Count() >= 4 && args[3].AsBoolean();
  const Variant& def = args[2];
  // The value keeps its C++ type on its way to addLocalParam or addGlobalParam, which is why the
  // branches spell out uint32_t{0}, int64_t{0} or 0.0 where a bare 0 would arrive as an int. Keep
  // both sides of each conditional at the type that belongs to the parameter.
  auto add = [&](const auto& value) -> TConfigParam& {
    return local ? section.addLocalParam(name, type, value, settings)
                 : section.addGlobalParam(name, type, value, settings);
  };
  TConfigParam* param = nullptr;
  switch (type) {
  case cpBool:
    param = &add(withDefault && def.AsBoolean());
    break;
  case cpUint:
    // Reading through 64 bits lets the upper half of the unsigned range in, such as 4294967295.
    // The cast then keeps the low 32 bits, so a script that passes -1 gets 4294967295 as the
    // default.
    param = &add(withDefault ? static_cast<uint32_t>(def.AsInt64()) : uint32_t{0});
    break;
  case cpPlayer:
    // A default given by the script is not looked at for this type: the parameter starts at 0
    // whatever the third argument holds.
    param = &add(uint32_t{0});
    break;
  case cpInt64:
    param = &add(withDefault ? def.AsInt64() : int64_t{0});
    break;
  case cpUInt64:
    param = &add(withDefault ? def.AsUInt64() : uint64_t{0});
    break;
  case cpFloat:
    param = &add(withDefault ? def.AsDouble() : 0.0);
    break;
  case cpStr:
  case cpUStr:
    param = &add(withDefault ? def.ToText() : std::u16string());
    break;
  case cpDynArr:
    // A default that is no array is treated as if none were given and leaves the list empty; it is
    // not wrapped into a list of one.
    param = &add(withDefault && def.IsArray() ? def.RawArray().Items : std::vector<Variant>{});
    break;
  case cpCard:
  case cpExData:
  case cpSquare:
  case cpDice:
    // What is demanded is that the third argument is there, not that it holds an object: an
    // explicit nil passes this test and is registered as nullptr through ObjectArg.
    if (!withDefault)
      throw EConfigError("Register exData param: TCustomExData parameter required!");
    param = &add(ObjectArg(def));
    break;
  case cpInt:
  case cpEnum:
  case cpSet:
    param = &add(withDefault ? def.AsInteger() : int32_t{0});
    break;
  default:
    throw EConfigError("Register param " + common::Utf16ToUtf8(ConfigKey(name)) +
                       ": unknown parameter type " + std::to_string(int{type}));
  }
  // Applied after either kind of registration, so a parameter that a script registers starts as
  // not General. A script that wants otherwise sets the General property on the object it gets
  // back.
  param->setGeneral(false);
  return *param;
}

namespace {

// Fallback for names used on a manager, giving false for what it does not know. The built-in names
// are tested before the sections, so a section called "serialize" cannot be reached as
// manager.serialize and needs get("serialize").
bool ManagerMember(TConfigManager& manager, std::u16string name, TScriptArgs args,
                   Variant& result) {
  name = ConfigKey(name);
  // No name can be assigned on a manager through this handler; assignments are refused before any
  // section is looked up.
  if (AssignedName(name))
    return false;
  if (name == u"resetchanged") {
    manager.resetChanged();
  } else if (name == u"serialize") {
    // Without arguments this means changed values only and not all, the same defaults that the
    // declared Serialize method has. The three fixed arguments of the call are repeated in that
    // method, so the two must be changed together.
    const bool onlychanged = args.Count() < 1 || args[0].AsBoolean();
    const bool all = args.Count() >= 2 && args[1].AsBoolean();
    result = manager.Serialize(onlychanged, all, true, false, false);
  } else if (name == u"result" && args.Count() == 2) {
    // Takes exactly two arguments. With any other count the name falls through to the section
    // lookup, so a section named "result" stays reachable without arguments.
    result = ObjectToVar(manager.Show(ObjectArg(args[0]), args[1].ToText()));
  } else if (TConfigSection* section = args.Count() == 0 ? manager.Find(name) : nullptr) {
    result = ObjectToVar(section);
  } else {
    return false;
  }
  return true;
}

// Parameters are looked up before the built-in names, the reverse of ManagerMember: a parameter
// called "user" or "get" hides the built-in of that name in its section. The built-ins are tried
// only when no parameter matches.
bool SectionMember(TConfigSection& section, std::u16string name, TScriptArgs args,
                   Variant& result) {
  name = ConfigKey(name);
  // The suffix must be gone before the lookup, so that "volume__set" finds the parameter "volume".
  const bool assign = AssignedName(name);
  TConfigParam* param = section.Find(name);
  bool asObject = false;
  // A leading underscore asks for the parameter object instead of its value: _volume gives the
  // object of "volume". The full name is tried first, so a parameter really registered as
  // "_volume" wins and yields its value. The length test keeps a lone "_" from becoming a lookup
  // of the empty name.
  if (!param && name.size() > 1 && name[0] == u'_' && (param = section.Find(name.substr(1))))
    asObject = true;
  if (param) {
    if (assign) {
      // The form section.name = value stores directly, without opening a step, even in a room;
      // section.name(value) goes through SynchronisedAssignment. The assigned value is the last
      // argument.
      param->compressValue(args.Last());
      return true;
    }
    // One or two arguments mean different things by type. For cpExData they are passed on to
    // extractedValue to select what is read, and nothing is assigned. For the other types the
    // first is the new value and the second, when present, the flag handed to synchDone.
    if (args.Count() == 1 || args.Count() == 2) {
      if (param->ParamType() == cpExData && !asObject) {
        result = param->extractedValue(args.Slots(), args.Count());
        return true;
      }
      if (param->ParamType() != cpExData)
        SynchronisedAssignment(*param, args[0], args.Count() == 2 && args[1].AsBoolean());
    }
    // Read after the assignment, so a call that was dropped or cancelled returns the value still
    // in force rather than the one the script passed.
    result = asObject ? ObjectToVar(param) : param->extractedValue();
    return true;
  }
  if (assign)
    return false;
  if (name == u"get" && args.Count() == 1) {
    result = ObjectToVar(&section.Get(args[0].ToText()));
  } else if ((name == u"addglobalparam" || name == u"addlocalparam") && args.Count() >= 2 &&
             args.Count() <= 4) {
    // The limits on the count protect RegisterParamFromScript, which reads the first two arguments
    // unchecked. The script gets the new parameter object, so it can go on to set its events and
    // properties.
    result = ObjectToVar(&RegisterParamFromScript(section, name == u"addlocalparam", args));
  } else if (name == u"user" && args.Count() == 0) {
    result = ObjectToVar(section.GetUser());
  } else if (name == u"player" && args.Count() == 0) {
    result = ObjectToVar(section.GetPlayer());
  } else if (name == u"paramexists" && args.Count() == 1) {
    result = section.paramExists(args[0].ToText());
  } else {
    return false;
  }
  return true;
}

// Fallback for names used on a parameter object. Several names repeat a declared method or
// property in another form, such as "val" with its optional arguments, so a change of behaviour
// usually has to be made in RegisterParamClass as well.
bool ParamMember(TConfigParam& param, std::u16string name, TScriptArgs args, Variant& result) {
  name = ConfigKey(name);
  const bool assign = AssignedName(name);
  if (assign) {
    // Two names can be assigned here, "val" and "changed". As in SectionMember, assigning val
    // stores directly and makes no step, while val(value) does go through SynchronisedAssignment.
    if (name == u"val")
      param.compressValue(args.Last());
    else if (name == u"changed")
      param.setChanged(args.Last().AsBoolean());
    else
      return false;
    return true;
  }
  const int count = args.Count();
  if (name == u"control") {
    result = ObjectToVar(param.getControl());
  } else if (name == u"val") {
    if (count == 1 || count == 2) {
      // Follows the rule of SectionMember: arguments to a cpExData value select what is read, and
      // to other types they are the new value and the flag.
      if (param.ParamType() == cpExData) {
        result = param.extractedValue(args.Slots(), count);
        return true;
      }
      SynchronisedAssignment(param, args[0], count == 2 && args[1].AsBoolean());
    }
    result = param.extractedValue();
  } else if (name == u"oldval") {
    result = param.extractedOldValue();
  } else if (name == u"reaval") {
    result = param.extractedRealValue();
  } else if (name == u"formattedvalue") {
    // The mode is -1 when none is given. The cast keeps 16 bits, so 65535 also arrives as -1.
    result =
        param.formattedValue(static_cast<int16_t>(count > 0 ? args[0].AsInteger() : -1), false);
  } else if (name == u"inc" || name == u"dec") {
    // The step is 1 without an argument. The result is read after the change, so it shows the
    // value the parameter holds then, whatever Inc or Dec made of the step.
    const int step = count > 0 ? args[0].AsInteger() : 1;
    if (name == u"inc")
      param.Inc(step);
    else
      param.Dec(step);
    result = param.extractedValue();
  } else if (name == u"addenums" && count == 1) {
    // A single name is wrapped into a list of one, so addenums("a") and addenums(["a"]) do the
    // same here.
    param.addEnums(args[0].IsArray() ? args[0].RawArray().Items : std::vector<Variant>{args[0]});
  } else if (name == u"user") {
    result = ObjectToVar(param.GetUser());
  } else if (name == u"player") {
    result = ObjectToVar(param.GetPlayer());
  } else if (name == u"owner") {
    result = ObjectToVar(param.Owner());
  } else if (name == u"halfsynch") {
    result = ObjectToVar(&param.halfSynch());
  } else if (name == u"stepsynch") {
    result = ObjectToVar(&param.stepSynch());
  } else if (name == u"serialize") {
    result = param.ValueToText();
  } else if (name == u"unserialize" && count == 1) {
    // The text is always applied with the synchronisation modes respected, as the second argument
    // is false; the declared UnserializeErlang method lets the script choose. OnConfigChanged
    // follows whether the result is true or false, and only for a parameter that has a manager
    // with a handler set.
    result = param.UnserializeErlang(args[0].ToText(), false);
    TConfigManager* manager = param.Manager();
    if (manager && manager->OnConfigChanged)
      manager->OnConfigChanged(*manager);
  } else if (name == u"changed") {
    result = param.Changed();
  } else {
    return false;
  }
  return true;
}

// Adapts one of the three member functions to the engine's handler form. The instance is cast to
// the class first, and nil or an object of another class gives false without calling the member.
// The member itself runs inside AsScriptErrors, so its EConfigError reaches the script as a script
// error.
template <typename C, typename F> TGenericHandler HandlerOf(F member) {
  return [member](THtScriptParser& engine, TObject* instance, const std::u16string& name,
                  TSlot* args, int count, Variant& result) {
    auto* self = dynamic_cast<C*>(instance);
    return self && AsScriptErrors(engine, [&] {
             return member(*self, name, TScriptArgs(args, count), result);
           });
  };
}

// Brings the exclusion argument of the manager's Clear to a list of names: an array gives one text
// per item, a single value a list of one, nil an empty list, which excludes nothing.
std::vector<std::u16string> Texts(const Variant& list) {
  std::vector<std::u16string> out;
  if (list.IsArray())
    for (const Variant& v : list.RawArray().Items)
      out.push_back(v.ToText());
  else if (!list.IsEmptyOrNull())
    out.push_back(list.ToText());
  return out;
}

// Same rules as Texts, but the values stay Variants, because the section's Clear and
// ResetToDefaultValues take them in that form.
std::vector<Variant> Items(const Variant& list) {
  if (list.IsArray())
    return list.RawArray().Items;
  if (list.IsEmptyOrNull())
    return {};
  return {list};
}

// Turns a nil object from the script into an error the script can read, since the load and save
// methods take the ini file by reference and nil cannot be bound to one.
TCustomIniFile& IniArg(TCustomIniFile* ini) {
  if (!ini)
    throw EConfigError("No ini file given: nil");
  return *ini;
}

// Enumeration names as a list of the script's own; nil for parameters without names.
std::unique_ptr<TStrings> NameList(const std::vector<std::u16string>* names) {
  // No names and an empty list of names are kept apart: the first gives nil, the second a list
  // with Count 0. The list is a copy handed over by unique_ptr, so changes the script makes to it
  // do not reach the parameter.
  if (!names)
    return nullptr;
  auto list = std::make_unique<TStrings>();
  for (const auto& n : *names)
    list->Add(n);
  return list;
}

// The Erlang-term methods that sections and parameters share.
template <typename C> void TermMethods(THostClassBuilder<C>& builder) {
  // C must offer SerializeErlang with three flags and UnserializeErlang with a text and a flag, as
  // both TConfigParam and TConfigSection do. The flags are passed by position, so the order in the
  // declared signature, the lambda and the class has to stay the same.
  builder
      .Method(u"SerializeErlang(onlychanged: boolean; resetchangedflag: boolean; ignorsynchmode: "
              u"boolean): string",
              [](C& self, bool onlychanged, bool reset, bool ignore) {
                return self.SerializeErlang(onlychanged, reset, ignore);
              })
      .Method(u"UnserializeErlang(value: string; ignorSynchMode: boolean): boolean",
              [](C& self, std::u16string value, bool ignore) {
                return self.UnserializeErlang(value, ignore);
              });
}

// Declares the parameter class for one engine. OnChanged, OnChangeQuery and OnVisualization can be
// set but read as nil, because their getters return an empty Variant; onFormatValue does give its
// routine back. Each event setter accepts nil to remove the handler.
void RegisterParamClass(THtScriptParser& engine) {
  auto param =
      RegisterScriptClass<TConfigParam>(u"TConfigParam", engine)
          .Constructor(
              u"Create(aOwner : TObject; aName : String; aType : TConfigParamType; aDefVal : "
              u"Variant; aLocal : Boolean=true; aSettings : Boolean=false)",
              [](TObject* owner, std::u16string name, int32_t type, Variant def, bool local,
                 bool settings) {
                // Not in the section: scripts register parameters through the section.
                // Without a link it cannot outlive a section it names.
                (void)owner;
                return std::make_unique<TConfigParam>(nullptr, ConfigKey(name),
                                                      static_cast<TConfigParamType>(type & 0x7F),
                                                      def, local, settings);
              })
          .Method(u"owner(): TConfigSection", [](TConfigParam& p) { return p.Owner(); })
          .Method(u"addEnum(enum: string)",
                  [](TConfigParam& p, std::u16string name) { p.addEnum(name); })
          .Method(u"addEnums(enums: array of string)",
                  [](TConfigParam& p, Variant names) {
                    // Anything but an array counts as an empty list in this method; the handler's
                    // "addenums" is the form that takes a single name.
                    p.addEnums(names.IsArray() ? names.RawArray().Items : std::vector<Variant>{});
                  })
          .Method(u"formattedValue(aMode: integer=-1): String",
                  [](TConfigParam& p, int32_t mode) {
                    return p.formattedValue(static_cast<int16_t>(mode), false);
                  })
          .Method(u"Enums(): TStrings", [](TConfigParam& p) { return NameList(p.Enums()); })
          .Method(u"control(): TControl", [](TConfigParam& p) { return p.getControl(); })
          .Property(
              u"Control", u"TObject", [](TConfigParam& p) { return p.getControl(); },
              [](TConfigParam& p, TObject* control) { p.setControlObject(control); })
          .Property(u"ParamType", u"integer",
                    [](TConfigParam& p) { return int32_t{p.ParamType()}; })
          .Property(u"Name", u"string", [](TConfigParam& p) { return p.Name(); })
          .Property(
              u"Visible", u"boolean", [](TConfigParam& p) { return p.Visible(); },
              [](TConfigParam& p, bool v) { p.setVisible(v); })
          .Property(
              u"OnChanged", u"variant", [](TConfigParam&) { return Variant(); },
              [](TConfigParam& p, Variant v) { p.OnChanged = ParamEventOf(v); })
          .Property(
              u"OnChangeQuery", u"variant", [](TConfigParam&) { return Variant(); },
              [](TConfigParam& p, Variant v) { p.SetOnChangeQuery(ParamEventOf(v)); })
          .Property(
              u"OnVisualization", u"variant", [](TConfigParam&) { return Variant(); },
              [](TConfigParam& p, Variant v) {
                TScriptEvent event = EventOf(v);
                // Cleared first, so assigning nil removes the old handler and a new routine
                // replaces it. The routine receives the object passed as sender, not the
                // parameter, which the lambda ignores.
                p.OnVisualization = nullptr;
                if (event.Assigned())
                  p.OnVisualization = [event](TConfigParam&, TObject& sender) {
                    event.AsNotifyEvent(sender);
                  };
              })
          .Property(
              u"onFormatValue", u"variant",
              [](TConfigParam& p) -> TObject* { return p.onFormatValue.Func(); },
              [](TConfigParam& p, Variant v) { p.onFormatValue = EventOf(v); })
          .Property(
              u"Value", u"variant", [](TConfigParam& p) { return p.GetValue(); },
              [](TConfigParam& p, Variant v) { p.SetValue(v); })
          .Property(u"realValue", u"variant", [](TConfigParam& p) { return p.realValue(); })
          .Property(u"oldValue", u"variant", [](TConfigParam& p) { return p.oldValue(); })
          .Property(u"newValue", u"variant", [](TConfigParam& p) { return p.newValue(); })
          .Property(
              u"General", u"boolean", [](TConfigParam& p) { return p.General(); },
              [](TConfigParam& p, bool v) { p.setGeneral(v); })
          .Property(
              u"changeImmediately", u"boolean",
              [](TConfigParam& p) { return p.changeImmediately(); },
              [](TConfigParam& p, bool v) { p.setChangeImmediately(v); })
          .Property(u"Obj", u"TObject", [](TConfigParam& p) { return p.Obj(); })
          .Property(
              u"paramSynchModes", u"variant",
              [](TConfigParam& p) { return ModeBits(p.paramSynchModes()); },
              [](TConfigParam& p, Variant v) { p.setParamSynchModes(ModesOf(v)); })
          .Property(
              u"availableChangeQueryEvent", u"boolean",
              [](TConfigParam& p) { return p.availableChangeQueryEvent(); },
              [](TConfigParam& p, bool v) { p.setAvailableChangeQueryEvent(v); })
          .Property(u"changeEventLater", u"boolean",
                    [](TConfigParam& p) { return p.changeEventLater(); })
          .Method(u"SetReadonly()", [](TConfigParam& p) { p.SetReadonly(); })
          .Method(u"GetValue(): variant", [](TConfigParam& p) { return p.GetValue(); })
          .Method(u"SetValue(Value: variant)", [](TConfigParam& p, Variant v) { p.SetValue(v); })
          .Method(u"DoChanged()", [](TConfigParam& p) { p.DoChanged(); })
          .Method(u"ApplyDeferredChange()", [](TConfigParam& p) { p.ApplyDeferredChange(); })
          .Method(u"canCallChangedEventNow(): boolean",
                  [](TConfigParam& p) { return p.canCallChangedEventNow(); })
          .Method(u"SameValue(a: variant; b: variant): boolean",
                  [](TConfigParam& p, Variant a, Variant b) { return p.SameValue(a, b); })
          .Method(u"InitToDefault()", [](TConfigParam& p) { p.InitToDefault(); })
          .Method(u"setToDefaultValue()", [](TConfigParam& p) { p.setToDefaultValue(); })
          .Method(u"ResetToDefaultValue()", [](TConfigParam& p) { p.ResetToDefaultValue(); })
          .Method(u"resetChangeFlag()", [](TConfigParam& p) { p.resetChangeFlag(); })
          .Method(u"Prepare()", [](TConfigParam& p) { p.Prepare(); })
          .Method(u"Done()", [](TConfigParam& p) { p.Done(); })
          .Method(u"SetOnChangeQuery(event: variant)",
                  [](TConfigParam& p, Variant v) { p.SetOnChangeQuery(ParamEventOf(v)); })
          .Method(u"eraseObject()", [](TConfigParam& p) { p.eraseObject(); })
          .Method(u"stepSynchIncrement()", [](TConfigParam& p) { p.stepSynchIncrement(); })
          .Method(u"isStepSynch(): boolean", [](TConfigParam& p) { return p.isStepSynch(); })
          .Method(u"stepSynchReset()", [](TConfigParam& p) { p.stepSynchReset(); })
          .Method(u"EnumIndexOf(name: string): int64",
                  [](TConfigParam& p, std::u16string name) { return p.EnumIndexOf(name); })
          .Method(u"SetFromText(text: string): int64",
                  [](TConfigParam& p, std::u16string text) { return p.SetFromText(text); })
          .Method(u"SetToText(value: int64): string",
                  [](TConfigParam& p, int64_t value) { return p.SetToText(value); })
          .Method(u"getControl(): TObject", [](TConfigParam& p) { return p.getControl(); })
          .Method(u"GetUser(): TObject", [](TConfigParam& p) { return p.GetUser(); })
          .Method(u"GetPlayer(): TObject", [](TConfigParam& p) { return p.GetPlayer(); })
          .Method(u"LoadFromIni(ini: TIniFile; section, key: string; reloadChangedParams: boolean)",
                  [](TConfigParam& p, TCustomIniFile* ini, std::u16string section,
                     std::u16string key,
                     bool reload) { p.LoadFromIni(IniArg(ini), section, key, reload); })
          .Method(u"SaveToIni(section, key: string; ini: TIniFile)",
                  [](TConfigParam& p, std::u16string section, std::u16string key,
                     TCustomIniFile* ini) { p.SaveToIni(section, key, IniArg(ini)); })
          .Method(u"extractedValue(): variant", [](TConfigParam& p) { return p.extractedValue(); })
          .Method(u"extractedOldValue(): variant",
                  [](TConfigParam& p) { return p.extractedOldValue(); })
          .Method(u"extractedRealValue(): variant",
                  [](TConfigParam& p) { return p.extractedRealValue(); })
          .Method(u"compressValue(res: variant)",
                  [](TConfigParam& p, Variant v) { p.compressValue(v); })
          .Method(u"ValueToText(): string", [](TConfigParam& p) { return p.ValueToText(); })
          // Nil for a value of an older step than the parameter's, which must not be applied.
          .Method(u"StripStepPrefix(value: string): variant",
                  [](TConfigParam& p, std::u16string value) {
                    // The optional keeps two results apart that a plain text would merge: a value
                    // that is empty after its prefix comes back as an empty string, a refused one
                    // as nil.
                    std::optional<std::u16string> text = p.StripStepPrefix(value);
                    return text ? Variant(std::move(*text)) : Variant();
                  })
          .Method(u"Visualization(aParent: TObject): TObject",
                  [](TConfigParam& p, TObject* parent) { return p.Visualization(parent); })
          .Method(u"resetVisualization()", [](TConfigParam& p) { p.resetVisualization(); })
          .Method(u"checkboxClickEvent(Sender: TObject)",
                  [](TConfigParam& p, TObject* sender) { p.checkboxClickEvent(sender); })
          .Method(u"TrackBarChangedEvent(Sender: TObject)",
                  [](TConfigParam& p, TObject* sender) { p.TrackBarChangedEvent(sender); })
          .Method(u"ComboBoxChangedEvent(Sender: TObject)",
                  [](TConfigParam& p, TObject* sender) { p.ComboBoxChangedEvent(sender); })
          .Method(u"textEditChangedEvent(Sender: TObject)",
                  [](TConfigParam& p, TObject* sender) { p.textEditChangedEvent(sender); })
          .Handler(HandlerOf<TConfigParam>(ParamMember));
  TermMethods(param);
}

// Declares the section class for one engine. ResetToDefaultValues is declared twice, told apart by
// the number of arguments, and both forms end in the same C++ method. LoadFromIni takes the ini
// file first while SaveToIni takes it last, matching the order in the C++ class for loading and
// saving.
void RegisterSectionClass(THtScriptParser& engine) {
  auto section =
      RegisterScriptClass<TConfigSection>(u"TConfigSection", engine)
          .Constructor(u"Create(aOwner : TObject; aName : String)",
                       [](TObject* owner, std::u16string name) {
                         // Not in the manager; without a link it cannot outlive a manager it names.
                         (void)owner;
                         return std::make_unique<TConfigSection>(nullptr, ConfigKey(name));
                       })
          .Method(u"ResetToDefaultValues()", [](TConfigSection& s) { s.ResetToDefaultValues(); })
          // The names to leave as they are: a list, or one name.
          .Method(
              u"ResetToDefaultValues(exludeParms: variant)",
              [](TConfigSection& s, Variant exclude) { s.ResetToDefaultValues(Items(exclude)); })
          .Method(
              u"Enums(aName : String) : TStrings",
              [](TConfigSection& s, std::u16string name) { return NameList(s.pGetEnums(name)); })
          .Property(u"Owner", u"TConfigManager", [](TConfigSection& s) { return s.Owner(); })
          .Property(u"Name", u"string", [](TConfigSection& s) { return s.Name(); })
          .Property(u"Count", u"integer", [](TConfigSection& s) { return int32_t{s.Count()}; })
          .Method(u"SetReadonly()", [](TConfigSection& s) { s.SetReadonly(); })
          .Method(u"UnsetReadonly()", [](TConfigSection& s) { s.UnsetReadonly(); })
          .Method(u"isContained(aParam: TConfigParam): boolean",
                  [](TConfigSection& s, TConfigParam* p) { return s.isContained(p); })
          .Method(u"setUser(aValue: TObject)", [](TConfigSection& s, TObject* u) { s.setUser(u); })
          .Method(u"setPlayer(aValue: TObject)",
                  [](TConfigSection& s, TObject* p) { s.setPlayer(p); })
          .Method(u"GetUser(): TObject", [](TConfigSection& s) { return s.GetUser(); })
          .Method(u"GetPlayer(): TObject", [](TConfigSection& s) { return s.GetPlayer(); })
          .Method(u"Clear(exludeParms: variant = nil)",
                  [](TConfigSection& s, Variant exclude) { s.Clear(Items(exclude)); })
          .Method(u"LoadFromIni(ini: TIniFile; section: string; reloadChangedParams: boolean)",
                  [](TConfigSection& s, TCustomIniFile* ini, std::u16string section, bool reload) {
                    s.LoadFromIni(IniArg(ini), section, reload);
                  })
          .Method(u"SaveToIni(section: string; ini: TIniFile)",
                  [](TConfigSection& s, std::u16string section, TCustomIniFile* ini) {
                    s.SaveToIni(section, IniArg(ini));
                  })
          .Method(u"UnserializeParams(text: string; ignorSynchMode: boolean): boolean",
                  [](TConfigSection& s, std::u16string text, bool ignore) {
                    return s.UnserializeParams(text, ignore);
                  })
          .Method(u"resetChangeFlag()", [](TConfigSection& s) { s.resetChangeFlag(); })
          .Method(u"Prepare()", [](TConfigSection& s) { s.Prepare(); })
          .Method(u"Done()", [](TConfigSection& s) { s.Done(); })
          .Method(u"stepSynchReset()", [](TConfigSection& s) { s.stepSynchReset(); })
          .Method(u"ApplyDeferredChanges()", [](TConfigSection& s) { s.ApplyDeferredChanges(); })
          .Method(u"ClearChangeEvent()", [](TConfigSection& s) { s.ClearChangeEvent(); })
          .Method(u"SetToDefaultValues()", [](TConfigSection& s) { s.SetToDefaultValues(); })
          .Method(u"pGetParamValue(aIndex: string): variant",
                  [](TConfigSection& s, std::u16string name) { return s.pGetParamValue(name); })
          .Method(
              u"pSetParamValue(aIndex: string; aValue: variant)",
              [](TConfigSection& s, std::u16string name, Variant v) { s.pSetParamValue(name, v); })
          .Method(
              u"pGetEnums(name: string): TStrings",
              [](TConfigSection& s, std::u16string name) { return NameList(s.pGetEnums(name)); })
          .Method(u"isEditable(): boolean", [](TConfigSection& s) { return s.isEditable(); })
          .Method(u"Visualization(aParent: TObject): TObject",
                  [](TConfigSection& s, TObject* parent) { return s.Visualization(parent); })
          .Method(u"resetVisualization()", [](TConfigSection& s) { s.resetVisualization(); })
          // A snapshot in registration order, each name with its parameter object.
          .Property(u"paramlist", u"TStrings",
                    [](TConfigSection& s) {
                      // A new list is built at each read, so adding or deleting entries leaves the
                      // section as it is. The objects in it are the section's own parameters, not
                      // copies, and a change made through them is a change of the setting.
                      auto list = std::make_unique<TStrings>();
                      for (int i = 0; i < s.Count(); ++i)
                        list->AddObject(s.Param(i).Name(), &s.Param(i));
                      return list;
                    })
          .Handler(HandlerOf<TConfigSection>(SectionMember));
  TermMethods(section);
}

// Declares the manager class for one engine. It gets no TermMethods, which are for sections and
// parameters; its own Serialize covers the whole store. Sections are reached by get(name) or,
// through ManagerMember, by using their name as a member.
void RegisterManagerClass(THtScriptParser& engine) {
  RegisterScriptClass<TConfigManager>(u"TConfigManager", engine)
      .Constructor(u"Create(aStrID : String)",
                   [](std::u16string id) { return std::make_unique<TConfigManager>(id); })
      .Method(u"Load(reloadChangedParams: Boolean = false)",
              [](TConfigManager& m, bool reload) { m.Load(reload); })
      .Method(u"Save()", [](TConfigManager& m) { m.Save(); })
      .Method(u"resetChanged()", [](TConfigManager& m) { m.resetChanged(); })
      .Method(u"Clear(exludeSecs: array of string)",
              [](TConfigManager& m, Variant exclude) { m.Clear(Texts(exclude)); })
      .Method(u"get(aName: String): TConfigSection",
              [](TConfigManager& m, std::u16string name) { return &m.get(name); })
      .Method(u"Serialize(onlychanged : boolean=true; all: boolean=false) : String",
              [](TConfigManager& m, bool onlychanged, bool all) {
                return m.Serialize(onlychanged, all, true, false, false);
              })
      .Method(u"Show(aParent : TObject; aSection: String): TObject",
              [](TConfigManager& m, TObject* parent, std::u16string section) {
                return m.Show(parent, section);
              })
      .Property(u"Name", u"string", [](TConfigManager& m) { return m.Name(); })
      .Property(u"count", u"integer", [](TConfigManager& m) { return int32_t{m.count()}; })
      .Handler(HandlerOf<TConfigManager>(ManagerMember));
}

} // namespace

// Called once for each engine that is to know the settings classes. The access functions set at
// the end capture nothing, neither the engine nor a parameter, so calling this for another engine
// puts equivalent functions in their place.
void RegisterConfigScriptClasses(THtScriptParser& engine) {
  // Only names are passed, so their order has to follow the ordinals of TConfigParamType: scripts
  // hand these constants back as numbers, and RegisterParamFromScript and the parameter
  // constructor cast them to the type. A name inserted in the middle would shift the meaning of
  // those after it.
  RegisterEnum(engine, {u"cpBool", u"cpInt", u"cpUint", u"cpInt64", u"cpUInt64", u"cpFloat",
                        u"cpStr", u"cpUStr", u"cpDynArr", u"cpPlayer", u"cpCard", u"cpExData",
                        u"cpEnum", u"cpSet", u"cpSquare", u"cpDice"});
  RegisterParamClass(engine);
  RegisterSectionClass(engine);
  RegisterManagerClass(engine);

  // Users reach their room parameters through the same value views.
  TUserParamAccess& access = UserParamAccess();
  // Stores directly, like an assignment to a section member, and does not go through
  // SynchronisedAssignment.
  access.Store = [](TConfigParam& p, const Variant& v) { p.compressValue(v); };
  access.Extract = [](TConfigParam& p, TSlot* args, int count) {
    return p.extractedValue(args, count);
  };
  access.AsObject = [](TConfigParam& p) { return ObjectToVar(&p); };
  // Gives nullptr for nil, for a value that is no object and for an object of another class, so
  // whoever calls it can use it as the test for a parameter object.
  access.ParamOf = [](const Variant& v) { return dynamic_cast<TConfigParam*>(ObjectArg(v)); };
  access.SectionObject = [](TConfigSection& s) { return ObjectToVar(&s); };
}

} // namespace qev::client
