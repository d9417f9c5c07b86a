// A track as the algorithms see it: its info values, names, selection, items, menus, meters and
// state-chunk values. Errors are reported at "TTrack." ("TTrack.get." for getters).
#include "extension/commands/reacommands.bindings.model.h"
#include "extension/model/reaenvelopes.h"
#include "extension/model/reafxs.h"
#include "extension/model/reaitems.h"
#include "extension/model/reaprojects.h"
#include "extension/model/reatracks.h"

#include <string>

namespace qev::ext::bindings {

using script::Call;
using script::Value;

namespace {

// Exposes a track of the model to the scripts as the class TTrack. AddTrackClass declares the
// class and its error prefixes, then has one helper add the properties and another the methods,
// each method given as a script declaration with its handler. The handlers written out here fetch
// the track with Self, convert the script's parameters, call the model and put an answer, if there
// is one, in c.result. No track state is kept here.
TTrack& Self(Call& c) {
  return ModelSelf<TTrack>(c);
}

void AddTrackProperties(script::ClassDef& track) {
  // AddField pairs a reader with a setter, so scripts can assign the property; AddGetter is given
  // a reader alone.
  AddField<TTrack, &TTrack::name, &TTrack::SetName>(track, "name");
  AddGetter<TTrack, &TTrack::shortName>(track, "shortName");
  AddGetter<TTrack, &TTrack::nameIsEmpty>(track, "nameIsEmpty");
  AddField<TTrack, &TTrack::Color, &TTrack::SetColor>(track, "Color");
  AddGetter<TTrack, &TTrack::firstVisibled>(track, "firstVisibled");
  AddField<TTrack, &TTrack::selected, &TTrack::SetSelected>(track, "selected");
  AddField<TTrack, &TTrack::muted, &TTrack::SetMuted>(track, "muted");
  AddField<TTrack, &TTrack::showInTCP, &TTrack::SetShowInTCP>(track, "showInTCP");
  AddField<TTrack, &TTrack::soloed, &TTrack::SetSoloed>(track, "soloed");
  AddInfoProperties<TTrack>(track, {});
  AddGetter<TTrack, &TTrack::index>(track, "index");
  AddGetter<TTrack, &TTrack::indexVisible>(track, "indexVisible");
  AddMember<TTrack, &TTrack::MemPos>(track, "MemPos");
  AddGetter<TTrack, &TTrack::isMaster>(track, "isMaster");
  AddGetter<TTrack, &TTrack::countItems>(track, "countItems");
  // Properties that yield model objects also name the script class the object is shown as; it has
  // to match the name that class is registered under.
  AddObjectField<TTrack, &TTrack::activeItem, &TTrack::SetActiveItem, TItem>(track, "activeItem",
                                                                             "TItem");
  AddObjectGetter<TTrack, &TTrack::nextItem>(track, "nextItem", "TItem");
  AddObjectGetter<TTrack, &TTrack::prevItem>(track, "prevItem", "TItem");
  AddGetter<TTrack, &TTrack::countEnvelopePoints>(track, "countEnvelopePoints");
  AddGetter<TTrack, &TTrack::countSelectedEnvelopePoints>(track, "countSelectedEnvelopePoints");
  AddObjectGetter<TTrack, &TTrack::Owner>(track, "Owner", "TProject");
  track.AddDefaultProperty("items", "integer", "TItem", [](Call& c) {
    // The accessor's name arrives in upper case with its kind as suffix. Any other access to items
    // leaves c.result untouched.
    if (c.name == "ITEMS.GET") {
      c.result = ModelObjectValue(c.engine, Self(c).items(IntParam(c.params[0])), "TItem");
    }
  });
}

void AddTrackMethods(script::ClassDef& track) {
  track.AddMethod("procedure showContextMenu;", [](Call& c) { Self(c).showContextMenu(); });
  track.AddMethod("procedure showContextMenu_area;",
                  [](Call& c) { Self(c).showContextMenu_area(); });
  track.AddMethod("procedure showContextMenu_input;",
                  [](Call& c) { Self(c).showContextMenu_input(); });
  track.AddMethod("procedure showContextMenu_routing;",
                  [](Call& c) { Self(c).showContextMenu_routing(); });
  track.AddMethod("procedure showContextMenu_envelope(env : TEnvelope = nil);", [](Call& c) {
    // A script may leave env out, in which case the declaration supplies nil.
    Self(c).showContextMenu_envelope(ModelParam<TEnvelope>(c, 0, "TEnvelope"));
  });
  // Defaults such as aFolder=0 live in the declaration text, and the handler reads parameters by
  // position, so a change to the signature must be matched by the indexes below.
  track.AddMethod(
      "function MoveTo(aBeforeIndex: integer; aFolder: integer=0): boolean;",
      [](Call& c) { c.result = Self(c).MoveTo(IntParam(c.params[0]), IntParam(c.params[1])); });
  track.AddMethod("function getPeakHoldDB(chann: integer; clr: boolean = false): double;",
                  [](Call& c) {
                    c.result = Self(c).getPeakHoldDB(IntParam(c.params[0]), c.params[1].ToBool());
                  });
  track.AddMethod("function getPeakInfo(chann: integer): double;",
                  [](Call& c) { c.result = Self(c).getPeakInfo(IntParam(c.params[0])); });
  track.AddMethod(
      "function getStateValue(parname: string; num: byte=0; defval: string=''): string;",
      [](Call& c) {
        const std::int64_t num = c.params[1].ToInt();
        // The script's byte is cut to its low eight bits here, so num stays in 0..255: 256 becomes
        // 0 and -1 becomes 255.
        c.result = Value(Self(c).getStateValue(c.params[0].ToString(), static_cast<int>(num & 0xFF),
                                               c.params[2].ToString()));
      });
  // The effect's class is the FX bindings' own; they find it by name when the call returns.
  track.AddMethod(
      "function addFxByName(aName: string; aRecFX:boolean = false; aInstantiate:integer = -1): "
      "TFX;",
      [](Call& c) {
        c.result =
            ModelObjectValue(c.engine,
                             Self(c).addFxByName(c.params[0].ToString(), c.params[1].ToBool(),
                                                 IntParam(c.params[2])),
                             "TFX");
      });
}

} // namespace

void AddTrackClass(script::Library& lib) {
  script::ClassDef& track = lib.AddClass("TTrack", "TObject");
  // The second prefix is the one for getters.
  track.SetErrorPrefixes({"TTrack.", "TTrack.get."});
  AddTrackProperties(track);
  AddTrackMethods(track);
}

} // namespace qev::ext::bindings
