// Runs one script file through the client's interpreter, the way a benchmark or a developer at a
// terminal would: console.log writes a line to standard output, an error stops the run with its
// message on standard error and a failing exit status. A measuring tool, not part of the client.
#include "client/scripter/htscriptparse.h"
#include "common/utf.h"

#include <cstdio>
#include <memory>
#include <string>

using namespace qev::client;

namespace {

class StdoutConsole : public THtScriptDebugger {
public:
  void OnConsoleLog(THtScriptParser&, THtConsoleMessageType, const std::u16string& text) override {
    const std::string line = qev::common::Utf16ToUtf8(text);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
  }
};

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SCRIPT-FILE\n", argv[0]);
    return 2;
  }
  // Read with stdio: the first file stream would set up the C++ locales, a noticeable part of
  // what an empty script costs.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(argv[1], "rb"), std::fclose);
  if (!file) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  std::string text;
  char buffer[65536];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;)
    text.append(buffer, got);
  if (std::ferror(file.get())) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  StdoutConsole console;
  THtScriptParser parser(qev::common::Utf8ToUtf16(text));
  parser.InstanceDebugger = &console;
  try {
    parser.Compile();
    parser.Run();
  } catch (const ScriptException& e) {
    std::fprintf(stderr, "%s: %s (%s)\n", argv[1], qev::common::Utf16ToUtf8(e.Message()).c_str(),
                 qev::common::Utf16ToUtf8(parser.ExceptionLineText).c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
    return 1;
  }
  return 0;
}
