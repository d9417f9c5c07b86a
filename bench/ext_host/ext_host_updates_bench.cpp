// An algorithms update on disk: packing a large algorithms folder for publication, unpacking a
// pack, and the whole install of a downloaded pack (copy, unpack, merge, two renames) of 5,000
// files, which should stay well under a second.
#include "extension/host/funcs.files.h"
#include "extension/host/funcs.zip.h"
#include "extension/host/glob.h"
#include "extension/host/updater.h"
#include "platform/files.h"
#include "platform/win_sim.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace qev;
namespace fs = std::filesystem;

constexpr int Folders = 50;
constexpr int FilesPerFolder = 100; // 5,000 files

// A folder of generated algorithms; returns the bytes written.
std::int64_t MakeAlgorithms(const fs::path& base) {
  std::int64_t bytes = 0;
  std::string text;
  for (int line = 0; line < 40; ++line) {
    text += "procedure step" + std::to_string(line) + "; begin say.text('line'); end;\n";
  }
  for (int folder = 0; folder < Folders; ++folder) {
    const fs::path dir = base / "algorithms" / ("group" + std::to_string(folder));
    fs::create_directories(dir);
    for (int file = 0; file < FilesPerFolder; ++file) {
      std::ofstream(dir / ("command" + std::to_string(file) + ".qev"), std::ios::binary) << text;
      bytes += static_cast<std::int64_t>(text.size());
    }
  }
  fs::create_directories(base / "languages");
  std::ofstream(base / "languages" / "en.lng") << "[English]\n";
  return bytes;
}

struct TFixture {
  fs::path Root = fs::temp_directory_path() / "qev_bench_updates";
  fs::path Pack = Root / "pack.zip";
  std::int64_t Bytes = 0;
  TFixture() {
    fs::remove_all(Root);
    Bytes = MakeAlgorithms(Root / "source");
    const std::string packed = ext::PackAlgorithms((Root / "source").string(), "1");
    fs::rename(packed, Pack);
  }
  ~TFixture() { fs::remove_all(Root); }
};

TFixture& Fixture() {
  static TFixture fixture;
  return fixture;
}

void PackAlgorithms(benchmark::State& state) {
  TFixture& fixture = Fixture();
  for (auto _ : state) {
    const std::string packed = ext::PackAlgorithms((fixture.Root / "source").string(), "2");
    benchmark::DoNotOptimize(packed);
    state.PauseTiming();
    fs::remove(packed);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * fixture.Bytes);
}
BENCHMARK(PackAlgorithms)->Unit(benchmark::kMillisecond);

void UnzipToFolder(benchmark::State& state) {
  TFixture& fixture = Fixture();
  const fs::path target = fixture.Root / "unpacked";
  for (auto _ : state) {
    if (!ext::UnzipToFolder(fixture.Pack.string(), target.string())) {
      state.SkipWithError("the pack could not be unpacked");
      return;
    }
    state.PauseTiming();
    fs::remove_all(target);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * fixture.Bytes);
}
BENCHMARK(UnzipToFolder)->Unit(benchmark::kMillisecond);

// The install after the download: the algorithms folder (5,000 files) copied, the pack (5,000
// files) unpacked and merged into the copy, and the copy swapped in.
void InstallAlgorithmsPack(benchmark::State& state) {
  TFixture& fixture = Fixture();
  platform::ScopedSimWindowSystem windows;
  const ext::TDirsRecord saved = ext::TDirs;
  const fs::path base = fixture.Root / "Qev";
  fs::remove_all(base);
  MakeAlgorithms(base);
  ext::TDirs.Base = base.string();
  ext::TDirs.Configurations = (base / "configurations").string();
  ext::TDirs.Temporaries = (fixture.Root / "temporaries").string();
  ext::TUpdater updater({}, false);
  for (auto _ : state) {
    if (!updater.InstallAlgorithmsPack(fixture.Pack.string())) {
      state.SkipWithError("the pack was not installed");
      break;
    }
    state.PauseTiming();
    windows.System().RunUntilIdle(); // what the install posted
    state.ResumeTiming();
  }
  ext::TDirs = saved;
}
BENCHMARK(InstallAlgorithmsPack)->Unit(benchmark::kMillisecond);

} // namespace
