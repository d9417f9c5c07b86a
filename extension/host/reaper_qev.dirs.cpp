// The extension's folders: where start-up puts them, and the redirection of the algorithm folders
// by the algorithms path setting.
#include "extension/host/reaper_qev.h"

#include "extension/host/funcs.files.h"
#include "extension/host/funcs.h"
#include "platform/files.h"

namespace qev::ext {

using platform::FolderExists;
using platform::JoinPath;

namespace {

constexpr const char* LanguagesFolder = "languages";

bool HoldsLanguages(const std::string& folder) {
  return FolderExists(folder) && FolderExists(JoinPath(folder, LanguagesFolder));
}

// The updater leaves a sibling behind when a swap of the algorithms folder was interrupted; one
// that holds languages is moved into place.
bool RecoverFromSibling(const std::string& path, const char* suffix) {
  const std::string sibling = path + suffix;
  return HoldsLanguages(sibling) && ShellMove(sibling, path);
}

} // namespace

void SetDirsBase(TDirsRecord& dirs, std::string_view base) {
  dirs.Base = std::string(base);
  dirs.Languages = JoinPath(dirs.Base, LanguagesFolder);
  dirs.Documentations = JoinPath(dirs.Base, "documentations");
  dirs.Algorithms = JoinPath(dirs.Base, "algorithms");
  dirs.Modules = JoinPath(dirs.Base, "modules");
  dirs.CyclicSwitchings = JoinPath(dirs.Algorithms, "cyclicswitchings");
  dirs.Multipressing = JoinPath(dirs.Algorithms, "multipressing");
}

void FillDirs(TDirsRecord& dirs, std::string_view exePath, std::string_view resourcePath) {
  dirs.ExePath = std::string(exePath);
  dirs.Root = JoinPath(resourcePath, "Qev");
  SetDirsBase(dirs, dirs.Root);
  dirs.Configurations = JoinPath(dirs.Root, "configurations");
  dirs.Profiles = JoinPath(dirs.Configurations, "profiles");
  dirs.Temporaries = JoinPath(dirs.Root, "temporaries");
  dirs.Client = dirs.ExePath;
  dirs.Logs = JoinPath(dirs.Root, "logs");
}

bool RecoverInterruptedSwap(const std::string& folder) {
  return HoldsLanguages(folder) || RecoverFromSibling(folder, ".backup") ||
         RecoverFromSibling(folder, ".new");
}

std::string RedirectAlgorithmFolders(TDirsRecord& dirs, std::string_view algorithmsPath) {
  const std::string path = NormalizeFolderPath(algorithmsPath);
  // An empty setting means "no redirection"; looking further would take ".backup" and ".new" in
  // the working folder for siblings and move them.
  if (path.empty()) {
    return {};
  }
  if (!RecoverInterruptedSwap(path)) {
    return {};
  }
  if (HoldsLanguages(path)) {
    SetDirsBase(dirs, path);
  }
  return path;
}

} // namespace qev::ext
