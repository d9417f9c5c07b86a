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

constexpr const char* HostObject = "___qevframehost";

TFrameHost& HostOf(script::Engine& engine) {
  void* host = engine.InstanceOf(engine.GetValue(HostObject), "TQevFrameHost");
  if (host == nullptr) {
    throw std::runtime_error("The script bindings have no host");
  }
  return *static_cast<TFrameHost*>(host);
}

TSection& SectionOf(Call& c) {
  return *static_cast<TSection*>(c.instance);
}

std::vector<std::string> Texts(const Value& value) {
  std::vector<std::string> texts;
  if (value.IsArray()) {
    for (const Value& item : value.Items()) {
      texts.push_back(item.ToString());
    }
  } else if (!value.IsNull() && !value.IsEmpty()) {
    texts.push_back(value.ToString());
  }
  return texts;
}

Value CommandValue(script::Engine& engine, TCommand* command) {
  return command == nullptr ? Value() : Value::Object(command, engine.FindClass("TCommand"));
}

TSection* FindSection(TFrameHost& host, const std::string& name) {
  if (host.Sections != nullptr) {
    for (TSection* section : *host.Sections) {
      if (SameTextAscii(section->objectName(), name)) {
        return section;
      }
    }
  }
  return sections::ByName(name, true);
}

} // namespace

std::shared_ptr<const script::Library> FrameLibrary() {
  static const std::shared_ptr<const script::Library> Shared = [] {
    auto lib = std::make_shared<script::Library>();
    lib->AddClass("TQevFrameHost", "TObject");

    script::ClassDef& command = lib->AddClass("TCommand", "TObject");
    command.AddMethod("function execute(const gag: boolean=false): boolean;", [](Call& c) {
      c.result = Value(static_cast<TCommand*>(c.instance)->execute(c.params[0].ToBool()));
    });
    command.AddProperty("name", "string", [](Call& c) {
      c.result = Value(static_cast<TCommand*>(c.instance)->Name());
    });
    command.AddProperty("data", "string", [](Call& c) {
      c.result = Value(static_cast<TCommand*>(c.instance)->Data);
    });

    script::ClassDef& section = lib->AddClass("TSection", "TObject");
    section.AddMethod(
        "procedure addCmd(aCmds : array of string; aOnExecute : TEvent);", [](Call& c) {
          TCommandExecuteEvent handler = CommandExecuteAdapter(c.engine, c.params[1].ToString());
          for (const std::string& id : Texts(c.params[0])) {
            SectionOf(c).addCmd(id, handler);
          }
        });
    section.AddMethod("procedure newCmd(aCmds : array of string; aOnExecute : TEvent; aCaption: "
                      "string=''; aData: variant=null; aToggleState : integer = -1);",
                      [](Call& c) {
                        TCommandExecuteEvent handler =
                            CommandExecuteAdapter(c.engine, c.params[1].ToString());
                        const std::string data =
                            c.params[3].IsNull() ? std::string() : c.params[3].ToString();
                        for (const std::string& name : Texts(c.params[0])) {
                          SectionOf(c).newCmd(name, c.params[2].ToString(), handler, data,
                                              static_cast<int>(c.params[4].ToInt()));
                        }
                      });
    section.AddMethod(
        "function newCycle(aCmdName : string; aIDS : array of string) : TCommand", [](Call& c) {
          c.result = CommandValue(
              c.engine, SectionOf(c).newCycle(c.params[0].ToString(), Texts(c.params[1])));
        });
    section.AddMethod(
        "function newMultipress(aCmdName : string; aIDS : array of string) : TCommand;",
        [](Call& c) {
          c.result = CommandValue(
              c.engine, SectionOf(c).newMultipress(c.params[0].ToString(), Texts(c.params[1])));
        });
    section.AddMethod("procedure newLongpress(aSrcCmd, aDstCmd: string);", [](Call& c) {
      SectionOf(c).newLongpress(c.params[0].ToString(), c.params[1].ToString());
    });
    section.AddMethod(
        "procedure newKeychain(aCmdID : string; aIDS : array of string);",
        [](Call& c) { SectionOf(c).newKeychain(c.params[0].ToString(), Texts(c.params[1])); });
    section.AddProperty("name", "string", [](Call& c) { c.result = Value(SectionOf(c).Name()); });

    lib->AddMethod("function sections(const name: string): TSection;", [](Call& c) {
      TSection* found = FindSection(HostOf(c.engine), c.params[0].ToString());
      c.result = found == nullptr ? Value() : Value::Object(found, c.engine.FindClass("TSection"));
    });

    script::ClassDef& reaper = lib->AddClass("reaper", "TObject");
    reaper.AddEvent("onInitialized", "TNotifyEvent", [](Call& c) {
      const std::string routine = c.params[0].ToString();
      if (!routine.empty() && routine != "0") {
        HostOf(c.engine).Initialized.push_back(routine);
      }
    });
    script::ClassDef& say = lib->AddClass("say", "TObject");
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
    if (!ref) {
      ok = false;
      continue;
    }
    Value args[1] = {Value()};
    ok = engine.CallRoutine(ref, args) && ok;
  }
  return ok;
}

} // namespace qev::ext
