// What goes wrong in a script is reported with a message and a position, never crashes the host,
// and leaves the engine usable: compile errors, run-time errors, failing host handlers and a stop
// requested while the program loops.
#include "tests/extension/script/script_fixture.h"

namespace qev::ext::script::testing {
namespace {

// Two tables pair a short script with the message and line it must give, one for CompileProgram
// and one for Compile followed by Run; the other tests each build a situation by hand. Native
// routines such as tick or failStd are added through Own().AddMethod before the script that calls
// them is compiled. The table tests keep one engine for all their rows, so state left behind by
// one failure would upset the rows after it.
struct CompileCase {
  const char* script;
  const char* message;
  int line;
};

TEST(Errors, CompileErrorsGiveMessageAndLine) {
  const CompileCase cases[] = {
      {"{ print(1) }", "\";\" expected", 1},
      {"{\n  int x = ;\n}", "Unexpected \";\"", 2},
      {"{\n\n  missing(1);\n}", "Unknown routine \"MISSING\"", 3},
      {"{ print(nothing); }", "Unknown identifier: nothing", 1},
      {"void f() { }\nvoid f() { }", "Routine already defined: f", 2},
      {"{ int a; int a; }", "Identifier redeclared: a", 1},
      {"{ break; }", "\"break\" outside a loop", 1},
      {"{ \"unterminated }", "Unterminated string", 1},
      {"/* open comment\n{ }", "Unterminated comment", 1},
      {"{ 1 = 2; }", "Cannot assign to this expression", 1},
      {"{ pathDelimiter = 1; }", "Unknown identifier: pathDelimiter", 1},
      {"{ lang_no_numeric = 1; }", "Cannot assign to a constant", 1},
      {"{ variant x = new TNothing(); }", "Unknown class: TNothing", 1},
      {"#pragma once\n{ }", "Unknown directive #pragma", 1},
      {"{ print(1 $ 2); }", "Unexpected character \"$\"", 1},
      {"{ try { } }", "\"catch\" or \"finally\" expected after try block", 1},
      {"{ print(12abc); }", "Malformed number", 1},
  };
  FakeHost host;
  auto engine = MakeEngine(host);
  for (const CompileCase& c : cases) {
    SCOPED_TRACE(c.script);
    std::string code;
    EXPECT_FALSE(engine->CompileProgram(c.script, code));
    EXPECT_EQ(engine->ErrorMessage(), c.message);
    EXPECT_EQ(engine->ErrorPos().line, c.line);
  }
}

TEST(Errors, ErrorInAnIncludedUnitNamesTheUnit) {
  FakeHost host;
  auto engine = MakeEngine(host);
  engine->OnGetUnit = [](Engine&, std::string&, std::string& text) { text = "\n\nint f( {"; };
  std::string code;
  EXPECT_FALSE(engine->CompileProgram("#include \"tools\"\n{ }", code));
  EXPECT_EQ(engine->ErrorPos().unit, "tools");
  EXPECT_EQ(engine->ErrorPos().line, 3);
}

TEST(Errors, DeepNestingIsAnErrorNotACrash) {
  FakeHost host;
  auto engine = MakeEngine(host);
  std::string code;
  // Parentheses nest expressions and the braces below nest statements, so a depth limit that
  // covers just one of the two fails here.
  std::string deep = "{ print(" + std::string(5000, '(') + "1" + std::string(5000, ')') + "); }";
  EXPECT_FALSE(engine->CompileProgram(deep, code));
  EXPECT_EQ(engine->ErrorMessage(), "Nesting too deep");
  std::string blocks = std::string(5000, '{') + std::string(5000, '}');
  EXPECT_FALSE(engine->CompileProgram(blocks, code));
  EXPECT_EQ(engine->ErrorMessage(), "Nesting too deep");
}

struct RunCase {
  const char* script;
  const char* message;
  int line;
};

TEST(Errors, RunTimeErrorsStopTheProgramWithMessageAndLine) {
  // Array indexes start at 0, so in [1, 2] the index 2 is the first one past the end. The message
  // carries the index that was asked for.
  const RunCase cases[] = {
      {"{\n int z = 0;\n print(1 / z);\n}", "Division by zero", 3},
      {"int down(int n) { return down(n + 1); }\n{ down(0); }", "Stack overflow", 1},
      {"{ variant v = nil;\n v.execute; }", "Object is nil (member EXECUTE)", 2},
      {"{ variant v = 5; v.execute; }", "Not an object (member EXECUTE)", 1},
      {"{ sectionMain.nothing(); }", "Unknown member NOTHING of TSection", 1},
      {"{ variant a = [1];\n\n print(a[3]); }", "Index out of bounds (3)", 3},
      {"{ int x = 5;\n print(x % 0); }", "Division by zero", 2},
      {"{ int x = 5;\n\n print(x / 0); }", "Division by zero", 3},
      {"{ int x = 5; int z = 0;\n print(x % z); }", "Division by zero", 2},
      {"{ array a = [1, 2];\n print(a[-1]); }", "Index out of bounds (-1)", 2},
      {"{ array a = [1, 2];\n a[2] = 0; }", "Index out of bounds (2)", 2},
      // Slots run out before frames do when each call needs many of them.
      {"int deep(int n) { int a1 = n, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, "
       "a15, a16, a17, a18, a19, a20, a21, a22, a23, a24, a25, a26, a27, a28, a29, a30; "
       "return deep(n + 1); }\n{ deep(0); }",
       "Stack overflow", 1},
      {"{ print(StrToInt(\"x1\")); }", "\"x1\" is not a valid integer value", 1},
      {"{ RaiseException(\"from the script\"); }", "from the script", 1},
      {"{ print(Copy(\"a\")); }", "Not enough actual parameters for Copy", 1},
      {"{ print(IntToStr(1, 2)); }", "Too many actual parameters for IntToStr", 1},
      {"{ TStringList l = new TStringList(); print(l[0]); }", "List index out of bounds (0)", 1},
      // Host classes are made by the host only: no script-made instance reaches their handlers.
      {"{ variant c = TCommand.Create(); c.execute(); }", "Unknown member CREATE of TCommand", 1},
  };
  FakeHost host;
  auto engine = MakeEngine(host);
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.script);
    // Each script has to compile first: a literal zero divisor, a member TSection lacks and a
    // wrong number of arguments for Copy or IntToStr are all left for the run to report.
    ASSERT_TRUE(engine->Compile(c.script)) << engine->ErrorMessage();
    EXPECT_FALSE(engine->Run());
    EXPECT_EQ(engine->ErrorMessage(), c.message);
    EXPECT_EQ(engine->ErrorPos().line, c.line);
  }
  // The engine stays usable.
  EXPECT_EQ(RunScript(*engine, "{ print(\"again\"); }"), "again\n");
}

