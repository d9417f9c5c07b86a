// Settings, profiles, speech and language texts as the algorithms see them: the objects conf,
// keymap and profile with their sections and parameters, the static class say, and lang.
//
// Settings objects cross as references by name under their manager's lifetime: a section or a
// parameter is looked up again at each use, so a parameter freed or a manager gone (a script's
// own manager dropped, the keymap's settings reloaded) is a reported error, never freed memory.
#include "extension/commands/reacommands.h"

#include "extension/commands/reacommands.bindings.h"
#include "extension/commands/reacommands.dialoghost.h"
#include "extension/commands/reacommands.keymaps.h"
#include "extension/commands/reacommands.startup.h"
#include "extension/dialogs/virtcontrols.controls.h"
#include "extension/host/configuration.h"
#include "extension/host/language.h"
#include "extension/host/profiles.h"
#include "extension/host/speaker.h"
#include "extension/model/peakwatch.h"
#include "extension/model/speaker.describe.h"
#include "extension/model/ureaper.h"
#include "extension/script/stdclasses.h"

#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace qev::ext {

using script::Call;
using script::Value;

namespace {

constexpr const char* GoneMessage = "The settings are gone";

enum class TSettingsKind { Manager, Section, Param };

// What a script holds of the settings: a manager (its own, or one of the extension's by its
// lifetime), or a section or parameter of one by name.
class TSettingsRef final : public script::ManagedObject {
public:
  TSettingsKind Kind = TSettingsKind::Manager;
  // The extension's own managers are asked for each time: conf, the keymap's, the profile.
  TConfigManager* (*Current)() = nullptr;
  std::weak_ptr<void> Life;
  TConfigManager* Manager = nullptr;
  std::unique_ptr<TConfigManager> Owned;
  std::string Section;
  std::string Param;

  TConfigManager& Resolve() const {
    TConfigManager* manager = Current != nullptr ? Current() : Life.expired() ? nullptr : Manager;
    if (manager == nullptr) {
      throw std::runtime_error(GoneMessage);
    }
    return *manager;
  }
};

// The global objects: the same for every engine, as they only name the manager to ask for. They
// live as long as the library: made at their first use, freed at its unload, after every engine
// that could name them.
TSettingsRef& GlobalRef(TSettingsRef& ref, TConfigManager* (*current)()) {
  ref.Current = current;
  return ref;
}
TSettingsRef& ConfRef() {
  static TSettingsRef ref;
  static TSettingsRef& made = GlobalRef(ref, []() -> TConfigManager* { return conf.get(); });
  return made;
}
TSettingsRef& KeymapRef() {
  static TSettingsRef ref;
  static TSettingsRef& made =
      GlobalRef(ref, []() -> TConfigManager* { return KeymapConfig.get(); });
  return made;
}
TSettingsRef& ProfileRef() {
  static TSettingsRef ref;
  static TSettingsRef& made = GlobalRef(ref, []() -> TConfigManager* { return profile.get(); });
  return made;
}

TSettingsRef* RefOfValue(const Value& value) {
  if (!value.IsObject() || value.Instance() == nullptr) {
    return nullptr;
  }
  auto* object = static_cast<script::ManagedObject*>(value.Instance());
  if (value.IsManaged()) {
    return dynamic_cast<TSettingsRef*>(object);
  }
  for (TSettingsRef* global : {&ConfRef(), &KeymapRef(), &ProfileRef()}) {
    if (object == global) {
      return global;
    }
  }
  return nullptr;
}

TSettingsRef& RefOf(Call& c) {
  TSettingsRef* ref = RefOfValue(Value::Object(c.instance, c.cls));
  if (c.managed) {
    ref = dynamic_cast<TSettingsRef*>(static_cast<script::ManagedObject*>(c.instance));
  }
  if (ref == nullptr) {
    throw std::runtime_error(GoneMessage);
  }
  return *ref;
}

TConfigManager& ManagerOf(Call& c) {
  return RefOf(c).Resolve();
}

TConfigSection& ConfigSectionOf(Call& c) {
  TSettingsRef& ref = RefOf(c);
  return ref.Resolve().Sections(ref.Section);
}

TConfigParam& ParamOf(Call& c) {
  TSettingsRef& ref = RefOf(c);
  TConfigParam* param = ref.Resolve().Sections(ref.Section).ParamByName(ref.Param);
  if (param == nullptr) {
    throw EConfigError(NormalizeConfigName(ref.Param) + ": parameter don't registered!");
  }
  return *param;
}

} // namespace

