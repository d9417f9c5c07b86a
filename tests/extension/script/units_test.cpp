// Units compiled on their own and bound by name when the program is loaded: renaming by the unit
// handlers, names resolved in both directions, and compiled code that must be refused.
#include "tests/extension/script/script_fixture.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

namespace qev::ext::script::testing {
namespace {

class Units : public ::testing::Test {
protected:
  void SetUp() override {
    engine = MakeEngine(host);
    // Like the command system: a module named a/b is compiled on its own as qev\a\b.
    engine->OnGetUnit = [this](Engine& e, std::string& name, std::string& text) {
      auto source = sources.find(name);
      if (source == sources.end())
        return;
      std::string renamed = "qev\\" + name;
      for (char& c : renamed)
        if (c == '/')
          c = '\\';
      std::string code;
      ASSERT_TRUE(e.CompileUnit(source->second, code, renamed)) << e.ErrorMessage();
      files[renamed] = code;
      name = renamed;
      text.clear();
    };
    engine->OnGetILUnit = [this](Engine&, std::string& name, std::string& code) {
      asked.push_back(name);
      auto it = files.find(name);
      if (it != files.end())
        code = it->second;
    };
  }

  std::string Run(const std::string& program) {
    host.transcript.clear();
    std::string code;
    if (!engine->CompileProgram(program, code) || !engine->Load(code) || !engine->Run())
      return "ERROR: " + engine->ErrorMessage();
    return host.transcript;
  }

