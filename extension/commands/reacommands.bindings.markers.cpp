// Project markers and regions, tempo markers, and a take's stretch and take markers as the
// algorithms see them, with the members of projects and takes that give the lists, and the
// spoken sentences of each kind of marker.
#include "extension/commands/reacommands.bindings.parts.h"
#include "extension/model/reaprojectmarkers.h"
#include "extension/model/reaprojects.h"
#include "extension/model/reastretchmarkers.h"
#include "extension/model/reatakemarkers.h"
#include "extension/model/reatakes.h"
#include "extension/model/reatempomarkers.h"
#include "extension/model/speaker.describe.h"

#include <stdexcept>

namespace qev::ext {

using script::Call;
using script::ClassDef;
using script::Value;

namespace {

// What markers and regions both publish; a region's wrapper is a marker of the model.
void AddMarkerProperties(ClassDef& cls) {
  // Regions get this same binding, so a region's Owner is also declared as TProjectMarkers, not
  // TProjectRegions.
  bindings::AddObjectGetter<TProjectMarker, &TProjectMarker::Owner>(cls, "Owner",
                                                                    "TProjectMarkers");
  // Index and Number are bound without a setter, so a script can only read them; position, Name
  // and Color below can be assigned too.
  bindings::AddGetter<TProjectMarker, &TProjectMarker::Index>(cls, "Index", "integer");
  bindings::AddGetter<TProjectMarker, &TProjectMarker::Number>(cls, "Number", "integer");
  bindings::AddField<TProjectMarker, &TProjectMarker::position, &TProjectMarker::SetPosition>(
      cls, "position", "double");
  bindings::AddField<TProjectMarker, &TProjectMarker::Name, &TProjectMarker::SetName>(cls, "Name",
                                                                                      "string");
  bindings::AddField<TProjectMarker, &TProjectMarker::Color, &TProjectMarker::SetColor>(
      cls, "Color", "TColor");
}

// The members both lists have; `entry` is the class of their entries.
void AddMarkerListMembers(ClassDef& cls, const char* entry, bool region) {
  // Members bound on TProjectMarkers serve both lists: for a region list, ModelSelf's cast to this
  // type succeeds only because TProjectRegions derives from it. Changing that inheritance would
  // break Count, Active and Delete for regions.
  bindings::AddGetter<TProjectMarkers, &TProjectMarkers::Count>(cls, "Count", "integer");
  parts::Items<TProjectMarkers>(cls, region ? "tProjectRegion" : "tProjectMarker");
  cls.AddProperty(
      "Active", entry,
      [](Call& c) {
        c.result = bindings::AnyModelValue(c.engine, ModelSelf<TProjectMarkers>(c).Active());
      },
      [entry](Call& c) {
        // The list is resolved before the argument, so a freed list is reported first, whatever
        // was assigned.
        TProjectMarkers& list = ModelSelf<TProjectMarkers>(c);
        const Value& given = c.params[0];
        // ModelParam gives null both for nil and for an object of another class, and throws for a
        // freed marker. The check below separates the first two cases.
        auto* marker = ModelParam<TProjectMarker>(c, 0, entry);
        // Assigning nil passes on as null. Assigning a live track to a marker list also gives a
        // null marker, but the value is an object with an instance, so it throws "Active takes a
        // TProjectMarker of this list". An object value with a null instance counts as nil.
        if (marker == nullptr && given.IsObject() && given.Instance() != nullptr) {
          throw std::runtime_error(std::string("Active takes a ") + entry + " of this list");
        }
        list.SetActive(marker);
      });
  // Both tables must keep the same order, as the methods are picked by position: 0 is FindNearest,
  // 1 is add and 2 is Delete. Reordering a table would attach a declaration to the wrong callback
  // without a compile error.
  const auto& declarations =
      region ? TProjectRegions::ScriptMethods : TProjectMarkers::ScriptMethods;
  // The branches differ because the region list has its own FindNearest and an add that takes one
  // more number, so these calls need the derived type.
  if (region) {
    // A region is nearest by its start or its end.
    cls.AddMethod(declarations[0], [](Call& c) {
      c.result = bindings::AnyModelValue(
          c.engine, ModelSelf<TProjectRegions>(c).FindNearest(c.params[0].ToDouble()));
    });
    cls.AddMethod(declarations[1], [](Call& c) {
      // The arguments are a text and two numbers, read in the order of the declaration; the new
      // region is returned to the script.
      c.result = bindings::AnyModelValue(
          c.engine, ModelSelf<TProjectRegions>(c).add(
                        c.params[0].ToString(), c.params[1].ToDouble(), c.params[2].ToDouble()));
    });
  } else {
    cls.AddMethod(declarations[0], [](Call& c) {
      c.result = bindings::AnyModelValue(
          c.engine, ModelSelf<TProjectMarkers>(c).FindNearest(c.params[0].ToDouble()));
    });
    cls.AddMethod(declarations[1], [](Call& c) {
      // A marker takes one number after its text, where a region takes two.
      c.result = bindings::AnyModelValue(
          c.engine,
          ModelSelf<TProjectMarkers>(c).add(c.params[0].ToString(), c.params[1].ToDouble()));
    });
  }
  // Delete is shared by both lists and returns nothing. IntArg keeps the low 32 bits of the
  // argument, so 4294967297 would arrive as 1.
  cls.AddMethod(declarations[2],
                [](Call& c) { ModelSelf<TProjectMarkers>(c).Delete(IntArg(c, 0)); });
}

// Registers four classes, two for the entries and two for their lists. The region classes are
// declared directly under TObject, not under the marker classes, so they inherit no script members
// and the shared ones are added by calling the same helper twice.
void AddProjectMarkers(script::Library& lib) {
  // One set of prefixes serves all four classes, so an error on a region or its list is also
  // reported under the marker names.
  const script::ErrorPrefixes prefixes{"TProjectMarker.", "TProjectMarkers.get.",
                                       "TProjectMarkers.set."};
  ClassDef& marker = lib.AddClass("TProjectMarker", "TObject");
  marker.SetErrorPrefixes(prefixes);
  AddMarkerProperties(marker);

  ClassDef& region = lib.AddClass("TProjectRegion", "TObject");
  region.SetErrorPrefixes(prefixes);
  AddMarkerProperties(region);
  // Length is bound on TProjectRegion itself, so ModelSelf must find a true region behind the
  // handle, while the shared members above accept the base type.
  bindings::AddField<TProjectRegion, &TProjectRegion::Length, &TProjectRegion::SetLength>(
      region, "Length", "double");
  region.AddMethod(TProjectRegion::ScriptMethods[0],
                   [](Call& c) { ModelSelf<TProjectRegion>(c).SelectTime(); });

  ClassDef& markers = lib.AddClass("TProjectMarkers", "TObject");
  markers.SetErrorPrefixes(prefixes);
  AddMarkerListMembers(markers, "TProjectMarker", false);
  ClassDef& regions = lib.AddClass("TProjectRegions", "TObject");
  regions.SetErrorPrefixes(prefixes);
  // The entry name and the flag must agree: the name decides which class Active accepts, the flag
  // which declarations and which add and FindNearest are bound.
  AddMarkerListMembers(regions, "TProjectRegion", true);
}

// Registers a tempo marker and its list under one common error prefix, so a failure in the list is
// reported as one of TTempoMarker.
void AddTempoMarkers(script::Library& lib) {
  ClassDef& marker = lib.AddClass("TTempoMarker", "TObject");
  marker.SetErrorPrefixes({"TTempoMarker."});
  bindings::AddObjectGetter<TTempoMarker, &TTempoMarker::Owner>(marker, "Owner", "TTempoMarkers");
  bindings::AddGetter<TTempoMarker, &TTempoMarker::Index>(marker, "Index", "integer");
  bindings::AddField<TTempoMarker, &TTempoMarker::Position, &TTempoMarker::SetPosition>(
      marker, "Position", "double");
  bindings::AddField<TTempoMarker, &TTempoMarker::BPM, &TTempoMarker::SetBPM>(marker, "BPM",
                                                                              "double");
  bindings::AddField<TTempoMarker, &TTempoMarker::X, &TTempoMarker::SetX>(marker, "X", "integer");
  bindings::AddField<TTempoMarker, &TTempoMarker::Y, &TTempoMarker::SetY>(marker, "Y", "integer");
  bindings::AddField<TTempoMarker, &TTempoMarker::LinearTempo, &TTempoMarker::SetLinearTempo>(
      marker, "LinearTempo", "boolean");
  // Position 0 in the table is Edit and position 1 is Delete. Both hand the model's result back to
  // the script, unlike Delete on the project marker list, which returns nothing.
  marker.AddMethod(TTempoMarker::ScriptMethods[0],
                   [](Call& c) { c.result = Value(ModelSelf<TTempoMarker>(c).Edit()); });
  marker.AddMethod(TTempoMarker::ScriptMethods[1],
                   [](Call& c) { c.result = Value(ModelSelf<TTempoMarker>(c).Delete()); });

  ClassDef& markers = lib.AddClass("TTempoMarkers", "TObject");
  markers.SetErrorPrefixes({"TTempoMarker."});
  bindings::AddGetter<TTempoMarkers, &TTempoMarkers::Count>(markers, "Count", "integer");
  parts::Items<TTempoMarkers>(markers, "tTempoMarker");
  // The list's table starts with FindNearest; the position is read as a double and the marker
  // found is returned as an object.
  markers.AddMethod(TTempoMarkers::ScriptMethods[0], [](Call& c) {
    c.result = bindings::AnyModelValue(
        c.engine, ModelSelf<TTempoMarkers>(c).FindNearest(c.params[0].ToDouble()));
  });
}

// Registers stretch markers and the list a take gives for them. Unlike the tempo list, this list
// also has an Active marker, an Owner and methods to add, hide and show.
void AddStretchMarkers(script::Library& lib) {
  const script::ErrorPrefixes prefixes{"TStretchMarker.", "TStretchMarkers.get."};
  ClassDef& marker = lib.AddClass("TStretchMarker", "TObject");
  marker.SetErrorPrefixes(prefixes);
  bindings::AddObjectGetter<TStretchMarker, &TStretchMarker::Owner>(marker, "Owner",
                                                                    "TStretchMarkers");
  bindings::AddGetter<TStretchMarker, &TStretchMarker::Index>(marker, "Index", "integer");
  // sourcePosition can only be read, whereas Position and Slope have setters.
  bindings::AddGetter<TStretchMarker, &TStretchMarker::sourcePosition>(marker, "sourcePosition",
                                                                       "double");
  bindings::AddField<TStretchMarker, &TStretchMarker::Position, &TStretchMarker::SetPosition>(
      marker, "Position", "double");
  // MemPos is bound as one member, without a separate setter, as it is for items.
  bindings::AddMember<TStretchMarker, &TStretchMarker::MemPos>(marker, "MemPos", "double");
  bindings::AddField<TStretchMarker, &TStretchMarker::Slope, &TStretchMarker::SetSlope>(
      marker, "Slope", "double");
  marker.AddMethod(TStretchMarker::ScriptMethods[0],
                   [](Call& c) { c.result = Value(ModelSelf<TStretchMarker>(c).Edit()); });
  marker.AddMethod(TStretchMarker::ScriptMethods[1],
                   [](Call& c) { c.result = Value(ModelSelf<TStretchMarker>(c).Delete()); });

  ClassDef& markers = lib.AddClass("TStretchMarkers", "TObject");
  markers.SetErrorPrefixes(prefixes);
  markers.AddProperty(
      "Active", "TStretchMarker",
      [](Call& c) {
        c.result = bindings::AnyModelValue(c.engine, ModelSelf<TStretchMarkers>(c).Active());
      },
      [](Call& c) {
        // ModelParam's result is passed straight on, so nil and an object of another class both
        // arrive as null here, while the project lists refuse the latter with an error. A freed
        // marker still throws.
        ModelSelf<TStretchMarkers>(c).SetActive(ModelParam<TStretchMarker>(c, 0, "TStretchMarker"));
      });
  bindings::AddGetter<TStretchMarkers, &TStretchMarkers::Count>(markers, "Count", "integer");
  bindings::AddGetter<TStretchMarkers, &TStretchMarkers::LastDelPos>(markers, "LastDelPos",
                                                                     "double");
  bindings::AddObjectGetter<TStretchMarkers, &TStretchMarkers::Owner>(markers, "Owner", "TTake");
  parts::Items<TStretchMarkers>(markers, "tStretchMarker");
  // The table's order is Add, FindNearest, Hide, Show, and the four bindings below follow it by
  // position.
  markers.AddMethod(TStretchMarkers::ScriptMethods[0], [](Call& c) {
    c.result = bindings::AnyModelValue(c.engine,
                                       ModelSelf<TStretchMarkers>(c).Add(c.params[0].ToDouble()));
  });
  markers.AddMethod(TStretchMarkers::ScriptMethods[1], [](Call& c) {
    c.result = bindings::AnyModelValue(
        c.engine, ModelSelf<TStretchMarkers>(c).FindNearest(c.params[0].ToDouble()));
  });
  // Hide and Show take no arguments and leave the result unset.
  markers.AddMethod(TStretchMarkers::ScriptMethods[2],
                    [](Call& c) { ModelSelf<TStretchMarkers>(c).Hide(); });
  markers.AddMethod(TStretchMarkers::ScriptMethods[3],
                    [](Call& c) { ModelSelf<TStretchMarkers>(c).Show(); });
}

void AddTakeMarkers(script::Library& lib) {
  // Reads are reported under the take's getter prefix, "TTake.get.", and not under a name of the
  // marker's own.
  const script::ErrorPrefixes prefixes{"TTakeMarker.", "TTake.get."};
  ClassDef& marker = lib.AddClass("TTakeMarker", "TObject");
  marker.SetErrorPrefixes(prefixes);
  bindings::AddObjectGetter<TTakeMarker, &TTakeMarker::Owner>(marker, "Owner", "TTakeMarkers");
  bindings::AddGetter<TTakeMarker, &TTakeMarker::Index>(marker, "Index", "integer");
  bindings::AddField<TTakeMarker, &TTakeMarker::Position, &TTakeMarker::SetPosition>(
      marker, "Position", "double");
  bindings::AddField<TTakeMarker, &TTakeMarker::Name, &TTakeMarker::SetName>(marker, "Name",
                                                                             "string");
  bindings::AddField<TTakeMarker, &TTakeMarker::Color, &TTakeMarker::SetColor>(marker, "Color",
                                                                               "TColor");
  // Delete is at position 0 here, where tempo and stretch markers have Edit, so indexes cannot be
  // copied between these classes.
  marker.AddMethod(TTakeMarker::ScriptMethods[0],
                   [](Call& c) { c.result = Value(ModelSelf<TTakeMarker>(c).Delete()); });

  ClassDef& markers = lib.AddClass("TTakeMarkers", "TObject");
  markers.SetErrorPrefixes(prefixes);
  bindings::AddGetter<TTakeMarkers, &TTakeMarkers::Count>(markers, "Count", "integer");
  bindings::AddObjectGetter<TTakeMarkers, &TTakeMarkers::Owner>(markers, "Owner", "TTake");
  parts::Items<TTakeMarkers>(markers, "tTakeMarker");
  // FindNearest is the only method bound on this list; adding or removing markers is not offered
  // through it.
  markers.AddMethod(TTakeMarkers::ScriptMethods[0], [](Call& c) {
    c.result = bindings::AnyModelValue(
        c.engine, ModelSelf<TTakeMarkers>(c).FindNearest(c.params[0].ToDouble()));
  });
}

// The lists on the project and the take that own them.
void AddMarkerParents(script::Library& lib) {
  // ExtendClass reopens a class whose basic members are bound elsewhere. The three lists are given
  // as objects and have no setter, so a script can change their contents but cannot replace a
  // list.
  ClassDef& project = lib.ExtendClass("TProject");
  project.SetErrorPrefixes({"TProject."});
  bindings::AddObjectGetter<TProject, &TProject::projectMarkers>(project, "projectMarkers",
                                                                 "TProjectMarkers");
  bindings::AddObjectGetter<TProject, &TProject::projectRegions>(project, "projectRegions",
                                                                 "TProjectRegions");
  bindings::AddObjectGetter<TProject, &TProject::tempoMarkers>(project, "tempoMarkers",
                                                               "TTempoMarkers");

  // The basic members of TTake come from the item bindings. The same pair of prefixes is set
  // there, so errors read alike wherever a member was bound.
  ClassDef& take = lib.ExtendClass("TTake");
  take.SetErrorPrefixes({"TTake.", "TTake.get."});
  bindings::AddObjectGetter<TTake, &TTake::StretchMarkers>(take, "StretchMarkers",
                                                           "TStretchMarkers");
  bindings::AddObjectGetter<TTake, &TTake::TakeMarkers>(take, "TakeMarkers", "TTakeMarkers");
}

// Adds the spoken sentences to `say`. Positions in ScriptProcedures decide which declaration goes
// with which function: 1 to 3 are project marker, region and tempo marker, 4 is the stretch marker
// and 5 the take marker.
void AddMarkerDescribers(script::Library& lib) {
  ClassDef& say = lib.ExtendClass("say");
  say.SetErrorPrefixes({"say."});
  AddDescriber(say, describe::ScriptProcedures[1], &describe::projectMarker);
  AddDescriber(say, describe::ScriptProcedures[2], &describe::projectRegion);
  AddDescriber(say, describe::ScriptProcedures[3], &describe::tempoMarker);
  AddDescriber(say, describe::ScriptProcedures[5], &describe::takeMarker);
  // The stretch marker is bound by hand, out of numeric order, and not through AddDescriber: its
  // callback unpacks the object and three booleans itself.
  say.AddMethod(describe::ScriptProcedures[4], [](Call& c) {
    describe::stretchMarker(bindings::AnyModelParam(c.params[0], bindings::TOtherObjects::Ignored),
                            c.params[1].ToBool(), c.params[2].ToBool(), c.params[3].ToBool());
  });
}

} // namespace

// The marker classes are added before AddMarkerParents, whose properties on projects and takes
// name the list classes as their types. Describers come last, as they take the markers as
// arguments.
void AddMarkerBindings(script::Library& lib) {
  AddProjectMarkers(lib);
  AddTempoMarkers(lib);
  AddStretchMarkers(lib);
  AddTakeMarkers(lib);
  AddMarkerParents(lib);
  AddMarkerDescribers(lib);
}

} // namespace qev::ext
