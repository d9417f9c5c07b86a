// Loads arbitrary bytes as the installed compiled program, raw and zlib-packed, outside developer
// mode: the load must fail with a report or succeed, never crash, and never change the file.
#include "extension/commands/reacommands.algorithms.h"
#include "extension/host/funcs.files.h"
#include "extension/host/glob.h"
#include "fuzz/fuzz_target.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace alg_compiled_fuzz {

using namespace qev::ext;

// Each run writes one file, lets TAlgorithms load it and checks that the disk still holds what was
// written. The lowest bit of the first input byte chooses the packed or the raw form, and the
// bytes after it become the content. The result of Compile is ignored, so a refused load and an
// accepted one both pass; a changed file aborts.
QEV_FUZZ_TARGET(fuzz_ext_alg_compiled, const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                            ("qev-fuzz-alg-compiled-" + std::to_string(::getpid()));
  // Runs once per process, before the first write, because the file below lands in this folder;
  // later inputs overwrite the same file.
  static const bool prepared = [] {
    std::filesystem::create_directories(root / "logs");
    TDirs.Logs = (root / "logs").string();
    return true;
  }();
  (void)prepared;
  if (size == 0) {
    return 0;
  }
  const bool pack = (data[0] & 1) != 0;
  // The bytes 03 41 42 give pack = true and the text "AB"; a single byte gives an empty content,
  // which is loaded too.
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  TAlgorithmsOptions options;
  options.Base = root.string();
  options.Algorithms = (root / "algorithms").string();
  options.Modules = (root / "modules").string();
  options.Languages = (root / "languages").string();
  options.Configurations = (root / "configurations").string();
  options.AlgorithmsReady = [] { return true; };
  options.Bindings = [](qev::ext::script::Engine& engine) { engine.AddLibrary(FrameLibrary()); };
  const std::string file = (root / "qev.algorithms").string();
  if (pack) {
    if (!WriteCompressedFile(file, bytes)) {
      return 0;
    }
  } else if (!WriteStringToFile(file, bytes)) {
    return 0;
  }
  // Read back from disk instead of using bytes, since the packed form differs from them. A failed
  // read counts as empty text.
  const std::string before = ReadFileToString(file).value_or("");
  TAlgorithms algorithms(options);
  (void)algorithms.Compile(false, false);
  if (ReadFileToString(file).value_or("") != before) {
    std::abort();
  }
  return 0;
}

} // namespace alg_compiled_fuzz
