// Reads arbitrary bytes as reamanager.ini on a 64-bit system's drive laid out in a temporary
// folder. The list must come out whole: both default folders listed, every installation under a
// key of 32 lower-case hexadecimal digits that no other has, and the list saved again when the
// manager goes.
#include "client/cross_controls/funcs.iou.h"
#include "client/shell/glob.h"
#include "client/shell/reamanager.h"
#include "common/fspath.h"
#include "fuzz/fuzz_target.h"
#include "tests/client/shell/fake_shell_system.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

namespace reamanager_fuzz {

namespace fs = std::filesystem;
using namespace qev::client;

namespace {

struct TDrive {
  TDrive() {
    root = fs::temp_directory_path() / ("qev_reamanager_fuzz_" + std::to_string(getpid()));
    fs::create_directories(root / "c" / "Program Files (x86)");
    InitDirs(FromFsPath(root / "data"), u"", u"", u"",
             TSystemFolders{FromFsPath(root / "program"), FromFsPath(root / "appdata"),
                            FromFsPath(root / "tmp")});
    fs::create_directories(ToFsPath(TDirs.Auth));
    desktop.Drive = FromFsPath(root / "c") + std::u16string(1, PathDelimChar());
  }
  ~TDrive() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  fs::path root;
  testing::TFakeShellSystem desktop;
};

bool IsKey(const std::u16string& key) {
  return key.size() == 32 && key.find_first_not_of(u"0123456789abcdef") == std::u16string::npos;
}

} // namespace

QEV_FUZZ_TARGET(fuzz_client_shell_reamanager, const uint8_t* data, size_t size) {
  static TDrive drive;
  const fs::path list = ToFsPath(TDirs.Auth) / "reamanager.ini";
  std::ofstream(list, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  {
    TReaManager manager;
    std::set<std::u16string> keys;
    bool default32 = false, default64 = false;
    for (int i = 0; i < manager.Count(); ++i) {
      const TReaDistribution* d = manager.distributions(i);
      if (d == nullptr || d->Index() != i || !IsKey(d->Key()) || !keys.insert(d->Key()).second)
        std::abort();
      default32 |= d->Key() == TReaManager::InstallationKey(manager.Location32());
      default64 |= d->Key() == TReaManager::InstallationKey(manager.Location64());
    }
    if (!default32 || !default64)
      std::abort();
  }
  std::error_code ignored;
  fs::remove(list, ignored);
  return 0;
}

} // namespace reamanager_fuzz
