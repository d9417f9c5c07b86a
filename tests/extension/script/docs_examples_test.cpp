// Runs every example of docs/algorithms.md: a ```c block followed by a ```spoken block that lists
// what the example says through say.text, one line per call.
#include "tests/extension/script/script_fixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qev::ext::script::testing {
namespace {

// ReadExamples turns the fenced blocks into Example records in document order, and the test runs
// each record's code on a fresh FakeHost and engine, so nothing one example defines reaches the
// next. The expected text is rebuilt in the form RunScript returns, so the two compare as plain
// strings.
struct Example {
  int line;
  std::string code;
  std::string spoken;
};

std::vector<Example> ReadExamples() {
  const char* root = std::getenv("QEV_SOURCE_DIR");
  std::string file = __FILE__;
  std::string fallback = file.substr(0, file.rfind("/tests/"));
  std::ifstream in((root ? std::string(root) : fallback) + "/docs/algorithms.md");
  std::vector<Example> examples;
  std::string line, block, kind;
  int number = 0, start = 0;
  bool inside = false;
  while (std::getline(in, line)) {
    ++number;
    // Only a fence in the first column opens or closes a block; an indented one counts as content.
    if (line.rfind("```", 0) != 0) {
      if (inside)
        block += line + "\n";
      continue;
    }
    if (!inside) {
      inside = true;
      kind = line.substr(3);
      block.clear();
      start = number;
      continue;
    }
    inside = false;
    if (kind == "c") {
      // A c block with no spoken block after it keeps an empty expectation, so it must say
      // nothing. Several spoken blocks in a row add up on the latest example.
      examples.push_back(Example{start, block, {}});
    } else if (kind == "spoken" && !examples.empty()) {
      std::istringstream lines(block);
      for (std::string said; std::getline(lines, said);)
        examples.back().spoken += "say " + said + "\n";
    }
  }
  return examples;
}

TEST(DocsExamples, EveryExampleSaysWhatTheDocsShow) {
  std::vector<Example> examples = ReadExamples();
  ASSERT_GE(examples.size(), 8u) << "docs/algorithms.md not found or without examples";
  for (const Example& e : examples) {
    SCOPED_TRACE("example at docs/algorithms.md line " + std::to_string(e.line));
    FakeHost host;
    auto engine = MakeEngine(host);
    EXPECT_EQ(RunScript(*engine, e.code), e.spoken);
  }
}

} // namespace
} // namespace qev::ext::script::testing
