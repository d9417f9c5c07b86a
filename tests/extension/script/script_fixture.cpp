// The test host shared by the engine's test files.
#include "tests/extension/script/script_fixture.h"

namespace qev::ext::script::testing {

namespace {

// Builds the fake host that scripts in these tests talk to. TestLibrary makes one set of classes
// that all engines share, so its handlers hold no host of their own and find it through
// HostOf(c.engine) on each call. MakeEngine adds what belongs to a single host, above all the
// "__host" object that HostOf looks up, and must therefore come before anything that runs a
// handler. RunScript then compiles, runs and returns the transcript the handlers wrote.
std::string Join(const std::vector<Value>& items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i)
    out += (i ? "," : "") + items[i].ToString();
  return out;
}

} // namespace

// Needs an engine from MakeEngine. The cast relies on "__host" having been registered there with a
// FakeHost pointer.
FakeHost& HostOf(Engine& engine) {
  return *static_cast<FakeHost*>(
      engine.GetValue("__host").IsObject() ? engine.GetValue("__host").Instance() : nullptr);
}

std::shared_ptr<const Library> TestLibrary() {
  // Built on the first call and const from then on. Since several engines share it, nothing that
  // belongs to one host may be stored in it.
  static const std::shared_ptr<const Library> Shared = [] {
    auto lib = std::make_shared<Library>();
    // Has no members. The class is there so that the host pointer can be registered as an object.
    lib->AddClass("THost", "TObject");
    ClassDef& command = lib->AddClass("TCommand", "TObject");
    command.AddMethod("procedure execute(const gag: boolean=false);", [](Call& c) {
      auto* cmd = static_cast<FakeCommand*>(c.instance);
      ++cmd->executed;
      HostOf(c.engine).transcript +=
          "execute " + cmd->name + (c.params[0].ToBool() ? " gag" : "") + "\n";
    });
    command.AddProperty("name", "string", [](Call& c) {
      c.result = Value(static_cast<FakeCommand*>(c.instance)->name);
    });
    command.AddEvent("onExecute", "TCommandExecuteEvent", [](Call& c) {
      // Keeps the text form of the assigned value, which for a routine is its name.
      static_cast<FakeCommand*>(c.instance)->handler = c.params[0].ToString();
    });

    ClassDef& section = lib->AddClass("TSection", "TObject");
    // Makes a handler that logs its own label and the arguments. An array is put in brackets, so
    // addCmd with [1, 2] and routine p gives "addCmd [1,2] p". Only the pointer to the label is
    // captured, so pass string literals.
    auto record = [](const char* what) {
      return [what](Call& c) {
        std::string line = what;
        for (const Value& p : c.params)
          line += " " + (p.IsArray() ? "[" + Join(p.Items()) + "]" : p.ToString());
        HostOf(c.engine).calls.push_back(line);
      };
    };
    section.AddMethod("procedure addCmd(aCmds : array of string; aOnExecute : TEvent);",
                      record("addCmd"));
    section.AddMethod("procedure newCmd(aCmds : array of string; aOnExecute : TEvent; aCaption: "
                      "string=''; aData: variant=null; aToggleState : integer = -1);",
                      record("newCmd"));
    section.AddMethod("function newCycle(aCmdName : string; aIDS : array of string) : TCommand",
                      record("newCycle"));
    section.AddMethod(
        "function newMultipress(aCmdName : string; aIDS : array of string) : TCommand;",
        record("newMultipress"));
    section.AddMethod("procedure newLongpress(aSrcCmd, aDstCmd: string);", record("newLongpress"));
    section.AddMethod("procedure newKeychain(aCmdID : string; aIDS : array of string);",
                      record("newKeychain"));
    // Compares names exactly, case included, and sets no result when none matches. The host keeps
    // ownership of the command, and its address stays valid when the vector grows because the
    // vector holds unique_ptrs.
    section.AddMethod("function command(aName: string): TCommand", [](Call& c) {
      FakeHost& host = HostOf(c.engine);
      for (auto& cmd : host.commands)
        if (cmd->name == c.params[0].ToString()) {
          c.result = Value::Object(cmd.get(), c.engine.FindClass("TCommand"));
          return;
        }
    });
    // One handler serves both directions. Reading cell[2, 3] gives 2 * 10 + 3 = 23, and writing
    // brings the new value as a third parameter after the two indexes.
    section.AddIndexProperty("cell", "Integer, Integer", "Integer", [](Call& c) {
      if (c.name == "CELL.GET")
        c.result = Value(c.params[0].ToInt() * 10 + c.params[1].ToInt());
      else
        HostOf(c.engine).transcript += "cell " + c.params[0].ToString() + "," +
                                       c.params[1].ToString() + "=" + c.params[2].ToString() + "\n";
    });
    section.AddDefaultProperty(
        "items", "Integer", "string",
        [](Call& c) { c.result = Value("item" + c.params[0].ToString()); }, true);

    ClassDef& reaper = lib->AddClass("reaper", "TObject");
    // Appends instead of replacing, so several assignments in a script are all kept, in order.
    reaper.AddEvent("onInitialized", "TNotifyEvent", [](Call& c) {
      HostOf(c.engine).initialized.push_back(c.params[0].ToString());
    });
    reaper.AddMethod("procedure Update;",
                     [](Call& c) { HostOf(c.engine).transcript += "reaper.Update\n"; });
    ClassDef& say = lib->AddClass("say", "TObject");
    say.AddMethod("procedure text(const str : String; const flag : boolean = false);", [](Call& c) {
      HostOf(c.engine).transcript +=
          "say " + c.params[0].ToString() + (c.params[1].ToBool() ? " !" : "") + "\n";
    });
    // The defaults name g_male and lang_no_numeric, which are added only further down. This works
    // because a declaration keeps such defaults as names.
    say.AddMethod("procedure lang(const ident : string; const gender: TGender = g_male; const "
                  "numdecl : longint = lang_no_numeric; const flag : boolean = false);",
                  [](Call& c) {
                    HostOf(c.engine).transcript += "lang " + c.params[0].ToString() + " " +
                                                   c.params[1].ToString() + " " +
                                                   c.params[2].ToString() + "\n";
                  });
    lib->AddEnum("TGender", "g_male,g_female,g_neuter");
    lib->AddConst("lang_no_numeric", "integer", Value(int64_t{-2147483648LL}));
    // Knows the single text "Ctrl+A", for which it writes 65 and 2 into the var parameters. For
    // other texts it returns false and leaves both as they came.
    lib->AddMethod("function ParseKeyName(const Name: string; var Key: Word; var Mods: Word): "
                   "boolean;",
                   [](Call& c) {
                     if (c.params[0].ToString() != "Ctrl+A")
                       return void(c.result = Value(false));
                     c.params[1] = Value(int64_t{65});
                     c.params[2] = Value(int64_t{2});
                     c.result = Value(true);
                   });
    lib->AddMethod("function assigned(obj : TObject) : boolean;",
                   [](Call& c) { c.result = Value(c.params[0].ToInt() != 0); });
    return std::shared_ptr<const Library>(std::move(lib));
  }();
  return Shared;
}

