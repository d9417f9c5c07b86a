// Loading a keymap in partial mode: a keymap of 5,000 lines (3,000 keys, 2,000 scripts) merged
// with 1,000 lines the user keeps (700 keys, 300 scripts, a third of them replacing a keymap
// script), with 500 single local keys and one whole local section. Should take well under 20 ms;
// a search of every local line for every keymap line would grow with their product.
#include "extension/host/funcs.keymap.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

using namespace qev::ext;
namespace fs = std::filesystem;

// Generates a throwaway tree of settings, keymap and local files, then times how long merging them
// takes. The constructor writes all the input before timing starts, each pass loads the same input
// and leaves a merged reaper-kb.ini in Resources, and the destructor deletes the tree. The size of
// that merged file is reported as a counter.
struct TKeymapFolders {
  fs::path Root =
      fs::temp_directory_path() / ("qev_bench_keymap_" + std::to_string(std::random_device{}()));
  // Built from Root, so they must stay declared after it.
  fs::path Resources = Root / "resources", Conf = Root / "conf", Keymap = Root / "keymaps" / "km";

  TKeymapFolders() {
    for (const fs::path& folder : {Resources, Conf, Keymap}) {
      fs::create_directories(folder);
    }
    Put(Conf / "qev.ini", "[keymaps]\r\nkm#synchronization=partial\r\n");
    std::string details = "[main_rec]\r\nsync_mode=1\r\n[midieditor]\r\nsync_mode=2\r\n_=500\r\n";
    for (int k = 1; k <= 500; ++k) {
      // k % 16 goes above the low 16 bits and 100 + k into them: k = 17 gives 65536 + 117 = 65653.
      details += std::to_string(k) + "=" + std::to_string((k % 16) * 65536 + 100 + k) + "\r\n";
    }
    Put(Conf / "km-keymap.ini", details);
    const std::string sections[] = {"0", "100", "32060", "32061"};
    std::string keymap;
    for (int i = 0; i < 3000; ++i) {
      keymap += "KEY " + std::to_string(i % 16) + " " + std::to_string(100 + i % 700) +
                " _QEV_COMMAND_" + std::to_string(i) + " " + sections[i % 4] + " # Main : c\r\n";
    }
    for (int i = 0; i < 2000; ++i) {
      keymap += "SCR 4 " + sections[i % 4] + " _QEV_SCRIPT_" + std::to_string(i) +
                " \"Script number " + std::to_string(i) + "\" \"QEV:\\scripts\\script " +
                std::to_string(i) + ".lua\"\r\n";
    }
    Put(Keymap / "reaper-kb.ini", keymap);
    std::string local;
    for (int i = 0; i < 700; ++i) {
      local += "KEY " + std::to_string(i % 16) + " " + std::to_string(101 + i % 500) + " 4" +
               std::to_string(i) + " " + (i % 2 == 0 ? "32060" : "100") + "\r\n";
    }
    for (int i = 0; i < 300; ++i) {
      // Every third script reuses a keymap number: i = 3 gives 18, in the same section as keymap
      // script 18. The highest is 297 * 6 = 1782, under 2,000; the others start at 10001 and match
      // none.
      const int command = i % 3 == 0 ? i * 6 : 10000 + i;
      local += "SCR 4 " + sections[command % 4] + " _QEV_SCRIPT_" + std::to_string(command) +
               " \"Mine " + std::to_string(i) + "\" /home/user/scripts/mine" + std::to_string(i) +
               ".lua\r\n";
    }
    Put(Conf / "km-local.ReaperKeyMap", local);
  }
  ~TKeymapFolders() {
    // The error code overload keeps a failed delete from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(Root, ignored);
  }
  static void Put(const fs::path& file, const std::string& text) {
    // Binary mode keeps each \r\n as written; the temporary stream closes the file at the end of
    // the statement.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  }
};

void BM_LoadKeymapPartial(benchmark::State& state) {
  const TKeymapFolders folders;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const TKeymapOutcome outcome = LoadKeymapFiles(
        folders.Resources.string(), folders.Conf.string(), folders.Keymap.string(), false);
    if (!outcome.Value) {
      state.SkipWithError(outcome.Error.c_str());
      break;
    }
    bytes = fs::file_size(folders.Resources / "reaper-kb.ini");
  }
  state.counters["written_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_LoadKeymapPartial)->Unit(benchmark::kMillisecond);

} // namespace
