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

const script::ErrorPrefixes Prefixes{"TEnvelopes."};

double DoubleArg(Call& c, std::size_t index) {
  return c.params[index].ToDouble();
}

template <class T, auto Count> void CountMethod(ClassDef& cls, std::string_view declaration) {
  cls.AddMethod(declaration, [](Call& c) {
    c.result = Value(static_cast<std::int64_t>((ModelSelf<T>(c).*Count)()));
  });
}

template <class T> void ContextMenu(ClassDef& cls) {
  cls.AddMethod("procedure ShowContextMenu;", [](Call& c) { ModelSelf<T>(c).ShowContextMenu(); });
}

// Active, Next and Prev of a list whose entries cross as `entry`.
template <class T, class E> void Cursor(ClassDef& cls, const char* entry) {
  cls.AddProperty(
      "Active", entry, [](Call& c) { c.result = PartValue(c.engine, ModelSelf<T>(c).Active()); },
      [entry](Call& c) { ModelSelf<T>(c).SetActive(ModelParam<E>(c, 0, entry)); });
  parts::Object<T, &T::Next>(cls, "Next", entry);
  parts::Object<T, &T::Prev>(cls, "Prev", entry);
}

void AddPoints(script::Library& lib) {
  ClassDef& point = lib.AddClass("TEPoint", "TObject");
  point.SetErrorPrefixes(Prefixes);
  parts::Object<TEPoint, &TEPoint::Owner>(point, "Owner", "TEPoints");
  parts::Read<TEPoint, &TEPoint::Index>(point, "Index", "integer");
  parts::Read<TEPoint, &TEPoint::valueStr>(point, "valueStr", "string");
  parts::ReadWrite<TEPoint, &TEPoint::Position, &TEPoint::SetPosition>(point, "Position", "double");
  parts::Field<TEPoint, &TEPoint::MemPos>(point, "MemPos", "double");
  parts::ReadWrite<TEPoint, &TEPoint::Value, &TEPoint::SetValue>(point, "Value", "double");
  parts::ReadWrite<TEPoint, &TEPoint::Tension, &TEPoint::SetTension>(point, "Tension", "double");
  parts::ReadWrite<TEPoint, &TEPoint::Shape, &TEPoint::SetShape>(point, "Shape", "integer");
  parts::Read<TEPoint, &TEPoint::shapeStr>(point, "shapeStr", "string");
  parts::ReadWrite<TEPoint, &TEPoint::Selected, &TEPoint::SetSelected>(point, "Selected",
                                                                       "boolean");
  ContextMenu<TEPoint>(point);

  ClassDef& points = lib.AddClass("TEPoints", "TObject");
  points.SetErrorPrefixes(Prefixes);
  parts::Object<TEPoints, &TEPoints::Owner>(points, "Owner", "TEnvelope");
  parts::Read<TEPoints, &TEPoints::AutoItemID>(points, "AutoItemID", "integer");
  parts::Read<TEPoints, &TEPoints::Count>(points, "Count", "integer");
  parts::Read<TEPoints, &TEPoints::countSelected>(points, "countSelected", "integer");
  Cursor<TEPoints, TEPoint>(points, "TEPoint");
  parts::Object<TEPoints, &TEPoints::firstSelected>(points, "firstSelected", "TEPoint");
  parts::Object<TEPoints, &TEPoints::lastSelected>(points, "lastSelected", "TEPoint");
  parts::Items<TEPoints>(points, "tepoint");
  points.AddMethod(TEPoints::ScriptMethods[0], [](Call& c) {
    c.result =
        PartValue(c.engine, ModelSelf<TEPoints>(c).add(DoubleArg(c, 0), DoubleArg(c, 1),
                                                       static_cast<int>(c.params[2].ToInt()),
                                                       DoubleArg(c, 3), c.params[4].ToBool()));
  });
  points.AddMethod(TEPoints::ScriptMethods[1], [](Call& c) {
    c.result = PartValue(c.engine, ModelSelf<TEPoints>(c).clone(DoubleArg(c, 0)));
  });
  points.AddMethod(TEPoints::ScriptMethods[2], [](Call& c) {
    c.result = PartValue(c.engine, ModelSelf<TEPoints>(c).findNearest(DoubleArg(c, 0)));
  });
  CountMethod<TEPoints, &TEPoints::selectAll>(points, TEPoints::ScriptMethods[3]);
  CountMethod<TEPoints, &TEPoints::UnselectAll>(points, TEPoints::ScriptMethods[4]);
  ContextMenu<TEPoints>(points);
}

