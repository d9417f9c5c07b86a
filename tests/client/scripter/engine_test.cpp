// The engine as hosts use it: creating, running, calling functions, variables, evaluation,
// the global engine and the line numbers of errors.
#include "client/scripter/htscriptparse.h"
#include "common/utf.h"

#include <gtest/gtest.h>

namespace qev::client {
namespace {

std::string Text(const Variant& v) {
  return common::Utf16ToUtf8(v.ToText());
}

template <typename Call> std::string ErrorOf(Call call) {
  try {
    call();
  } catch (const ScriptException& e) {
    return e.what();
  }
  return "";
}

TEST(Engine, CallsScriptFunctionsFromTheHost) {
  THtScriptParser p(u"function Add(a: integer; b: integer = 10): integer;\n"
                    u"begin result := a + b; end;\n"
                    u"procedure SwapBoth(var x; var y);\n"
                    u"var t: variant; begin t := x; x := y; y := t; end;\n");
  p.Run();
  EXPECT_EQ(Text(p.RunFunction(u"add", {Variant(int32_t{1}), Variant(int32_t{2})})), "3");
  EXPECT_EQ(Text(p.RunFunction(u"ADD", {Variant(int32_t{1})})), "11");
  std::vector<Variant> args = {Variant(u"a"), Variant(u"b")};
  p.RunVarFunction(u"SwapBoth", args);
  EXPECT_EQ(Text(args[0]), "b");
  EXPECT_EQ(Text(args[1]), "a");
}

TEST(Engine, GivesOmittedParametersTheZeroOfTheirType) {
  THtScriptParser p(u"function Show(s: string; n: integer; d: double; v): string;\n"
                    u"begin result := '[' + s + ']' + IntToStr(n) + FloatToStr(d) + "
                    u"IntToStr(VarType(v)); end;");
  p.Run();
  EXPECT_EQ(Text(p.RunFunction(u"Show", {})), "[]000");
  EXPECT_EQ(Text(p.RunFunction(u"Show", {Variant(int32_t{5}), Variant(u"7")})), "[5]700");
}

TEST(Engine, KeepsDatesThroughAdditionAndSubtraction) {
  THtScriptParser p(u"");
  p.SetVar(u"d", Variant::OfDouble(varDate, 10));
  Variant later = p.Evaluate(u"d + 1");
  EXPECT_EQ(later.Type(), varDate);
  EXPECT_EQ(Text(later), "11");
  Variant difference = p.Evaluate(u"d - d");
  EXPECT_EQ(difference.Type(), varDate);
  EXPECT_EQ(Text(difference), "0");
}

TEST(Engine, FindsOnlyItsOwnFunctions) {
  THtScriptParser p(u"procedure Mine; begin end;");
  p.Run();
  EXPECT_NE(p.FindFunction(u"mine"), nullptr);
  EXPECT_EQ(p.FindFunction(u"Length"), nullptr);
  EXPECT_EQ(ErrorOf([&] { p.RunFunction(u"Length", {}); }), "Function Length not found");
}

TEST(Engine, RunsAFunctionIfItExistsOnceParsed) {
  THtScriptParser p(u"function F: integer; begin result := 5; end;");
  EXPECT_EQ(ErrorOf([&] { p.RunFunctionIfExists(u"F", {}); }), "Script is not parsed");
  p.Run();
  EXPECT_EQ(Text(p.RunFunctionIfExists(u"F", {})), "5");
  EXPECT_TRUE(p.RunFunctionIfExists(u"Missing", {}).IsNull());
}

TEST(Engine, ReadsAndWritesGlobals) {
  THtScriptParser p(u"var n: integer; begin n := n + 1; end;");
  EXPECT_TRUE(p.GetVar(u"unknown").IsNull());
  EXPECT_EQ(p.Vars.GetVariable(u"unknown", false), nullptr) << "reading creates nothing";
  p.SetVar(u"fresh", Variant(u"x"));
  EXPECT_EQ(Text(p.GetVar(u"FRESH")), "x");
  p.Run();
  p.SetVar(u"n", Variant(u"41"));
  EXPECT_EQ(p.GetVar(u"n").Type(), varInteger);
  p.Run();
  EXPECT_EQ(Text(p.GetVar(u"n")), "42");
}

TEST(Engine, EvaluatesTexts) {
  THtScriptParser p(u"var x: integer; begin x := 4; end;");
  p.Run();
  EXPECT_EQ(Text(p.Evaluate(u"x")), "4");
  EXPECT_EQ(Text(p.Evaluate(u"1+2")), "3");
  EXPECT_EQ(Text(p.Evaluate(u"x * 10")), "40");
}

TEST(Engine, EvaluatesBeforeItsFirstRun) {
  THtScriptParser p(u"x := 2;");
  EXPECT_EQ(Text(p.Evaluate(u"3 * 3")), "9");
  p.Run();
  p.Compile();
  EXPECT_EQ(Text(p.GetVar(u"x")), "2");
}

TEST(Engine, FreesHandledExceptionsTheScriptMade) {
  THtScriptParser p(u"for i := 1 to 50 do\n"
                    u"  try raise ECustomException.Create('x'); except end;\n"
                    u"kept := ECustomException.Create('kept');");
  p.Run();
  EXPECT_EQ(p.ScriptObjects.size(), 1u);
}

TEST(Engine, SeesSharedObjectsSetBeforeItWasCreated) {
  THtScriptGlobal& global = GetScriptGlobal();
  THtScriptParser before(u"");
  auto shared = std::make_unique<THtConsole>();
  global.SetObj(u"engineTestShared", shared.get());
  THtScriptParser after(u"");
  EXPECT_EQ(before.Vars.GetVariable(u"engineTestShared", false), nullptr);
  EXPECT_EQ(after.GetObj(u"engineTestShared"), shared.get());
  EXPECT_EQ(after.GetObj(u"scripter"), &after);
  global.SetObj(u"engineTestShared", nullptr);
}

TEST(Engine, ReportsParseErrorsWithTheLineAndUnit) {
  THtScriptParser main(u"x := 1;\ny := 2;\nz := ?;");
  EXPECT_EQ(ErrorOf([&] { main.Run(); }), "Unexpected symbol ? at line 3");
  THtScriptParser withUnit(u"program p; uses util; begin end.");
  withUnit.OnGetUnit = [](THtScriptParser&, const std::u16string&, std::u16string& text) {
    text = u"unit util;\ninterface\n\n?";
    return true;
  };
  EXPECT_EQ(ErrorOf([&] { withUnit.Run(); }), "Unexpected symbol ? at line 4 unit util");
}

TEST(Engine, ReportsRunTimeErrorsWithTheLineCountedFromZero) {
  THtScriptParser p(u"x := 1 div 0;");
  const std::string error = ErrorOf([&] { p.Run(); });
  EXPECT_EQ(error.substr(0, error.find('\r')), "Division by zero at line 0 ");
  EXPECT_EQ(p.ExceptionLineText, u"x := 1 div 0;");
}

TEST(Engine, NamesTheCallStackOfAFailure) {
  THtScriptParser p(u"procedure Inner;\nbegin\n  x := 1 div 0;\nend;\n"
                    u"procedure Outer;\nbegin\n  Inner();\nend;\nOuter();");
  const std::string error = ErrorOf([&] { p.Run(); });
  EXPECT_EQ(error, "Division by zero at line 2 \r\nOuter [8]\r\nInner [6]\r\n");
}

TEST(Engine, StopsRunawayRecursionWithAScriptError) {
  THtScriptParser p(u"function Down(n: integer): integer; begin result := Down(n + 1); end;\n"
                    u"Down(0);");
  const std::string error = ErrorOf([&] { p.Run(); });
  EXPECT_EQ(error.rfind("Stack overflow", 0), 0u) << error;
  // The engine is still usable afterwards.
  EXPECT_EQ(Text(p.Evaluate(u"2 + 2")), "4");
}

TEST(Engine, DirectPathsOfStatementsRunTheHooksOfGlobals) {
  // Globals carry the engine's hooks, so a sum, a comparison and an element write of them run
  // the hooks as the general path does: once per read of a variable, once per write.
  THtScriptParser p(u"x := 0;\na := [0, 0, 0];\nfor i := 1 to 3 do\nbegin\n  x := x + i;\n"
                    u"  if x > 2 then\n    x := x - 1;\n  a[1] := x;\nend;");
  int reads = 0, writes = 0;
  p.OnGetVar = [&](TExVariable&) { ++reads; };
  p.OnSetVar = [&](TExVariable&) { ++writes; };
  p.Run();
  EXPECT_EQ(Text(p.Evaluate(u"x")), "4");
  EXPECT_EQ(Text(p.Evaluate(u"a[1]")), "4");
  EXPECT_EQ(reads, 19);
  EXPECT_EQ(writes, 10);
}

TEST(Engine, HaltInAConditionStopsTheBranchOnTheDirectPaths) {
  THtScriptParser p(u"function Run(): integer;\nvar a, b: integer;\n    v: array of integer;\n"
                    u"begin\n  a := 1;\n  b := 2;\n  SetLength(v, 2);\n  result := 7;\n"
                    u"  if Stop() then\n    result := a + b;\n  v[0] := Stop();\n"
                    u"  log := IntToStr(result) + ' ' + IntToStr(v[0]);\nend;");
  p.RegisterMagic(u"Stop", 0, [](THtScriptParser& sender, TSlot*, int, Variant& result) {
    sender.Halt();
    result = Variant(true);
  });
  p.Run();
  EXPECT_EQ(Text(p.RunFunction(u"Run", {})), "7");
  EXPECT_EQ(Text(p.GetVar(u"log")), "");
}

TEST(Engine, GrowsItsRunStackAsNeeded) {
  std::u16string literal = u"[";
  for (int i = 0; i < 3000; ++i)
    literal += (i ? u", " : u"") + IntToText(i);
  literal += u"]";
  THtScriptParser p(u"function Deep(n: integer): integer;\nbegin\n  if n = 0 then\n"
                    u"    result := Length(" +
                    literal +
                    u")\n  else\n"
                    u"    result := Deep(n - 1) + Length(" +
                    literal + u");\nend;");
  p.Run();
  EXPECT_EQ(Text(p.RunFunction(u"Deep", {Variant(int32_t{20})})), "63000");
}

TEST(Engine, EvaluatesLongExpressionsWithoutDeepRecursion) {
  std::u16string sum = u"1";
  for (int i = 0; i < 20000; ++i)
    sum += u" + (1 - 0)";
  THtScriptParser p(u"");
  EXPECT_EQ(Text(p.Evaluate(sum)), "20001");
}

class ConsoleLines : public THtScriptDebugger {
public:
  void OnConsoleLog(THtScriptParser&, THtConsoleMessageType type,
                    const std::u16string& text) override {
    Lines.push_back(std::to_string(type) + " " + common::Utf16ToUtf8(text));
  }
  std::vector<std::string> Lines;
};

TEST(Console, TimesLabelsOnTheProcessClock) {
  platform::ManualClock clock;
  auto* console = dynamic_cast<THtConsole*>(GetScriptGlobal().GetObj(u"console"));
  ASSERT_NE(console, nullptr);
  console->SetClock(clock);
  ConsoleLines lines;
  THtScriptParser p(u"procedure Start(); begin console.time('t'); console.time('t'); end;\n"
                    u"procedure Stop(); begin console.timeEnd('t'); console.timeEnd('t'); end;");
  p.InstanceDebugger = &lines;
  p.Run();
  p.RunFunction(u"Start", {});
  clock.Advance(std::chrono::milliseconds(250));
  p.RunFunction(u"Start", {}); // a running label keeps its start
  clock.Advance(std::chrono::milliseconds(100));
  p.RunFunction(u"Stop", {});
  EXPECT_EQ(lines.Lines, (std::vector<std::string>{"2 t: 350ms"}));
  static const platform::RealClock real;
  console->SetClock(real);
}

TEST(Engine, LeavesAnEmptyScriptWithoutTree) {
  THtScriptParser p(u"  { only a comment } ");
  p.Run();
  EXPECT_EQ(p.Tree, nullptr);
}

} // namespace
} // namespace qev::client