TEST(Errors, HostHandlerFailuresBecomeScriptErrors) {
  FakeHost host;
  auto engine = MakeEngine(host);
  // The text of a std::exception reaches the script as ExceptionMessage, and the script can catch
  // it and go on to the next call.
  engine->Own().AddMethod("procedure failStd;",
                          [](Call&) { throw std::runtime_error("host said no"); });
  // A thrown int carries no text, so the engine reports a general message. It is not caught by the
  // script, so it ends the run after the first line was printed.
  engine->Own().AddMethod("procedure failOther;", [](Call&) { throw 42; });
  EXPECT_EQ(RunScript(*engine, "{ try { failStd(); } catch { print(ExceptionMessage); } "
                               "failOther(); }"),
            "host said no\nERROR: Unknown error in a host call (line 1)");
}

TEST(Errors, CallingARoutineReportsItsErrorToTheCaller) {
  FakeHost host;
  auto engine = MakeEngine(host);
  // The main block is empty; the program is compiled and run once before the host calls half
  // directly.
  ASSERT_TRUE(engine->Compile("int half(int x) { return 10 / x; }\n{ }") && engine->Run());
  Value args[1] = {Value(int64_t{0})};
  Value result;
  EXPECT_FALSE(engine->CallRoutine(engine->FindRoutine("half"), args, &result));
  EXPECT_EQ(engine->ErrorMessage(), "Division by zero");
  // The same engine takes the next call after the failed one: 10 / 5 gives 2, where 10 / 0 was an
  // error just before.
  args[0] = Value(int64_t{5});
  EXPECT_TRUE(engine->CallRoutine(engine->FindRoutine("half"), args, &result));
  EXPECT_EQ(result.ToInt(), 2);
  // Two more ways to fail: a routine name the program does not define, and half called without the
  // argument it needs. Both answer false.
  Value none[1];
  EXPECT_FALSE(engine->CallRoutine(engine->FindRoutine("nothing"), none));
  EXPECT_FALSE(engine->CallRoutine(engine->FindRoutine("half"), std::span<Value>()));
}

