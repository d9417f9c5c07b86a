// Runs one algorithm file through the engine, the way a benchmark or a developer at a terminal
// would: `say.text` writes a line to standard output, `Arg(n)` gives the n-th word after the
// file's name on the command line (empty when there is none), errors go to standard error with a
// failing exit status. A measuring tool, not part of the extension.
#include "extension/script/engine.h"

#include <cstdio>
#include <memory>
#include <string>

using namespace qev::ext::script;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s ALGORITHM-FILE [ARGUMENT...]\n", argv[0]);
    return 2;
  }
  // C streams: the C++ ones would set up their locale machinery, a cost the engine never pays.
  std::FILE* file = std::fopen(argv[1], "rb");
  if (!file) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  std::string text;
  char buffer[65536];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
    text.append(buffer, got);
  std::fclose(file);
  auto lib = std::make_shared<Library>();
  lib->AddClass("say", "TObject")
      .AddMethod("procedure text(const str : String; const flag : boolean = false);",
                 [](Call& call) {
                   const std::string line = call.params[0].ToString();
                   std::fwrite(line.data(), 1, line.size(), stdout);
                   std::fputc('\n', stdout);
                 });
  lib->AddMethod("function Arg(n: Integer): string", [argc, argv](Call& call) {
    const int64_t n = call.params[0].ToInt();
    if (n >= 1 && n <= argc - 2)
      call.result = Value(argv[n + 1]);
  });
  Engine engine;
  engine.AddLibrary(lib);
  if (!engine.Compile(text) || !engine.Run()) {
    std::fprintf(stderr, "%s: %s\n", argv[1], engine.ErrorMessage().c_str());
    return 1;
  }
  return 0;
}
