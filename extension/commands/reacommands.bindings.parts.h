// What the bindings of the objects hanging off projects, tracks and takes share: one library for
// markers, envelopes, effects and sends, the class a wrapper crosses as, and compact registration
// of the many published properties that only read or write one value of a wrapper.
#pragma once

#include "extension/commands/reacommands.bindings.h"
#include "extension/host/colors.h"

#include <cstdint>
#include <string>
#include <type_traits>

namespace qev::ext {

// Each adds its classes, and the properties of the parents that give them, to the library.
void AddMarkerBindings(script::Library& lib);
void AddEnvelopeBindings(script::Library& lib);
void AddFxBindings(script::Library& lib);
void AddSendBindings(script::Library& lib);

// The script class of a wrapper, by what it is: a region crosses as TProjectRegion wherever it
// is reached from, so that every read of one gives the same handle. Empty for a class the
// scripts do not know.
const char* ScriptClassOf(const TObject* object);
// A wrapper as scripts hold it, in its own class; nil when that class is not registered.
script::Value PartValue(script::Engine& engine, TObject* object);
template <class T>
requires std::is_base_of_v<TObject, T> script::Value PartValue(script::Engine& engine, T& object) {
  return PartValue(engine, static_cast<TObject*>(&object));
}
// A describer of `say` taking (object, mininfo, flag); the describer judges the object itself,
// and one of another class is not described.
void AddDescriber(script::ClassDef& say, std::string_view declaration,
                  void (*describeOne)(TObject*, bool, bool));
// Any wrapper a parameter holds (null for nil or something else); throws for a freed one.
TObject* AnyModelParam(script::Call& c, std::size_t index);

namespace parts {

template <class R> script::Value Plain(const R& value) {
  if constexpr (std::is_same_v<R, bool>) {
    return script::Value(value);
  } else if constexpr (std::is_integral_v<R> || std::is_enum_v<R>) {
    return script::Value(static_cast<std::int64_t>(value));
  } else if constexpr (std::is_floating_point_v<R>) {
    return script::Value(static_cast<double>(value));
  } else {
    return script::Value(std::string(value));
  }
}

template <class A> A From(const script::Value& value) {
  if constexpr (std::is_same_v<A, bool>) {
    return value.ToBool();
  } else if constexpr (std::is_same_v<A, TColor>) {
    return EnumParam<TColor>(value, NamedColorCount + 1, "TColor");
  } else if constexpr (std::is_integral_v<A>) {
    return static_cast<A>(value.ToInt());
  } else if constexpr (std::is_floating_point_v<A>) {
    return static_cast<A>(value.ToDouble());
  } else {
    return value.ToString();
  }
}

template <class> struct SetterArg;
template <class T, class A> struct SetterArg<void (T::*)(A)> {
  using type = std::remove_cvref_t<A>;
};

// A read-only value of the wrapper.
template <class T, auto Get> void Read(script::ClassDef& cls, const char* name, const char* type) {
  cls.AddProperty(name, type, [](script::Call& c) { c.result = Plain((ModelSelf<T>(c).*Get)()); });
}

// A value read and written through the wrapper's own getter and setter.
template <class T, auto Get, auto Set>
void ReadWrite(script::ClassDef& cls, const char* name, const char* type) {
  cls.AddProperty(
      name, type, [](script::Call& c) { c.result = Plain((ModelSelf<T>(c).*Get)()); },
      [](script::Call& c) {
        (ModelSelf<T>(c).*Set)(From<typename SetterArg<decltype(Set)>::type>(c.params[0]));
      });
}

// A plain field of the wrapper, read and written.
template <class T, auto Member>
void Field(script::ClassDef& cls, const char* name, const char* type) {
  cls.AddProperty(
      name, type, [](script::Call& c) { c.result = Plain(ModelSelf<T>(c).*Member); },
      [](script::Call& c) {
        using A = std::remove_cvref_t<decltype(ModelSelf<T>(c).*Member)>;
        ModelSelf<T>(c).*Member = From<A>(c.params[0]);
      });
}

// A wrapper the wrapper gives (by pointer or reference), in its own class.
template <class T, auto Get>
void Object(script::ClassDef& cls, const char* name, const char* type) {
  cls.AddProperty(name, type, [](script::Call& c) {
    c.result = PartValue(c.engine, (ModelSelf<T>(c).*Get)());
  });
}

// The info values a wrapper lists in its table, each with its kind's script type.
template <class T> void InfoValues(script::ClassDef& cls) {
  for (const TInfoProperty& property : T::InfoProperties) {
    const TInfoProperty* info = &property;
    const char* type = property.Kind == ikBoolean   ? "boolean"
                       : property.Kind == ikInteger ? "integer"
                                                    : "double";
    cls.AddProperty(
        std::string(property.Name), type,
        [info](script::Call& c) {
          const double value = ModelSelf<T>(c).GetInfo(*info);
          c.result = info->Kind == ikBoolean   ? script::Value(value != 0)
                     : info->Kind == ikInteger ? script::Value(static_cast<std::int64_t>(value))
                                               : script::Value(value);
        },
        [info](script::Call& c) { ModelSelf<T>(c).SetInfo(*info, c.params[0].ToDouble()); });
  }
}

// The list's default property items[i], answered with the wrapper of that class.
template <class T>
void Items(script::ClassDef& cls, const char* elementType, const char* name = "items") {
  cls.AddDefaultProperty(name, "integer", elementType, [](script::Call& c) {
    c.result = PartValue(c.engine, ModelSelf<T>(c).items(static_cast<int>(c.params[0].ToInt())));
  });
}

} // namespace parts

} // namespace qev::ext