TEST(Errors, StopEndsAnEndlessLoopAndTryCannotCatchIt) {
  FakeHost host;
  auto engine = MakeEngine(host);
  int turns = 0;
  // The stop is asked for from inside the 1000th call. That turns is still 1000 after the run
  // shows that the loop made no further call.
  engine->Own().AddMethod("procedure tick;", [&turns](Call& c) {
    if (++turns == 1000)
      c.engine.Terminate();
  });
  ASSERT_TRUE(engine->Compile("{ try { while (true) { tick(); } } catch { print(\"caught\"); } "
                              "finally { print(\"finally\"); } }"));
  EXPECT_FALSE(engine->Run());
  EXPECT_EQ(engine->ErrorMessage(), "Terminated");
  EXPECT_EQ(turns, 1000);
  // An empty transcript means that neither the catch nor the finally block ran: a stop passes both
  // by, unlike a script error.
  EXPECT_EQ(host.transcript, "");
  EXPECT_FALSE(engine->IsRunning());
  // A stop does not outlive the run it ended.
  EXPECT_EQ(RunScript(*engine, "{ for (int i = 0; i < 3; i++) { } print(\"next run\"); }"),
            "next run\n");
}

TEST(Errors, StopEndsARecursionWithoutLoops) {
  FakeHost host;
  auto engine = MakeEngine(host);
  engine->Own().AddMethod("procedure halt;", [](Call& c) { c.engine.Terminate(); });
  // Nothing here loops, so the stop has to be noticed on the way through calls. If it were not, r
  // would go on past n == 50 and the message would be "Stack overflow".
  ASSERT_TRUE(engine->Compile("void r(int n) { if (n == 50) halt(); r(n + 1); }\n{ r(0); }"));
  EXPECT_FALSE(engine->Run());
  EXPECT_EQ(engine->ErrorMessage(), "Terminated");
}

TEST(Errors, HostClassesCannotBeMadeByScripts) {
  FakeHost host;
  auto engine = MakeEngine(host);
  // TCommand is a known class, so the script compiles and new fails only in the run; an unknown
  // class such as TNothing is already a compile error.
  ASSERT_TRUE(engine->Compile("{ variant c = new TCommand(); c.execute; }"));
  EXPECT_FALSE(engine->Run());
  EXPECT_EQ(engine->ErrorMessage(), "Class TCommand has no constructor");
  // The sum over both host commands is 0, so execute reached neither of them.
  EXPECT_EQ(host.commands[0]->executed + host.commands[1]->executed, 0);
}

TEST(Errors, HandlersTellTheirOwnObjectsFromOthers) {
  FakeHost host;
  auto engine = MakeEngine(host);
  std::vector<bool> seen;
  // The declared parameter type does not keep other values out: the handler is entered for all
  // five calls. A handler that needs a TCommand has to ask InstanceOf, which gives null for
  // another class, for nil and for a plain number.
  engine->Own().AddMethod("procedure take(cmd: TCommand);", [&seen](Call& c) {
    seen.push_back(c.engine.InstanceOf(c.params[0], "TCommand") != nullptr);
  });
  ASSERT_TRUE(engine->Compile("{ take(sectionMain.command(\"cmdA\")); take(new TStringList); "
                              "take(sectionMain); take(nil); take(12345); }"));
  ASSERT_TRUE(engine->Run()) << engine->ErrorMessage();
  EXPECT_EQ(seen, (std::vector<bool>{true, false, false, false, false}));
}

TEST(Errors, UnitHandlersThatThrowAreReportedNotPropagated) {
  FakeHost host;
  auto engine = MakeEngine(host);
  // OnGetUnit is asked during the compile. The thrown int has no text, so the message has just the
  // unit's name and "unknown error".
  engine->OnGetUnit = [](Engine&, std::string&, std::string&) { throw 7; };
  std::string code;
  EXPECT_FALSE(engine->CompileProgram("#include \"a\"\n{ }", code));
  EXPECT_EQ(engine->ErrorMessage(), "Unit a: unknown error");
  // An empty unit is valid, which gives compiled code that still refers to unit a. Loading that
  // code asks OnGetILUnit for the unit, and here the exception's own text follows the name.
  engine->OnGetUnit = [](Engine&, std::string&, std::string& text) { text.clear(); };
  ASSERT_TRUE(engine->CompileProgram("#include \"a\"\n{ }", code));
  engine->OnGetILUnit = [](Engine&, std::string&, std::string&) {
    throw std::runtime_error("disk gone");
  };
  EXPECT_FALSE(engine->Load(code));
  EXPECT_EQ(engine->ErrorMessage(), "Unit a: disk gone");
}

} // namespace
} // namespace qev::ext::script::testing