std::unique_ptr<Engine> MakeEngine(FakeHost& host) {
  auto engine = std::make_unique<Engine>();
  engine->AddLibrary(TestLibrary());
  // Goes into the engine's own library, not the shared one, because the pointer belongs to this
  // host. The host must outlive the engine.
  engine->Own().AddObject("__host", &host, "THost");
  engine->Own().AddObject("sectionMain", &host.sectionMain, "TSection");
  engine->Own().AddMethod("procedure print(v: Variant);", [](Call& c) {
    HostOf(c.engine).transcript += c.params[0].ToString() + "\n";
  });
  // Each call appends the two commands, so a host used for a second engine holds both names twice,
  // and command() finds the first of each.
  for (const char* name : {"cmdA", "cmdB"})
    host.commands.push_back(std::make_unique<FakeCommand>(FakeCommand{name, {}, 0}));
  return engine;
}

std::string RunScript(Engine& engine, std::string_view text) {
  FakeHost& host = HostOf(engine);
  // Only the transcript starts afresh. The host's calls, initialized and commands carry over from
  // one run to the next.
  host.transcript.clear();
  // A program that fails to compile is not run. When it fails while running, the text printed up
  // to that point stays in front of the error.
  if (!engine.Compile(text) || !engine.Run())
    return host.transcript + "ERROR: " + engine.ErrorMessage() + " (line " +
           std::to_string(engine.ErrorPos().line) + ")";
  return host.transcript;
}

} // namespace qev::ext::script::testing
