// Runs one requested update check of the extension against the address given, trusting only
// the certificate authorities of the file given, with the extension's folders below `folder`,
// and prints what it fetched:
//   update_fetch <check-address> <ca-file> <folder>
// Exit code 0 when the installer was downloaded, 1 when nothing was.
#include "extension/host/funcs.files.h"
#include "extension/host/glob.h"
#include "extension/host/updater.h"
#include "platform/files.h"

#include <cstdio>
#include <optional>

int main(int argc, char** argv) {
  using namespace qev;
  if (argc != 4) {
    std::fprintf(stderr, "usage: update_fetch <check-address> <ca-file> <folder>\n");
    return 2;
  }
  ext::TDirs.Root = platform::JoinPath(argv[3], "Qev");
  ext::TDirs.Base = ext::TDirs.Root;
  ext::TDirs.Temporaries = platform::JoinPath(ext::TDirs.Root, "temporaries");
  ext::TDirs.Configurations = platform::JoinPath(ext::TDirs.Root, "configurations");
  ext::TDirs.Logs = platform::JoinPath(ext::TDirs.Root, "logs");
  ext::UpdateService().Address = argv[1];
  ext::UpdateService().CaFile = argv[2];
  ext::TUpdater updater({}, true);
  updater.Execute();
  const std::string file = platform::JoinPath(ext::TDirs.Temporaries, ext::UpdateFileName);
  const auto bytes = ext::UpdateFileName.empty() ? std::nullopt : ext::ReadFileToString(file);
  if (!bytes) {
    const auto log = ext::ReadFileToString(platform::JoinPath(ext::TDirs.Logs, "qev.log"));
    std::printf("nothing downloaded\n%s\n", log.value_or("").c_str());
    return 1;
  }
  std::printf("downloaded %s (version %s): %s\n", ext::UpdateFileName.c_str(),
              ext::UpdateVersion.c_str(), bytes->c_str());
  return 0;
}
