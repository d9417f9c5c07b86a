// Effect chains as the algorithms see them: a track's, its monitoring chain and a take's, one
// effect with its presets and options, its parameters, and its input and output pin maps, with
// the members of projects, tracks and takes that give them.
#include "extension/commands/reacommands.bindings.parts.h"
#include "extension/model/reaenvelopes.h"
#include "extension/model/reafxs.h"
#include "extension/model/reafxs.routing.h"
#include "extension/model/reaprojects.h"
#include "extension/model/reatakes.h"
#include "extension/model/reatracks.h"

namespace qev::ext {

using script::Call;
using script::ClassDef;
using script::Value;

namespace {

const script::ErrorPrefixes Prefixes{"TFXs.", "TFX.get."};

int IntArg(Call& c, std::size_t index) {
  return static_cast<int>(c.params[index].ToInt());
}

TFXs& ChainParam(Call& c, std::size_t index) {
  TFXs* chain = ModelParam<TFXs>(c, index, "TFXs");
  if (chain == nullptr) {
    throw std::runtime_error("No effect chain given");
  }
  return *chain;
}

void AddChain(script::Library& lib) {
  ClassDef& chain = lib.AddClass("TFXs", "TObject");
  chain.SetErrorPrefixes(Prefixes);
  parts::Read<TFXs, &TFXs::Count>(chain, "Count", "integer");
  chain.AddProperty(
      "lastSel", "TFX",
      [](Call& c) { c.result = PartValue(c.engine, ModelSelf<TFXs>(c).lastSel()); },
      [](Call& c) { ModelSelf<TFXs>(c).SetLastSel(ModelParam<TFX>(c, 0, "TFX")); });
  parts::Read<TFXs, &TFXs::isMonitoring>(chain, "isMonitoring", "boolean");
  parts::Read<TFXs, &TFXs::ownerIsTrack>(chain, "ownerIsTrack", "boolean");
  parts::Read<TFXs, &TFXs::ownerIsTake>(chain, "ownerIsTake", "boolean");
  parts::Object<TFXs, &TFXs::OwnerTrack>(chain, "OwnerTrack", "TTrack");
  parts::Object<TFXs, &TFXs::OwnerTake>(chain, "OwnerTake", "TTake");
  parts::Items<TFXs>(chain, "tFX");
  chain.AddMethod("procedure Clear;", [](Call& c) { ModelSelf<TFXs>(c).Clear(); });
}

void AddEffect(script::Library& lib) {
  ClassDef& fx = lib.AddClass("TFX", "TObject");
  fx.SetErrorPrefixes(Prefixes);
  parts::Object<TFX, &TFX::Owner>(fx, "Owner", "TFXs");
  parts::Read<TFX, &TFX::Name>(fx, "Name", "string");
  parts::Read<TFX, &TFX::shortName>(fx, "shortName", "string");
  parts::ReadWrite<TFX, &TFX::Enabled, &TFX::SetEnabled>(fx, "Enabled", "boolean");
  parts::Read<TFX, &TFX::Installed>(fx, "Installed", "boolean");
  parts::ReadWrite<TFX, &TFX::Offline, &TFX::SetOffline>(fx, "Offline", "boolean");
  parts::ReadWrite<TFX, &TFX::Open, &TFX::SetOpen>(fx, "Open", "boolean");
  parts::Read<TFX, &TFX::Index>(fx, "Index", "integer");
  parts::ReadWrite<TFX, &TFX::presetIndex, &TFX::SetPresetIndex>(fx, "presetIndex", "integer");
  parts::Read<TFX, &TFX::presetName>(fx, "presetName", "string");
  parts::Read<TFX, &TFX::countPresets>(fx, "countPresets", "integer");
  parts::Object<TFX, &TFX::Params>(fx, "Params", "TFXParams");
  parts::Object<TFX, &TFX::RoutingInput>(fx, "RoutingInput", "TFXRoutingInput");
  parts::Object<TFX, &TFX::RoutingOutput>(fx, "RoutingOutput", "TFXRoutingOutput");
  fx.AddProperty("Config", "TConfigManager", [](Call& c) {
    c.result = SettingsManagerValue(c.engine, ModelSelf<TFX>(c).Config());
  });
  parts::Read<TFX, &TFX::HWND>(fx, "HWND", "cardinal");
  fx.AddIndexProperty("conf", "string", "string", [](Call& c) {
    c.result = Value(ModelSelf<TFX>(c).conf(c.params[0].ToString()));
  });
  fx.AddMethod(TFX::ScriptMethods[0], [](Call& c) {
    c.result = Value(ModelSelf<TFX>(c).setPreset(c.params[0].ToString()));
  });
  fx.AddMethod(TFX::ScriptMethods[1],
               [](Call& c) { c.result = Value(ModelSelf<TFX>(c).Delete()); });
  fx.AddMethod(TFX::ScriptMethods[2], [](Call& c) { ModelSelf<TFX>(c).Show(IntArg(c, 0)); });
  fx.AddMethod(TFX::ScriptMethods[3],
               [](Call& c) { ModelSelf<TFX>(c).moveTo(ChainParam(c, 0), IntArg(c, 1)); });
  fx.AddMethod(TFX::ScriptMethods[4],
               [](Call& c) { ModelSelf<TFX>(c).copyTo(ChainParam(c, 0), IntArg(c, 1)); });
  fx.AddMethod(TFX::ScriptMethods[5], [](Call& c) {
    c.result = Value(
        static_cast<std::int64_t>(ModelSelf<TFX>(c).GetParamFromIdent(c.params[0].ToString())));
  });
}

void AddParameters(script::Library& lib) {
  ClassDef& params = lib.AddClass("TFXParams", "TObject");
  params.SetErrorPrefixes(Prefixes);
  parts::Object<TFXParams, &TFXParams::Owner>(params, "Owner", "TFX");
  parts::Read<TFXParams, &TFXParams::Count>(params, "Count", "integer");
  parts::Items<TFXParams>(params, "tFXParam");

  ClassDef& param = lib.AddClass("TFXParam", "TObject");
  param.SetErrorPrefixes(Prefixes);
  parts::Object<TFXParam, &TFXParam::Owner>(param, "Owner", "TFXParams");
  parts::Read<TFXParam, &TFXParam::Name>(param, "Name", "string");
  parts::Read<TFXParam, &TFXParam::Index>(param, "Index", "integer");
  parts::ReadWrite<TFXParam, &TFXParam::Value, &TFXParam::SetValue>(param, "Value", "double");
  parts::ReadWrite<TFXParam, &TFXParam::valueNormalized, &TFXParam::SetValueNormalized>(
      param, "valueNormalized", "double");
  parts::Read<TFXParam, &TFXParam::valueFormatted>(param, "valueFormatted", "string");
  parts::Read<TFXParam, &TFXParam::minValue>(param, "minValue", "double");
  parts::Read<TFXParam, &TFXParam::midValue>(param, "midValue", "double");
  parts::Read<TFXParam, &TFXParam::maxValue>(param, "maxValue", "double");
  parts::Read<TFXParam, &TFXParam::Step>(param, "Step", "double");
  parts::Read<TFXParam, &TFXParam::minStep>(param, "minStep", "double");
  parts::Read<TFXParam, &TFXParam::maxStep>(param, "maxStep", "double");
  parts::Read<TFXParam, &TFXParam::isToggle>(param, "isToggle", "boolean");
  parts::Field<TFXParam, &TFXParam::Cockos>(param, "Cockos", "boolean");
  parts::Read<TFXParam, &TFXParam::Ident>(param, "Ident", "string");
  param.AddMethod(TFXParam::ScriptMethods[0], [](Call& c) {
    c.result = PartValue(c.engine, ModelSelf<TFXParam>(c).Envelope(c.params[0].ToBool()));
  });
  param.AddMethod(TFXParam::ScriptMethods[1], [](Call& c) {
    c.result =
        Value(ModelSelf<TFXParam>(c).ChangeValue(static_cast<std::uint8_t>(c.params[0].ToInt()),
                                                 static_cast<std::uint8_t>(c.params[1].ToInt())));
  });
}

// Both pin maps share the members; each reads and writes its own pins.
void AddRouting(script::Library& lib) {
  ClassDef& routing = lib.AddClass("TFXRouting", "TObject");
  routing.SetErrorPrefixes(Prefixes);
  parts::Object<TFXRouting, &TFXRouting::Owner>(routing, "Owner", "TFX");
  parts::Read<TFXRouting, &TFXRouting::Count>(routing, "Count", "integer");
  routing.AddDefaultProperty("names", "integer", "string", [](Call& c) {
    c.result = Value(ModelSelf<TFXRouting>(c).names(IntArg(c, 0)));
  });
  routing.AddIndexProperty("values", "integer, integer", "boolean", [](Call& c) {
    TFXRouting& self = ModelSelf<TFXRouting>(c);
    if (c.name == "VALUES.SET") {
      self.SetValues(IntArg(c, 0), IntArg(c, 1), c.params[2].ToBool());
    } else {
      c.result = Value(self.values(IntArg(c, 0), IntArg(c, 1)));
    }
  });
  lib.AddClass("TFXRoutingInput", "TFXRouting").SetErrorPrefixes(Prefixes);
  lib.AddClass("TFXRoutingOutput", "TFXRouting").SetErrorPrefixes(Prefixes);
}

void AddParents(script::Library& lib) {
  ClassDef& project = lib.ExtendClass("TProject");
  project.SetErrorPrefixes({"TProject."});
  parts::Object<TProject, &TProject::focusedFX>(project, "focusedFX", "TFX");

  ClassDef& track = lib.ExtendClass("TTrack");
  track.SetErrorPrefixes({"TTrack.", "TTrack.get."});
  parts::Object<TTrack, &TTrack::FX>(track, "FX", "TFXs");
  parts::Object<TTrack, &TTrack::MFX>(track, "MFX", "TFXs");

  ClassDef& take = lib.ExtendClass("TTake");
  take.SetErrorPrefixes({"TTake.", "TTake.get."});
  parts::Object<TTake, &TTake::FX>(take, "FX", "TFXs");
}

} // namespace

void AddFxBindings(script::Library& lib) {
  AddChain(lib);
  AddEffect(lib);
  AddParameters(lib);
  AddRouting(lib);
  AddParents(lib);
}

} // namespace qev::ext
