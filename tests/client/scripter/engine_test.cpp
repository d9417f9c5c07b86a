// The engine as hosts use it: creating, running, calling functions, variables, evaluation,
// the global engine and the line numbers of errors.
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.routinecode.h"
#include "common/utf.h"
#include "tests/client/scripter/value_text.h"

#include <gtest/gtest.h>

namespace qev::client {
namespace {

using testing::Text;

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

TEST(Engine, TakesTheCommentRightBeforeARoutineAsItsDescription) {
  struct Case {
    const char16_t* Script;
    const char16_t* Description;
  };
  for (const Case& c : {
           Case{u"// adds one\nfunction R: integer; begin result := 1; end;", u"// adds one"},
           Case{u"{ in braces }\r\n  procedure R; begin end;", u"{ in braces }"},
           Case{u"(* first *) { second }\nprocedure R; begin end;", u"{ second }"},
           Case{u"var x: integer;\nprocedure R; begin end;", u""},
           Case{u"// not before it\nvar x: integer;\nprocedure R; begin end;", u""},
       }) {
    THtScriptParser p(c.Script);
    p.Run();
    TScriptFunc* f = p.FindFunction(u"r");
    ASSERT_NE(f, nullptr) << common::Utf16ToUtf8(c.Script);
    EXPECT_EQ(f->Description, c.Description) << common::Utf16ToUtf8(c.Script);
  }
}

TEST(Engine, LeavesAnEmptyScriptWithoutTree) {
  THtScriptParser p(u"  { only a comment } ");
  p.Run();
  EXPECT_EQ(p.Tree, nullptr);
}

// Routines run compiled: what a host sees of them is what the statement tree gives — errors with
// their lines and call stack, hooks of globals, var parameters, halting — and an error that ends
// many calls at once leaves the engine as it found it.

TEST(CompiledRoutines, AnErrorDeepInRecursionNamesEveryCallAndLeavesTheEngineReady) {
  THtScriptParser p(u"function Down(n: integer): integer;\nbegin\n  if n = 0 then\n"
                    u"    result := 1 div n\n  else\n    result := Down(n - 1) + 1;\nend;\n"
                    u"function Sum(n: integer): integer;\nbegin\n  if n = 0 then\n"
                    u"    result := 0\n  else\n    result := Sum(n - 1) + n;\nend;");
  p.Run();
  const std::string error = ErrorOf([&] { p.RunFunction(u"Down", {Variant(2)}); });
  // The host's call has no line of its own (-1); each inner call names the line it came from.
  EXPECT_EQ(error, "Division by zero at line 3 \r\nDown [-1]\r\nDown [5]\r\nDown [5]\r\n");
  EXPECT_TRUE(p.DebugStack.empty());
  EXPECT_EQ(p.CallDepth, 0);
  // Frames, call stack and depth are whole again: deep recursion still reaches its limit only
  // where it did before, and ordinary calls give their results.
  for (int i = 0; i < 3; ++i)
    ErrorOf([&] { p.RunFunction(u"Down", {Variant(200)}); });
  EXPECT_EQ(Text(p.RunFunction(u"Sum", {Variant(190)})), "18145");
  EXPECT_EQ(ErrorOf([&] {
              p.RunFunction(u"Sum", {Variant(MaxCallDepth + 5)});
            }).rfind("Stack overflow", 0),
            0u);
  EXPECT_EQ(Text(p.RunFunction(u"Sum", {Variant(10)})), "55");
}

// An element written at an index worked out by an expression is an instruction of the routine's
// own code: the routine's variables stay in its frame, where a statement handed over would have
// put them back into their variables for every call.
TEST(CompiledRoutines, AnElementWrittenAtAWorkedIndexKeepsTheRoutineFramed) {
  THtScriptParser p(u"function Shift(n, k: integer): integer;\nvar a: array of integer;\n"
                    u"    i: integer;\nbegin\n  SetLength(a, n + k);\n  for i := 0 to n - 1 do\n"
                    u"    a[i + k] := i * 2;\n  result := a[n + k - 1] + a[k];\nend;");
  p.Run();
  EXPECT_EQ(Text(p.RunFunction(u"Shift", {Variant(5), Variant(2)})), "8");
  TRoutineCode* code = p.FindFunction(u"shift")->Code(p);
  ASSERT_NE(code, nullptr);
  EXPECT_TRUE(code->Framed());
}

TEST(CompiledRoutines, AnErrorCaughtByTheScriptEndsOnlyTheCallsInside) {
  THtScriptParser p(u"function Down(n: integer): integer;\nbegin\n  if n = 0 then\n"
                    u"    raise Exception.Create('bottom');\n  result := Down(n - 1) + 1;\nend;\n"
                    u"log := '';\nfor i := 1 to 3 do\n  try\n    Down(10);\n  except\n"
                    u"    on E: Exception do log := log + E.Message;\n  end;\n"
                    u"after := Down(0 + 0 * 1);");
  const std::string error = ErrorOf([&] { p.Run(); });
  EXPECT_EQ(Text(p.GetVar(u"log")), "bottombottombottom");
  EXPECT_EQ(error.rfind("bottom", 0), 0u) << error;
  EXPECT_TRUE(p.DebugStack.empty());
  EXPECT_EQ(p.CallDepth, 0);
}

TEST(CompiledRoutines, GlobalsReadAndWrittenInsideRoutinesRunTheirHooks) {
  // Per call of F with g above 2 afterwards: g + n reads g, the store writes it, the comparison
  // reads it and the result reads it again — as the statement tree does.
  THtScriptParser p(u"function F(n: integer): integer;\nbegin\n  g := g + n;\n"
                    u"  if g > 2 then\n    result := g\n  else\n    result := 0;\nend;\ng := 0;");
  p.Run();
  int reads = 0, writes = 0;
  p.OnGetVar = [&](TExVariable&) { ++reads; };
  p.OnSetVar = [&](TExVariable&) { ++writes; };
  EXPECT_EQ(Text(p.RunFunction(u"F", {Variant(5)})), "5");
  EXPECT_EQ(reads, 3);
  EXPECT_EQ(writes, 1);
}

TEST(CompiledRoutines, VarParametersWriteBackIntoTheCallersVariables) {
  THtScriptParser p(u"function Bump(var x: integer): integer;\nbegin\n  x := x + 1;\n"
                    u"  result := x;\nend;\n"
                    u"function Twice(): integer;\nvar v: integer;\nbegin\n  v := 10;\n"
                    u"  result := Bump(v) * 100 + Bump(v);\n  result := result * 100 + v;\nend;");
  p.Run();
  EXPECT_EQ(Text(p.RunFunction(u"Twice", {})), "111212");
  std::vector<Variant> args{Variant(41)};
  EXPECT_EQ(Text(p.RunVarFunction(u"Bump", args)), "42");
  EXPECT_EQ(Text(args[0]), "42");
}

TEST(CompiledRoutines, HaltStopsARoutineCalledFromACompiledOne) {
  THtScriptParser p(u"function Inner(n: integer): integer;\nbegin\n  result := n;\n"
                    u"  if n = 3 then\n    Stop();\nend;\n"
                    u"function Outer(): integer;\nvar i: integer;\nbegin\n  result := 0;\n"
                    u"  for i := 1 to 10 do\n    result := result + Inner(i);\nend;");
  int stops = 0;
  p.RegisterMagic(u"Stop", 0, [&](THtScriptParser& sender, TSlot*, int, Variant&) {
    ++stops;
    sender.Halt();
  });
  p.Run();
  // The pass that halted stores nothing: 1 + 2, and no later pass runs.
  EXPECT_EQ(Text(p.RunFunction(u"Outer", {})), "3");
  EXPECT_EQ(stops, 1);
}

TEST(CompiledRoutines, AHaltInAChainOfTextsLeavesTheTextAsItWas) {
  // The routine that halts is a part of the chain: its variable keeps the text it had, in either
  // form of the routines.
  for (const bool compiled : {true, false}) {
    THtScriptParser p(u"function Part(): string;\nbegin\n  Stop();\n  result := 'x';\nend;\n"
                      u"function Grow(): string;\nbegin\n  result := 'kept';\n"
                      u"  result := result + 'a' + Part() + 'b';\nend;");
    p.CompileRoutines = compiled;
    p.RegisterMagic(u"Stop", 0,
                    [](THtScriptParser& sender, TSlot*, int, Variant&) { sender.Halt(); });
    p.Run();
    EXPECT_EQ(Text(p.RunFunction(u"Grow", {})), "kept") << compiled;
    EXPECT_TRUE(p.GrowingTexts.empty());
  }
}

TEST(CompiledRoutines, TextsPassedAndReturnedThroughFramesKeepTheirValues) {
  // Texts in the frames of recursive calls: arguments, temporaries and results hold shared
  // storage, and frames used for texts are reused for integers and texts again.
  THtScriptParser p(u"function Rep(s: string; n: integer): string;\nbegin\n  if n = 0 then\n"
                    u"    result := ''\n  else\n    result := s + Rep(s, n - 1);\nend;\n"
                    u"function Sum(n: integer): integer;\nbegin\n  if n = 0 then\n"
                    u"    result := 0\n  else\n    result := Sum(n - 1) + n;\nend;\n"
                    u"function Both(n: integer): string;\nbegin\n"
                    u"  result := Rep('ab', n) + Rep('c', Sum(n) - Sum(n - 1));\nend;");
  p.Run();
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(Text(p.RunFunction(u"Both", {Variant(3)})), "abababccc");
    EXPECT_EQ(Text(p.RunFunction(u"Sum", {Variant(100)})), "5050");
    EXPECT_EQ(Text(p.RunFunction(u"Rep", {Variant(u"xy"), Variant(40)})).size(), 80u);
  }
}

TEST(CompiledRoutines, AnArgumentThatCannotBePassedFailsInsideTheRoutineCalled) {
  // From a routine and from a loop of the main program: the error is a script error with the
  // routine called on its call stack, in either form of the routines.
  const std::u16string routines = u"function F(n: integer): integer;\nbegin\n  result := n;\nend;\n"
                                  u"procedure G;\nbegin\n  F(a);\nend;\n"
                                  u"a := [1, 2];\n";
  for (const std::u16string call : {u"G();", u"for i := 1 to 2 do\n  F(a);"}) {
    std::string errors[2];
    for (const bool compiled : {true, false}) {
      THtScriptParser p(routines + call);
      p.CompileRoutines = compiled;
      errors[compiled] = ErrorOf([&] { p.Run(); });
      EXPECT_NE(errors[compiled].find("\nF ["), std::string::npos) << errors[compiled];
    }
    EXPECT_EQ(errors[true], errors[false]);
  }
}

TEST(CompiledRoutines, ACallSiteThatRanWithIntegersTakesOtherValuesAsTheTreeDoes) {
  // The calls in G run many times with integers first, then with values their parameters
  // convert or refuse, and one whose argument wraps around; literal arguments, one of them
  // converted at every call, are read where they are kept. Each gives what the statement tree
  // gives, errors with their call stack included.
  const std::u16string script =
      u"function F(n: integer; b: boolean): integer;\nbegin\n  if b then\n    result := n * 2\n"
      u"  else\n    result := -n;\nend;\n"
      u"function K(n: integer): integer;\nbegin\n  result := n;\nend;\n"
      u"function G(x, y: variant): integer;\nbegin\n  result := F(x, y) + F(x + 1, y) + K(x - 3);\n"
      u"  result := result + F(7, true) + K(2.5);\nend;\n"
      u"function Warm: integer;\nvar i: integer;\nbegin\n  result := 0;\n"
      u"  for i := 1 to 50 do\n    result := result + G(i, i mod 2 = 0);\nend;\n";
  const std::u16string calls[] = {u"Warm()",        u"G(3, true)", u"G('7', true)",
                                  u"G(2.5, false)", u"G(5, 1)",    u"G('x', true)",
                                  u"G(4, 'no')",    u"Warm()",     u"G(-2147483647, false)"};
  std::string results[2];
  for (const bool compiled : {true, false}) {
    THtScriptParser p(script);
    p.CompileRoutines = compiled;
    p.Run();
    for (const std::u16string& call : calls) {
      const std::string error = ErrorOf([&] { results[compiled] += Text(p.Evaluate(call)); });
      results[compiled] += " | " + error + "\n";
    }
    EXPECT_TRUE(p.DebugStack.empty());
    EXPECT_EQ(p.CallDepth, 0);
  }
  EXPECT_EQ(results[true], results[false]);
  EXPECT_NE(results[true].find("\nF ["), std::string::npos) << results[true];
}

TEST(CompiledRoutines, HaltStopsRecursionBetweenCompiledRoutines) {
  // Nothing but calls between compiled routines: a halt (here from a read hook, as a host or a
  // watchdog would) ends the whole recursion instead of letting it run to the end.
  THtScriptParser p(u"function Fib(n: integer): integer;\nbegin\n  if n < 2 then\n"
                    u"    result := n + g\n  else\n    result := Fib(n - 1) + Fib(n - 2);\nend;\n"
                    u"g := 0;");
  p.Run();
  int reads = 0;
  p.OnGetVar = [&](TExVariable&) {
    if (++reads == 100)
      p.Halt();
  };
  p.RunFunction(u"Fib", {Variant(30)});
  EXPECT_LT(reads, 200);
  EXPECT_TRUE(p.DebugStack.empty());
  EXPECT_EQ(p.CallDepth, 0);
}

} // namespace
} // namespace qev::client

