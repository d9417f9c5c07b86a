// The class a wrapper crosses as, and the conversions shared by the object model's bindings.
#include "extension/commands/reacommands.bindings.model.h"

#include "extension/model/reaenvelopes.h"
#include "extension/model/reafxs.h"
#include "extension/model/reafxs.routing.h"
#include "extension/model/reaitems.h"
#include "extension/model/reamidi.h"
#include "extension/model/reaprojectmarkers.h"
#include "extension/model/reaprojects.h"
#include "extension/model/reasends.h"
#include "extension/model/reastretchmarkers.h"
#include "extension/model/reatakemarkers.h"
#include "extension/model/reatakes.h"
#include "extension/model/reatempomarkers.h"
#include "extension/model/reatracks.h"
#include "extension/script/stdclasses.h"

#include <limits>
#include <stdexcept>

namespace qev::ext::bindings {

using script::Value;

namespace {

// Maps a wrapper's dynamic type to its script class and converts arguments and info values between
// script and model. ModelClassName walks the ScriptClasses table with these dynamic_cast tests,
// AnyModelValue passes the name it finds to ModelObjectValue, and AnyModelParam goes the other
// way, from handle to wrapper. The info functions must agree with one another: for one TInfoKind,
// InfoTypeName declares the type that InfoToScript produces and InfoFromScript reads.
template <class T> bool Is(const TObject* object) {
  return dynamic_cast<const T*>(object) != nullptr;
}

// A plain function pointer and a literal, so the whole table can be constexpr.
struct TScriptClass {
  bool (*Matches)(const TObject*);
  const char* Name;
};

// A descendant comes before its ancestor.
constexpr TScriptClass ScriptClasses[] = {
    {&Is<TTrack>, "TTrack"},
    {&Is<TItem>, "TItem"},
    {&Is<TTake>, "TTake"},
    {&Is<TProject>, "TProject"},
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
    {&Is<TMidiNote>, "TMidiNote"},
    {&Is<TMidiCC>, "TMidiCC"},
    {&Is<TMidiTextSysEx>, "TMidiTextSysEx"},
    {&Is<TMidiEvent>, "TMidiEvent"},
    {&Is<TMidiFilter>, "TMidiFilter"},
    {&Is<TMIDI>, "TMIDI"},
    {&Is<TSource>, "TSource"},
    {&Is<TGrid>, "TGrid"},
};

} // namespace

// The first match wins, and a cast to an ancestor succeeds too, so a class listed after its
// ancestor would never be reached. Null matches no row and gives "TObject".
const char* ModelClassName(const TObject* object) {
  for (const TScriptClass& entry : ScriptClasses) {
    if (entry.Matches(object)) {
      return entry.Name;
    }
  }
  return "TObject";
}

// Null needs no test here: it is named "TObject", and ModelObjectValue answers nil before it looks
// the class up.
Value AnyModelValue(script::Engine& engine, TObject* object) {
  return ModelObjectValue(engine, object, ModelClassName(object));
}

TObject* AnyModelParam(const Value& value, TOtherObjects others) {
  if (!value.IsManaged()) {
    return nullptr;
  }
  // Asked before HandleTarget, which gives null both for a foreign object and for a freed wrapper
  // and so could not tell the two cases apart.
  if (!IsModelHandle(value.Instance())) {
    if (others == TOtherObjects::Ignored) {
      return nullptr;
    }
    throw std::runtime_error("Not an object of REAPER's projects");
  }
  TObject* object = HandleTarget(value.Instance());
  if (object == nullptr) {
    throw std::runtime_error(FreedObjectMessage);
  }
  return object;
}

Value StringListValue(script::Engine& engine, const TStringList& list) {
  Value strings = script::NewStringList(engine);
  for (const std::string& line : list) {
    script::AsStrings(strings)->Add(line);
  }
  return strings;
}

std::vector<std::string> TextsParam(const Value& value) {
  std::vector<std::string> texts;
  if (value.IsArray()) {
    for (const Value& item : value.Items()) {
      // An unset element becomes an empty text instead of being dropped, so positions in the
      // result match those in the script's array.
      texts.push_back(item.IsEmpty() || item.IsNull() ? std::string() : item.ToString());
    }
  }
  return texts;
}

// Saturates instead of wrapping: 3000000000 gives 2147483647, where a bare cast would give
// -1294967296.
std::int32_t IntParam(const Value& value) {
  const std::int64_t wide = value.ToInt();
  constexpr std::int64_t low = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t high = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(wide < low ? low : wide > high ? high : wide);
}

Value InfoToScript(TInfoKind kind, double value) {
  switch (kind) {
  case ikInteger:
    return Value(static_cast<std::int64_t>(TruncInfo(value)));
  case ikBoolean:
    return Value(value != 0);
  case ikDouble:
    break;
  }
  return Value(value);
}

// An integer passes IntParam first, so 5000000000 is handed on as 2147483647.0; a boolean becomes
// exactly 1 or 0.
double InfoFromScript(TInfoKind kind, const Value& value) {
  switch (kind) {
  case ikInteger:
    return IntParam(value);
  case ikBoolean:
    return value.ToBool() ? 1 : 0;
  case ikDouble:
    break;
  }
  return value.ToDouble();
}

const char* InfoTypeName(TInfoKind kind) {
  switch (kind) {
  case ikInteger:
    return "LongInt";
  case ikBoolean:
    return "Boolean";
  case ikDouble:
    break;
  }
  return "Double";
}

} // namespace qev::ext::bindings
