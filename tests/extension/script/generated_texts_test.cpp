// The program texts that the command system generates (the main-program and keymap-module
// templates, the procedures of action and command scripts, the registration calls), compiled and
// loaded the way the command system does it: the keymap module and its submodule compiled on
// their own and bound when the program is loaded.
#include "tests/extension/script/script_fixture.h"

#include <map>

namespace qev::ext::script::testing {
namespace {

// Compiles a generated main program with its keymap module and submodule, loads the result and
// runs it against a fake host whose records the tests compare. While the main program compiles,
// one callback supplies the included units: qev goes in as source, and the two keymap units are
// compiled separately and their code kept by name. Loading asks a second callback for that code,
// so compiling has to come first. Running then makes the registration calls, and the tests call
// the registered routines by the names the host received.
std::string Lines(std::initializer_list<const char*> lines) {
  std::string text;
  for (const char* line : lines) {
    // The separator goes in only once there is text, so an empty entry in the middle keeps its
    // empty line, while one at the very start would vanish. Nothing follows the last line.
    if (!text.empty())
      text += '\r';
    text += line;
  }
  return text;
}

// Uses names that it does not define: qevName() comes from the unit qev and
// ___current_keymap_implementation() from the keymap module. The handler for 40006 leaves ___d
// alone, unlike the other command handlers here. newKeychain and newLongpress sit in the
// initialized handler, so running the main block does not make those two calls.
const std::string MainProgram = Lines({
    "/* The algorithms' main program; generated from the algorithm sources. */",
    "#include \"$current_keymap_module$\",\"qev\"",
    "",
    "#define script_version \"1.2.3\"",
    "void ___qev_def_evntf_mute(TCommand self, bool &___d) {",
    "___d = true;",
    "self.execute;",
    "say.text(\"muted \" + qevName());",
    "}",
    "void ____qev40001a40002mainevnt(TCommand self, bool &___d) {",
    "___d = true;",
    "self.execute;",
    "say.text(self.name);",
    "}",
    "void ____qev40005mainevnt(TCommand self, bool &___d) {",
    "___d = true;",
    "say.text(\"alone\");",
    "}",
    "void ____qev40006mainevnt(TCommand self, bool &___d) {",
    "say.text(\"then the action\");",
    "}",
    "void ___mainreaqevinitializedevent(reaper sender) {",
    "sectionMain.newKeychain(\"40003\",[\"40001\",\"40002\"]);",
    "sectionMain.newLongpress(\"40001\",\"40004\");",
    "}",
    "{",
    "reaper.onInitialized=&___mainreaqevinitializedevent;",
    "sectionMain.addCmd([\"40010\"],&___qev_def_evntf_mute);",
    "sectionMain.addCmd([\"40001\",\"40002\"],&____qev40001a40002mainevnt);",
    "sectionMain.newCmd([\"tools\"],&____qev40005mainevnt);",
    "sectionMain.newCycle(\"ZOOM\",[\"40111\",\"40112\"]);",
    "sectionMain.newMultipress(\"X\",[\"40001\",\"40002\"]);",
    "___current_keymap_implementation();",
    "}",
});

const std::string QevModule = "string qevName() { return \"qev\"; }";

const std::string KeymapModule = Lines({
    "/* The current keymap's module; generated from the algorithm sources. */",
    "#include \"$current_keymap_submodule$\"",
    "",
    "#define keymap_version \"advanced-2.0\"",
    "void ____advanced_qev40020mainevnt(TCommand self, bool &___d) {",
    "say.text(submoduleText());",
    "}",
    "void ___currentkeymapinitializedevent(reaper sender) {",
    "say.text(\"keymap ready\");",
    "}",
    "void ___current_keymap_implementation() {",
    "sectionMain.addCmd([\"40020\"],&____advanced_qev40020mainevnt);",
    "}",
    "{",
    "reaper.onInitialized=&___currentkeymapinitializedevent;",
    "}",
});

const std::string Submodule = "string submoduleText() { return \"from the submodule\"; }";

// Compiles the main program and the keymap modules as the command system does and keeps the
// compiled units by name, as its files would.
class GeneratedTexts : public ::testing::Test {
protected:
  void SetUp() override {
    engine = MakeEngine(host);
    // Only qev is handed back as source through text. For the keymap units text stays as it was
    // and their code goes into compiled, to be bound at load.
    engine->OnGetUnit = [this](Engine& e, std::string& name, std::string& text) {
      requested.push_back(name);
      if (name == "qev") {
        text = QevModule;
        return;
      }
      std::string source = name == "$current_keymap_module$" ? KeymapModule : Submodule;
      std::string code;
      // Compiling the keymap module raises this callback again for its submodule, before the
      // module's own code is stored. A failed assertion leaves only this lambda, not the test.
      ASSERT_TRUE(e.CompileUnit(source, code, name)) << e.ErrorMessage();
      compiled[name] = code;
    };
    // A name without compiled code leaves code untouched. qev is not asked for here, since its
    // source was already taken in while compiling.
    engine->OnGetILUnit = [this](Engine&, std::string& name, std::string& code) {
      loaded.push_back(name);
      auto it = compiled.find(name);
      if (it != compiled.end())
        code = it->second;
    };
  }