namespace qev::client {
namespace {

// The main program keeps its globals in its frame while it runs compiled: whatever else looks at
// them meanwhile (the host, a routine, a hook) sees them as the statement trees leave them.
class MainProgramGlobals : public ::testing::TestWithParam<bool> {};

TEST_P(MainProgramGlobals, TheHostSeesAndChangesThemWhileTheProgramRuns) {
  THtScriptParser p(u"g := 1;\nfor i := 1 to 3 do\nbegin\n  g := g + 10;\n  Peek();\nend;\n"
                    u"h := g;");
  p.CompileRoutines = GetParam();
  std::string seen;
  p.RegisterMagic(u"Peek", 0, [&](THtScriptParser& s, TSlot*, int, Variant&) {
    seen += Text(s.GetVar(u"g")) + " ";
    s.SetVar(u"g", Variant(s.GetVar(u"g").AsInteger() * 2));
  });
  p.Run();
  EXPECT_EQ(seen, "11 32 74 ");
  EXPECT_EQ(Text(p.GetVar(u"h")), "148");
  EXPECT_EQ(Text(p.GetVar(u"i")), "4");
}

TEST_P(MainProgramGlobals, RoutinesReadAndWriteThemBetweenTheProgramsOwnSteps) {
  THtScriptParser p(u"function Bump(n: integer): integer;\nbegin\n  g := g + n;\n"
                    u"  result := g * 2;\nend;\n"
                    u"function Twice(n: integer): integer;\nbegin\n  result := n * 2;\nend;\n"
                    u"g := 1;\ntotal := 0;\nfor i := 1 to 3 do\n"
                    u"  total := total + Bump(i) + Twice(g);");
  p.CompileRoutines = GetParam();
  p.Run();
  EXPECT_EQ(Text(p.GetVar(u"g")), "7");
  EXPECT_EQ(Text(p.GetVar(u"total")), "52");
}

TEST_P(MainProgramGlobals, AFailureOrAHaltLeavesThemAsTheProgramLeftThem) {
  THtScriptParser failing(u"g := 5;\ns := 'kept';\nx := 1 div (g - 5);\ng := 6;");
  failing.CompileRoutines = GetParam();
  EXPECT_EQ(ErrorOf([&] { failing.Run(); }).rfind("Division by zero", 0), 0u);
  EXPECT_EQ(Text(failing.GetVar(u"g")), "5");
  EXPECT_EQ(Text(failing.GetVar(u"s")), "kept");
  THtScriptParser halted(u"g := 1;\nfor i := 1 to 5 do\nbegin\n  g := g * 3;\n"
                         u"  if i = 2 then\n    Stop();\nend;");
  halted.CompileRoutines = GetParam();
  halted.RegisterMagic(u"Stop", 0, [](THtScriptParser& s, TSlot*, int, Variant&) { s.Halt(); });
  halted.Run();
  EXPECT_EQ(Text(halted.GetVar(u"g")), "9");
  // A second run starts from what the first one left.
  halted.Run();
  EXPECT_EQ(Text(halted.GetVar(u"g")), "9");
}

TEST_P(MainProgramGlobals, HooksSetWhileTheProgramRunsSeeEveryLaterReadAndWrite) {
  THtScriptParser p(u"g := 0;\nfor i := 1 to 4 do\nbegin\n  if i = 3 then\n    Watch();\n"
                    u"  g := g + i;\nend;\nh := g;");
  p.CompileRoutines = GetParam();
  int reads = 0, writes = 0;
  p.RegisterMagic(u"Watch", 0, [&](THtScriptParser& s, TSlot*, int, Variant&) {
    s.OnGetVar = [&](TExVariable&) { ++reads; };
    s.OnSetVar = [&](TExVariable&) { ++writes; };
  });
  p.Run();
  EXPECT_EQ(Text(p.GetVar(u"h")), "10");
  // Passes 3 and 4 after the hooks: g + i reads two globals and writes g, the condition reads i,
  // and the last statement reads g and writes h.
  EXPECT_EQ(reads, 7);
  EXPECT_EQ(writes, 3);
}

INSTANTIATE_TEST_SUITE_P(CompiledAndTrees, MainProgramGlobals, ::testing::Bool());

} // namespace
} // namespace qev::client
