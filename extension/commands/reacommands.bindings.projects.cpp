// A project and its grid as the algorithms see them: positions, transport, the track walk,
// validation, undo and the project's numbered slots. Errors are reported at "TProject." and the
// script goes on.
#include "extension/commands/reacommands.bindings.model.h"
#include "extension/host/speaker.format.h"
#include "extension/model/reaenvelopes.h"
#include "extension/model/reaitems.h"
#include "extension/model/reaprojects.h"
#include "extension/model/reasends.h"
#include "extension/model/reatakes.h"
#include "extension/model/reatracks.h"
#include "extension/model/ureaper.h"

#include <string>

namespace qev::ext::bindings {

using script::Call;
using script::Value;

namespace {

// Registers TGrid and TProject with the script library, from AddProjectClasses down through one
// helper per group of members. Handlers keep no project of their own: each finds its wrapper with
// ModelSelf when called, converts the arguments, forwards to the model and converts the result.
// Plain values go through the AddGetter and AddField templates, wrappers through ModelObjectValue
// or AnyModelValue. An index property has a single handler for reading and writing, which this
// test of the call's name tells apart.
bool IsWrite(const Call& c) {
  // The name arrives in upper case with the access as its suffix: "SLOTS.SET" is a write,
  // "SLOTS.GET" is not. The size test keeps the subtraction from going below zero on a short name.
  return c.name.size() > 4 && c.name.compare(c.name.size() - 4, 4, ".SET") == 0;
}

TTrack* TrackParam(Call& c, std::size_t index) {
  return ModelParam<TTrack>(c, index, "TTrack");
}

// A read-only index property of the project answering a wrapper of `className`.
template <class R>
void AddProjectList(script::ClassDef& project, const char* name, R* (TProject::*get)(int),
                    const char* className, bool isDefault = false) {
  // The handler outlives this call, so it copies the member pointer and the className pointer;
  // className must therefore be a literal or something else that lives as long as the library. A
  // write falls through without touching the project or the result.
  script::Handler handler = [get, className](Call& c) {
    if (!IsWrite(c)) {
      // The index is only clamped to 32 bits here; whether it is in range is for the getter to
      // decide. A null from it reaches the script as nil.
      c.result = ModelObjectValue(c.engine, (ModelSelf<TProject>(c).*get)(IntParam(c.params[0])),
                                  className);
    }
  };
  // A default property can be left unnamed in a script, so project[2] reads the same as
  // project.tracks[2].
  if (isDefault) {
    project.AddDefaultProperty(name, "integer", className, std::move(handler));
  } else {
    project.AddIndexProperty(name, "integer", className, std::move(handler));
  }
}

void AddGrid(script::Library& lib) {
  script::ClassDef& grid = lib.AddClass("TGrid", "TObject");
  // Errors in the grid's members are filed under the project's prefix, not under one of their own.
  grid.SetErrorPrefixes({"TProject."});
  // AddField takes the declared script type from the getter's result and converts the assigned
  // value by the setter's parameter type, so changing either signature in the model changes what
  // scripts see.
  AddField<TGrid, &TGrid::Division, &TGrid::SetDivision>(grid, "Division");
  AddGetter<TGrid, &TGrid::Duration>(grid, "Duration");
  AddField<TGrid, &TGrid::SwingAmt, &TGrid::SetSwingAmt>(grid, "SwingAmt");
  AddField<TGrid, &TGrid::SwingMode, &TGrid::SetSwingMode>(grid, "SwingMode");
  AddGetter<TGrid, &TGrid::Flags>(grid, "Flags");
  AddGetter<TGrid, &TGrid::valueStr>(grid, "valueStr");
}

// No type is passed for the plain values, so each getter must return one that ScriptTypeName
// knows: bool, int, double, std::string, TColor or TCursorContext. Any other stops the build at
// its static_assert, unless a type name is given as the last argument.
void AddProjectProperties(script::ClassDef& project) {
  AddGetter<TProject, &TProject::numTicks>(project, "numTicks");
  AddGetter<TProject, &TProject::Swing>(project, "Swing");
  AddGetter<TProject, &TProject::VZoom>(project, "VZoom");
  AddGetter<TProject, &TProject::Autoxfade>(project, "Autoxfade");
  AddGetter<TProject, &TProject::Transientthreshold>(project, "Transientthreshold");
  AddGetter<TProject, &TProject::Transientsensitivity>(project, "Transientsensitivity");
  AddGetter<TProject, &TProject::RippleEdit>(project, "RippleEdit");
  AddGetter<TProject, &TProject::TimeUnit>(project, "TimeUnit");
  AddGetter<TProject, &TProject::Name>(project, "Name");
  AddField<TProject, &TProject::Position, &TProject::SetPosition>(project, "Position");
  AddField<TProject, &TProject::playPosition, &TProject::SetPlayPosition>(project, "playPosition");
  AddGetter<TProject, &TProject::Length>(project, "Length");
  AddGetter<TProject, &TProject::TimeOffset>(project, "TimeOffset");
  AddGetter<TProject, &TProject::measureOffset>(project, "measureOffset");
  AddGetter<TProject, &TProject::Tempo>(project, "Tempo");
  AddGetter<TProject, &TProject::playState>(project, "playState");
  AddGetter<TProject, &TProject::index>(project, "index");
  // Assigned values go through EnumParam with ccReceives + 1 as the count, so ccReceives is the
  // last ordinal accepted.
  AddField<TProject, &TProject::cursorContext, &TProject::SetCursorContext>(project,
                                                                            "cursorContext");
  AddField<TProject, &TProject::realCursorContext, &TProject::SetRealCursorContext>(
      project, "realCursorContext");
  AddGetter<TProject, &TProject::PrevCursorContext>(project, "PrevCursorContext");
  // Written out because the slot can hold a wrapper of any model class, while AddObjectField
  // checks for a single one. Reading picks the class from the dynamic type; assigning nil passes
  // null, and a freed wrapper or a foreign object throws before the setter runs.
  project.AddProperty(
      "lastUsedSlot", "TObject",
      [](Call& c) { c.result = AnyModelValue(c.engine, ModelSelf<TProject>(c).lastUsedSlot()); },
      [](Call& c) { ModelSelf<TProject>(c).SetLastUsedSlot(AnyModelParam(c.params[0])); });
  AddField<TProject, &TProject::selStartPos, &TProject::SetSelStartPos>(project, "selStartPos");
  AddField<TProject, &TProject::selEndPos, &TProject::SetSelEndPos>(project, "selEndPos");
  AddField<TProject, &TProject::LoopStartPos, &TProject::SetLoopStartPos>(project, "LoopStartPos");
  AddField<TProject, &TProject::LoopEndPos, &TProject::SetLoopEndPos>(project, "LoopEndPos");
  AddGetter<TProject, &TProject::playRate>(project, "playRate");
  AddObjectGetter<TProject, &TProject::Grid>(project, "Grid", "TGrid");
  AddObjectGetter<TProject, &TProject::masterTrack>(project, "masterTrack", "TTrack");
  // Unlike lastUsedSlot, the assigned value is checked against one class, TTrack; nil passes null
  // to the setter.
  AddObjectField<TProject, &TProject::activeTrack, &TProject::SetActiveTrack, TTrack>(
      project, "activeTrack", "TTrack");
  AddObjectGetter<TProject, &TProject::firstTrack>(project, "firstTrack", "TTrack");
  AddObjectGetter<TProject, &TProject::lastTrack>(project, "lastTrack", "TTrack");
  AddGetter<TProject, &TProject::countTracks>(project, "countTracks");
  AddGetter<TProject, &TProject::countVisibleTracks>(project, "countVisibleTracks");
  AddGetter<TProject, &TProject::countSelectedTracks>(project, "countSelectedTracks");
  AddGetter<TProject, &TProject::countItems>(project, "countItems");
  AddGetter<TProject, &TProject::countSelectedItems>(project, "countSelectedItems");
  AddGetter<TProject, &TProject::countProjectMarkers>(project, "countProjectMarkers");
  AddGetter<TProject, &TProject::countTempoMarkers>(project, "countTempoMarkers");
  AddGetter<TProject, &TProject::countEnvelopePoints>(project, "countEnvelopePoints");
  AddGetter<TProject, &TProject::countSelectedEnvelopePoints>(project,
                                                              "countSelectedEnvelopePoints");
}

void AddTransportAndTracks(script::ClassDef& project) {
  project.AddMethod("procedure Play(TitchhikingAfter: cardinal);", [](Call& c) {
    // Taken as 64 bits and clamped to the range of a cardinal before the cast: -1 becomes 0 and
    // 5000000000 becomes 4294967295. A bare cast would turn -1 into the largest delay instead of
    // none.
    const std::int64_t after = c.params[0].ToInt();
    ModelSelf<TProject>(c).Play(static_cast<unsigned>(after < 0            ? 0
                                                      : after > 0xFFFFFFFF ? 0xFFFFFFFF
                                                                           : after));
  });
  project.AddMethod("procedure Stop;", [](Call& c) { ModelSelf<TProject>(c).Stop(); });
  project.AddMethod("procedure Pause;", [](Call& c) { ModelSelf<TProject>(c).Pause(); });
  project.AddMethod(
      "function NextTrack(at : TTrack=nil; endfldr : boolean = false): TTrack;", [](Call& c) {
        // A null result crosses as nil, so a script can feed each track back in as `at` and stop
        // when it gets nil.
        c.result = ModelObjectValue(
            c.engine, ModelSelf<TProject>(c).NextTrack(TrackParam(c, 0), c.params[1].ToBool()),
            "TTrack");
      });
  project.AddMethod("function prevTrack(at : TTrack=nil): TTrack;", [](Call& c) {
    c.result =
        ModelObjectValue(c.engine, ModelSelf<TProject>(c).prevTrack(TrackParam(c, 0)), "TTrack");
  });
  // A wrapper freed since the script took it is no longer in the project: false, not an error.
  project.AddMethod("function validateTrack(tr : TTrack) : boolean;", [](Call& c) {
    // The freed test has to come first: && then skips ModelParam, which would raise an error for
    // such a handle. IsFreedHandle also holds for a managed object that is no model handle, so
    // that gives false too. Nil is not managed and goes on to the model's own check. The three
    // validators below rely on the same order.
    c.result = !IsFreedHandle(c.params[0]) &&
               ModelSelf<TProject>(c).validateTrack(ModelParam<TTrack>(c, 0, "TTrack"));
  });
  project.AddMethod("function validateItem(itm : TItem) : boolean;", [](Call& c) {
    c.result = !IsFreedHandle(c.params[0]) &&
               ModelSelf<TProject>(c).validateItem(ModelParam<TItem>(c, 0, "TItem"));
  });
  project.AddMethod("function validateTake(tk : TTake) : boolean;", [](Call& c) {
    c.result = !IsFreedHandle(c.params[0]) &&
               ModelSelf<TProject>(c).validateTake(ModelParam<TTake>(c, 0, "TTake"));
  });
  project.AddMethod("function validateEnvelope(env : TEnvelope) : boolean;", [](Call& c) {
    c.result = !IsFreedHandle(c.params[0]) &&
               ModelSelf<TProject>(c).validateEnvelope(ModelParam<TEnvelope>(c, 0, "TEnvelope"));
  });
  project.AddMethod("procedure showContextMenu_ruler;",
                    [](Call& c) { ModelSelf<TProject>(c).showContextMenu_ruler(); });
  project.AddMethod("function timeLengthToSamples(len: double; offset: double=0): double;",
                    [](Call& c) {
                      // A free function that works on REAPER's project handle, so the wrapper
                      // serves only to supply that handle.
                      c.result = LengthInSamples(ModelSelf<TProject>(c).Handle(),
                                                 c.params[0].ToDouble(), c.params[1].ToDouble());
                    });
  project.AddMethod("procedure unselectAllAutomationItems;",
                    [](Call& c) { ModelSelf<TProject>(c).unselectAllAutomationItems(); });
  project.AddMethod("procedure unselectAllAutomationPoints;",
                    [](Call& c) { ModelSelf<TProject>(c).unselectAllAutomationPoints(); });
  project.AddMethod("procedure beforeSayTimeSelection;",
                    [](Call& c) { ModelSelf<TProject>(c).beforeSayTimeSelection(); });
  project.AddMethod(
      "function SayTimeSelection(setnewsel : boolean = false) : boolean;",
      [](Call& c) { c.result = ModelSelf<TProject>(c).SayTimeSelection(c.params[0].ToBool()); });
  project.AddMethod("function CreateSend(aSRCTrack, aDSTTrack: TTrack): TSend;", [](Call& c) {
    // The send is made before its result is converted: in an engine that does not declare TSend
    // the script gets nil although the send exists.
    c.result = ModelObjectValue(
        c.engine, ModelSelf<TProject>(c).CreateSend(TrackParam(c, 0), TrackParam(c, 1)), "TSend");
  });
}

// Each call is forwarded by itself and no count of open blocks is kept here, so a script has to
// match its own begin and end calls, also on the paths where it leaves early.
void AddUndo(script::ClassDef& project) {
  project.AddMethod("procedure Undo_beginBlock;",
                    [](Call& c) { ModelSelf<TProject>(c).Undo_beginBlock(); });
  // Both queries answer with a text, not a boolean, so a script cannot use the result directly as
  // a condition.
  project.AddMethod("function canRedo : string;",
                    [](Call& c) { c.result = Value(ModelSelf<TProject>(c).canRedo()); });
  project.AddMethod("function canUndo : string;",
                    [](Call& c) { c.result = Value(ModelSelf<TProject>(c).canUndo()); });
  project.AddMethod("function doRedo : longint;",
                    [](Call& c) { c.result = ToScript(ModelSelf<TProject>(c).doRedo()); });
  project.AddMethod("function doUndo : longint;",
                    [](Call& c) { c.result = ToScript(ModelSelf<TProject>(c).doUndo()); });
  project.AddMethod("procedure Undo_onStateChange(aDesc : string);", [](Call& c) {
    ModelSelf<TProject>(c).Undo_onStateChange(c.params[0].ToString());
  });
  project.AddMethod(
      "procedure Undo_onStateChangeEx(aDesc : string; whichStates:longint; trackparm:longint);",
      [](Call& c) {
        // IntParam saturates, which matters for a set of bits: 4294967295 arrives as 2147483647,
        // without the top bit, while -1 arrives unchanged with all 32 bits set. The flags of
        // Undo_endBlock are converted the same way.
        ModelSelf<TProject>(c).Undo_onStateChangeEx(c.params[0].ToString(), IntParam(c.params[1]),
                                                    IntParam(c.params[2]));
      });
  project.AddMethod("procedure Undo_onStateChange_Item(aDesc : string; aItem : TItem);",
                    [](Call& c) {
                      ModelSelf<TProject>(c).Undo_onStateChange_Item(
                          c.params[0].ToString(), ModelParam<TItem>(c, 1, "TItem"));
                    });
  project.AddMethod(
      "procedure Undo_endBlock(aDesc : string; aFlags : longint = UNDO_STATE_ALL);", [](Call& c) {
        ModelSelf<TProject>(c).Undo_endBlock(c.params[0].ToString(), IntParam(c.params[1]));
      });
}

void AddIndexProperties(script::ClassDef& project) {
  // The only default property among these; the other lists have to be named in the script.
  AddProjectList(project, "tracks", &TProject::tracks, "TTrack", true);
  AddProjectList(project, "selectedTracks", &TProject::selectedTracks, "TTrack");
  AddProjectList(project, "items", &TProject::items, "TItem");
  AddProjectList(project, "selectedItems", &TProject::selectedItems, "TItem");
  // Not built with AddProjectList, which ignores writes and answers with one fixed class: a slot
  // can be assigned and may hold a wrapper of any model class.
  project.AddIndexProperty("slots", "integer", "TObject", [](Call& c) {
    TProject& self = ModelSelf<TProject>(c);
    const int number = IntParam(c.params[0]);
    if (IsWrite(c)) {
      // On a write params[0] is still the index and the new value follows in params[1].
      // AnyModelParam runs before SetSlots, so an argument it refuses leaves the slot as it was;
      // nil is passed on as null.
      self.SetSlots(number, AnyModelParam(c.params[1]));
    } else {
      // The class is chosen anew on each read from what the slot holds, and a null slot reads as
      // nil.
      c.result = AnyModelValue(c.engine, self.slots(number));
    }
  });
}

} // namespace

// Runs while the shared library is being built, so whatever is added here is seen by each engine
// that receives that library. The helpers only register; no project is touched until a script
// calls a handler.
void AddProjectClasses(script::Library& lib) {
  AddGrid(lib);
  script::ClassDef& project = lib.AddClass("TProject", "TObject");
  project.SetErrorPrefixes({"TProject."});
  AddProjectProperties(project);
  AddTransportAndTracks(project);
  AddUndo(project);
  AddIndexProperties(project);
}

} // namespace qev::ext::bindings
