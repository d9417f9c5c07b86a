// The first members of the object model's script interface: the active project and its tracks,
// the play and edit positions, and speaking a track or a position. Each forwards to the object
// model; an error there reaches the algorithms' error report, never the running script.
#include "extension/commands/reacommands.bindings.h"
#include "extension/host/speaker.format.h"
#include "extension/host/speaker.h"
#include "extension/model/reaprojects.h"
#include "extension/model/reatracks.h"
#include "extension/model/speaker.describe.h"
#include "extension/model/ureaper.h"

namespace qev::ext {

using script::Call;
using script::Value;

namespace {

// A handle keeps its wrapper's weak reference; the engine frees it with the last script value.
class TModelHandle final : public script::ManagedObject {
public:
  explicit TModelHandle(const TObject* object) : Ref(object) {}
  TWeakObject Ref;
};

// Handles of freed wrappers leave the table once it has doubled since the last sweep.
void SweepHandles(TFrameHost& host) {
  if (host.Handles.size() < 2 * host.HandlesSwept + 64) {
    return;
  }
  for (auto it = host.Handles.begin(); it != host.Handles.end();) {
    it = IsFreedHandle(it->second) ? host.Handles.erase(it) : std::next(it);
  }
  host.HandlesSwept = host.Handles.size();
}

} // namespace

TObject* HandleTarget(void* managedInstance) {
  auto* handle = dynamic_cast<TModelHandle*>(static_cast<script::ManagedObject*>(managedInstance));
  return handle == nullptr ? nullptr : handle->Ref.Get();
}

bool IsFreedHandle(const script::Value& value) {
  return value.IsManaged() && HandleTarget(value.Instance()) == nullptr;
}

script::Value ModelObjectValue(script::Engine& engine, TObject* object, const char* className) {
  if (object == nullptr) {
    return Value();
  }
  const script::ClassDef* cls = engine.FindClass(className);
  TFrameHost* host = FrameHostOf(engine);
  if (host == nullptr) {
    return Value::Managed(new TModelHandle(object), cls);
  }
  Value& kept = host->Handles[object];
  // A freed wrapper's address may come back for a new one: its old handle stays freed.
  if (!kept.IsManaged() || HandleTarget(kept.Instance()) != object || kept.Class() != cls) {
    kept = Value::Managed(new TModelHandle(object), cls);
    SweepHandles(*host);
    return host->Handles[object];
  }
  return kept;
}

namespace {

Value ObjectValue(script::Engine& engine, TObject* object, const char* className) {
  return ModelObjectValue(engine, object, className);
}

TProject& ProjectOf(Call& c) {
  return ModelSelf<TProject>(c);
}

TTrack* TrackParam(Call& c, std::size_t index) {
  return ModelParam<TTrack>(c, index, "TTrack");
}

std::shared_ptr<const script::Library> ReaperLibrary() {
  static const std::shared_ptr<const script::Library> Shared = [] {
    auto lib = std::make_shared<script::Library>();

    script::ClassDef& track = lib->AddClass("TTrack", "TObject");
    track.SetErrorPrefixes({"TTrack.", "TTrack.get."});
    track.AddProperty("name", "string",
                      [](Call& c) { c.result = Value(ModelSelf<TTrack>(c).name()); });
    track.AddProperty("index", "integer", [](Call& c) {
      c.result = Value(static_cast<std::int64_t>(ModelSelf<TTrack>(c).index()));
    });

    script::ClassDef& project = lib->AddClass("TProject", "TObject");
    project.SetErrorPrefixes({"TProject."});
    project.AddProperty("Name", "string", [](Call& c) { c.result = Value(ProjectOf(c).Name()); });
    project.AddProperty("Position", "double",
                        [](Call& c) { c.result = Value(ProjectOf(c).Position()); });
    project.AddProperty("playPosition", "double",
                        [](Call& c) { c.result = Value(ProjectOf(c).playPosition()); });
    project.AddProperty("countTracks", "integer", [](Call& c) {
      c.result = Value(static_cast<std::int64_t>(ProjectOf(c).countTracks()));
    });
    project.AddProperty("activeTrack", "TTrack", [](Call& c) {
      c.result = ObjectValue(c.engine, ProjectOf(c).activeTrack(), "TTrack");
    });
    project.AddMethod(
        "function NextTrack(at : TTrack=nil; endfldr : boolean = false): TTrack;", [](Call& c) {
          c.result = ObjectValue(
              c.engine, ProjectOf(c).NextTrack(TrackParam(c, 0), c.params[1].ToBool()), "TTrack");
        });
    project.AddMethod("function prevTrack(at : TTrack=nil): TTrack;", [](Call& c) {
      c.result = ObjectValue(c.engine, ProjectOf(c).prevTrack(TrackParam(c, 0)), "TTrack");
    });

    script::ClassDef& reaper = lib->ExtendClass("reaper");
    reaper.SetErrorPrefixes({"REAPER."});
    reaper.AddProperty("activeProject", "TProject", [](Call& c) {
      c.result = ObjectValue(c.engine, reaper::activeProject(), "TProject");
    });
    reaper.AddProperty("activeTrack", "TTrack", [](Call& c) {
      c.result = ObjectValue(c.engine, reaper::touchedTrack(), "TTrack");
    });

    script::ClassDef& say = lib->ExtendClass("say");
    say.SetErrorPrefixes({"say."});
    say.AddMethod(
        "procedure track(tr : TTrack; const mininfo : boolean = false; const flag : boolean = "
        "false);",
        [](Call& c) {
          describe::track(TrackParam(c, 0), c.params[1].ToBool(), c.params[2].ToBool());
        });
    say.AddMethod("Procedure position(const pos : double; const timeunit : TTimeUnit = tuDefault; "
                  "const reset : boolean = false; const flag : boolean = false);",
                  [](Call& c) {
                    say::position(c.params[0].ToDouble(),
                                  EnumParam<TTimeUnit>(c.params[1], tuFrames + 1, "TTimeUnit"),
                                  c.params[2].ToBool(), c.params[3].ToBool());
                  });
    return std::shared_ptr<const script::Library>(std::move(lib));
  }();
  return Shared;
}

} // namespace

void RegisterReaperBindings(script::Engine& engine) {
  engine.AddLibrary(ReaperLibrary());
}

} // namespace qev::ext
