// Sections and commands as the algorithms see them: the section objects fill themselves with
// commands, cycles, multi-presses, key chains and long presses, run and look up commands by id or
// by name, and a command runs itself or hands its press to its section's key chains. Errors are
// reported at "TSection." and "TCommand.", and the script goes on.
#include "extension/commands/reacommands.adapters.h"
#include "extension/commands/reacommands.bindings.h"
#include "extension/host/funcs.commands.h"
#include "extension/host/funcs.h"
#include "extension/model/modelbase.h"

#include <cmath>

namespace qev::ext {

using script::Call;
using script::Value;

namespace {

TSection& SectionOf(Call& c) {
  return *static_cast<TSection*>(c.instance);
}

TCommand& CommandOf(Call& c) {
  return *static_cast<TCommand*>(c.instance);
}

// Texts of an array argument; anything but an array is an empty list, and an unassigned or null
// element an empty text.
std::vector<std::string> Texts(const Value& value) {
  std::vector<std::string> texts;
  if (value.IsArray()) {
    for (const Value& item : value.Items()) {
      texts.push_back(item.IsNull() || item.IsEmpty() ? std::string() : item.ToString());
    }
  }
  return texts;
}

bool Skipped(const std::string& text) {
  return text.empty() || text == "0";
}

Value CommandValue(script::Engine& engine, TCommand* command) {
  return command == nullptr ? Value() : Value::Object(command, engine.FindClass("TCommand"));
}

Value SectionValue(script::Engine& engine, TSection* section) {
  return section == nullptr ? Value() : Value::Object(section, engine.FindClass("TSection"));
}

// A command argument: a number of any width (a whole floating-point one too) is an id; anything
// else is read as text, which a decimal number resolves to the same id as the number.
bool NumericId(const Value& value, std::int32_t& id) {
  if (value.IsInt() || value.Kind() == script::ValueKind::Bool) {
    id = static_cast<std::int32_t>(value.ToInt());
    return true;
  }
  if (value.Kind() == script::ValueKind::Double &&
      std::trunc(value.RawDouble()) == value.RawDouble()) {
    id = static_cast<std::int32_t>(value.RawDouble());
    return true;
  }
  return false;
}

void AddCommandClass(script::Library& lib) {
  script::ClassDef& command = lib.AddClass("TCommand", "TObject");
  command.SetErrorPrefixes({"TCommand."});
  // A script's gag hands the press to the section's key chains and long presses instead of
  // running the command; the command system's own runs pass gag on as they always did.
  command.AddMethod("procedure execute(const gag: boolean=false);", [](Call& c) {
    TCommand& self = CommandOf(c);
    if (c.params[0].ToBool()) {
      self.Owner().HandleKeychain(self.ID, false);
    } else {
      self.execute(false);
    }
  });
  command.AddProperty("Owner", "TSection",
                      [](Call& c) { c.result = SectionValue(c.engine, &CommandOf(c).Owner()); });
  command.AddProperty("Name", "string", [](Call& c) { c.result = Value(CommandOf(c).Name()); });
  command.AddProperty("Desc", "string", [](Call& c) { c.result = Value(CommandOf(c).Desc()); });
  command.AddProperty("ShortDesc", "string",
                      [](Call& c) { c.result = Value(CommandOf(c).ShortDesc()); });
  command.AddProperty("ToggleDesc", "string",
                      [](Call& c) { c.result = Value(CommandOf(c).ToggleDesc()); });
  command.AddProperty("shortCut", "string",
                      [](Call& c) { c.result = Value(CommandOf(c).shortCut()); });
  command.AddProperty(
      "Data", "Variant", [](Call& c) { c.result = Value(CommandOf(c).Data); },
      [](Call& c) {
        CommandOf(c).Data =
            c.params[0].IsNull() || c.params[0].IsEmpty() ? std::string() : c.params[0].ToString();
      });
  command.AddProperty("isToggled", "Boolean",
                      [](Call& c) { c.result = Value(CommandOf(c).isToggled()); });
  command.AddProperty(
      "Toggle", "Boolean", [](Call& c) { c.result = Value(CommandOf(c).Toggle()); },
      [](Call& c) { CommandOf(c).SetToggle(c.params[0].ToBool()); });
  command.AddProperty("ID", "LongInt",
                      [](Call& c) { c.result = Value(std::int64_t{CommandOf(c).ID}); });
  command.AddEvent("onExecute", "TFSCommandExecuteEvent", [](Call& c) {
    CommandOf(c).OnExecute = CommandExecuteAdapter(c.engine, c.params[0].ToString());
  });
}

void AddSectionClass(script::Library& lib) {
  script::ClassDef& section = lib.AddClass("TSection", "TObject");
  section.SetErrorPrefixes({"TSection."});
  section.AddConstructor(
      "Constructor Create(aName : string; aID: cardinal=0; aGloFix: string='');", [](Call& c) {
        const std::string name = c.params[0].ToString();
        const auto id = static_cast<std::uint32_t>(c.params[1].ToInt());
        // Scripts run on the UI thread, whose current list is the one in force: an id of 0 takes
        // the next free id, and a section REAPER lacks is registered with it.
        c.result = SectionValue(c.engine, TSection::Create(name, id, c.params[2].ToString()));
      });
  section.AddMethod("procedure addActions(aCmds : array of variant);", [](Call& c) {
    for (const std::string& reference : Texts(c.params[0])) {
      if (!Skipped(reference)) {
        SectionOf(c).addActions(reference);
      }
    }
  });
  section.AddMethod("procedure addCommands(aCmds : array of string);", [](Call& c) {
    for (const std::string& element : Texts(c.params[0])) {
      if (Skipped(element)) {
        continue;
      }
      const std::string caption = LangText("_app_command") + ": " + LangText("_app_" + element);
      SectionOf(c).addCommands("QEV_COMMAND_" + UpperCaseAscii(Trim(element)), caption, -1);
    }
  });
  section.AddMethod("procedure addCmd(aCmds : array of string; aOnExecute : TEvent);", [](Call& c) {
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
        c.result = CommandValue(c.engine,
                                SectionOf(c).newCycle(c.params[0].ToString(), Texts(c.params[1])));
      });
  section.AddMethod(
      "function newMultipress(aCmdName : string; aIDS : array of string) : TCommand;", [](Call& c) {
        c.result = CommandValue(
            c.engine, SectionOf(c).newMultipress(c.params[0].ToString(), Texts(c.params[1])));
      });
  section.AddMethod("procedure newLongpress(aSrcCmd, aDstCmd: string);", [](Call& c) {
    SectionOf(c).newLongpress(c.params[0].ToString(), c.params[1].ToString());
  });
  section.AddMethod("procedure newKeychain(aCmdID : string; aIDS : array of string);", [](Call& c) {
    SectionOf(c).newKeychain(c.params[0].ToString(), Texts(c.params[1]));
  });
  section.AddMethod(
      "function CommandExecute(aID : variant; passhook : boolean = false) : boolean;", [](Call& c) {
        std::int32_t id = 0;
        const bool passhook = c.params[1].ToBool();
        c.result = Value(NumericId(c.params[0], id)
                             ? SectionOf(c).CommandExecute(id, passhook, nullptr, -1, -1, -1, true)
                             : SectionOf(c).CommandExecuteByName(c.params[0].ToString(), passhook,
                                                                 nullptr, -1, -1, -1, true));
      });
  section.AddMethod("function CommandExists(aID : variant): boolean;", [](Call& c) {
    std::int32_t id = 0;
    c.result = Value(NumericId(c.params[0], id)
                         ? SectionOf(c).CommandExists(id)
                         : SectionOf(c).CommandExists(std::string_view(c.params[0].ToString())));
  });
  section.AddMethod("function getToggleState(cmdID: variant): integer;", [](Call& c) {
    std::int32_t id = 0;
    if (!NumericId(c.params[0], id)) {
      id = CommandNameToId(c.params[0].ToString(), nullptr);
    }
    c.result = Value(std::int64_t{SectionOf(c).getToggleState(id)});
  });
  section.AddMethod("procedure showActionList;", [](Call& c) { SectionOf(c).showActionList(); });
  section.AddProperty("Name", "string", [](Call& c) { c.result = Value(SectionOf(c).Name()); });
  section.AddProperty("objectName", "string",
                      [](Call& c) { c.result = Value(SectionOf(c).objectName()); });
  section.AddProperty("Count", "LongInt",
                      [](Call& c) { c.result = Value(std::int64_t{SectionOf(c).Count()}); });
  section.AddProperty("ID", "LongInt",
                      [](Call& c) { c.result = Value(std::int64_t{SectionOf(c).UniqueId()}); });
  section.AddProperty("Data", "string", [](Call& c) { c.result = Value(SectionOf(c).Data); });
}

} // namespace

void AddCommandBindings(script::Library& lib) {
  AddCommandClass(lib);
  AddSectionClass(lib);
}

} // namespace qev::ext