  bool CompileAndLoad() {
    std::string code;
    return engine->CompileProgram(MainProgram, code) && engine->Load(code);
  }

  // The object stays owned by host.commands and the Value is given a bare pointer to it. An
  // unknown name gives an empty Value.
  Value Command(const char* name) {
    for (auto& c : host.commands)
      if (c->name == name)
        return Value::Object(c.get(), engine->FindClass("TCommand"));
    return {};
  }

  // Declared before engine, so it is destroyed after the engine that was made from it.
  FakeHost host;
  std::unique_ptr<Engine> engine;
  std::map<std::string, std::string> compiled;
  std::vector<std::string> requested, loaded;
};

TEST_F(GeneratedTexts, MainProgramRegistersItsCommandsWhenItRuns) {
  ASSERT_TRUE(CompileAndLoad()) << engine->ErrorMessage() << " line " << engine->ErrorPos().line;
  ASSERT_TRUE(engine->Run()) << engine->ErrorMessage();
  EXPECT_EQ(requested, (std::vector<std::string>{"$current_keymap_module$",
                                                 "$current_keymap_submodule$", "qev"}));
  EXPECT_EQ(loaded,
            (std::vector<std::string>{"$current_keymap_module$", "$current_keymap_submodule$"}));
  // The keymap's addCmd comes last because the main block calls ___current_keymap_implementation()
  // as its final statement.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"addCmd [40010] ___qev_def_evntf_mute",
                                                  "addCmd [40001,40002] ____qev40001a40002mainevnt",
                                                  "newCmd [tools] ____qev40005mainevnt   -1",
                                                  "newCycle ZOOM [40111,40112]",
                                                  "newMultipress X [40001,40002]",
                                                  "addCmd [40020] ____advanced_qev40020mainevnt"}));
  // The keymap module's main block runs first: it is a unit of the program.
  EXPECT_EQ(host.initialized, (std::vector<std::string>{"___currentkeymapinitializedevent",
                                                        "___mainreaqevinitializedevent"}));
  EXPECT_EQ(engine->GetValue("script_version").ToString(), "1.2.3");
  EXPECT_EQ(engine->GetValue("keymap_version").ToString(), "advanced-2.0");
}

TEST_F(GeneratedTexts, InitializedHandlersRunWhenTheHostCallsThem) {
  ASSERT_TRUE(CompileAndLoad() && engine->Run()) << engine->ErrorMessage();
  host.calls.clear();
  host.transcript.clear();
  for (const std::string& name : host.initialized) {
    ASSERT_TRUE(engine->IsRoutine(name));
    // A null sender will do, as neither handler reads it.
    Value args[1] = {Value::Object(nullptr, engine->FindClass("reaper"))};
    ASSERT_TRUE(engine->CallRoutine(engine->FindRoutine(name), args)) << engine->ErrorMessage();
  }
  EXPECT_EQ(host.transcript, "say keymap ready\n");
  EXPECT_EQ(host.calls, (std::vector<std::string>{"newKeychain 40003 [40001,40002]",
                                                  "newLongpress 40001 40004"}));
}

