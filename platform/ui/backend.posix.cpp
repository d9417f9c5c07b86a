// Where the Qt display module lies: named by QEV_UI_QT_MODULE, else beside the library (or
// program) that carries this code, else where the build put it.
#include "platform/ui/backend.h"

#include "platform/files.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string>

namespace qev::platform::ui {

namespace {

constexpr const char* DisplayModuleName = "libqev_ui_qt.so";

std::string FolderOfThisCode() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&FolderOfThisCode), &info) == 0 ||
      info.dli_fname == nullptr) {
    return {};
  }
  const std::string path = info.dli_fname;
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

} // namespace

std::string DisplayModulePath() {
  if (const char* named = std::getenv("QEV_UI_QT_MODULE"); named != nullptr && *named != '\0') {
    return named;
  }
  const std::string beside = FolderOfThisCode();
  if (!beside.empty() && FileExists(beside + "/" + DisplayModuleName)) {
    return beside + "/" + DisplayModuleName;
  }
#ifdef QEV_UI_QT_MODULE_PATH
  if (FileExists(QEV_UI_QT_MODULE_PATH)) {
    return QEV_UI_QT_MODULE_PATH;
  }
#endif
  return DisplayModuleName;
}

// Linux has no display of the system's own: its backend is the Qt module.
bool SystemBackendBuilt() {
  return false;
}

UiBackend* StartSystemBackend(std::string* error) {
  if (error != nullptr) {
    *error = "this build has no system display backend";
  }
  return nullptr;
}

void StopSystemBackend() {}

} // namespace qev::platform::ui
