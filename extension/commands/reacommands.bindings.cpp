// The frame of the script bindings and the command execute adapter.
#include "extension/commands/reacommands.bindings.h"

#include "extension/commands/reacommands.adapters.h"
#include "extension/host/funcs.h"
#include "extension/host/speaker.h"

#include <stdexcept>

namespace qev::ext {

using script::Call;
using script::Value;

namespace {

// Builds one shared script library with the frame's functions and classes, and ties it to an
// engine by publishing the host as a script object under this name. RegisterFrameBindings has to
// run first, because the bindings find their host again through the engine that calls them.
// Assigning reaper.onInitialized only stores a routine name in the host; RunInitialized calls the
// stored routines later.
constexpr const char* HostObject = "___qevframehost";

// The library is shared between engines and its lambdas capture no host, so the host is looked up
// anew for each call.
TFrameHost& HostOf(script::Engine& engine) {
  TFrameHost* host = FrameHostOf(engine);
  if (host == nullptr) {
    throw std::runtime_error("The script bindings have no host");
  }
  return *host;
}

// dbl false looks only in the list being built.
TSection* FindSection(TFrameHost& host, const std::string& name, bool dbl) {
  if (host.Sections != nullptr) {
    for (TSection* section : *host.Sections) {
      if (SameTextAscii(section->objectName(), name)) {
        return section;
      }
    }
  }
  // Reached only when the list has no match, so a section still being built wins over a namesake
  // found by ByName.
  return dbl ? sections::ByName(name, true) : nullptr;
}

} // namespace

TFrameHost* FrameHostOf(script::Engine& engine) {
  // The cast relies on RegisterFrameBindings having stored a TFrameHost pointer under this same
  // class name.
  return static_cast<TFrameHost*>(engine.InstanceOf(engine.GetValue(HostObject), "TQevFrameHost"));
}

std::shared_ptr<const script::Library> FrameLibrary() {
  static const std::shared_ptr<const script::Library> Shared = [] {
    auto lib = std::make_shared<script::Library>();
    lib->AddClass("TQevFrameHost", "TObject");
    lib->SetFunctionErrorPrefix("funcAndProc.");

    AddCommandBindings(*lib);

    lib->AddMethod("function sections(aName: string; dbl: boolean=true): TSection;", [](Call& c) {
      TSection* found = FindSection(HostOf(c.engine), c.params[0].ToString(), c.params[1].ToBool());
      c.result = found == nullptr ? Value() : Value::Object(found, c.engine.FindClass("TSection"));
    });

    script::ClassDef& reaper = lib->AddClass("reaper", "TObject");
    reaper.SetErrorPrefixes({"REAPER."});
    reaper.AddEvent("onInitialized", "TNotifyEvent", [](Call& c) {
      const std::string routine = c.params[0].ToString();
      // An empty name or "0" (nil as text) adds nothing, and it does not remove names stored
      // earlier.
      if (!routine.empty() && routine != "0") {
        HostOf(c.engine).Initialized.push_back(routine);
      }
    });
    script::ClassDef& say = lib->AddClass("say", "TObject");
    say.SetErrorPrefixes({"say."});
    say.AddMethod("procedure text(const str : String; const flag : boolean = false);", [](Call& c) {
      TFrameHost& host = HostOf(c.engine);
      if (host.Say) {
        host.Say(c.params[0].ToString(), c.params[1].ToBool());
      } else {
        // Through say, as everything the extension speaks: a dialog that muffled its speech
        // joins a change handler's text with the value it speaks after it.
        say::text(c.params[0].ToString(), c.params[1].ToBool());
      }
    });
    return std::shared_ptr<const script::Library>(std::move(lib));
  }();
  return Shared;
}

void RegisterFrameBindings(script::Engine& engine, TFrameHost& host) {
  engine.AddLibrary(FrameLibrary());
  // The engine gets a plain pointer, so the host must outlive the scripts that use it.
  engine.Own().AddObject(HostObject, &host, "TQevFrameHost");
  if (host.Sections != nullptr) {
    for (TSection* section : *host.Sections) {
      engine.Own().AddObject(section->objectName(), section, "TSection");
    }
  }
}

bool RunInitialized(script::Engine& engine, TFrameHost& host) {
  bool ok = true;
  for (const std::string& routine : host.Initialized) {
    const script::RoutineRef ref = engine.FindRoutine(routine);
    // A name without a routine makes the result false, but the remaining routines still run.
    if (!ref) {
      ok = false;
      continue;
    }
    Value args[1] = {Value()};
    // The call stands left of &&, so it happens even when ok is already false.
    ok = engine.CallRoutine(ref, args) && ok;
  }
  return ok;
}

} // namespace qev::ext
