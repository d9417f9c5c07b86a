// Conversions shared by the object model's bindings.
#include "extension/commands/reacommands.bindings.model.h"

#include "extension/model/reaenvelopes.h"
#include "extension/model/reafxs.h"
#include "extension/model/reaitems.h"
#include "extension/model/reaprojects.h"
#include "extension/model/reastretchmarkers.h"
#include "extension/model/reatakes.h"
#include "extension/model/reatracks.h"
#include "extension/script/stdclasses.h"

#include <limits>
#include <stdexcept>

namespace qev::ext::bindings {

using script::Value;

const char* ModelClassName(const TObject* object) {
  if (dynamic_cast<const TTrack*>(object) != nullptr) {
    return "TTrack";
  }
  if (dynamic_cast<const TItem*>(object) != nullptr) {
    return "TItem";
  }
  if (dynamic_cast<const TTake*>(object) != nullptr) {
    return "TTake";
  }
  if (dynamic_cast<const TProject*>(object) != nullptr) {
    return "TProject";
  }
  if (dynamic_cast<const TFX*>(object) != nullptr) {
    return "TFX";
  }
  if (dynamic_cast<const TFXParam*>(object) != nullptr) {
    return "TFXParam";
  }
  if (dynamic_cast<const TEPoint*>(object) != nullptr) {
    return "TEPoint";
  }
  if (dynamic_cast<const TStretchMarker*>(object) != nullptr) {
    return "TStretchMarker";
  }
  return "TObject";
}

Value AnyModelValue(script::Engine& engine, TObject* object) {
  return ModelObjectValue(engine, object, ModelClassName(object));
}

TObject* AnyModelParam(const Value& value) {
  if (!value.IsManaged()) {
    return nullptr;
  }
  if (!IsModelHandle(value.Instance())) {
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
      texts.push_back(item.IsEmpty() || item.IsNull() ? std::string() : item.ToString());
    }
  }
  return texts;
}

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
