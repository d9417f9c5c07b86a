// Runs any text as a script twice, once with its routines and main program compiled and once
// with them run as statement trees: when neither run had to be halted, both must print the same
// and end with the same error, or the compiled form has left the language's rules. Runaway
// recursion is the one allowed difference: calls between compiled routines take no native stack
// and stop at the engine's count of calls, others where the thread's stack nears its end. A
// script whose output changes from one run to the next anyway (object handles are numbered for
// the whole process, clocks move) is seen by running it compiled a second time, and not compared.
#include "client/scripter/htscriptparse.h"
#include "common/utf.h"
#include "fuzz/client_scripter/watchdog.h"
#include "fuzz/fuzz_target.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzz_htscriptparse_compiled {

using namespace qev::client;

namespace {

class Recorder : public THtScriptDebugger {
public:
  explicit Recorder(std::vector<std::string>& lines) : fLines(lines) {}
  void OnConsoleLog(THtScriptParser&, THtConsoleMessageType, const std::u16string& text) override {
    fLines.push_back(qev::common::Utf16ToUtf8(text));
  }

private:
  std::vector<std::string>& fLines;
};

struct Outcome {
  std::vector<std::string> Lines;
  std::string Error;
  bool Halted = false;
};

Outcome RunOnce(fuzz::Watchdog& watchdog, const std::u16string& text, bool compiled) {
  Outcome outcome;
  Recorder recorder(outcome.Lines);
  THtScriptParser parser(text);
  parser.CompileRoutines = compiled;
  parser.InstanceDebugger = &recorder;
  watchdog.Start(&parser);
  try {
    parser.Run();
  } catch (const ScriptException& e) {
    outcome.Error = e.what();
  } catch (const EVariantError& e) {
    outcome.Error = e.what();
  }
  outcome.Halted = watchdog.Stop();
  return outcome;
}

void Print(const char* title, const Outcome& o) {
  std::fprintf(stderr, "%s: error \"%s\"\n", title, o.Error.c_str());
  for (const auto& line : o.Lines)
    std::fprintf(stderr, "  %s\n", line.c_str());
}

} // namespace

QEV_FUZZ_TARGET(fuzz_htscriptparse_compiled, const uint8_t* data, size_t size) {
  if (size > 1 << 12)
    return 0;
  static fuzz::Watchdog watchdog;
  const std::u16string text =
      qev::common::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
  const Outcome compiled = RunOnce(watchdog, text, true);
  const Outcome trees = RunOnce(watchdog, text, false);
  auto tooDeep = [](const Outcome& o) { return o.Error.rfind("Stack overflow", 0) == 0; };
  if (compiled.Halted || trees.Halted || tooDeep(compiled) || tooDeep(trees))
    return 0;
  auto same = [](const Outcome& a, const Outcome& b) {
    return a.Lines == b.Lines && a.Error == b.Error;
  };
  if (same(compiled, trees))
    return 0;
  const Outcome again = RunOnce(watchdog, text, true);
  if (again.Halted || !same(compiled, again))
    return 0;
  Print("compiled", compiled);
  Print("trees", trees);
  std::abort();
}

} // namespace fuzz_htscriptparse_compiled
