// The client library's process-wide state in a test or a fuzz target: emptied, with its folders
// below a root of the test's own, and emptied again at the end.
#pragma once

#include "client/services/config_manager.h"
#include "client/services/lang.h"
#include "client/shell/glob.h"
#include "client/shell/main.h"

#include <filesystem>

namespace qev::client::testing {

// The library's state emptied, its folders below `root`, as a test of the shell starts.
inline void StartShellState(const std::filesystem::path& root) {
  Library() = TLibraryState{};
  DefaultLanguageCode = u"en";
  InitDirs(FromFsPath(root / "root"), u"", u"", u"",
           TSystemFolders{FromFsPath(root / "program"), FromFsPath(root / "appdata"),
                          FromFsPath(root / "tmp")});
  SetLogsFolder(TDirs.Log);
  TConfigManager::SetDefaultFolder(TDirs.Config);
}

// Whatever the test left of the library (the globals, the windows, the setup) gone again.
inline void EndShellState() {
  DoneGlobals();
  FreeLeftForms();
  GlobalsSetup() = TGlobalsSetup{};
  Library() = TLibraryState{};
}

} // namespace qev::client::testing

