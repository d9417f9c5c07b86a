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

// The seven classes added here share this pair, so errors of parameters and pin maps are reported
// under the prefixes of chains and effects too.
const script::ErrorPrefixes FxPrefixes{"TFXs.", "TFX.get."};

// Turns the chain argument of moveTo and copyTo into a reference. Arguments are evaluated before
// the call, so when no chain is given the exception leaves before the effect has been moved or
// copied.
TFXs& ChainParam(Call& c, std::size_t index) {
  TFXs* chain = ModelParam<TFXs>(c, index, "TFXs");
  if (chain == nullptr) {
    throw std::runtime_error("No effect chain given");
  }
  return *chain;
}

void AddChain(script::Library& lib) {
  ClassDef& chain = lib.AddClass("TFXs", "TObject");
  chain.SetErrorPrefixes(FxPrefixes);
  bindings::AddGetter<TFXs, &TFXs::Count>(chain, "Count", "integer");
  // The value is an object in both directions, so both are written out: the getter wraps the
  // effect for the script and the setter unwraps parameter 0 as a TFX.
  chain.AddProperty(
      "lastSel", "TFX",
      [](Call& c) { c.result = bindings::AnyModelValue(c.engine, ModelSelf<TFXs>(c).lastSel()); },
      [](Call& c) { ModelSelf<TFXs>(c).SetLastSel(ModelParam<TFX>(c, 0, "TFX")); });
  // A track's FX and MFX and a take's FX all have the class TFXs. This flag and the four owner
  // members after it let a script tell which kind of chain it holds.
  bindings::AddGetter<TFXs, &TFXs::isMonitoring>(chain, "isMonitoring", "boolean");
  bindings::AddGetter<TFXs, &TFXs::ownerIsTrack>(chain, "ownerIsTrack", "boolean");
  bindings::AddGetter<TFXs, &TFXs::ownerIsTake>(chain, "ownerIsTake", "boolean");
  bindings::AddObjectGetter<TFXs, &TFXs::OwnerTrack>(chain, "OwnerTrack", "TTrack");
  bindings::AddObjectGetter<TFXs, &TFXs::OwnerTake>(chain, "OwnerTake", "TTake");
  parts::Items<TFXs>(chain, "tFX");
  chain.AddMethod("procedure Clear;", [](Call& c) { ModelSelf<TFXs>(c).Clear(); });
}

