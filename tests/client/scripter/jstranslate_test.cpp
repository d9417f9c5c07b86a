// Translation to JavaScript: each program runs in the interpreter and, translated, in Node; both
// must print the same lines. The texts of single expressions and the refusals are checked too.
#include "client/scripter/htscriptparse.jstranslate.h"
#include "client/scripter/htscriptparse.statements.h"
#include "common/utf.h"
#include "tests/common/temp_folder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace qev::client {
namespace {

// Compares two ways of running one script: the interpreter's console output and the output Node
// gives for the script's translation. RunInterpreter runs the text with a LineCollector attached
// and takes the translation from that same parser; RunNode puts a small prelude before the
// translation, runs it as a child process and returns what it printed. The parameterised test
// needs the two in that order, as the first fills the text the second runs. The remaining tests go
// through MainText, which parses without running, and look at the translated text or the
// exception.
class LineCollector : public THtScriptDebugger {
public:
  // The message type is ignored, so a message of another type is collected like a plain log. The
  // "\n" matches the line end Node's console.log writes, so the outputs compare as whole strings.
  void OnConsoleLog(THtScriptParser&, THtConsoleMessageType, const std::u16string& text) override {
    Lines += common::Utf16ToUtf8(text) + "\n";
  }
  std::string Lines;
};

// The collector is declared before the parser, which holds a bare pointer to it, so it is
// destroyed after the parser.
std::string RunInterpreter(const std::u16string& text, std::string& javaScript) {
  LineCollector lines;
  THtScriptParser parser(text);
  parser.InstanceDebugger = &lines;
  parser.Run();
  javaScript = common::Utf16ToUtf8(ProgramAsJScript(parser));
  return lines.Lines;
}

// Runs the text in Node with the few library routines the programs use; `ran` is false when
// Node failed or is missing.
std::string RunNode(const std::string& javaScript, bool& ran) {
  // A parameterised test's name holds "/": it would make a folder inside a folder that the
  // removal below leaves behind.
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  // For example NodePrintsWhatTheInterpreterPrints/Loops becomes
  // NodePrintsWhatTheInterpreterPrints_Loops.
  std::replace(name.begin(), name.end(), '/', '_');
  const auto dir = std::filesystem::temp_directory_path() /
                   ("qev-js-" + qev::common::testing::ProcessTag() + "-" + name);
  std::filesystem::create_directories(dir);
  const auto file = dir / "program.js";
  {
    // The inner block closes the stream, and so flushes the file, before Node reads it. Binary
    // mode keeps the translator's "\r\n" as written.
    std::ofstream out(file, std::ios::binary);
    // Copy counts from 1 and substr from 0, hence i - 1: Copy(s, 2, 3) takes the characters at 1,
    // 2 and 3. Exception is an object with a Create function because the scripts raise
    // Exception.Create('boom') without new.
    out << "function IntToStr(x) { return String(x); }\n"
           "function Length(x) { return x.length; }\n"
           "function Copy(s, i, n) { return s.substr(i - 1, n); }\n"
           "var Exception = { Create: function (m) { return new Error(m); } };\n"
        << javaScript << "\n";
  }
  // Error output joins the normal output, so a syntax error or a stack trace from Node appears in
  // the test's failure message.
  const std::string command = "node " + file.string() + " 2>&1";
  std::string output;
  ran = false;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
      output.append(buffer, n);
    // The pipe is read to its end before pclose waits for the child. Status 0 means Node ran the
    // program through; an uncaught error, or a shell that finds no node, gives another status.
    ran = pclose(pipe) == 0;
  }
  std::filesystem::remove_all(dir);
  return output;
}

struct Program {
  const char* Name;
  const char16_t* Text;
};