Value SettingsManagerValue(script::Engine& engine, TConfigManager* manager, const char* className) {
  if (manager == nullptr || engine.FindClass(className) == nullptr) {
    return Value();
  }
  auto* ref = new TSettingsRef;
  ref->Manager = manager;
  ref->Life = manager->Lifetime();
  return Value::Managed(ref, engine.FindClass(className));
}

TConfigManager* SettingsManagerOf(const Value& value) {
  TSettingsRef* ref = RefOfValue(value);
  if (ref == nullptr || ref->Kind != TSettingsKind::Manager) {
    return nullptr;
  }
  return ref->Current != nullptr ? ref->Current() : ref->Life.expired() ? nullptr : ref->Manager;
}

namespace {

Value SectionValue(Call& c, TConfigManager& manager, const std::string& name) {
  auto* ref = new TSettingsRef;
  ref->Kind = TSettingsKind::Section;
  ref->Manager = &manager;
  ref->Life = manager.Lifetime();
  ref->Section = name;
  return Value::Managed(ref, c.engine.FindClass("TConfigSection"));
}

Value ParamValue(script::Engine& engine, TConfigParam* param) {
  if (param == nullptr) {
    return Value();
  }
  auto* ref = new TSettingsRef;
  ref->Kind = TSettingsKind::Param;
  ref->Manager = &param->Owner().Owner();
  ref->Life = ref->Manager->Lifetime();
  ref->Section = param->Owner().Name();
  ref->Param = param->Name();
  return Value::Managed(ref, engine.FindClass("TConfigParam"));
}

Value FromConfig(const TConfigValue& value) {
  struct TRead {
    Value operator()(bool b) const { return Value(b); }
    Value operator()(std::int32_t i) const { return Value(std::int64_t{i}); }
    Value operator()(std::uint32_t u) const { return Value(std::int64_t{u}); }
    Value operator()(double d) const { return Value(d); }
    Value operator()(const std::string& s) const { return Value(s); }
  };
  return std::visit(TRead{}, value);
}

TConfigValue ToConfig(const Value& value) {
  switch (value.Kind()) {
  case script::ValueKind::Bool:
    return value.RawBool();
  case script::ValueKind::Int:
    if (value.RawInt() >= INT32_MIN && value.RawInt() <= INT32_MAX) {
      return static_cast<std::int32_t>(value.RawInt());
    }
    return static_cast<double>(value.RawInt());
  case script::ValueKind::Double:
    return value.RawDouble();
  case script::ValueKind::Array:
  case script::ValueKind::Object:
    throw std::runtime_error("A setting keeps no arrays or objects");
  default:
    return value.ToString();
  }
}

Value StringList(script::Engine& engine, const std::vector<std::string>& lines) {
  Value list = script::NewStringList(engine);
  script::ScriptStrings* strings = script::AsStrings(list);
  for (const std::string& line : lines) {
    strings->Add(line);
  }
  return list;
}

// onChanged calls the script routine with the parameter and its old value, while the program
// that assigned it is loaded: a handler left on the extension's own settings after a recompile
// does nothing.
TConfigParam::TChangedEvent ChangedAdapter(script::Engine& engine, const std::string& routine) {
  if (routine.empty() || routine == "0") {
    return nullptr;
  }
  const script::RoutineRef ref = engine.FindRoutine(routine);
  if (!ref) {
    throw std::runtime_error("Method event not found: " + routine);
  }
  TFrameHost* host = FrameHostOf(engine);
  if (host == nullptr) {
    throw std::runtime_error("The script bindings have no host");
  }
  std::weak_ptr<void> alive = host->Alive;
  script::Engine* target = &engine;
  return [alive, target, ref](TConfigParam& param, const TConfigValue& oldValue) {
    if (alive.expired()) {
      return;
    }
    Value args[2] = {ParamValue(*target, &param), FromConfig(oldValue)};
    (void)target->CallRoutine(ref, args);
  };
}

std::string Ident(Call& c, std::size_t index) {
  return c.params[index].ToString();
}

TGender GenderParam(Call& c, std::size_t index) {
  return EnumParam<TGender>(c.params[index], 3, "TGender");
}

void AddSettingsClasses(script::Library& lib) {
  lib.AddEnum("TConfigParamType", "cpBool,cpInt,cpUint,cpFloat,cpStr,cpEnum,cpSet");
  script::ClassDef& param = lib.AddClass("TConfigParam", "TObject");
  param.SetErrorPrefixes({"TConfigManager."});
  param.AddMethod("Procedure addEnums(enums : array of string);", [](Call& c) {
    std::vector<std::string> items;
    for (const Value& item : c.params[0].Items()) {
      items.push_back(item.IsNull() || item.IsEmpty() ? std::string() : item.ToString());
    }
    ParamOf(c).addEnums(items);
  });
  param.AddMethod("Procedure addEnum(enum : string);",
                  [](Call& c) { ParamOf(c).addEnum(c.params[0].ToString()); });
  param.AddProperty("Owner", "TConfigSection", [](Call& c) {
    TConfigParam& p = ParamOf(c);
    c.result = SectionValue(c, p.Owner().Owner(), p.Owner().Name());
  });
  param.AddProperty("Name", "string", [](Call& c) { c.result = Value(ParamOf(c).Name()); });
  param.AddProperty(
      "Gender", "TGender", [](Call& c) { c.result = Value(std::int64_t{ParamOf(c).Gender}); },
      [](Call& c) { ParamOf(c).Gender = GenderParam(c, 0); });
  param.AddProperty(
      "Value", "Variant", [](Call& c) { c.result = FromConfig(ParamOf(c).Value()); },
      [](Call& c) { ParamOf(c).SetValue(ToConfig(c.params[0])); });
  param.AddProperty(
      "Visible", "Boolean", [](Call& c) { c.result = Value(ParamOf(c).Visible); },
      [](Call& c) { ParamOf(c).Visible = c.params[0].ToBool(); });
  param.AddProperty(
      "Min", "LongInt", [](Call& c) { c.result = Value(std::int64_t{ParamOf(c).Min}); },
      [](Call& c) { ParamOf(c).Min = static_cast<std::int32_t>(c.params[0].ToInt()); });
  param.AddProperty(
      "Max", "LongInt", [](Call& c) { c.result = Value(std::int64_t{ParamOf(c).Max}); },
      [](Call& c) { ParamOf(c).Max = static_cast<std::int32_t>(c.params[0].ToInt()); });
  param.AddEvent("onChanged", "TSConfigParamChangedEvent", [](Call& c) {
    TConfigParam& p = ParamOf(c);
    p.OnChanged = ChangedAdapter(c.engine, c.params[0].ToString());
  });

  script::ClassDef& section = lib.AddClass("TConfigSection", "TObject");
  section.SetErrorPrefixes({"TConfigManager."});
  section.AddMethod("procedure Show(spk: boolean=true; dlg: TDialog=nil);", [](Call& c) {
    auto* dialog = static_cast<TDialog*>(c.engine.InstanceOf(c.params[1], "TDialog"));
    if (dialog != nullptr && !IsLiveDialogObject(reinterpret_cast<TObject*>(dialog))) {
      throw std::runtime_error("The dialog was closed");
    }
    ConfigSectionOf(c).Show(c.params[0].ToBool(), dialog);
  });
  section.AddMethod("Function RegisterParam(aName : String; aType : TConfigParamType; aDefVal : "
                    "Variant; aSettings : Boolean=false; aCmdID : String=''): TConfigParam;",
                    [](Call& c) {
                      const auto type =
                          EnumParam<TConfigParamType>(c.params[1], cpSet + 1, "TConfigParamType");
                      TConfigParam& made = ConfigSectionOf(c).RegisterParam(
                          c.params[0].ToString(), type, ToConfig(c.params[2]), c.params[3].ToBool(),
                          c.params[4].ToString());
                      c.result = ParamValue(c.engine, &made);
                    });
  section.AddMethod("Function paramExists(aName : String) : Boolean;", [](Call& c) {
    c.result = Value(ConfigSectionOf(c).paramExists(c.params[0].ToString()));
  });
  section.AddDefaultProperty("Params", "String", "Variant", [](Call& c) {
    if (c.name == "PARAMS.GET") {
      c.result = FromConfig(ConfigSectionOf(c).GetParams(c.params[0].ToString()));
    } else {
      ConfigSectionOf(c).SetParams(c.params[0].ToString(), ToConfig(c.params[1]));
    }
  });
  section.AddIndexProperty(
      "Enums", "String", "TStrings",
      [](Call& c) {
        c.result = StringList(c.engine, ConfigSectionOf(c).GetEnums(c.params[0].ToString()));
      },
      true);
  section.AddIndexProperty(
      "Items", "Integer", "TConfigParam",
      [](Call& c) {
        const std::int64_t index = c.params[0].ToInt();
        c.result = index < 0
                       ? Value()
                       : ParamValue(c.engine, ConfigSectionOf(c).Items(static_cast<size_t>(index)));
      },
      true);
  section.AddProperty("Owner", "TConfigManager", [](Call& c) {
    c.result = SettingsManagerValue(c.engine, &ConfigSectionOf(c).Owner(), "TConfigManager");
  });
  section.AddProperty("Name", "string",
                      [](Call& c) { c.result = Value(ConfigSectionOf(c).Name()); });
  section.AddProperty(
      "Settings", "Boolean", [](Call& c) { c.result = Value(ConfigSectionOf(c).Settings); },
      [](Call& c) { ConfigSectionOf(c).Settings = c.params[0].ToBool(); });
  section.AddProperty("Count", "LongInt",
                      [](Call& c) { c.result = Value(std::int64_t{ConfigSectionOf(c).Count()}); });
  section.AddProperty("countSettings", "LongInt", [](Call& c) {
    c.result = Value(std::int64_t{ConfigSectionOf(c).countSettings()});
  });

  script::ClassDef& manager = lib.AddClass("TConfigManager", "TObject");
  manager.SetErrorPrefixes({"TConfigManager."});
  manager.AddConstructor("Constructor Create(aStrID: string);", [](Call& c) {
    auto* ref = new TSettingsRef;
    ref->Owned = std::make_unique<TConfigManager>(c.params[0].ToString());
    ref->Manager = ref->Owned.get();
    ref->Life = ref->Manager->Lifetime();
    c.result = Value::Managed(ref, c.engine.FindClass("TConfigManager"));
  });
  manager.AddMethod("Procedure Load(reloadChangedParameters : Boolean = false);",
                    [](Call& c) { (void)ManagerOf(c).Load(c.params[0].ToBool()); });
  manager.AddMethod("Procedure Save;", [](Call& c) { (void)ManagerOf(c).Save(); });
  // Show of a manager takes a section name; Show of a section (declared above) the speak flag.
  manager.AddMethod("Procedure Show(aName: string='');",
                    [](Call& c) { ManagerOf(c).Show(c.params[0].ToString()); });
  manager.AddDefaultProperty(
      "Sections", "String", "TConfigSection",
      [](Call& c) {
        TConfigManager& owner = ManagerOf(c);
        TConfigSection& made = owner.Sections(c.params[0].ToString());
        c.result = SectionValue(c, owner, made.Name());
      },
      true);
  manager.AddProperty("MemKeymapCurrent", "LongInt", [](Call& c) {
    c.result = Value(std::int64_t{ManagerOf(c).MemKeymapCurrent});
  });
  manager.AddProperty("sectionList", "TStrings",
                      [](Call& c) { c.result = StringList(c.engine, ManagerOf(c).sectionList()); });
  manager.AddProperty("count", "LongInt",
                      [](Call& c) { c.result = Value(std::int64_t{ManagerOf(c).count()}); });
  manager.AddProperty("Name", "string", [](Call& c) { c.result = Value(ManagerOf(c).Name()); });
  manager.AddProperty("Changed", "Boolean",
                      [](Call& c) { c.result = Value(ManagerOf(c).Changed()); });
  manager.AddEvent("onDialog", "TNotifyEvent", [](Call& c) {
    TConfigManager& owner = ManagerOf(c);
    const std::string routine = c.params[0].ToString();
    if (routine.empty() || routine == "0") {
      owner.OnDialog = nullptr;
      return;
    }
    const script::RoutineRef ref = c.engine.FindRoutine(routine);
    if (!ref) {
      throw std::runtime_error("Method event not found: " + routine);
    }
    TFrameHost* host = FrameHostOf(c.engine);
    std::weak_ptr<void> alive = host != nullptr ? host->Alive : std::weak_ptr<void>();
    script::Engine* target = &c.engine;
    owner.OnDialog = [alive, target, ref](TDialog* dialog) {
      if (alive.expired()) {
        return;
      }
      Value args[1] = {DialogObjectValue(*target, reinterpret_cast<TObject*>(dialog))};
      (void)target->CallRoutine(ref, args);
    };
  });

  script::ClassDef& profileClass = lib.AddClass("TProfile", "TConfigManager");
  profileClass.SetErrorPrefixes({"TConfigManager."});
  auto profileOf = [](Call& c) -> TProfile& {
    auto* made = dynamic_cast<TProfile*>(&ManagerOf(c));
    if (made == nullptr) {
      throw std::runtime_error("Not a profile");
    }
    return *made;
  };
  profileClass.AddMethod("procedure SetByName(aName: string);",
                         [profileOf](Call& c) { profileOf(c).SetByName(c.params[0].ToString()); });
  profileClass.AddMethod("procedure Delete(aName: string);",
                         [profileOf](Call& c) { profileOf(c).Delete(c.params[0].ToString()); });
  profileClass.AddMethod("procedure Cycle;", [profileOf](Call& c) { profileOf(c).Cycle(); });
  profileClass.AddProperty("name", "string",
                           [profileOf](Call& c) { c.result = Value(profileOf(c).name()); });
  profileClass.AddProperty("Profiles", "TStrings", [profileOf](Call& c) {
    c.result = StringList(c.engine, profileOf(c).Profiles());
  });
}

void AddSettingsSpeech(script::Library& lib) {
  lib.AddConst("lang_no_numeric", "integer", Value(std::int64_t{lang_no_numeric}));
  script::ClassDef& speech = lib.ExtendClass("say");
  speech.SetErrorPrefixes({"say."});
  speech.AddMethod("procedure On;", [](Call&) { say::On(); });
  speech.AddMethod("procedure Off;", [](Call&) { say::Off(); });
  speech.AddMethod("procedure Stop;", [](Call&) { say::Stop(); });
  speech.AddMethod("procedure Muffle;", [](Call&) { say::Muffle(); });
  speech.AddMethod("procedure lang(const ident : string; const gender: TGender = g_male; const "
                   "numdecl : longint = lang_no_numeric; const flag : boolean = false);",
                   [](Call& c) {
                     const auto number = static_cast<std::int32_t>(c.params[2].ToInt());
                     if (number > lang_no_numeric) {
                       say::langNum("_app_" + Ident(c, 0), GenderParam(c, 1), number,
                                    c.params[3].ToBool());
                     } else {
                       say::lang("_app_" + Ident(c, 0), GenderParam(c, 1), c.params[3].ToBool());
                     }
                   });
  speech.AddMethod("procedure error(const ident : string; const gender: TGender = g_male; const "
                   "numdecl : longint = lang_no_numeric; const flag : boolean = false);",
                   [](Call& c) {
                     const auto number = static_cast<std::int32_t>(c.params[2].ToInt());
                     if (number > lang_no_numeric) {
                       say::errorNum("_app_" + Ident(c, 0), GenderParam(c, 1), number,
                                     c.params[3].ToBool());
                     } else {
                       say::error("_app_" + Ident(c, 0), GenderParam(c, 1), c.params[3].ToBool());
                     }
                   });
  speech.AddMethod("procedure onoff(const value : boolean; const desc : string = ''; const gend "
                   ": TGender = g_male; const flag : boolean = false);",
                   [](Call& c) {
                     std::string text = c.params[1].ToString();
                     const std::string state =
                         LangText(c.params[0].ToBool() ? "_app_on" : "_app_off", GenderParam(c, 2));
                     say::text(text.empty() ? state : text + " " + state, c.params[3].ToBool());
                   });
  speech.AddMethod("Procedure integer(const num : int64; const flag : boolean = false);",
                   [](Call& c) { say::integer(c.params[0].ToInt(), c.params[1].ToBool()); });
  speech.AddMethod("Procedure color(const clr : TColor; const flag : boolean = false);",
                   [](Call& c) {
                     say::color(EnumParam<TColor>(c.params[0], NamedColorCount + 1, "TColor"),
                                c.params[1].ToBool());
                   });
  speech.AddMethod("Procedure extended(const num : extended; const nchars : byte = 2; const flag "
                   ": boolean = false);",
                   [](Call& c) {
                     say::extended(c.params[0].ToDouble(),
                                   static_cast<std::uint8_t>(c.params[1].ToInt()),
                                   c.params[2].ToBool());
                   });
  speech.AddMethod("Procedure length(const len : double; const offset : double = 0; const "
                   "timeunit : TTimeUnit = tuDefault; const reset : boolean = false; const "
                   "selinfo : boolean = false; const flag : boolean = false);",
                   [](Call& c) {
                     say::length(c.params[0].ToDouble(), c.params[1].ToDouble(),
                                 EnumParam<TTimeUnit>(c.params[2], tuFrames + 1, "TTimeUnit"),
                                 c.params[3].ToBool(), c.params[4].ToBool(), c.params[5].ToBool());
                   });
  speech.AddMethod("Procedure volume(const vol : double; const flag : boolean = false);",
                   [](Call& c) { say::volume(c.params[0].ToDouble(), c.params[1].ToBool()); });
  speech.AddMethod("Procedure pan(const pan : double; const flag : boolean = false);",
                   [](Call& c) { say::pan(c.params[0].ToDouble(), c.params[1].ToBool()); });
  speech.AddMethod("Procedure width(const width : double; const flag : boolean = false);",
                   [](Call& c) { say::width(c.params[0].ToDouble(), c.params[1].ToBool()); });
}

void AddLanguage(script::Library& lib) {
  script::ClassDef& language = lib.AddClass("TLang", "TObject");
  language.SetErrorPrefixes({"TLang."});
  // The default of numdecl is written out as the number lang_no_numeric stands for.
  language.AddMethod("Function get(const ident : string; const gender: TGender = g_male; const "
                     "numdecl : longint = " +
                         std::to_string(lang_no_numeric) + ") : String;",
                     [](Call& c) {
                       if (!lang) {
                         throw std::runtime_error("No language is loaded");
                       }
                       c.result =
                           Value(lang->ScriptGet(Ident(c, 0), GenderParam(c, 1),
                                                 static_cast<std::int32_t>(c.params[2].ToInt())));
                     });
  language.AddMethod("Function Init(index : integer) : Boolean;", [](Call& c) {
    if (!lang || !conf) {
      throw std::runtime_error("No language is loaded");
    }
    const auto index = static_cast<int>(c.params[0].ToInt());
    conf->Sections("main").SetParams("language", static_cast<std::int32_t>(index));
    const bool wasCurrent = lang->Init(index);
    TSectionCommon::LoadKeymaps(true, nullptr);
    (void)conf->Save();
    // The algorithms compile anew: the script that called this is replaced once it returns.
    TSectionCommon::ReloadAlgorithms();
    c.result = Value(wasCurrent);
  });
  language.AddProperty("Items", "TStrings", [](Call& c) {
    if (lang) {
      c.result = StringList(c.engine, lang->Items);
    }
  });
  language.AddProperty("ID", "string",
                       [](Call& c) { c.result = Value(lang ? lang->ID : std::string()); });
  language.AddProperty("Name", "string",
                       [](Call& c) { c.result = Value(lang ? lang->Name : std::string()); });
}

// The running inspector, asked for at each use: it starts after the first compile and stops at
// unload.
TPeakInspector& Inspector() {
  TPeakInspector* inspector = PeakInspector();
  if (inspector == nullptr) {
    throw std::runtime_error("The peak inspector is not running");
  }
  return *inspector;
}

// The object scripts name peakInspector: a marker only, as the inspector is asked for each time.
char InspectorMarker = 0;

void AddPeakInspector(script::Library& lib) {
  script::ClassDef& inspector = lib.AddClass("TPeakInspector", "TObject");
  inspector.SetErrorPrefixes({"TPeakInspector.", "TPeakInspector.get.", "TPeakInspector.set."});
  inspector.AddMethod("procedure Reset;", [](Call&) { Inspector().Reset(); });
  inspector.AddDefaultProperty(
      "peaks", "integer", "double",
      [](Call& c) {
        c.result = Value(Inspector().peaks(static_cast<std::int32_t>(c.params[0].ToInt())));
      },
      true);
  inspector.AddIndexProperty(
      "masterPeaks", "integer", "double",
      [](Call& c) {
        c.result = Value(Inspector().masterPeaks(static_cast<std::int32_t>(c.params[0].ToInt())));
      },
      true);
  inspector.AddProperty(
      "Channels", "variant",
      [](Call& c) {
        const std::optional<std::uint32_t> value = Inspector().ChannelsValue();
        if (value) {
          c.result = Value(std::int64_t{*value});
        }
      },
      [](Call& c) {
        std::vector<std::int32_t> channels;
        if (c.params[0].IsArray()) {
          for (const Value& item : c.params[0].Items()) {
            channels.push_back(static_cast<std::int32_t>(item.ToInt()));
          }
        }
        Inspector().SetChannels(channels);
      });
  inspector.AddProperty(
      "Enabled", "Boolean", [](Call& c) { c.result = Value(Inspector().Enabled()); },
      [](Call& c) { Inspector().SetEnabled(c.params[0].ToBool()); });
  inspector.AddProperty(
      "outDev", "LongInt", [](Call& c) { c.result = Value(std::int64_t{Inspector().outDev()}); },
      [](Call& c) { Inspector().SetoutDev(static_cast<std::int32_t>(c.params[0].ToInt())); });
  inspector.AddProperty(
      "master", "Boolean", [](Call& c) { c.result = Value(Inspector().master()); },
      [](Call& c) { Inspector().Setmaster(c.params[0].ToBool()); });
  inspector.AddProperty(
      "beepEnabled", "Boolean", [](Call& c) { c.result = Value(Inspector().beepEnabled()); },
      [](Call& c) { Inspector().SetbeepEnabled(c.params[0].ToBool()); });
  inspector.AddProperty(
      "SpeakEnabled", "Boolean", [](Call& c) { c.result = Value(Inspector().SpeakEnabled()); },
      [](Call& c) { Inspector().SetSpeakEnabled(c.params[0].ToBool()); });
  inspector.AddProperty(
      "Threshold", "Double", [](Call& c) { c.result = Value(Inspector().Threshold()); },
      [](Call& c) { Inspector().SetThreshold(c.params[0].ToDouble()); });
  inspector.AddProperty(
      "TrackIndex", "LongInt",
      [](Call& c) { c.result = Value(std::int64_t{Inspector().TrackIndex()}); },
      [](Call& c) { Inspector().SetTrackIndex(static_cast<std::int32_t>(c.params[0].ToInt())); });
  inspector.AddProperty(
      "beepVolume", "Byte",
      [](Call& c) { c.result = Value(std::int64_t{Inspector().beepVolume()}); },
      [](Call& c) {
        const std::int64_t volume = c.params[0].ToInt();
        Inspector().SetbeepVolume(static_cast<std::uint32_t>(volume < 0 ? 0 : volume & 0xFF));
      });
  inspector.AddProperty(
      "beepRange", "Double", [](Call& c) { c.result = Value(Inspector().beepRange()); },
      [](Call& c) { Inspector().SetbeepRange(c.params[0].ToDouble()); });
}

std::shared_ptr<const script::Library> SettingsLibrary() {
  static const std::shared_ptr<const script::Library> Shared = [] {
    auto lib = std::make_shared<script::Library>();
    AddPeakInspector(*lib);
    AddSettingsClasses(*lib);
    AddSettingsSpeech(*lib);
    AddLanguage(*lib);
    return std::shared_ptr<const script::Library>(std::move(lib));
  }();
  return Shared;
}

} // namespace

void RegisterSettingsBindings(script::Engine& engine) {
  engine.AddLibrary(SettingsLibrary());
  script::Library& own = engine.Own();
  own.AddObject("conf", static_cast<script::ManagedObject*>(&ConfRef()), "TConfigManager");
  own.AddObject("keymap", static_cast<script::ManagedObject*>(&KeymapRef()), "TConfigManager");
  own.AddObject("profile", static_cast<script::ManagedObject*>(&ProfileRef()), "TProfile");
  own.AddObject("peakInspector", &InspectorMarker, "TPeakInspector");
  // The language object lives as long as the extension; a recompile takes it again.
  own.AddObject("lang", lang.get(), "TLang");
}

} // namespace qev::ext
