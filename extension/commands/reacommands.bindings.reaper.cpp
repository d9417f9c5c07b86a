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

Value ObjectValue(script::Engine& engine, void* object, const char* className) {
  return object == nullptr ? Value() : Value::Object(object, engine.FindClass(className));
}

TProject& ProjectOf(Call& c) {
  return *static_cast<TProject*>(c.instance);
}

TTrack* TrackParam(Call& c, std::size_t index) {
  return static_cast<TTrack*>(c.engine.InstanceOf(c.params[index], "TTrack"));
}

std::shared_ptr<const script::Library> ReaperLibrary() {
  static const std::shared_ptr<const script::Library> Shared = [] {
    auto lib = std::make_shared<script::Library>();
    lib->AddEnum("TTimeUnit", "tuDefault,tuMBP,tuMBT,tuHMSF,tuMinSec,tuSeconds,tuSamples,tuFrames");

    script::ClassDef& track = lib->AddClass("TTrack", "TObject");
    track.AddProperty("name", "string",
                      [](Call& c) { c.result = Value(static_cast<TTrack*>(c.instance)->name()); });
    track.AddProperty("index", "integer", [](Call& c) {
      c.result = Value(static_cast<std::int64_t>(static_cast<TTrack*>(c.instance)->index()));
    });

    script::ClassDef& project = lib->AddClass("TProject", "TObject");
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
    reaper.AddProperty("activeProject", "TProject", [](Call& c) {
      c.result = ObjectValue(c.engine, reaper::activeProject(), "TProject");
    });
    reaper.AddProperty("activeTrack", "TTrack", [](Call& c) {
      c.result = ObjectValue(c.engine, reaper::touchedTrack(), "TTrack");
    });

    script::ClassDef& say = lib->ExtendClass("say");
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
                                  static_cast<TTimeUnit>(c.params[1].ToInt()), c.params[2].ToBool(),
                                  c.params[3].ToBool());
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