// Each program prints values that a wrong translation would change. In Precedence a - (b - c) is 9
// while a - b - c is 3. In Loops the repeat leaves n at 12, the while then adds a dot at 8 and at
// 0 but skips 4, and the line reads "5432..78 0". In Routines Pick(12) first sets 'kmany' and then
// leaves with 'huge'.
const Program Programs[] = {
    {"Precedence", u"a := 10; b := 4; c := 3;\n"
                   u"console.log(a - (b - c), a - b - c, (a + b) * c, a + b * c, a / (b / 2));\n"
                   u"console.log(a div 3, a mod 3, -a + 1, a * (b div c), a - (b + c) - 1);\n"},
    {"Loops", u"s := '';\n"
              u"for i := 5 downto 2 do s := s + IntToStr(i);\n"
              u"n := 0;\n"
              u"repeat n := n + 3; until n > 10;\n"
              u"while n > 0 do begin n := n - 4; if n = 4 then continue; s := s + '.'; end;\n"
              u"for x in [7, 8] do s := s + IntToStr(x);\n"
              u"console.log(s, n);\n"},
    {"Texts", u"s := 'it''s \"quoted\" \\ here';\n"
              u"console.log(s, Length(s), Copy(s, 2, 3));\n"},
    {"Routines",
     u"function Fib(n: integer): integer;\n"
     u"begin\n  if n < 2 then\n    result := n\n  else\n"
     u"    result := Fib(n - 1) + Fib(n - 2);\nend;\n"
     u"function Pick(k: integer): string;\nvar prefix: string = 'k';\n"
     u"begin\n  case k of\n    1: result := prefix + 'one';\n    2, 3: result := prefix + 'few';\n"
     u"  else\n    result := prefix + 'many';\n  end;\n  if k > 9 then exit('huge');\nend;\n"
     u"console.log(Fib(15), Pick(1), Pick(3), Pick(5), Pick(12));\n"},
    {"Exceptions", u"try\n  x := 1;\n  raise Exception.Create('boom');\n  x := 2;\n"
                   u"except\n  console.log('caught', x);\nend;\n"
                   u"try\n  console.log('body');\nfinally\n  console.log('done');\nend;\n"},
};

class Translation : public ::testing::TestWithParam<Program> {};

TEST_P(Translation, NodePrintsWhatTheInterpreterPrints) {
  std::string javaScript;
  const std::string expected = RunInterpreter(GetParam().Text, javaScript);
  bool ran = false;
  const std::string actual = RunNode(javaScript, ran);
  // Node comes from scripts/install-deps.sh; without it the comparison fails, it never skips.
  EXPECT_TRUE(ran) << actual << "\n--- translated:\n" << javaScript;
  // The check above is not fatal, so the outputs are compared even when Node failed, and both
  // failures show the translation.
  EXPECT_EQ(actual, expected) << "--- translated:\n" << javaScript;
}

// The name becomes part of the test's name, so googletest needs it to be unique and made of
// letters and digits only.
INSTANTIATE_TEST_SUITE_P(Programs, Translation, ::testing::ValuesIn(Programs),
                         [](const auto& info) { return std::string(info.param.Name); });

// Nothing is run, so a script may use names such as t or p that hold no value.
std::string MainText(const std::u16string& text) {
  THtScriptParser parser(text);
  parser.Parse();
  return common::Utf16ToUtf8(StatementAsJScript(*parser.Tree, u"", u""));
}

TEST(Translation, ExpressionTexts) {
  // Parentheses stay only where precedence needs them, and "|0" cuts a quotient to an integer: 7 /
  // 2|0 is 3. New gains an x because new is a reserved word in JavaScript. In the last case the
  // procedure appears where it is referenced, not where it is declared.
  const std::pair<const char16_t*, const char*> cases[] = {
      {u"y := a + b * c;", "y = a + b * c;\r\n"},
      {u"y := (a + b) * c;", "y = (a + b) * c;\r\n"},
      {u"y := a - (b - c);", "y = a - (b - c);\r\n"},
      {u"y := x div 2;", "y = (x / 2|0);\r\n"},
      {u"y := not done;", "y = !done;\r\n"},
      {u"New := 1;", "xnew = 1;\r\n"},
      {u"y := 'it''s';", "y = 'it\\'s';\r\n"},
      {u"y := [1, 2];", "y = [1, 2];\r\n"},
      {u"t.Caption := 'x';", "t.Caption = 'x';\r\n"},
      {u"t.Items[1] := 'x';", "t.Items(1, 'x');\r\n"},
      {u"t[1] := 'x';", "t[1] = 'x';\r\n"},
      {u"console.log(t.Count);", "console.log(t.Count());\r\n"},
      {u"procedure F(); begin end; y := @F;", "y = function F(){\r\n  };\r\n"},
  };
  for (const auto& [script, js] : cases)
    EXPECT_EQ(MainText(script), js) << common::Utf16ToUtf8(script);
}

TEST(Translation, RefusesWhatJavaScriptCannotExpress) {
  const std::pair<const char16_t*, const char*> cases[] = {
      {u"y := p^;", "Pointer reference is not supported in JS"},
      {u"y := case x of 1: 'a'; else 'b'; end;", "Inline case statement cannot be translated"},
  };
  for (const auto& [script, message] : cases) {
    try {
      MainText(script);
      ADD_FAILURE() << "translated: " << common::Utf16ToUtf8(script);
    } catch (const ScriptException& e) {
      // Only the start of the message has to match, so text after it is allowed. Another type of
      // exception is not caught here and fails the test.
      EXPECT_EQ(common::Utf16ToUtf8(e.Message()).rfind(message, 0), 0u)
          << common::Utf16ToUtf8(e.Message());
    }
  }
}

} // namespace
} // namespace qev::client
