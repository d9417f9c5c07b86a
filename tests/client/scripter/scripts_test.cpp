// The interpreter's script tests: every file under scripts/ runs as one case, the way a client
// host runs a script, and what it prints (console lines), the error that stops it and the
// warnings of its unit are compared with the "expect" lines beside the code.
#include "client/scripter/htscriptparse.h"
#include "common/utf.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>

namespace qev::client {
namespace {

struct ScriptOutcome {
  std::vector<std::string> Lines;
  std::string Error;
  std::string ErrorLine;
  std::vector<std::string> Warnings;
};

class RecordingDebugger : public THtScriptDebugger {
public:
  explicit RecordingDebugger(std::vector<std::string>& lines) : fLines(lines) {}
  void OnConsoleLog(THtScriptParser&, THtConsoleMessageType, const std::u16string& text) override {
    fLines.push_back(common::Utf16ToUtf8(text));
  }

private:
  std::vector<std::string>& fLines;
};

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

ScriptOutcome RunScriptText(const std::u16string& text, const std::filesystem::path& unitFolder,
                            bool compiled) {
  ScriptOutcome outcome;
  RecordingDebugger debugger(outcome.Lines);
  THtScriptParser parser(text);
  parser.CompileRoutines = compiled;
  parser.InstanceDebugger = &debugger;
  parser.OnGetUnit = [unitFolder](THtScriptParser&, const std::u16string& name,
                                  std::u16string& unitText) {
    auto file = unitFolder / (common::Utf16ToUtf8(LowerName(name)) + ".pas");
    if (!std::filesystem::exists(file))
      return false;
    unitText = common::Utf8ToUtf16(ReadFile(file));
    return true;
  };
  try {
    parser.Compile();
    parser.Run();
  } catch (const ScriptException& e) {
    outcome.Error = common::Utf16ToUtf8(e.Message());
  } catch (const std::exception& e) {
    outcome.Error = e.what();
  }
  outcome.ErrorLine = common::Utf16ToUtf8(parser.ExceptionLineText);
  for (const auto& w : parser.MainUnit->Warnings())
    outcome.Warnings.push_back(common::Utf16ToUtf8(w.Message));
  return outcome;
}

ScriptOutcome RunScriptFile(const std::filesystem::path& file, bool compiled) {
  return RunScriptText(common::Utf8ToUtf16(ReadFile(file)), file.parent_path() / "units", compiled);
}

struct Expectation {
  std::vector<std::string> Lines;
  std::string Error;
  std::optional<std::string> ErrorLine;
  std::vector<std::string> Warnings;
};

// "// expect: text" is a console line, "// expect error: text" the start of the message that
// stops the script, "// expect error line: text" the text of the line the engine records for
// that failure (what the client shows beside the message), "// expect warning: text" a warning
// of the main unit.
Expectation ReadExpectations(const std::string& text) {
  Expectation e;
  std::istringstream in(text);
  std::string line;
  auto take = [&](const std::string& marker, std::string& out) {
    auto at = line.find(marker);
    if (at == std::string::npos)
      return false;
    out = line.substr(at + marker.size());
    while (!out.empty() && (out.back() == '\r' || out.back() == ' '))
      out.pop_back();
    return true;
  };
  while (std::getline(in, line)) {
    std::string value;
    if (take("// expect error line: ", value))
      e.ErrorLine = value;
    else if (take("// expect error: ", value))
      e.Error = value;
    else if (take("// expect warning: ", value))
      e.Warnings.push_back(value);
    else if (take("// expect: ", value))
      e.Lines.push_back(value);
    else if (line.find("// expect:") != std::string::npos)
      e.Lines.emplace_back();
  }
  return e;
}

// The list of cases is made when ctest asks the program for its tests, before the tests'
// environment applies: the folder the build names is used then.
std::filesystem::path ScriptFolder() {
  const char* root = std::getenv("QEV_SOURCE_DIR");
  return std::filesystem::path(root ? root : QEV_TEST_SOURCE_ROOT) /
         "tests/client/scripter/scripts";
}

std::vector<std::string> ScriptNames() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(ScriptFolder(), ec))
    if (entry.path().extension() == ".pas")
      names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ScriptFiles, AreFoundWhereverTheProgramRuns) {
  EXPECT_GT(ScriptNames().size(), 50u) << "looked in " << ScriptFolder();
}

class ScriptFile : public ::testing::TestWithParam<std::string> {};

void ExpectOutcome(const std::string& name, bool compiled) {
  const auto file = ScriptFolder() / (name + ".pas");
  const Expectation expected = ReadExpectations(ReadFile(file));
  const ScriptOutcome outcome = RunScriptFile(file, compiled);
  if (expected.Error.empty())
    EXPECT_EQ(outcome.Error, "") << "the script failed";
  else
    EXPECT_EQ(outcome.Error.substr(0, expected.Error.size()), expected.Error)
        << "full message: " << outcome.Error;
  if (expected.ErrorLine) {
    EXPECT_EQ(outcome.ErrorLine, *expected.ErrorLine);
  }
  EXPECT_EQ(outcome.Lines, expected.Lines);
  EXPECT_EQ(outcome.Warnings, expected.Warnings);
}

TEST_P(ScriptFile, PrintsWhatItExpects) {
  ExpectOutcome(GetParam(), true);
}

// Routines run compiled where they can; run as statement trees they must print the same.
TEST_P(ScriptFile, PrintsTheSameWithRoutinesRunAsTrees) {
  ExpectOutcome(GetParam(), false);
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptFile, ::testing::ValuesIn(ScriptNames()),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST(ScriptFolder, HoldsScripts) {
  EXPECT_FALSE(ScriptNames().empty());
}

} // namespace
} // namespace qev::client
