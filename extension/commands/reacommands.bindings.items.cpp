// Items, takes and sources as the algorithms see them. Errors are reported at "TItem." and
// "TTake." ("TItem.get." and "TTake.get." for getters).
#include "extension/commands/reacommands.bindings.model.h"
#include "extension/model/reafxs.h"
#include "extension/model/reaitems.h"
#include "extension/model/reatakes.h"
#include "extension/model/reatracks.h"

#include <cstdint>
#include <string>

namespace qev::ext::bindings {

using script::Call;
using script::Value;

namespace {

// Fills the script library with the members of items, takes and sources, each bound to a getter,
// setter or method of the model's wrapper. The callbacks written out here find their wrapper
// through ModelSelf, so using an item or take that was freed raises the "no longer exists" error
// instead of reaching its memory. Model objects go back to the script through ModelObjectValue
// under the class name given beside them. AddItemClasses runs the registration, and other bindings
// may reopen these classes later to add members.
void AddItem(script::Library& lib) {
  script::ClassDef& item = lib.AddClass("TItem", "TObject");
  item.SetErrorPrefixes({"TItem.", "TItem.get."});
  AddGetter<TItem, &TItem::Name>(item, "Name");
  item.AddProperty("reaObj", "TMediaItem", [](Call& c) {
    MediaItem* handle = ModelSelf<TItem>(c).reaObj();
    // A null handle reads as nil. Otherwise the value carries REAPER's own pointer, which is no
    // TObject and so cannot go through ModelObjectValue; its class is looked up by name at each
    // read.
    c.result =
        handle == nullptr ? Value() : Value::Object(handle, c.engine.FindClass("TMediaItem"));
  });
  AddField<TItem, &TItem::Color, &TItem::SetColor>(item, "Color");
  AddField<TItem, &TItem::Soloed, &TItem::SetSoloed>(item, "Soloed");
  AddField<TItem, &TItem::autoStretch, &TItem::SetAutoStretch>(item, "autoStretch");
  AddField<TItem, &TItem::Locked, &TItem::SetLocked>(item, "Locked");
  AddInfoProperties<TItem>(item, {"Number", "index"});
  AddMember<TItem, &TItem::MemPos>(item, "MemPos");
  AddField<TItem, &TItem::selected, &TItem::SetSelected>(item, "selected");
  AddGetter<TItem, &TItem::countTakes>(item, "countTakes");
  AddObjectGetter<TItem, &TItem::activeTake>(item, "activeTake", "TTake");
  AddGetter<TItem, &TItem::countEnvelopePoints>(item, "countEnvelopePoints");
  AddGetter<TItem, &TItem::countSelectedEnvelopePoints>(item, "countSelectedEnvelopePoints");
  AddObjectGetter<TItem, &TItem::Owner>(item, "Owner", "TTrack");
  item.AddDefaultProperty("takes", "integer", "TTake", [](Call& c) {
    // The callback tells accesses apart by c.name, in capitals; one under another name leaves the
    // result untouched.
    if (c.name == "TAKES.GET") {
      c.result =
          ModelObjectValue(c.engine, ModelSelf<TItem>(c).takes(IntParam(c.params[0])), "TTake");
    }
  });
  item.AddMethod("procedure showContextMenu;",
                 [](Call& c) { ModelSelf<TItem>(c).showContextMenu(); });
  item.AddMethod("procedure Update;", [](Call& c) { ModelSelf<TItem>(c).Update(); });
}

void AddTake(script::Library& lib) {
  script::ClassDef& take = lib.AddClass("TTake", "TObject");
  take.SetErrorPrefixes({"TTake.", "TTake.get."});
  AddField<TTake, &TTake::name, &TTake::SetName>(take, "name");
  // Written as the name is: REAPER keeps one text for both.
  AddField<TTake, &TTake::shortName, &TTake::SetName>(take, "shortName");
  AddGetter<TTake, &TTake::GUId>(take, "GUId");
  AddGetter<TTake, &TTake::Hash>(take, "Hash");
  // Both callbacks resolve the wrapper afresh, so a take freed between a read and a later write
  // raises the error at the write.
  take.AddProperty(
      "lilyPondData", "string",
      [](Call& c) { c.result = Value(ModelSelf<TTake>(c).lilyPondData()); },
      [](Call& c) { ModelSelf<TTake>(c).SetLilyPondData(c.params[0].ToString()); });
  AddGetter<TTake, &TTake::isMIDI>(take, "isMIDI");
  AddGetter<TTake, &TTake::isLilypond>(take, "isLilypond");
  AddField<TTake, &TTake::Color, &TTake::SetColor>(take, "Color");
  AddField<TTake, &TTake::Phase, &TTake::SetPhase>(take, "Phase");
  AddField<TTake, &TTake::hZoom, &TTake::SetHZoom>(take, "hZoom");
  AddGetter<TTake, &TTake::numTicks>(take, "numTicks");
  AddInfoProperties<TTake>(take, {"Index"});
  AddGetter<TTake, &TTake::Pooled>(take, "Pooled");
  AddGetter<TTake, &TTake::countEnvelopePoints>(take, "countEnvelopePoints");
  AddGetter<TTake, &TTake::countSelectedEnvelopePoints>(take, "countSelectedEnvelopePoints");
  AddObjectGetter<TTake, &TTake::Source>(take, "Source", "TSource");
  AddObjectGetter<TTake, &TTake::Owner>(take, "Owner", "TItem");
  // The effect's class is the FX bindings' own; they find it by name when the call returns.
  take.AddMethod(
      "function addFxByName(aName: string; aInstantiate:integer = -1): TFX;", [](Call& c) {
        // The second parameter is read unconditionally, which relies on the declaration's default:
        // a call with the name alone passes -1.
        c.result = ModelObjectValue(
            c.engine,
            ModelSelf<TTake>(c).addFxByName(c.params[0].ToString(), IntParam(c.params[1])), "TFX");
      });
  take.AddMethod("function showLilypondEditor: THandle;", [](Call& c) {
    c.result = Value(static_cast<std::int64_t>(ModelSelf<TTake>(c).showLilypondEditor()));
  });

  script::ClassDef& source = lib.AddClass("TSource", "TObject");
  // Sources report under the take's prefixes, so a failing read of a source's Length is named as
  // an error of TTake.
  source.SetErrorPrefixes({"TTake.", "TTake.get."});
  AddGetter<TSource, &TSource::reverse>(source, "reverse");
  AddGetter<TSource, &TSource::startPos>(source, "startPos");
  AddGetter<TSource, &TSource::Length>(source, "Length");
}

} // namespace

// TMediaItem gets no members here, but it has to exist under this name because reaObj declares it
// as its type and looks it up when read.
void AddItemClasses(script::Library& lib) {
  lib.AddClass("TMediaItem", "TObject");
  AddItem(lib);
  AddTake(lib);
}

} // namespace qev::ext::bindings
