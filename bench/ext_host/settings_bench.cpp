// Loading qev.ini at the start: the settings of a manager registered as the command system
// registers them (60 parameters in 6 sections) read from a file of many lines, which takes time
// in proportion to the file's size, and a planted file of a million empty sections, which is
// refused after one pass over its lines (it once took 5.8 s and 254 MB at every start).
#include "extension/host/configuration.h"
#include "extension/host/glob.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

using namespace qev::ext;
namespace fs = std::filesystem;

class TSettingsFolder {
public:
  TSettingsFolder() : fSaved(TDirs) {
    fs::create_directories(fRoot);
    TDirs.Configurations = fRoot.string();
    TDirs.Logs = fRoot.string(); // the refusal of the planted file is logged
  }
  ~TSettingsFolder() {
    TDirs = fSaved;
    std::error_code ignored;
    fs::remove_all(fRoot, ignored);
  }
  void Write(const std::string& text) const {
    std::ofstream(fRoot / "qev.ini", std::ios::binary | std::ios::trunc) << text;
  }

private:
  fs::path fRoot =
      fs::temp_directory_path() / ("qev_bench_settings_" + std::to_string(std::random_device{}()));
  TDirsRecord fSaved;
};

// Reads the file with a fresh manager; the value of the last parameter read, so that the load
// is not left out.
int LoadSettings() {
  TConfigManager conf("qev");
  for (int s = 0; s < 6; ++s) {
    TConfigSection& section = conf.Sections("section" + std::to_string(s));
    for (int p = 0; p < 10; ++p) {
      section.RegisterParam("key" + std::to_string(p), cpInt, 0);
    }
  }
  if (!conf.Load()) {
    return -1;
  }
  return ValueAsInt(conf.Sections("section5").GetParams("key9"));
}

// A file of `lines` lines: sections of ten keys, the registered ones among the first.
void LoadManyLines(benchmark::State& state) {
  const TSettingsFolder folder;
  const auto lines = static_cast<int>(state.range(0));
  std::string text;
  for (int line = 0; line < lines; line += 11) {
    text += "[section" + std::to_string(line / 11) + "]\r\n";
    for (int key = 0; key < 10; ++key) {
      text += "key" + std::to_string(key) + "=" + std::to_string(line + key) + "\r\n";
    }
  }
  folder.Write(text);
  for (auto _ : state) {
    if (LoadSettings() != 64) {
      state.SkipWithError("the file was not read");
      break;
    }
  }
  state.SetComplexityN(lines);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
// Up to the most lines a settings file may hold.
BENCHMARK(LoadManyLines)
    ->Arg(12500)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(99000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void LoadPlantedMillionEmptySections(benchmark::State& state) {
  const TSettingsFolder folder;
  std::string text;
  for (int i = 0; i < 1000000; ++i) {
    text += "[]\r\n";
  }
  folder.Write(text);
  for (auto _ : state) {
    if (LoadSettings() != -1) {
      state.SkipWithError("the planted file was read");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(LoadPlantedMillionEmptySections)->Unit(benchmark::kMillisecond);

} // namespace