void AddItems(script::Library& lib) {
  ClassDef& item = lib.AddClass("TEItem", "TObject");
  item.SetErrorPrefixes(Prefixes);
  parts::Object<TEItem, &TEItem::Owner>(item, "Owner", "TEItems");
  parts::ReadWrite<TEItem, &TEItem::Name, &TEItem::SetName>(item, "Name", "string");
  parts::Read<TEItem, &TEItem::Muted>(item, "Muted", "boolean");
  parts::Read<TEItem, &TEItem::Index>(item, "Index", "integer");
  parts::InfoValues<TEItem>(item);
  parts::Object<TEItem, &TEItem::Points>(item, "Points", "TEPoints");
  ContextMenu<TEItem>(item);

  ClassDef& items = lib.AddClass("TEItems", "TObject");
  items.SetErrorPrefixes(Prefixes);
  parts::Object<TEItems, &TEItems::Owner>(items, "Owner", "TEnvelope");
  parts::Read<TEItems, &TEItems::Count>(items, "Count", "integer");
  parts::Read<TEItems, &TEItems::CountSelected>(items, "CountSelected", "integer");
  Cursor<TEItems, TEItem>(items, "TEItem");
  parts::Items<TEItems>(items, "teitem");
  items.AddMethod(TEItems::ScriptMethods[0], [](Call& c) {
    c.result =
        PartValue(c.engine, ModelSelf<TEItems>(c).add(DoubleArg(c, 0), DoubleArg(c, 1),
                                                      static_cast<int>(c.params[2].ToInt())));
  });
  items.AddMethod(TEItems::ScriptMethods[1], [](Call& c) {
    c.result = PartValue(c.engine, ModelSelf<TEItems>(c).findNearest(DoubleArg(c, 0)));
  });
  CountMethod<TEItems, &TEItems::selectAll>(items, TEItems::ScriptMethods[2]);
  CountMethod<TEItems, &TEItems::UnselectAll>(items, TEItems::ScriptMethods[3]);
  CountMethod<TEItems, &TEItems::selectAllPoints>(items, TEItems::ScriptMethods[4]);
  CountMethod<TEItems, &TEItems::UnselectAllPoints>(items, TEItems::ScriptMethods[5]);
  ContextMenu<TEItems>(items);
}

void AddEnvelope(script::Library& lib) {
  ClassDef& env = lib.AddClass("TEnvelope", "TObject");
  env.SetErrorPrefixes(Prefixes);
  parts::Object<TEnvelope, &TEnvelope::Owner>(env, "Owner", "TEnvelopes");
  parts::Object<TEnvelope, &TEnvelope::Parent>(env, "Parent", "TObject");
  parts::Read<TEnvelope, &TEnvelope::Name>(env, "Name", "string");
  parts::Read<TEnvelope, &TEnvelope::nameEnv>(env, "nameEnv", "string");
  parts::Read<TEnvelope, &TEnvelope::Index>(env, "Index", "integer");
  parts::Object<TEnvelope, &TEnvelope::Items>(env, "Items", "TEItems");
  parts::Object<TEnvelope, &TEnvelope::Points>(env, "Points", "TEPoints");
  parts::Read<TEnvelope, &TEnvelope::sourcePosition>(env, "sourcePosition", "double");
  parts::Object<TEnvelope, &TEnvelope::selectedItem>(env, "selectedItem", "TEItem");
  parts::ReadWrite<TEnvelope, &TEnvelope::recArmed, &TEnvelope::SetRecArmed>(env, "recArmed",
                                                                             "boolean");
  parts::ReadWrite<TEnvelope, &TEnvelope::byPass, &TEnvelope::SetByPass>(env, "byPass", "boolean");
  parts::ReadWrite<TEnvelope, &TEnvelope::Visible, &TEnvelope::SetVisible>(env, "Visible",
                                                                           "boolean");
  parts::Read<TEnvelope, &TEnvelope::countPoints>(env, "countPoints", "integer");
  parts::Read<TEnvelope, &TEnvelope::countSelectedPoints>(env, "countSelectedPoints", "integer");
  env.AddProperty(
      "Data", "variant",
      [](Call& c) {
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
  envs.SetErrorPrefixes(Prefixes);
  parts::Object<TEnvelopes, &TEnvelopes::Owner>(envs, "Owner", "TObject");
  parts::Read<TEnvelopes, &TEnvelopes::Count>(envs, "Count", "integer");
  parts::Read<TEnvelopes, &TEnvelopes::countVisibled>(envs, "countVisibled", "integer");
  Cursor<TEnvelopes, TEnvelope>(envs, "TEnvelope");
  parts::Object<TEnvelopes, &TEnvelopes::lastShow>(envs, "lastShow", "TEnvelope");
  parts::Items<TEnvelopes>(envs, "tenvelope");
  envs.AddMethod(TEnvelopes::ScriptMethods[0],
                 [](Call& c) { ModelSelf<TEnvelopes>(c).unselectAllPoints(); });
  envs.AddMethod(TEnvelopes::ScriptMethods[1], [](Call& c) {
    c.result = PartValue(c.engine, ModelSelf<TEnvelopes>(c).Find(c.params[0].ToString()));
  });
}

void AddParents(script::Library& lib) {
  ClassDef& project = lib.ExtendClass("TProject");
  project.SetErrorPrefixes({"TProject."});
  parts::Object<TProject, &TProject::selectedEnvelope>(project, "selectedEnvelope", "TEnvelope");
  ClassDef& track = lib.ExtendClass("TTrack");
  track.SetErrorPrefixes({"TTrack.", "TTrack.get."});
  parts::Object<TTrack, &TTrack::Envelopes>(track, "Envelopes", "TEnvelopes");
  ClassDef& take = lib.ExtendClass("TTake");
  take.SetErrorPrefixes({"TTake.", "TTake.get."});
  parts::Object<TTake, &TTake::Envelopes>(take, "Envelopes", "TEnvelopes");
}

void AddDescribers(script::Library& lib) {
  ClassDef& say = lib.ExtendClass("say");
  say.SetErrorPrefixes({"say."});
  AddDescriber(say, describe::ScriptProcedures[6], &describe::envelope);
  AddDescriber(say, describe::ScriptProcedures[7], &describe::envelopeItem);
  AddDescriber(say, describe::ScriptProcedures[8], &describe::envelopePoint);
}

} // namespace

void AddEnvelopeBindings(script::Library& lib) {
  AddPoints(lib);
  AddItems(lib);
  AddEnvelope(lib);
  AddParents(lib);
  AddDescribers(lib);
}

} // namespace qev::ext
