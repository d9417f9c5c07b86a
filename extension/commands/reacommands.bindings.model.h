// What the bindings of the object model's classes share: a wrapper's properties registered from
// its own getters and setters (the script type follows the C++ one), its info-value table, and
// wrappers crossing by the class their dynamic type shows to scripts.
#pragma once

#include "extension/commands/reacommands.bindings.h"
#include "extension/host/colors.h"
#include "extension/host/funcs.h"
#include "extension/host/reapersdk.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace qev::ext {

namespace bindings {

// The script class of a wrapper by its dynamic type ("TObject" for one no script class shows).
const char* ModelClassName(const TObject* object);
// A wrapper of any model class as scripts hold it; nil for null.
script::Value AnyModelValue(script::Engine& engine, TObject* object);
// The wrapper behind an object argument of any model class; null for nil. A freed one throws.
TObject* AnyModelParam(const script::Value& value);
// Whether an engine-owned instance is a handle of a wrapper (freed or not).
bool IsModelHandle(void* managedInstance);
// A list of REAPER's as a string list the script owns.
script::Value StringListValue(script::Engine& engine, const TStringList& list);
// The texts of an `array of string` argument; any other value gives none.
std::vector<std::string> TextsParam(const script::Value& value);

inline script::Value ToScript(bool value) {
  return script::Value(value);
}
inline script::Value ToScript(int value) {
  return script::Value(std::int64_t{value});
}
inline script::Value ToScript(double value) {
  return script::Value(value);
}
inline script::Value ToScript(std::string value) {
  return script::Value(std::move(value));
}
inline script::Value ToScript(TColor value) {
  return script::Value(std::int64_t{value});
}
inline script::Value ToScript(TCursorContext value) {
  return script::Value(std::int64_t{value});
}

// An integer argument kept within the 32-bit range the model takes.
std::int32_t IntParam(const script::Value& value);

template <class V> V FromScript(const script::Value& value) {
  if constexpr (std::is_same_v<V, bool>) {
    return value.ToBool();
  } else if constexpr (std::is_same_v<V, int>) {
    return IntParam(value);
  } else if constexpr (std::is_same_v<V, double>) {
    return value.ToDouble();
  } else if constexpr (std::is_same_v<V, std::string>) {
    return value.ToString();
  } else if constexpr (std::is_same_v<V, TColor>) {
    return EnumParam<TColor>(value, clrUnknown + 1, "TColor");
  } else {
    static_assert(std::is_same_v<V, TCursorContext>);
    return EnumParam<TCursorContext>(value, ccReceives + 1, "TCursorContext");
  }
}

template <class V> constexpr const char* ScriptTypeName() {
  if constexpr (std::is_same_v<V, bool>) {
    return "Boolean";
  } else if constexpr (std::is_same_v<V, int>) {
    return "LongInt";
  } else if constexpr (std::is_same_v<V, double>) {
    return "Double";
  } else if constexpr (std::is_same_v<V, std::string>) {
    return "string";
  } else if constexpr (std::is_same_v<V, TColor>) {
    return "TColor";
  } else {
    return "TCursorContext";
  }
}

template <class T, auto Get>
using GetterResult = std::decay_t<std::invoke_result_t<decltype(Get), T&>>;

// A read-only property of a plain value.
template <class T, auto Get> void AddGetter(script::ClassDef& cls, const char* name) {
  using V = GetterResult<T, Get>;
  cls.AddProperty(name, ScriptTypeName<V>(), [](script::Call& c) {
    c.result = ToScript(static_cast<V>(std::invoke(Get, ModelSelf<T>(c))));
  });
}

// A read-write property of a plain value.
template <class T, auto Get, auto Set> void AddField(script::ClassDef& cls, const char* name) {
  using V = GetterResult<T, Get>;
  cls.AddProperty(
      name, ScriptTypeName<V>(),
      [](script::Call& c) {
        c.result = ToScript(static_cast<V>(std::invoke(Get, ModelSelf<T>(c))));
      },
      [](script::Call& c) { std::invoke(Set, ModelSelf<T>(c), FromScript<V>(c.params[0])); });
}

// A wrapper's public double field (MemPos) as a read-write property.
template <class T, double T::*Field> void AddDoubleField(script::ClassDef& cls, const char* name) {
  cls.AddProperty(
      name, "Double", [](script::Call& c) { c.result = script::Value(ModelSelf<T>(c).*Field); },
      [](script::Call& c) { ModelSelf<T>(c).*Field = c.params[0].ToDouble(); });
}

template <class P> TObject* AsObject(P& object) {
  return &object;
}
template <class P> TObject* AsObject(P* object) {
  return object;
}

// A read-only property holding a wrapper of class `className`.
template <class T, auto Get>
void AddObjectGetter(script::ClassDef& cls, const char* name, const char* className) {
  cls.AddProperty(name, className, [className](script::Call& c) {
    c.result = ModelObjectValue(c.engine, AsObject(std::invoke(Get, ModelSelf<T>(c))), className);
  });
}

// A read-write property holding a wrapper of class `className` (setting nil passes null).
template <class T, auto Get, auto Set, class P>
void AddObjectField(script::ClassDef& cls, const char* name, const char* className) {
  cls.AddProperty(
      name, className,
      [className](script::Call& c) {
        c.result =
            ModelObjectValue(c.engine, AsObject(std::invoke(Get, ModelSelf<T>(c))), className);
      },
      [className](script::Call& c) {
        std::invoke(Set, ModelSelf<T>(c), ModelParam<P>(c, 0, className));
      });
}

script::Value InfoToScript(TInfoKind kind, double value);
double InfoFromScript(TInfoKind kind, const script::Value& value);
const char* InfoTypeName(TInfoKind kind);

// Every row of a wrapper's info-value table as a property; the rows named in `readOnly` get no
// setter.
template <class T>
void AddInfoProperties(script::ClassDef& cls, std::initializer_list<std::string_view> readOnly) {
  for (const TInfoProperty& row : T::InfoProperties) {
    const TInfoProperty* property = &row;
    script::Handler getter = [property](script::Call& c) {
      c.result = InfoToScript(property->Kind, ModelSelf<T>(c).GetInfo(*property));
    };
    script::Handler setter = nullptr;
    if (std::find(readOnly.begin(), readOnly.end(), row.Name) == readOnly.end()) {
      setter = [property](script::Call& c) {
        ModelSelf<T>(c).SetInfo(*property, InfoFromScript(property->Kind, c.params[0]));
      };
    }
    cls.AddProperty(row.Name, InfoTypeName(row.Kind), std::move(getter), std::move(setter));
  }
}

// The parts of the object model's classes, into the shared library of RegisterReaperBindings.
void AddProjectClasses(script::Library& lib);
void AddTrackClass(script::Library& lib);
void AddItemClasses(script::Library& lib);

} // namespace bindings
} // namespace qev::ext
