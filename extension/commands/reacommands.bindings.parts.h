// What the bindings of the objects hanging off projects, tracks and takes share: one library for
// markers, envelopes, effects and sends, their describers of `say`, and the lists' items.
#pragma once

#include "extension/commands/reacommands.bindings.model.h"

#include <string_view>

namespace qev::ext {

// Each adds its classes, and the properties of the parents that give them, to the library.
void AddMarkerBindings(script::Library& lib);
void AddEnvelopeBindings(script::Library& lib);
void AddFxBindings(script::Library& lib);
void AddSendBindings(script::Library& lib);

// A describer of `say` taking (object, mininfo, flag); the describer judges the object itself,
// and one of another class is not described.
void AddDescriber(script::ClassDef& say, std::string_view declaration,
                  void (*describeOne)(TObject*, bool, bool));

namespace parts {

// The list's default property items[i], answered with the wrapper of that class.
template <class T>
void Items(script::ClassDef& cls, const char* elementType, const char* name = "items") {
  cls.AddDefaultProperty(name, "integer", elementType, [](script::Call& c) {
    c.result =
        bindings::AnyModelValue(c.engine, ModelSelf<T>(c).items(bindings::IntParam(c.params[0])));
  });
}

} // namespace parts

} // namespace qev::ext
