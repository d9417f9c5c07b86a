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

// The script class of a wrapper by its dynamic type, the most specific one scripts know: a region
// crosses as TProjectRegion and a note as TMidiNote wherever it is reached from, so that every
// read of one gives the same handle. "TObject" for a wrapper no script class shows.
const char* ModelClassName(const TObject* object);
// A wrapper of any model class as scripts hold it, in its own class; nil for null or when this
// engine does not register that class.
script::Value AnyModelValue(script::Engine& engine, TObject* object);
template <class T>
requires std::is_base_of_v<TObject, T> script::Value AnyModelValue(script::Engine& engine,
                                                                   T& object) {
  return AnyModelValue(engine, static_cast<TObject*>(&object));
}

// What an object argument that is no wrapper gives: an error, or null for the callers that judge
// the object themselves (the describers of `say`).
enum class TOtherObjects { Refused, Ignored };
// The wrapper behind an object argument of any model class; null for nil. A freed one throws.
TObject* AnyModelParam(const script::Value& value, TOtherObjects others = TOtherObjects::Refused);
// Whether an engine-owned instance is a handle of a wrapper (freed or not).
bool IsModelHandle(void* managedInstance);
// A list of REAPER's as a string list the script owns.
script::Value StringListValue(script::Engine& engine, const TStringList& list);
// The texts of an `array of string` argument; any other value gives none.
std::vector<std::string> TextsParam(const script::Value& value);

// A plain value as it crosses to scripts: enumerations by their ordinal.
template <class V> script::Value ToScript(const V& value) {
  if constexpr (std::is_same_v<V, bool>) {
    return script::Value(value);
  } else if constexpr (std::is_integral_v<V> || std::is_enum_v<V>) {
    return script::Value(static_cast<std::int64_t>(value));
  } else if constexpr (std::is_floating_point_v<V>) {
    return script::Value(static_cast<double>(value));
  } else {
    return script::Value(std::string(value));
  }
}

// An integer argument kept within the 32-bit range the model takes.
std::int32_t IntParam(const script::Value& value);

static_assert(clrUnknown == NamedColorCount, "TColor's ordinals end with clrUnknown");

// A script value as the model takes it: an `int` within the 32-bit range, an enumeration only by
// one of its ordinals.
template <class V> V FromScript(const script::Value& value) {
  if constexpr (std::is_same_v<V, bool>) {
    return value.ToBool();
  } else if constexpr (std::is_same_v<V, int>) {
    return IntParam(value);
  } else if constexpr (std::is_integral_v<V>) {
    return static_cast<V>(value.ToInt());
  } else if constexpr (std::is_floating_point_v<V>) {
    return static_cast<V>(value.ToDouble());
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
    static_assert(std::is_same_v<V, TCursorContext>);
    return "TCursorContext";
  }
}

template <class T, auto Get>
using GetterResult = std::decay_t<std::invoke_result_t<decltype(Get), T&>>;

template <class> struct SetterArg;
template <class C, class A> struct SetterArg<void (C::*)(A)> {
  using type = std::remove_cvref_t<A>;
};
template <class A> struct SetterArg<void (*)(A)> { using type = std::remove_cvref_t<A>; };

// A read-only property of a plain value, through the wrapper's getter or a function of it.
template <class T, auto Get>
void AddGetter(script::ClassDef& cls, const char* name,
               const char* type = ScriptTypeName<GetterResult<T, Get>>()) {
  cls.AddProperty(name, type,
                  [](script::Call& c) { c.result = ToScript(std::invoke(Get, ModelSelf<T>(c))); });
}

// A read-write property of a plain value, through the wrapper's own getter and setter.
template <class T, auto Get, auto Set>
void AddField(script::ClassDef& cls, const char* name,
              const char* type = ScriptTypeName<GetterResult<T, Get>>()) {
  cls.AddProperty(
      name, type, [](script::Call& c) { c.result = ToScript(std::invoke(Get, ModelSelf<T>(c))); },
      [](script::Call& c) {
        using A = typename SetterArg<decltype(Set)>::type;
        std::invoke(Set, ModelSelf<T>(c), FromScript<A>(c.params[0]));
      });
}

// A public field of the wrapper (MemPos, Memorized) as a read-write property.
template <class T, auto Member>
void AddMember(script::ClassDef& cls, const char* name,
               const char* type = ScriptTypeName<GetterResult<T, Member>>()) {
  cls.AddProperty(
      name, type, [](script::Call& c) { c.result = ToScript(ModelSelf<T>(c).*Member); },
      [](script::Call& c) {
        using A = std::remove_cvref_t<decltype(ModelSelf<T>(c).*Member)>;
        ModelSelf<T>(c).*Member = FromScript<A>(c.params[0]);
      });
}

template <class P> TObject* AsObject(P& object) {
  return &object;
}
template <class P> TObject* AsObject(P* object) {
  return object;
}

// A read-only property holding a wrapper (given by pointer or reference), in its own class;
// `type` is the class the property declares.
template <class T, auto Get>
void AddObjectGetter(script::ClassDef& cls, const char* name, const char* type) {
  cls.AddProperty(name, type, [](script::Call& c) {
    c.result = AnyModelValue(c.engine, AsObject(std::invoke(Get, ModelSelf<T>(c))));
  });
}

// A read-write property holding a wrapper of class `className` (setting nil passes null).
template <class T, auto Get, auto Set, class P>
void AddObjectField(script::ClassDef& cls, const char* name, const char* className) {
  cls.AddProperty(
      name, className,
      [](script::Call& c) {
        c.result = AnyModelValue(c.engine, AsObject(std::invoke(Get, ModelSelf<T>(c))));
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
void AddInfoProperties(script::ClassDef& cls,
                       std::initializer_list<std::string_view> readOnly = {}) {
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
