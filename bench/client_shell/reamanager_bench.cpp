// The REAPER installation list read at the manager's creation: a reamanager.ini of 100 portable
// installations, each folder holding REAPER's program image and a plug-in, on a 64-bit system's
// drive (target under 5 ms for the scan). Each run checks that all of them were listed.
#include "client/cross_controls/funcs.iou.h"
#include "client/shell/glob.h"
#include "client/shell/reamanager.h"
#include "common/fspath.h"
#include "common/utf.h"
#include "tests/client/shell/fake_shell_system.h"
#include "tests/common/pe_image.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace qev::client;
using qev::common::testing::MakePeImage;
using qev::common::testing::TPeFormat;

constexpr int Installations = 100;

void Write(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

void ScanOfAHundredInstallations(benchmark::State& state) {
  const fs::path root =
      fs::temp_directory_path() / ("qev_reamanager_bench_" + std::to_string(getpid()));
  fs::create_directories(root / "c" / "Program Files (x86)");
  InitDirs(FromFsPath(root / "data"), u"", u"", u"",
           TSystemFolders{FromFsPath(root / "program"), FromFsPath(root / "appdata"),
                          FromFsPath(root / "tmp")});
  testing::TFakeShellSystem desktop;
  desktop.Drive = FromFsPath(root / "c") + std::u16string(1, PathDelimChar());
  const std::string program = MakePeImage(0x8664, TPeFormat::Pe32Plus, {{7, 12, 0, 1}});
  const std::string plugin = MakePeImage(0x8664, TPeFormat::Pe32Plus, {{2, 14, 0, 3}});
  std::string list;
  for (int i = 0; i < Installations; ++i) {
    const fs::path folder = root / "portable" / ("REAPER " + std::to_string(i));
    Write(folder / "reaper.exe", program);
    Write(folder / "UserPlugins" / "reaper_sws-x64.dll", plugin);
    list += "[" + qev::common::Utf16ToUtf8(TReaManager::InstallationKey(FromFsPath(folder))) +
            "]\r\npath=" + qev::common::PathToUtf8(folder) + "\r\n";
  }
  const fs::path file = ToFsPath(TDirs.Auth) / "reamanager.ini";
  Write(file, list);
  for (auto _ : state) {
    auto manager = std::make_unique<TReaManager>();
    if (manager->Count() != Installations + 2 || !manager->distributions(2)->swsexists()) {
      state.SkipWithError("the scan listed something else");
      break;
    }
    // Its save on the way out is no part of the scan; the next run reads the list as it was.
    state.PauseTiming();
    manager.reset();
    Write(file, list);
    state.ResumeTiming();
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
}
BENCHMARK(ScanOfAHundredInstallations)->Unit(benchmark::kMillisecond);

} // namespace
