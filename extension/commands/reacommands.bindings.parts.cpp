// The one library of markers, envelopes, effects and sends, and the class each wrapper crosses
// as: a wrapper reached through different members (a region as a list entry, as the list's
// Active, as an envelope's parent) is always the same script object.
#include "extension/commands/reacommands.bindings.parts.h"

#include "extension/model/reaenvelopes.h"
#include "extension/model/reafxs.h"
#include "extension/model/reafxs.routing.h"
#include "extension/model/reaitems.h"
#include "extension/model/reaprojectmarkers.h"
#include "extension/model/reaprojects.h"
#include "extension/model/reasends.h"
#include "extension/model/reastretchmarkers.h"
#include "extension/model/reatakemarkers.h"
#include "extension/model/reatakes.h"
#include "extension/model/reatempomarkers.h"
#include "extension/model/reatracks.h"

#include <stdexcept>

namespace qev::ext {

namespace {

template <class T> bool Is(const TObject* object) {
  return dynamic_cast<const T*>(object) != nullptr;
}

struct TScriptClass {
  bool (*Matches)(const TObject*);
  const char* Name;
};

// A descendant comes before its ancestor.
constexpr TScriptClass ScriptClasses[] = {
    {&Is<TProjectRegion>, "TProjectRegion"},
    {&Is<TProjectMarker>, "TProjectMarker"},
    {&Is<TProjectRegions>, "TProjectRegions"},
    {&Is<TProjectMarkers>, "TProjectMarkers"},
    {&Is<TTempoMarker>, "TTempoMarker"},
    {&Is<TTempoMarkers>, "TTempoMarkers"},
    {&Is<TStretchMarker>, "TStretchMarker"},
    {&Is<TStretchMarkers>, "TStretchMarkers"},
    {&Is<TTakeMarker>, "TTakeMarker"},
    {&Is<TTakeMarkers>, "TTakeMarkers"},
    {&Is<TEnvelope>, "TEnvelope"},
    {&Is<TEnvelopes>, "TEnvelopes"},
    {&Is<TEItem>, "TEItem"},
    {&Is<TEItems>, "TEItems"},
    {&Is<TEPoint>, "TEPoint"},
    {&Is<TEPoints>, "TEPoints"},
    {&Is<TFXParam>, "TFXParam"},
    {&Is<TFXParams>, "TFXParams"},
    {&Is<TFXRoutingInput>, "TFXRoutingInput"},
    {&Is<TFXRoutingOutput>, "TFXRoutingOutput"},
    {&Is<TFXRouting>, "TFXRouting"},
    {&Is<TFX>, "TFX"},
    {&Is<TFXs>, "TFXs"},
    {&Is<TSend>, "TSend"},
    {&Is<TSends>, "TSends"},
    {&Is<TTrack>, "TTrack"},
    {&Is<TTake>, "TTake"},
    {&Is<TItem>, "TItem"},
    {&Is<TProject>, "TProject"},
};

std::shared_ptr<const script::Library> PartsLibrary() {
  static const std::shared_ptr<const script::Library> Shared = [] {
    auto lib = std::make_shared<script::Library>();
    AddMarkerBindings(*lib);
    AddFxBindings(*lib);
    AddSendBindings(*lib);
    AddEnvelopeBindings(*lib);
    return std::shared_ptr<const script::Library>(std::move(lib));
  }();
  return Shared;
}

} // namespace

const char* ScriptClassOf(const TObject* object) {
  for (const TScriptClass& entry : ScriptClasses) {
    if (entry.Matches(object)) {
      return entry.Name;
    }
  }
  return "";
}

script::Value PartValue(script::Engine& engine, TObject* object) {
  if (object == nullptr) {
    return script::Value();
  }
  const char* name = ScriptClassOf(object);
  if (engine.FindClass(name) == nullptr) {
    return script::Value();
  }
  return ModelObjectValue(engine, object, name);
}

TObject* AnyModelParam(script::Call& c, std::size_t index) {
  const script::Value& value = c.params[index];
  if (!value.IsManaged()) {
    return nullptr;
  }
  if (TObject* object = HandleTarget(value.Instance())) {
    return object;
  }
  // Only wrappers cross in the model's classes: one of those without its wrapper was freed.
  for (const TScriptClass& entry : ScriptClasses) {
    if (c.engine.InstanceOf(value, entry.Name) != nullptr) {
      throw std::runtime_error(FreedObjectMessage);
    }
  }
  return nullptr;
}

void AddDescriber(script::ClassDef& say, std::string_view declaration,
                  void (*describeOne)(TObject*, bool, bool)) {
  say.AddMethod(declaration, [describeOne](script::Call& c) {
    describeOne(AnyModelParam(c, 0), c.params[1].ToBool(), c.params[2].ToBool());
  });
}

void RegisterModelPartsBindings(script::Engine& engine) {
  engine.AddLibrary(PartsLibrary());
}

} // namespace qev::ext
