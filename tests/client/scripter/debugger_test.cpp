// The engine under a debugger, driven through a test observer that acts at each pause as a
// development environment would: breakpoints with pass counts and conditions, stepping over and
// into routines, running to a line and until a routine returns, the variables and call stack of a
// paused script, and a paused engine refusing to be freed. Each script runs with its routines and
// loops compiled, as statement trees, and compiled after a first run without a debugger (the
// compiled code then has to start going through the debugger's checks).
#include "client/scripter/htscriptparse.h"
#include "common/utf.h"
#include "tests/client/scripter/value_text.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace qev::client {
namespace {

using testing::Text;

// At each pause it notes where the script stands (line, the routines running) and does what the
// test gave it for that pause; with nothing left to do it lets the script run on.
class ScriptedDebugger : public THtScriptDebugger {
public:
  using TAction = std::function<void(THtScriptParser&)>;
  std::vector<TAction> Actions;
  std::vector<int> Lines;
  std::vector<std::string> Stacks;
  int Pauses = 0;
  int Resumes = 0;

  void OnPause(THtScriptParser& engine) override {
    ++Pauses;
    fEngine = &engine;
    Lines.push_back(engine.CurrentLine());
    std::string stack;
    for (const THtDebugCall& call : GetStack(engine))
      stack += common::Utf16ToUtf8(call.Name) + "@" + std::to_string(call.Line) + " ";
    Stacks.push_back(stack);
  }
  void OnResume(THtScriptParser&) override { ++Resumes; }
  void ProcessMessages() override {
    const size_t pause = static_cast<size_t>(Pauses) - 1;
    if (fActed > pause) {
      fEngine->Continue(); // the action left the mode as it was
      return;
    }
    fActed = static_cast<size_t>(Pauses);
    if (pause < Actions.size())
      Actions[pause](*fEngine);
    else
      ContinueExecution(*fEngine);
  }

private:
  THtScriptParser* fEngine = nullptr;
  size_t fActed = 0;
};

// How the engine runs the script's routines and loops.
enum class TForm { Compiled, Trees, CompiledBeforeWatching };

const TForm Forms[] = {TForm::Compiled, TForm::Trees, TForm::CompiledBeforeWatching};

std::string Name(TForm form) {
  return form == TForm::Compiled ? "compiled" : form == TForm::Trees ? "trees" : "compiled before";
}

// An engine over the script, parsed (breakpoints need the code marks), with the debugger
// attached; `prepare` sets breakpoints or a mode before the run.
std::unique_ptr<THtScriptParser> Engine(const std::u16string& script, TForm form,
                                        ScriptedDebugger& debugger) {
  auto engine = std::make_unique<THtScriptParser>(script);
  engine->CompileRoutines = form != TForm::Trees;
  if (form == TForm::CompiledBeforeWatching) {
    engine->Run(); // every routine and loop built and run once, with nothing watching
  } else {
    engine->Parse();
    engine->Compile();
  }
  engine->InstanceDebugger = &debugger;
  return engine;
}

std::string Value(THtScriptParser& engine, const char16_t* name) {
  TExVariable* v = engine.GetDebugVariable(name);
  return v ? Text(v->FValue) : "(none)";
}

// A routine with a loop: line 5 runs once per pass.
const std::u16string Summing = u"function Sum(n: integer): integer;\n" // 0
                               u"var i, s: integer;\n"
                               u"begin\n"
                               u"  s := 0;\n"
                               u"  for i := 1 to n do\n"
                               u"    s := s + i;\n" // 5
                               u"  result := s;\n"
                               u"end;\n"
                               u"total := Sum(10);\n"; // 8

TEST(Debugger, StopsAtABreakpointFromItsPassCountOn) {
  for (const TForm form : Forms) {
    ScriptedDebugger debugger;
    std::vector<std::string> seen;
    auto note = [&](THtScriptParser& p) {
      seen.push_back(Value(p, u"i") + "/" + Value(p, u"s"));
      p.Continue();
    };
    debugger.Actions.assign(8, note);
    auto engine = Engine(Summing, form, debugger);
    ASSERT_NE(engine->AddBreakPoint(u"Program", 5, 3), nullptr);
    engine->Run();
    EXPECT_EQ(seen, (std::vector<std::string>{"3/3", "4/6", "5/10", "6/15", "7/21", "8/28", "9/36",
                                              "10/45"}))
        << Name(form);
    EXPECT_EQ(debugger.Pauses, 8);
    EXPECT_EQ(debugger.Resumes, 8);
    EXPECT_EQ(Text(engine->GetVar(u"total")), "55");
    EXPECT_FALSE(engine->Paused());
  }
}

TEST(Debugger, StopsAtABreakpointOnlyWhereItsConditionHolds) {
  for (const TForm form : Forms) {
    ScriptedDebugger debugger;
    std::vector<std::string> seen;
    debugger.Actions.assign(4, [&](THtScriptParser& p) {
      seen.push_back(Value(p, u"i"));
      p.Continue();
    });
    auto engine = Engine(Summing, form, debugger);
    ASSERT_NE(engine->AddBreakPoint(u"Program", 5, 0, u"(s > 20) and (i mod 2 = 1)"), nullptr);
    engine->Run();
    EXPECT_EQ(seen, (std::vector<std::string>{"7", "9"})) << Name(form);
    EXPECT_EQ(Text(engine->GetVar(u"total")), "55");
  }
}

// The element written is the assignment's, not a step of its own: one pause per pass of the line,
// also where the value must be converted for the element.
TEST(Debugger, StopsOncePerPassOfALineThatWritesAnElement) {
  for (const TForm form : Forms) {
    ScriptedDebugger debugger;
    auto engine = Engine(u"var a: array of integer;\nbegin\n  SetLength(a, 3);\n"
                         u"  for i := 0 to 2 do\n    a[i] := '7';\n  n := a[0] + a[2];\nend;\n",
                         form, debugger);
    engine->AddBreakPoint(u"Program", 4);
    engine->Run();
    EXPECT_EQ(debugger.Lines, (std::vector<int>{4, 4, 4})) << Name(form);
    EXPECT_EQ(Text(engine->GetVar(u"n")), "14");
  }
}

TEST(Debugger, TakesNoBreakpointWhereNoCodeStandsAndNoneTwice) {
  ScriptedDebugger debugger;
  auto engine = Engine(Summing, TForm::Compiled, debugger);
  EXPECT_EQ(engine->AddBreakPoint(u"Program", 2), nullptr); // "begin"
  EXPECT_NE(engine->AddBreakPoint(u"Program", 6), nullptr);
  EXPECT_EQ(engine->AddBreakPoint(u"Program", 6), nullptr);
  EXPECT_TRUE(engine->HasCodeAt(u"Program", 5));
  EXPECT_FALSE(engine->HasCodeAt(u"Program", 7));
  engine->ToggleBreakpoint(u"Program", 6);
  engine->Run();
  EXPECT_EQ(debugger.Pauses, 0);
  EXPECT_EQ(debugger.GetLinesAttributes(*engine, u"Program")[5], 1);
}

// A routine called from a line of the main program, and one called from a compiled loop.
const std::u16string Calling = u"function Twice(x: integer): integer;\n" // 0
                               u"begin\n"
                               u"  result := x * 2;\n" // 2
                               u"end;\n"
                               u"a := 1;\n"
                               u"b := Twice(a);\n" // 5
                               u"c := b + 1;\n"
                               u"s := 0;\n"
                               u"for i := 1 to 3 do\n"
                               u"  s := s + Twice(i);\n" // 9
                               u"d := s;\n";             // 10

TEST(Debugger, StepsOverARoutineCall) {
  for (const TForm form : Forms) {
    ScriptedDebugger debugger;
    debugger.Actions = {[](THtScriptParser& p) { p.StepOver(); },
                        [](THtScriptParser& p) { p.StepOver(); }};
    auto engine = Engine(Calling, form, debugger);
    engine->AddBreakPoint(u"Program", 5);
    engine->Run();
    EXPECT_EQ(debugger.Lines, (std::vector<int>{5, 6, 7})) << Name(form);
    EXPECT_EQ(Text(engine->GetVar(u"d")), "12");
  }
}

TEST(Debugger, StepsIntoARoutineAndBackOutToItsCaller) {
  for (const TForm form : Forms) {
    ScriptedDebugger debugger;
    std::string inside;
    debugger.Actions = {[](THtScriptParser& p) { p.TraceInto(); },
                        [&](THtScriptParser& p) {
                          inside = Value(p, u"x") + " " + Value(p, u"s");
                          p.StepOver();
                        }};
    auto engine = Engine(Calling, form, debugger);
    engine->AddBreakPoint(u"Program", 9, 2); // the loop's second pass
    engine->Run();
    // Into Twice from the loop's second pass, then out of it at the loop's next pass.
    EXPECT_EQ(debugger.Lines, (std::vector<int>{9, 2, 9})) << Name(form);
    EXPECT_EQ(debugger.Stacks[1], "Twice@2 ") << Name(form);
    EXPECT_EQ(debugger.Stacks[2], "") << Name(form);
    EXPECT_EQ(inside, "2 2") << Name(form);
    EXPECT_EQ(Text(engine->GetVar(u"d")), "12");
  }
}

TEST(Debugger, RunsToALineAndUntilARoutineReturns) {
  for (const TForm form : Forms) {
    ScriptedDebugger debugger;
    std::string atLine;
    debugger.Actions = {[](THtScriptParser& p) { p.RuntoCursor(u"program", 9); },
                        [&](THtScriptParser& p) {
                          atLine = Value(p, u"i") + " " + Value(p, u"s");
                          p.TraceInto();
                        },
                        [](THtScriptParser& p) { p.RunUntilReturn(); }};
    auto engine = Engine(Calling, form, debugger);
    engine->AddBreakPoint(u"Program", 5);
    engine->Run();
    EXPECT_EQ(debugger.Lines, (std::vector<int>{5, 9, 2, 9})) << Name(form);
    EXPECT_EQ(atLine, "1 0") << Name(form);
    // Returned from the first pass's call: the next pass is the loop's second.
    EXPECT_EQ(debugger.Stacks[3], "") << Name(form);
    EXPECT_EQ(Text(engine->GetVar(u"d")), "12");
  }
}

// Routines calling routines, one of them recursive: each shows its own variables and the line it
// stands at.
const std::u16string Nested = u"function Depth(n: integer): integer;\n" // 0
                              u"var here: integer;\n"
                              u"begin\n"
                              u"  here := n * 10;\n"
                              u"  if n = 0 then\n"
                              u"    result := here\n" // 5
                              u"  else\n"
                              u"    result := Depth(n - 1) + here;\n" // 7
                              u"end;\n"
                              u"function Outer(k: integer): integer;\n"
                              u"var mine: integer;\n" // 10
                              u"begin\n"
                              u"  mine := k + 100;\n"
                              u"  result := Depth(k) + mine;\n" // 13
                              u"end;\n"
                              u"g := 'global';\n" // 15
                              u"v := Outer(2);\n";

TEST(Debugger, ShowsTheVariablesAndCallsOfAPausedScript) {
  for (const TForm form : Forms) {
    ScriptedDebugger debugger;
    std::string values;
    debugger.Actions = {[&](THtScriptParser& p) {
      values = Value(p, u"n") + " " + Value(p, u"here") + " " + Value(p, u"mine") + " " +
               Value(p, u"k") + " " + Value(p, u"g") + " " + Value(p, u"nothing") + " " +
               Text(debugger.Evaluate(p, u"Length(g) + n + here"));
      p.Continue();
    }};
    auto engine = Engine(Nested, form, debugger);
    engine->AddBreakPoint(u"Program", 5);
    engine->Run();
    ASSERT_EQ(debugger.Pauses, 1) << Name(form);
    // The innermost run of Depth is what its names find.
    EXPECT_EQ(values, "0 0 102 2 global (none) 6") << Name(form);
    EXPECT_EQ(debugger.Stacks[0], "Outer@13 Depth@7 Depth@7 Depth@5 ") << Name(form);
    EXPECT_EQ(Text(engine->GetVar(u"v")), "132");
  }
}

TEST(Debugger, APausedEngineRefusesToBeFreed) {
  ScriptedDebugger debugger;
  std::unique_ptr<THtScriptParser> engine = Engine(Summing, TForm::Compiled, debugger);
  std::string refusal;
  debugger.Actions = {[&](THtScriptParser& p) {
    try {
      THtScriptParser::Destroy(engine);
    } catch (const ScriptException& e) {
      refusal = common::Utf16ToUtf8(e.Message());
    }
    p.Continue();
  }};
  engine->AddBreakPoint(u"Program", 6);
  engine->Run();
  EXPECT_EQ(refusal, "Script is paused and cannot be destroyed");
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(Text(engine->GetVar(u"total")), "55");
  THtScriptParser::Destroy(engine);
  EXPECT_EQ(engine, nullptr);
}

// Compiled code switched to the debugger's checks and back (fast calls, additions that feed
// them, recursion) gives what it gave before.
TEST(Debugger, NothingPausesWithoutADebuggerOrOnceTheBreakpointsAreGone) {
  const struct {
    const std::u16string& Script;
    int Line;
    const char16_t* Result;
    const char* Expected;
  } scripts[] = {{Summing, 5, u"total", "55"}, {Calling, 9, u"d", "12"}, {Nested, 5, u"v", "132"}};
  for (const auto& script : scripts) {
    for (const TForm form : Forms) {
      ScriptedDebugger debugger;
      auto engine = Engine(script.Script, form, debugger);
      engine->InstanceDebugger = nullptr;
      engine->AddBreakPoint(u"Program", script.Line);
      engine->Run();
      EXPECT_EQ(Text(engine->GetVar(script.Result)), script.Expected) << Name(form);
      engine->InstanceDebugger = &debugger;
      engine->Run();
      EXPECT_GT(debugger.Pauses, 0) << Name(form);
      const int paused = debugger.Pauses;
      engine->RemoveBreakpoint(u"Program", script.Line);
      EXPECT_FALSE(engine->StepChecks);
      for (int run = 0; run < 2; ++run) {
        engine->Run();
        EXPECT_EQ(Text(engine->GetVar(script.Result)), script.Expected) << Name(form);
      }
      EXPECT_EQ(debugger.Pauses, paused) << Name(form);
    }
  }
}

TEST(Debugger, RunsToTheFirstLineAndStopsInAUnitByItsName) {
  ScriptedDebugger debugger;
  auto engine = std::make_unique<THtScriptParser>(u"program Main;\nuses util;\n"
                                                  u"x := Half(10);\ny := x + 1;\n");
  engine->OnGetUnit = [](THtScriptParser&, const std::u16string&, std::u16string& text) {
    text = u"unit util;\ninterface\nfunction Half(n: integer): integer;\nimplementation\n"
           u"function Half(n: integer): integer;\nbegin\n  result := n div 2;\nend;\n";
    return true;
  };
  engine->Parse();
  engine->InstanceDebugger = &debugger;
  std::string where;
  debugger.Actions = {[](THtScriptParser& p) { p.Continue(); },
                      [&](THtScriptParser& p) {
                        where = common::Utf16ToUtf8(p.CurrentUnit()->ScriptUnitName()) + " " +
                                Value(p, u"n");
                        p.Continue();
                      }};
  ASSERT_NE(engine->AddBreakPoint(u"UTIL", 6), nullptr);
  engine->RuntoFirstLine();
  engine->Run();
  EXPECT_EQ(debugger.Lines, (std::vector<int>{2, 6}));
  EXPECT_EQ(where, "util 10");
  EXPECT_EQ(debugger.Stacks[1], "util.Half@6 ");
  EXPECT_EQ(Text(engine->GetVar(u"y")), "6");
}

} // namespace
} // namespace qev::client