TEST_F(GeneratedTexts, CommandProceduresFollowTheirDirectiveThroughTheAdapter) {
  ASSERT_TRUE(CompileAndLoad() && engine->Run()) << engine->ErrorMessage();
  struct Case {
    const char* routine;
    bool doneIn;
    bool doneOut;
    const char* transcript;
  };
  // The 40006 handler runs with both starting values because it never sets ___d: false must stay
  // false and true must stay true. The mute routine is asked for in capitals, so the lookup has to
  // ignore letter case.
  const Case cases[] = {
      {"____qev40001a40002mainevnt", false, true, "execute cmdA\nsay cmdA\n"},
      {"___QEV_DEF_EVNTF_MUTE", false, true, "execute cmdA\nsay muted qev\n"},
      {"____qev40005mainevnt", false, true, "say alone\n"},
      {"____qev40006mainevnt", false, false, "say then the action\n"},
      {"____qev40006mainevnt", true, true, "say then the action\n"},
      {"____advanced_qev40020mainevnt", false, false, "say from the submodule\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.routine);
    host.transcript.clear();
    EventAdapter adapter(*engine, engine->FindRoutine(c.routine));
    // The routine takes ___d by reference, so its final value is read back from args[1] after the
    // call.
    Value args[2] = {Command("cmdA"), Value(c.doneIn)};
    ASSERT_TRUE(adapter.Invoke(args)) << engine->ErrorMessage();
    EXPECT_EQ(args[1].ToBool(), c.doneOut);
    EXPECT_EQ(host.transcript, c.transcript);
  }
}

TEST_F(GeneratedTexts, MissingKeymapModuleIsReplacedByHostDeclarationsAtLoad) {
  // Replaces only the load callback. Compiling still uses the real keymap module, so the names the
  // main program took from it have to be declared again here.
  engine->OnGetILUnit = [](Engine& e, std::string& name, std::string&) {
    if (name != "$current_keymap_module$")
      return;
    e.Own().AddMethod("procedure ___current_keymap_implementation;", nullptr);
    e.Own().AddConst("keymap_version", "string", Value("advanced-0.0.0.0"));
  };
  ASSERT_TRUE(CompileAndLoad()) << engine->ErrorMessage();
  ASSERT_TRUE(engine->Run()) << engine->ErrorMessage();
  EXPECT_EQ(host.initialized, std::vector<std::string>{"___mainreaqevinitializedevent"});
  EXPECT_EQ(engine->GetValue("keymap_version").ToString(), "advanced-0.0.0.0");
  EXPECT_FALSE(engine->IsRoutine("____advanced_qev40020mainevnt"));
  EXPECT_EQ(engine->FindGlobal("___current_keymap_implementation"), GlobalKind::HostFunction);
}

TEST_F(GeneratedTexts, ProgramRunsFromItsCompiledCodeAlone) {
  std::string code;
  ASSERT_TRUE(engine->CompileProgram(MainProgram, code)) << engine->ErrorMessage();
  // A fresh engine that never saw any source, as outside developer mode.
  FakeHost other;
  auto fresh = MakeEngine(other);
  // The copied callback still captures this fixture and reads its compiled map, which the
  // CompileProgram call above has filled.
  fresh->OnGetILUnit = engine->OnGetILUnit;
  ASSERT_TRUE(fresh->Load(code)) << fresh->ErrorMessage();
  ASSERT_TRUE(fresh->Run()) << fresh->ErrorMessage();
  // Five calls come from the main block and one from the keymap module's implementation.
  EXPECT_EQ(other.calls.size(), 6u);
  EXPECT_EQ(fresh->GetValue("script_version").ToString(), "1.2.3");
}

} // namespace
} // namespace qev::ext::script::testing
