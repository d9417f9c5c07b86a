// The object model's script interface: wrappers crossing as checked handles, the static class
// reaper, the classes of projects, tracks, items and takes (registered by their own files), and
// speaking a track, an item or a position. Each member forwards to the object model; an error
// there reaches the algorithms' error report, never the running script.
#include "extension/commands/reacommands.bindings.h"
#include "extension/commands/reacommands.bindings.model.h"
#include "extension/host/speaker.format.h"
#include "extension/host/speaker.h"
#include "extension/model/reaitems.h"
#include "extension/model/reaprojects.h"
#include "extension/model/reatracks.h"
#include "extension/model/speaker.describe.h"
#include "extension/model/ureaper.h"

#include <string>
#include <type_traits>
#include <vector>

namespace qev::ext {

using script::Call;
using script::Value;

namespace {

// A handle keeps its wrapper's weak reference; the engine frees it with the last script value.
class TModelHandle final : public script::ManagedObject {
public:
  // The handle does not own the wrapper: the model can free it while scripts still hold the
  // handle.
  explicit TModelHandle(const TObject* object) : Ref(object) {}
  // Get gives null once the wrapper is freed, which is what HandleTarget and IsFreedHandle rely
  // on.
  TWeakObject Ref;
};

// Handles of freed wrappers leave the table once it has doubled since the last sweep.
void SweepHandles(TFrameHost& host) {
  // Sweeping only after this growth keeps the cost per new handle small. With nothing counted yet
  // the first sweep comes at 64 entries; if 100 survive it, the next comes at 264.
  if (host.Handles.size() < 2 * host.HandlesSwept + 64) {
    return;
  }
  for (auto it = host.Handles.begin(); it != host.Handles.end();) {
    // erase returns the following iterator, as the erased one can no longer be advanced. Only the
    // table's reference goes: a script still holding the handle keeps it and still finds it freed.
    it = IsFreedHandle(it->second) ? host.Handles.erase(it) : std::next(it);
  }
  // Counts the survivors only, so the next threshold follows the number of live handles and not
  // the size before the sweep.
  host.HandlesSwept = host.Handles.size();
}

} // namespace

// The pointer must come from a managed value's Instance, since the static_cast takes it for a
// ManagedObject without any check. Null gives false.
bool bindings::IsModelHandle(void* managedInstance) {
  return dynamic_cast<TModelHandle*>(static_cast<script::ManagedObject*>(managedInstance)) !=
         nullptr;
}

// Null has several causes: no instance, a managed object of another kind, or a wrapper freed
// since. A caller that must tell them apart asks IsModelHandle first, as AnyModelParam does.
TObject* HandleTarget(void* managedInstance) {
  auto* handle = dynamic_cast<TModelHandle*>(static_cast<script::ManagedObject*>(managedInstance));
  return handle == nullptr ? nullptr : handle->Ref.Get();
}

// Nil and plain values are not managed and give false. A managed object that is no model handle
// gives true, because its target is null as well.
bool IsFreedHandle(const script::Value& value) {
  return value.IsManaged() && HandleTarget(value.Instance()) == nullptr;
}

// Gives nil for null or for an undeclared class; otherwise a handle, kept per wrapper address in
// the frame host's table so that repeated reads of one wrapper yield the same handle and compare
// equal in scripts.
script::Value ModelObjectValue(script::Engine& engine, TObject* object, const char* className) {
  if (object == nullptr) {
    return Value();
  }
  const script::ClassDef* cls = engine.FindClass(className);
  if (cls == nullptr) {
    // A class this engine does not declare (its bindings not registered): the script gets no
    // object it could not use.
    return Value();
  }
  TFrameHost* host = FrameHostOf(engine);
  if (host == nullptr) {
    // Without a host there is no table, so two reads of the same wrapper give two separate
    // handles.
    return Value::Managed(new TModelHandle(object), cls);
  }
  // operator[] inserts an empty value for an address met for the first time; the IsManaged test
  // below catches that case.
  Value& kept = host->Handles[object];
  // A freed wrapper's address may come back for a new one: its old handle stays freed.
  if (!kept.IsManaged() || HandleTarget(kept.Instance()) != object || kept.Class() != cls) {
    // Also reached when the same wrapper is asked for under another class, so callers naming it
    // now one way and now another would get a new handle each time. Values that already hold the
    // old handle are not changed.
    kept = Value::Managed(new TModelHandle(object), cls);
    SweepHandles(*host);
    // Looked up afresh because the sweep may have erased entries around it. The entry itself
    // survives, as its wrapper is alive.
    return host->Handles[object];
  }
  return kept;
}

namespace {

using bindings::IntParam;

// A read-only property of the static class from a function of the model's `reaper`.
template <auto Get> void AddStatic(script::ClassDef& cls, const char* name) {
  using V = std::decay_t<std::invoke_result_t<decltype(Get)>>;
  // The class is static, so there is no ModelSelf: Get is called without an object each time the
  // property is read.
  cls.AddProperty(name, bindings::ScriptTypeName<V>(),
                  [](Call& c) { c.result = bindings::ToScript(static_cast<V>(Get())); });
}

template <auto Get> void AddStaticList(script::ClassDef& cls, const char* name) {
  // Each read fetches the names again and fills a new list, so a script looping over one should
  // keep it in a variable.
  cls.AddProperty(name, "TStringList",
                  [](Call& c) { c.result = bindings::StringListValue(c.engine, Get()); });
}

// REAPER's last touched track, which a script sets by touching (selecting) a track.
void AddTouchedTrack(script::ClassDef& cls, const char* name) {
  cls.AddProperty(
      name, "TTrack",
      [](Call& c) { c.result = ModelObjectValue(c.engine, reaper::touchedTrack(), "TTrack"); },
      [](Call& c) { reaper::SetTouchedTrack(ModelParam<TTrack>(c, 0, "TTrack")); });
}

void AddReaperProperties(script::ClassDef& cls) {
  AddStatic<&reaper::needToRestart>(cls, "needToRestart");
  AddStatic<&reaper::TempoInPosition>(cls, "TempoInPosition");
  AddStatic<&reaper::trainingMode>(cls, "trainingMode");
  AddStatic<&reaper::CurrentKeymap>(cls, "CurrentKeymap");
  AddStatic<&reaper::HZoom>(cls, "HZoom");
  AddStatic<&reaper::VZoom>(cls, "VZoom");
  AddStatic<&reaper::numTicks>(cls, "numTicks");
  AddStaticList<&reaper::MidiHOuts>(cls, "MidiHOuts");
  AddStaticList<&reaper::MidiHInps>(cls, "MidiHInps");
  AddStaticList<&reaper::AudioHInps>(cls, "AudioHInps");
  AddStaticList<&reaper::PitchShiftModes>(cls, "PitchShiftModes");
  // Both names are registered with the same handlers, so assigning either one changes what the
  // other reads.
  AddTouchedTrack(cls, "touchedTrack");
  AddTouchedTrack(cls, "activeTrack");
  AddStatic<&reaper::countProjects>(cls, "countProjects");
  cls.AddProperty("activeProject", "TProject", [](Call& c) {
    c.result = ModelObjectValue(c.engine, reaper::activeProject(), "TProject");
  });
  AddStatic<&reaper::multiselectMode>(cls, "multiselectMode");
  AddStatic<&reaper::AutoxFade>(cls, "AutoxFade");
  AddStatic<&reaper::rippleEdit>(cls, "rippleEdit");
  AddStatic<&reaper::transientThreshold>(cls, "transientThreshold");
  AddStatic<&reaper::transientSensitivity>(cls, "transientSensitivity");
  cls.AddIndexProperty("pitchSubModes", "integer", "TStringList", [](Call& c) {
    // The handler is called for writes too; they match nothing here and are ignored. The name is
    // compared in upper case, whatever case the property was declared in.
    if (c.name == "PITCHSUBMODES.GET") {
      c.result = bindings::StringListValue(c.engine, reaper::pitchSubModes(IntParam(c.params[0])));
    }
  });
  // As the default property, it lets a script write reaper[0] for reaper.projects[0].
  cls.AddDefaultProperty("projects", "integer", "tproject", [](Call& c) {
    if (c.name == "PROJECTS.GET") {
      c.result = ModelObjectValue(c.engine, reaper::projects(IntParam(c.params[0])), "TProject");
    }
  });
}

void AddReaperMethods(script::ClassDef& cls) {
  cls.AddMethod("function allColors: array of string;", [](Call& c) {
    std::vector<Value> names;
    for (const std::string& name : reaper::allColors()) {
      names.emplace_back(name);
    }
    c.result = Value::Array(std::move(names));
  });
  cls.AddMethod("function getColorName(clr: TColor): string;", [](Call& c) {
    // Only ordinals up to clrUnknown pass FromScript, so getColorName never receives a value
    // outside TColor.
    c.result = Value(reaper::getColorName(bindings::FromScript<TColor>(c.params[0])));
  });
  cls.AddMethod("function findMediaItem(aItem: TMediaItem): TItem;", [](Call& c) {
    // A TMediaItem is REAPER's own item pointer, not a model handle, so it comes from the engine's
    // instance and not from ModelParam. findMediaItem then leads to the wrapper, and null becomes
    // nil.
    auto* handle = static_cast<MediaItem*>(c.engine.InstanceOf(c.params[0], "TMediaItem"));
    c.result = ModelObjectValue(c.engine, reaper::findMediaItem(handle), "TItem");
  });
  cls.AddMethod("function GetOutputChannelName(channelIndex: integer): string;", [](Call& c) {
    c.result = Value(reaper::GetOutputChannelName(IntParam(c.params[0])));
  });
  cls.AddMethod("procedure Clear;", [](Call&) { reaper::Clear(); });
  cls.AddMethod("procedure Update;", [](Call&) { reaper::Update(); });
  cls.AddMethod("procedure unselectAllItems;", [](Call&) { reaper::unselectAllItems(); });
  cls.AddMethod("procedure unselectAllTracks;", [](Call&) { reaper::unselectAllTracks(); });
  cls.AddMethod("procedure unselectAllEnvelopePoints;",
                [](Call&) { reaper::unselectAllEnvelopePoints(); });
  cls.AddMethod("procedure unselectAll;", [](Call&) { reaper::unselectAll(); });
  cls.AddMethod("procedure copyKeymap(src, dst: string; kbIni: boolean = true; acts: integer=0; "
                "mults: integer=0; cycls: integer=0; mods: integer=0);",
                [](Call& c) {
                  reaper::copyKeymap(c.params[0].ToString(), c.params[1].ToString(),
                                     c.params[2].ToBool(), IntParam(c.params[3]),
                                     IntParam(c.params[4]), IntParam(c.params[5]),
                                     IntParam(c.params[6]));
                });
  cls.AddMethod(
      "function chooseOption(items : array of string; def : integer = -1) : integer;", [](Call& c) {
        // TextsParam keeps empty elements, so the options have the same positions as in the
        // script's array; an argument that is no array gives an empty list.
        c.result = bindings::ToScript(
            reaper::chooseOption(bindings::TextsParam(c.params[0]), IntParam(c.params[1])));
      });
  cls.AddMethod("procedure openProject(aName: String);",
                [](Call& c) { reaper::openProject(c.params[0].ToString()); });
  cls.AddMethod("function LoadKeymap(aResetSynchConf: boolean=false): boolean;",
                [](Call& c) { c.result = Value(reaper::LoadKeymap(c.params[0].ToBool())); });
}

// The static is initialised once, even if several threads call at the same time, and the library
// is const afterwards. Its handlers serve more than one engine, so they must take the engine and
// arguments from the Call and keep no state of their own.
std::shared_ptr<const script::Library> ReaperLibrary() {
  static const std::shared_ptr<const script::Library> Shared = [] {
    auto lib = std::make_shared<script::Library>();
    bindings::AddProjectClasses(*lib);
    bindings::AddTrackClass(*lib);
    bindings::AddItemClasses(*lib);

    script::ClassDef& reaper = lib->ExtendClass("reaper");
    reaper.SetErrorPrefixes({"REAPER."});
    AddReaperProperties(reaper);
    AddReaperMethods(reaper);

    // Extended, not added, so that further libraries can put methods on the same class, as
    // AddDescriber does with the ClassDef it is given.
    script::ClassDef& say = lib->ExtendClass("say");
    say.SetErrorPrefixes({"say."});
    say.AddMethod(
        "procedure track(tr : TTrack; const mininfo : boolean = false; const flag : boolean = "
        "false);",
        [](Call& c) {
          // The argument must be a TTrack, in contrast to methods made by AddDescriber, which hand
          // null to their describer for a foreign object.
          describe::track(ModelParam<TTrack>(c, 0, "TTrack"), c.params[1].ToBool(),
                          c.params[2].ToBool());
        });
    say.AddMethod(
        "procedure item(itm : TItem; const mininfo : boolean = false; const flag : boolean = "
        "false);",
        [](Call& c) {
          describe::item(ModelParam<TItem>(c, 0, "TItem"), c.params[1].ToBool(),
                         c.params[2].ToBool());
        });
    say.AddMethod("Procedure position(const pos : double; const timeunit : TTimeUnit = tuDefault; "
                  "const reset : boolean = false; const flag : boolean = false);",
                  [](Call& c) {
                    // The count passed to EnumParam is one past the last ordinal, so tuFrames
                    // itself is still accepted.
                    say::position(c.params[0].ToDouble(),
                                  EnumParam<TTimeUnit>(c.params[1], tuFrames + 1, "TTimeUnit"),
                                  c.params[2].ToBool(), c.params[3].ToBool());
                  });
    return std::shared_ptr<const script::Library>(std::move(lib));
  }();
  return Shared;
}

} // namespace

// The first engine registered pays for building the library; later ones only receive the pointer.
void RegisterReaperBindings(script::Engine& engine) {
  engine.AddLibrary(ReaperLibrary());
}

} // namespace qev::ext