  FakeHost host;
  std::unique_ptr<Engine> engine;
  std::map<std::string, std::string> sources, files;
  std::vector<std::string> asked;
};

TEST_F(Units, RenamedUnitIsLoadedUnderItsNewName) {
  sources["tools/list"] = "int listCount() { return 3; }";
  EXPECT_EQ(Run("#include \"tools/list\"\n{ print(listCount()); }"), "3\n");
  EXPECT_EQ(asked, std::vector<std::string>{"qev\\tools\\list"});
}

TEST_F(Units, NamesAreBoundAcrossUnitsWhenLoaded) {
  // The unit uses a routine and a global of the program that includes it, and the program uses
  // the unit's global: none of them is known to the other's compile.
  sources["shared"] = "int unitCounter = 40;\n"
                      "void bump(int &x) { x = x + 1; }\n"
                      "void report() { print(programName() + \" \" + programTotal); }\n"
                      "{ unitCounter = unitCounter + 1; }";
  EXPECT_EQ(Run("#include \"shared\"\n"
                "int programTotal = 0;\n"
                "string programName() { return \"main\"; }\n"
                "{ int local = 1; bump(local); programTotal = unitCounter + local; report(); }"),
            "main 43\n");
}

TEST_F(Units, HandlerMayRenameWhileLoading) {
  sources["a"] = "string whoAmI() { return \"a\"; }";
  engine->OnGetILUnit = [this](Engine&, std::string& name, std::string& code) {
    asked.push_back(name);
    name = "renamed";
    code = files["qev\\a"];
  };
  EXPECT_EQ(Run("#include \"a\"\n{ print(whoAmI()); }"), "a\n");
}

TEST_F(Units, LoadFailsClearlyWhenAUnitDoesNotProvideAName) {
  sources["a"] = "int one() { return 1; }";
  std::string code;
  ASSERT_TRUE(engine->CompileProgram("#include \"a\"\n{ print(two()); }", code));
  EXPECT_FALSE(engine->Load(code));
  EXPECT_EQ(engine->ErrorMessage(), "Unknown routine: TWO");
  EXPECT_FALSE(engine->Run());
}

TEST_F(Units, SameRoutineInTwoUnitsIsRefused) {
  sources["a"] = "int one() { return 1; }";
  sources["b"] = "int one() { return 2; }";
  std::string code;
  ASSERT_TRUE(engine->CompileProgram("#include \"a\",\"b\"\n{ print(one()); }", code));
  EXPECT_FALSE(engine->Load(code));
  EXPECT_NE(engine->ErrorMessage().find("one"), std::string::npos) << engine->ErrorMessage();
  EXPECT_NE(engine->ErrorMessage().find("defined twice"), std::string::npos);
}

TEST_F(Units, WrongArgumentCountAgainstALateBoundRoutineIsALoadError) {
  sources["a"] = "int add(int x, int y) { return x + y; }";
  std::string code;
  ASSERT_TRUE(engine->CompileProgram("#include \"a\"\n{ print(add(1)); }", code));
  EXPECT_FALSE(engine->Load(code));
  EXPECT_EQ(engine->ErrorMessage(), "Wrong number of parameters for add: 1 given, 2 expected");
}

TEST_F(Units, InlineUnitTextIsCompiledIntoTheProgram) {
  engine->OnGetUnit = [](Engine&, std::string& name, std::string& text) {
    if (name == "qev")
      text = "#define greeting \"hi\"\nstring greet() { return greeting; }\n{ print(\"unit\"); }";
  };
  EXPECT_EQ(Run("#include \"qev\"\n#include \"qev\"\n{ print(greet()); }"), "unit\nhi\n");
}

// Compiled code is checked before anything of it is used.
TEST(CompiledCode, StaleForeignOrDamagedCodeIsRefused) {
  FakeHost host;
  auto engine = MakeEngine(host);
  std::string good, unit;
  ASSERT_TRUE(engine->CompileProgram("{ print(1); }", good));
  ASSERT_TRUE(engine->CompileUnit("int x() { return 1; }", unit));
  std::string newer = good;
  newer[8] = 9; // the format version follows the 8-byte magic
  std::string damaged = good;
  damaged[damaged.size() / 2] ^= 0x20;
  struct Case {
    std::string code;
    const char* message;
  } cases[] = {
      {"", "Not a compiled script file"},
      {"<?xml version=\"1.0\"?><program/>", "Not a compiled script file"},
      {newer, "Compiled script file of format version 9, this engine reads versions 2 to 5; "
              "recompile it"},
      {good.substr(0, good.size() - 3), "Compiled script file is truncated or has extra data"},
      {good + "x", "Compiled script file is truncated or has extra data"},
      {damaged, "Compiled script file is damaged (checksum mismatch)"},
      {unit, "The compiled code is a unit, not a program"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(engine->Load(c.code));
    EXPECT_EQ(engine->ErrorMessage(), c.message);
  }
  ASSERT_TRUE(engine->Load(good));
  EXPECT_TRUE(engine->Run());
}

TEST(CompiledCode, StructurallyBadCodeWithAValidChecksumIsRefused) {
  // Rebuilds a file around a module whose instruction points past its slots.
  ModuleCode m;
  m.isProgram = true;
  m.functions.emplace_back();
  m.functions[0].name = "$main";
  m.functions[0].slots = 1;
  m.functions[0].code = {Instr{Op::Move, 0, 7, 0}, Instr{Op::Ret0, 0, 0, 0}};
  m.functions[0].lines = {1, 1};
  FakeHost host;
  auto engine = MakeEngine(host);
  EXPECT_FALSE(engine->Load(WriteModule(m)));
  EXPECT_EQ(engine->ErrorMessage(),
            "Compiled script file is malformed: bad operand of Move in $main");
  m.functions[0].code = {Instr{Op::Jmp, 5, 0, 0}, Instr{Op::Ret0, 0, 0, 0}};
  EXPECT_FALSE(engine->Load(WriteModule(m)));
  m.functions[0].code = {Instr{Op::Call, 0, 0, 3}, Instr{Op::Ret0, 0, 0, 0}};
  m.sites.push_back(SiteDef{"PRINT", {}});
  EXPECT_FALSE(engine->Load(WriteModule(m)));
  EXPECT_EQ(engine->ErrorMessage(), "Compiled script file is malformed: call window out of range "
                                    "in $main");
  // The interpreter divides by a constant divisor without a check.
  for (uint32_t divisor : {0u, 0xFFFFFFFFu}) {
    m.functions[0].code = {Instr{Op::ModIK, 0, 0, divisor}, Instr{Op::Ret0, 0, 0, 0}};
    EXPECT_FALSE(engine->Load(WriteModule(m)));
    EXPECT_EQ(engine->ErrorMessage(), "Compiled script file is malformed: bad divisor of ModIK "
                                      "in $main");
  }
  // The interpreter reads the constant of a double instruction as a double without a look.
  m.consts.push_back(Literal{Literal::Kind::String, 0, 0, "x"});
  m.functions[0].code = {Instr{Op::MulDK, 0, 0, 0}, Instr{Op::Ret0, 0, 0, 0}};
  EXPECT_FALSE(engine->Load(WriteModule(m)));
  EXPECT_EQ(engine->ErrorMessage(), "Compiled script file is malformed: constant of MulDK in "
                                    "$main is no double");
  // The forms that loading makes skip the instruction after them: a file never holds them.
  m.functions[0].slots = 3;
  m.functions[0].code = {Instr{FirstLoadedOp, 0, 1, 2}, Instr{Op::Ret0, 0, 0, 0}};
  EXPECT_FALSE(engine->Load(WriteModule(m)));
  EXPECT_EQ(engine->ErrorMessage(), "Compiled script file is malformed");
}

// Files compiled by the fixed-width format before the current one (a program and the unit it
// includes, in data/) still load and run as they did; compiled again, the same source gives a
// smaller file that runs the same way.
TEST(CompiledCode, FilesOfTheEarlierFormatStillLoad) {
  const char* root = std::getenv("QEV_SOURCE_DIR");
  const std::string data =
      (root ? std::string(root) + "/tests/extension/script" : std::string(".")) + "/data/";
  auto read = [&](const std::string& name) {
    std::ifstream in(data + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string oldProgram = read("format2_program.il");
  const std::string oldUnit = read("format2_unit.il");
  ASSERT_FALSE(oldProgram.empty());
  ASSERT_FALSE(oldUnit.empty());
  const std::string expected = "hello\n370300367\n2.5\nn: -2\n";

  FakeHost oldHost;
  auto old = MakeEngine(oldHost);
  old->OnGetILUnit = [&](Engine&, std::string& name, std::string& code) {
    code = name == "tools" ? oldUnit : std::string();
  };
  ASSERT_TRUE(old->Load(oldProgram)) << old->ErrorMessage();
  ASSERT_TRUE(old->Run()) << old->ErrorMessage();
  EXPECT_EQ(oldHost.transcript, expected);

  // The sources they were compiled from.
  FakeHost host;
  auto engine = MakeEngine(host);
  std::string unit, program;
  ASSERT_TRUE(engine->CompileUnit("double half(double x) { return x / 2.0; }\n"
                                  "string label(string s, int n) { return s + \": \" + "
                                  "IntToStr(n); }\n",
                                  unit, "tools"));
  engine->OnGetUnit = [](Engine&, std::string&, std::string& text) { text.clear(); };
  ASSERT_TRUE(
      engine->CompileProgram("#include \"tools\"\n#define greeting \"hello\"\n"
                             "int counter = -70000;\nbool flag = true;\n"
                             "void step(int &n) {\n  n = n + 123456789;\n}\n"
                             "{\n  int i;\n  for (i = 0; i < 3; i++) step(counter);\n"
                             "  print(greeting);\n  print(counter);\n"
                             "  print(half(5.0));\n  if (flag) print(label(\"n\", -2));\n}\n",
                             program));
  EXPECT_LT(program.size(), oldProgram.size());
  EXPECT_LT(unit.size(), oldUnit.size());
  engine->OnGetILUnit = [&](Engine&, std::string& name, std::string& code) {
    code = name == "tools" ? unit : std::string();
  };
  ASSERT_TRUE(engine->Load(program)) << engine->ErrorMessage();
  ASSERT_TRUE(engine->Run()) << engine->ErrorMessage();
  EXPECT_EQ(host.transcript, expected);

  // Both forms describe the same code. (The call sites may differ: the compiler now records the
  // declared type of a global passed by reference, as it does for a local.)
  ModuleCode before, after;
  std::string error;
  ASSERT_TRUE(ReadModule(oldProgram, before, error)) << error;
  ASSERT_TRUE(ReadModule(program, after, error)) << error;
  ASSERT_EQ(before.functions.size(), after.functions.size());
  for (size_t i = 0; i < before.functions.size(); ++i) {
    EXPECT_EQ(before.functions[i].lines, after.functions[i].lines);
    ASSERT_EQ(before.functions[i].code.size(), after.functions[i].code.size());
    for (size_t k = 0; k < before.functions[i].code.size(); ++k) {
      const Instr& x = before.functions[i].code[k];
      const Instr& y = after.functions[i].code[k];
      EXPECT_TRUE(x.op == y.op && x.a == y.a && x.b == y.b && x.c == y.c) << i << ":" << k;
    }
  }
  ModuleCode again;
  ASSERT_TRUE(ReadModule(WriteModule(before), again, error)) << error;
  EXPECT_EQ(WriteModule(again), WriteModule(before));
}

} // namespace
} // namespace qev::ext::script::testing
