// Automation envelopes of tracks and takes as the algorithms see them, with their automation
// items and points, the members of tracks, takes and projects that give them, and their spoken
// sentences.
#include "extension/commands/reacommands.bindings.parts.h"
#include "extension/model/reaenvelopes.h"
#include "extension/model/reaprojects.h"
#include "extension/model/reatakes.h"
#include "extension/model/reatracks.h"
#include "extension/model/speaker.describe.h"

namespace qev::ext {

using script::Call;
using script::ClassDef;
using script::Value;

namespace {

// Shared by the six classes this file adds, from TEPoint to TEnvelopes. The members added to
// TProject, TTrack, TTake and say set prefixes of their own.
const script::ErrorPrefixes EnvelopePrefixes{"TEnvelopes."};

// Reads the argument at a zero-based position and does no bounds check of its own, so the index
// has to fit the declaration under which the calling method was added.
double DoubleArg(Call& c, std::size_t index) {
  return c.params[index].ToDouble();
}

// The member to call is a template argument, so the lambda captures nothing and each pair of type
// and member gets a function of its own. The cast turns the member's count into the integer form
// of Value. The declaration has to be a function with an integer result, since the body sets one.
template <class T, auto Count> void CountMethod(ClassDef& cls, std::string_view declaration) {
  cls.AddMethod(declaration, [](Call& c) {
    c.result = Value(static_cast<std::int64_t>((ModelSelf<T>(c).*Count)()));
  });
}

// T has to be the model type behind the script class cls, because ModelSelf turns the instance of
// the call into T; it also has to offer ShowContextMenu without arguments.
template <class T> void ContextMenu(ClassDef& cls) {
  cls.AddMethod("procedure ShowContextMenu;", [](Call& c) { ModelSelf<T>(c).ShowContextMenu(); });
}

// Active, Next and Prev of a list whose entries cross as `entry`.
template <class T, class E> void Cursor(ClassDef& cls, const char* entry) {
  // The setter captures entry by value, which copies the pointer and not the text. The text
  // therefore has to live as long as the library; the literals handed in by the callers do.
  cls.AddProperty(
      "Active", entry,
      [](Call& c) { c.result = bindings::AnyModelValue(c.engine, ModelSelf<T>(c).Active()); },
      [entry](Call& c) { ModelSelf<T>(c).SetActive(ModelParam<E>(c, 0, entry)); });
  bindings::AddObjectGetter<T, &T::Next>(cls, "Next", entry);
  bindings::AddObjectGetter<T, &T::Prev>(cls, "Prev", entry);
}

// The entry class is added before its list, yet its Owner already names TEPoints. Class names are
// handed over here as text and need not belong to a class added earlier.
void AddPoints(script::Library& lib) {
  ClassDef& point = lib.AddClass("TEPoint", "TObject");
  point.SetErrorPrefixes(EnvelopePrefixes);
  bindings::AddObjectGetter<TEPoint, &TEPoint::Owner>(point, "Owner", "TEPoints");
  bindings::AddGetter<TEPoint, &TEPoint::Index>(point, "Index", "integer");
  bindings::AddGetter<TEPoint, &TEPoint::valueStr>(point, "valueStr", "string");
  // AddField gets a getter and a setter, AddGetter a getter alone. Position can thus be assigned
  // by a script, while Index and the texts valueStr and shapeStr are registered for reading.
  bindings::AddField<TEPoint, &TEPoint::Position, &TEPoint::SetPosition>(point, "Position",
                                                                         "double");
  // MemPos is bound through AddMember with a single member, without the pair of getter and setter
  // that Position has.
  bindings::AddMember<TEPoint, &TEPoint::MemPos>(point, "MemPos", "double");
  bindings::AddField<TEPoint, &TEPoint::Value, &TEPoint::SetValue>(point, "Value", "double");
  bindings::AddField<TEPoint, &TEPoint::Tension, &TEPoint::SetTension>(point, "Tension", "double");
  bindings::AddField<TEPoint, &TEPoint::Shape, &TEPoint::SetShape>(point, "Shape", "integer");
  bindings::AddGetter<TEPoint, &TEPoint::shapeStr>(point, "shapeStr", "string");
  bindings::AddField<TEPoint, &TEPoint::Selected, &TEPoint::SetSelected>(point, "Selected",
                                                                         "boolean");
  ContextMenu<TEPoint>(point);

  ClassDef& points = lib.AddClass("TEPoints", "TObject");
  points.SetErrorPrefixes(EnvelopePrefixes);
  bindings::AddObjectGetter<TEPoints, &TEPoints::Owner>(points, "Owner", "TEnvelope");
  bindings::AddGetter<TEPoints, &TEPoints::AutoItemID>(points, "AutoItemID", "integer");
  bindings::AddGetter<TEPoints, &TEPoints::Count>(points, "Count", "integer");
  bindings::AddGetter<TEPoints, &TEPoints::countSelected>(points, "countSelected", "integer");
  // The type and the text have to name the same class: the setter of Active unwraps the assigned
  // value as the type and passes the text along as its class name.
  Cursor<TEPoints, TEPoint>(points, "TEPoint");
  bindings::AddObjectGetter<TEPoints, &TEPoints::firstSelected>(points, "firstSelected", "TEPoint");
  bindings::AddObjectGetter<TEPoints, &TEPoints::lastSelected>(points, "lastSelected", "TEPoint");
  parts::Items<TEPoints>(points, "tepoint");
  // Declarations are picked from TEPoints::ScriptMethods by position, so the order of that table
  // and the bodies here belong together. Entry 0 has to declare two doubles, an integer, a double
  // and a boolean, as the body reads them. A reordered table would still compile but tie a
  // declaration to the wrong body.
  points.AddMethod(TEPoints::ScriptMethods[0], [](Call& c) {
    // AnyModelValue is given no class name, unlike ModelObjectValue, which the global functions
    // hand the name of the class they declare.
    c.result = bindings::AnyModelValue(
        c.engine, ModelSelf<TEPoints>(c).add(DoubleArg(c, 0), DoubleArg(c, 1),
                                             static_cast<int>(c.params[2].ToInt()), DoubleArg(c, 3),
                                             c.params[4].ToBool()));
  });
  points.AddMethod(TEPoints::ScriptMethods[1], [](Call& c) {
    c.result = bindings::AnyModelValue(c.engine, ModelSelf<TEPoints>(c).clone(DoubleArg(c, 0)));
  });
  points.AddMethod(TEPoints::ScriptMethods[2], [](Call& c) {
    c.result =
        bindings::AnyModelValue(c.engine, ModelSelf<TEPoints>(c).findNearest(DoubleArg(c, 0)));
  });
  // Entries 3 and 4 have to be functions and not procedures, because CountMethod puts the returned
  // number into the result.
  CountMethod<TEPoints, &TEPoints::selectAll>(points, TEPoints::ScriptMethods[3]);
  CountMethod<TEPoints, &TEPoints::UnselectAll>(points, TEPoints::ScriptMethods[4]);
  ContextMenu<TEPoints>(points);
}

void AddItems(script::Library& lib) {
  ClassDef& item = lib.AddClass("TEItem", "TObject");
  item.SetErrorPrefixes(EnvelopePrefixes);
  bindings::AddObjectGetter<TEItem, &TEItem::Owner>(item, "Owner", "TEItems");
  // Name comes with a setter, Muted on the next line without one, so the mute state can be read
  // here but not assigned.
  bindings::AddField<TEItem, &TEItem::Name, &TEItem::SetName>(item, "Name", "string");
  bindings::AddGetter<TEItem, &TEItem::Muted>(item, "Muted", "boolean");
  bindings::AddGetter<TEItem, &TEItem::Index>(item, "Index", "integer");
  // The type alone selects these properties; their names and script types are kept with
  // AddInfoProperties and not in this list.
  bindings::AddInfoProperties<TEItem>(item);
  // An automation item gives the same class TEPoints as the envelope itself does, so a change to
  // that class reaches scripts that walk either of them.
  bindings::AddObjectGetter<TEItem, &TEItem::Points>(item, "Points", "TEPoints");
  ContextMenu<TEItem>(item);

  ClassDef& items = lib.AddClass("TEItems", "TObject");
  items.SetErrorPrefixes(EnvelopePrefixes);
  bindings::AddObjectGetter<TEItems, &TEItems::Owner>(items, "Owner", "TEnvelope");
  bindings::AddGetter<TEItems, &TEItems::Count>(items, "Count", "integer");
  bindings::AddGetter<TEItems, &TEItems::CountSelected>(items, "CountSelected", "integer");
  Cursor<TEItems, TEItem>(items, "TEItem");
  parts::Items<TEItems>(items, "teitem");
  // Entry 0 has to declare two doubles and an integer. The script integer is cut to the 32 bits of
  // an int, so 4294967297 would arrive as 1.
  items.AddMethod(TEItems::ScriptMethods[0], [](Call& c) {
    c.result = bindings::AnyModelValue(
        c.engine, ModelSelf<TEItems>(c).add(DoubleArg(c, 0), DoubleArg(c, 1),
                                            static_cast<int>(c.params[2].ToInt())));
  });
  items.AddMethod(TEItems::ScriptMethods[1], [](Call& c) {
    c.result =
        bindings::AnyModelValue(c.engine, ModelSelf<TEItems>(c).findNearest(DoubleArg(c, 0)));
  });
  // These four entries have the same kind of declaration. Two of them swapped in the table would
  // still compile and run, but a script would get the effect and the count of the other one.
  CountMethod<TEItems, &TEItems::selectAll>(items, TEItems::ScriptMethods[2]);
  CountMethod<TEItems, &TEItems::UnselectAll>(items, TEItems::ScriptMethods[3]);
  CountMethod<TEItems, &TEItems::selectAllPoints>(items, TEItems::ScriptMethods[4]);
  CountMethod<TEItems, &TEItems::UnselectAllPoints>(items, TEItems::ScriptMethods[5]);
  ContextMenu<TEItems>(items);
}

void AddEnvelope(script::Library& lib) {
  ClassDef& env = lib.AddClass("TEnvelope", "TObject");
  env.SetErrorPrefixes(EnvelopePrefixes);
  bindings::AddObjectGetter<TEnvelope, &TEnvelope::Owner>(env, "Owner", "TEnvelopes");
  // Parent, like the Owner of TEnvelopes further down, is declared as the general TObject:
  // AddEnvelopeParents gives Envelopes to tracks and takes alike, so no single model class would
  // fit.
  bindings::AddObjectGetter<TEnvelope, &TEnvelope::Parent>(env, "Parent", "TObject");
  bindings::AddGetter<TEnvelope, &TEnvelope::Name>(env, "Name", "string");
  bindings::AddGetter<TEnvelope, &TEnvelope::nameEnv>(env, "nameEnv", "string");
  bindings::AddGetter<TEnvelope, &TEnvelope::Index>(env, "Index", "integer");
  bindings::AddObjectGetter<TEnvelope, &TEnvelope::Items>(env, "Items", "TEItems");
  bindings::AddObjectGetter<TEnvelope, &TEnvelope::Points>(env, "Points", "TEPoints");
  bindings::AddGetter<TEnvelope, &TEnvelope::sourcePosition>(env, "sourcePosition", "double");
  bindings::AddObjectGetter<TEnvelope, &TEnvelope::selectedItem>(env, "selectedItem", "TEItem");
  bindings::AddField<TEnvelope, &TEnvelope::recArmed, &TEnvelope::SetRecArmed>(env, "recArmed",
                                                                               "boolean");
  bindings::AddField<TEnvelope, &TEnvelope::byPass, &TEnvelope::SetByPass>(env, "byPass",
                                                                           "boolean");
  bindings::AddField<TEnvelope, &TEnvelope::Visible, &TEnvelope::SetVisible>(env, "Visible",
                                                                             "boolean");
  bindings::AddGetter<TEnvelope, &TEnvelope::countPoints>(env, "countPoints", "integer");
  bindings::AddGetter<TEnvelope, &TEnvelope::countSelectedPoints>(env, "countSelectedPoints",
                                                                  "integer");
  // Data lets a script hang a value of its own on an envelope. It is stored in the wrapper itself,
  // as a Value inside a std::any, and so lasts no longer than the wrapper.
  env.AddProperty(
      "Data", "variant",
      [](Call& c) {
        // The pointer form of any_cast gives null instead of throwing when nothing or something of
        // another type is held. A script that reads Data before assigning it therefore gets an
        // empty Value and no error.
        const auto* kept = std::any_cast<Value>(&ModelSelf<TEnvelope>(c).Data);
        c.result = kept != nullptr ? *kept : Value();
      },
      [](Call& c) { ModelSelf<TEnvelope>(c).Data = c.params[0]; });
  // Remove frees the wrapper: nothing of it is touched afterwards.
  env.AddMethod(TEnvelope::ScriptMethods[0], [](Call& c) { ModelSelf<TEnvelope>(c).Remove(); });
  CountMethod<TEnvelope, &TEnvelope::selectAllPoints>(env, TEnvelope::ScriptMethods[1]);
  CountMethod<TEnvelope, &TEnvelope::unselectAllPoints>(env, TEnvelope::ScriptMethods[2]);
  env.AddMethod(TEnvelope::ScriptMethods[3], [](Call& c) { ModelSelf<TEnvelope>(c).Update(); });
  ContextMenu<TEnvelope>(env);

  ClassDef& envs = lib.AddClass("TEnvelopes", "TObject");
  envs.SetErrorPrefixes(EnvelopePrefixes);
  bindings::AddObjectGetter<TEnvelopes, &TEnvelopes::Owner>(envs, "Owner", "TObject");
  bindings::AddGetter<TEnvelopes, &TEnvelopes::Count>(envs, "Count", "integer");
  // Scripts reach members by these texts, so the spelling has to stay as it is; changing it would
  // break the scripts that use it.
  bindings::AddGetter<TEnvelopes, &TEnvelopes::countVisibled>(envs, "countVisibled", "integer");
  Cursor<TEnvelopes, TEnvelope>(envs, "TEnvelope");
  bindings::AddObjectGetter<TEnvelopes, &TEnvelopes::lastShow>(envs, "lastShow", "TEnvelope");
  parts::Items<TEnvelopes>(envs, "tenvelope");
  // This one is a procedure and sets no result, unlike the counting functions of similar name in
  // TEnvelope and TEItems, so it is bound by hand and not through CountMethod.
  envs.AddMethod(TEnvelopes::ScriptMethods[0],
                 [](Call& c) { ModelSelf<TEnvelopes>(c).unselectAllPoints(); });
  envs.AddMethod(TEnvelopes::ScriptMethods[1], [](Call& c) {
    c.result =
        bindings::AnyModelValue(c.engine, ModelSelf<TEnvelopes>(c).Find(c.params[0].ToString()));
  });
}

// These classes are extended and not added, so their other members stay as they are. The effect
// bindings extend the same three classes with the same prefixes; a change of a prefix has to be
// made in both places.
void AddEnvelopeParents(script::Library& lib) {
  ClassDef& project = lib.ExtendClass("TProject");
  project.SetErrorPrefixes({"TProject."});
  bindings::AddObjectGetter<TProject, &TProject::selectedEnvelope>(project, "selectedEnvelope",
                                                                   "TEnvelope");
  ClassDef& track = lib.ExtendClass("TTrack");
  track.SetErrorPrefixes({"TTrack.", "TTrack.get."});
  bindings::AddObjectGetter<TTrack, &TTrack::Envelopes>(track, "Envelopes", "TEnvelopes");
  ClassDef& take = lib.ExtendClass("TTake");
  take.SetErrorPrefixes({"TTake.", "TTake.get."});
  bindings::AddObjectGetter<TTake, &TTake::Envelopes>(take, "Envelopes", "TEnvelopes");
}

void AddEnvelopeDescribers(script::Library& lib) {
  ClassDef& say = lib.ExtendClass("say");
  say.SetErrorPrefixes({"say."});
  // Entries 6 to 8 of the shared table describe::ScriptProcedures belong to envelope, automation
  // item and point in this order. A procedure inserted before them in the table shifts the numbers
  // needed here.
  AddDescriber(say, describe::ScriptProcedures[6], &describe::envelope);
  AddDescriber(say, describe::ScriptProcedures[7], &describe::envelopeItem);
  AddDescriber(say, describe::ScriptProcedures[8], &describe::envelopePoint);
}

} // namespace

// One call fills the given library with all groups. They refer to each other by class name, as
// TEnvelope does with TEItems and TEPoints, so leaving one group out would leave names without a
// class.
void AddEnvelopeBindings(script::Library& lib) {
  AddPoints(lib);
  AddItems(lib);
  AddEnvelope(lib);
  AddEnvelopeParents(lib);
  AddEnvelopeDescribers(lib);
}

} // namespace qev::ext
