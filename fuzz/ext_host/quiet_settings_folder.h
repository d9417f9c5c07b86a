// A fuzz target's settings and log folder: made once per process under the temporary folder and
// removed at its exit, with a desktop that opens, starts and beeps nothing, so that fuzzed
// input never writes into the working folder or reaches the user's programs.
#pragma once

#include "extension/host/configuration.h"
#include "extension/host/funcs.desktop.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace qev::ext::fuzzing {

class TQuietDesktop final : public TDesktopShell {
public:
  bool ShellOpen(const std::string&) override { return false; }
  bool StartProcess(const std::string&, const std::vector<std::string>&) override { return false; }
  std::optional<TBrowser> DefaultBrowser() override { return std::nullopt; }
  void MessageBeep() override {}
};

// The folder, named after the target; the first call makes it. It is kept as a plain string
// that lives to the end (a path object could be gone before the exit handler runs).
inline const std::string& QuietSettingsFolder(std::string_view target) {
  static const std::string* folder = nullptr;
  if (folder == nullptr) {
    folder =
        new std::string((std::filesystem::temp_directory_path() /
                         ("qev_fuzz_" + std::string(target) + "_" + std::to_string(::getpid())))
                            .string());
    std::filesystem::create_directories(*folder);
    TDirs.Configurations = *folder;
    // Refused values are logged: into the same folder, never the working one.
    TDirs.Logs = *folder;
    static TQuietDesktop desktop;
    InstallDesktopShell(&desktop);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(*folder, ignored);
    });
  }
  return *folder;
}

} // namespace qev::ext::fuzzing