void AddEffect(script::Library& lib) {
  ClassDef& fx = lib.AddClass("TFX", "TObject");
  fx.SetErrorPrefixes(FxPrefixes);
  bindings::AddObjectGetter<TFX, &TFX::Owner>(fx, "Owner", "TFXs");
  bindings::AddGetter<TFX, &TFX::Name>(fx, "Name", "string");
  bindings::AddGetter<TFX, &TFX::shortName>(fx, "shortName", "string");
  bindings::AddField<TFX, &TFX::Enabled, &TFX::SetEnabled>(fx, "Enabled", "boolean");
  bindings::AddGetter<TFX, &TFX::Installed>(fx, "Installed", "boolean");
  bindings::AddField<TFX, &TFX::Offline, &TFX::SetOffline>(fx, "Offline", "boolean");
  bindings::AddField<TFX, &TFX::Open, &TFX::SetOpen>(fx, "Open", "boolean");
  bindings::AddGetter<TFX, &TFX::Index>(fx, "Index", "integer");
  // A script changes the preset by assigning this number or by calling setPreset with a text;
  // presetName is registered without a setter.
  bindings::AddField<TFX, &TFX::presetIndex, &TFX::SetPresetIndex>(fx, "presetIndex", "integer");
  bindings::AddGetter<TFX, &TFX::presetName>(fx, "presetName", "string");
  bindings::AddGetter<TFX, &TFX::countPresets>(fx, "countPresets", "integer");
  bindings::AddObjectGetter<TFX, &TFX::Params>(fx, "Params", "TFXParams");
  // The two pin maps are separate classes to the script, although AddRouting gives them one common
  // set of members.
  bindings::AddObjectGetter<TFX, &TFX::RoutingInput>(fx, "RoutingInput", "TFXRoutingInput");
  bindings::AddObjectGetter<TFX, &TFX::RoutingOutput>(fx, "RoutingOutput", "TFXRoutingOutput");
  // The settings object crosses through SettingsManagerValue and not through AnyModelValue. With
  // no setter registered, a script can work on the object it gets but not put another in its
  // place.
  fx.AddProperty("Config", "TConfigManager", [](Call& c) {
    c.result = SettingsManagerValue(c.engine, ModelSelf<TFX>(c).Config());
  });
  bindings::AddGetter<TFX, &TFX::HWND>(fx, "HWND", "cardinal");
  // The index is itself a text and reaches the body as parameter 0, ahead of anything else.
  fx.AddIndexProperty("conf", "string", "string", [](Call& c) {
    c.result = Value(ModelSelf<TFX>(c).conf(c.params[0].ToString()));
  });
  // Entries 0 to 5 of TFX::ScriptMethods have to stay in the order setPreset, Delete, Show,
  // moveTo, copyTo and GetParamFromIdent, because each body is tied to its declaration by position
  // alone.
  fx.AddMethod(TFX::ScriptMethods[0], [](Call& c) {
    c.result = Value(ModelSelf<TFX>(c).setPreset(c.params[0].ToString()));
  });
  // The result comes from the return value of Delete; the wrapper is not read again after the
  // call.
  fx.AddMethod(TFX::ScriptMethods[1],
               [](Call& c) { c.result = Value(ModelSelf<TFX>(c).Delete()); });
  fx.AddMethod(TFX::ScriptMethods[2], [](Call& c) { ModelSelf<TFX>(c).Show(IntArg(c, 0)); });
  // Parameter 0 is the target chain, which may not be nil, and parameter 1 an integer. copyTo
  // reads its arguments the same way.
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
  params.SetErrorPrefixes(FxPrefixes);
  bindings::AddObjectGetter<TFXParams, &TFXParams::Owner>(params, "Owner", "TFX");
  bindings::AddGetter<TFXParams, &TFXParams::Count>(params, "Count", "integer");
  parts::Items<TFXParams>(params, "tFXParam");

  ClassDef& param = lib.AddClass("TFXParam", "TObject");
  param.SetErrorPrefixes(FxPrefixes);
  bindings::AddObjectGetter<TFXParam, &TFXParam::Owner>(param, "Owner", "TFXParams");
  bindings::AddGetter<TFXParam, &TFXParam::Name>(param, "Name", "string");
  bindings::AddGetter<TFXParam, &TFXParam::Index>(param, "Index", "integer");
  // Value and valueNormalized each have a setter of their own; the formatted text, the limits and
  // the steps after them are registered for reading.
  bindings::AddField<TFXParam, &TFXParam::Value, &TFXParam::SetValue>(param, "Value", "double");
  bindings::AddField<TFXParam, &TFXParam::valueNormalized, &TFXParam::SetValueNormalized>(
      param, "valueNormalized", "double");
  bindings::AddGetter<TFXParam, &TFXParam::valueFormatted>(param, "valueFormatted", "string");
  bindings::AddGetter<TFXParam, &TFXParam::minValue>(param, "minValue", "double");
  bindings::AddGetter<TFXParam, &TFXParam::midValue>(param, "midValue", "double");
  bindings::AddGetter<TFXParam, &TFXParam::maxValue>(param, "maxValue", "double");
  bindings::AddGetter<TFXParam, &TFXParam::Step>(param, "Step", "double");
  bindings::AddGetter<TFXParam, &TFXParam::minStep>(param, "minStep", "double");
  bindings::AddGetter<TFXParam, &TFXParam::maxStep>(param, "maxStep", "double");
  bindings::AddGetter<TFXParam, &TFXParam::isToggle>(param, "isToggle", "boolean");
  bindings::AddMember<TFXParam, &TFXParam::Cockos>(param, "Cockos", "boolean");
  bindings::AddGetter<TFXParam, &TFXParam::Ident>(param, "Ident", "string");
  // Envelope needs a boolean from the script, so it is a method and not an object getter like
  // Owner.
  param.AddMethod(TFXParam::ScriptMethods[0], [](Call& c) {
    c.result =
        bindings::AnyModelValue(c.engine, ModelSelf<TFXParam>(c).Envelope(c.params[0].ToBool()));
  });
  // Both arguments are cut to one byte, which wraps numbers outside 0 to 255: 256 arrives as 0 and
  // -1 as 255.
  param.AddMethod(TFXParam::ScriptMethods[1], [](Call& c) {
    c.result =
        Value(ModelSelf<TFXParam>(c).ChangeValue(static_cast<std::uint8_t>(c.params[0].ToInt()),
                                                 static_cast<std::uint8_t>(c.params[1].ToInt())));
  });
}

// Both pin maps share the members; each reads and writes its own pins.
void AddRouting(script::Library& lib) {
  ClassDef& routing = lib.AddClass("TFXRouting", "TObject");
  routing.SetErrorPrefixes(FxPrefixes);
  bindings::AddObjectGetter<TFXRouting, &TFXRouting::Owner>(routing, "Owner", "TFX");
  bindings::AddGetter<TFXRouting, &TFXRouting::Count>(routing, "Count", "integer");
  // As the default property, names can be left out in a script: indexing the pin map itself with 0
  // gives the same text as names[0].
  routing.AddDefaultProperty("names", "integer", "string", [](Call& c) {
    c.result = Value(ModelSelf<TFXRouting>(c).names(IntArg(c, 0)));
  });
  // One body serves reading and assigning. The two indexes are parameters 0 and 1 in both cases,
  // and an assigned value follows as parameter 2, so values[1, 2] := true becomes SetValues(1, 2,
  // true).
  routing.AddIndexProperty("values", "integer, integer", "boolean", [](Call& c) {
    TFXRouting& self = ModelSelf<TFXRouting>(c);
    // The name of the call tells the two directions apart. It is compared exactly, so the upper
    // case and the ending .SET have to stay; any other name is answered as a read.
    if (c.name == "VALUES.SET") {
      self.SetValues(IntArg(c, 0), IntArg(c, 1), c.params[2].ToBool());
    } else {
      c.result = Value(self.values(IntArg(c, 0), IntArg(c, 1)));
    }
  });
  // Both classes take every member from TFXRouting and add none. The inherited bodies use
  // ModelSelf<TFXRouting>, so the model objects behind both classes have to be of that type or
  // derived from it.
  lib.AddClass("TFXRoutingInput", "TFXRouting").SetErrorPrefixes(FxPrefixes);
  lib.AddClass("TFXRoutingOutput", "TFXRouting").SetErrorPrefixes(FxPrefixes);
}

// Extends classes that have members from elsewhere, among them the envelope members, so a name
// chosen here must not collide with one of those.
void AddFxParents(script::Library& lib) {
  ClassDef& project = lib.ExtendClass("TProject");
  project.SetErrorPrefixes({"TProject."});
  bindings::AddObjectGetter<TProject, &TProject::focusedFX>(project, "focusedFX", "TFX");

  ClassDef& track = lib.ExtendClass("TTrack");
  track.SetErrorPrefixes({"TTrack.", "TTrack.get."});
  bindings::AddObjectGetter<TTrack, &TTrack::FX>(track, "FX", "TFXs");
  // A track has this second chain beside FX; for a take there is just the one.
  bindings::AddObjectGetter<TTrack, &TTrack::MFX>(track, "MFX", "TFXs");

  ClassDef& take = lib.ExtendClass("TTake");
  take.SetErrorPrefixes({"TTake.", "TTake.get."});
  bindings::AddObjectGetter<TTake, &TTake::FX>(take, "FX", "TFXs");
}

} // namespace

// Fills one library with all groups. Chains, effects, parameters and pin maps name each other's
// classes as text, so they belong in the library together.
void AddFxBindings(script::Library& lib) {
  AddChain(lib);
  AddEffect(lib);
  AddParameters(lib);
  AddRouting(lib);
  AddFxParents(lib);
}

} // namespace qev::ext
