// The Windows build's display backend is built into the library (win32_backend.h): no module to
// load.
#include "platform/ui/backend.h"
#include "platform/ui/win32_backend.h"

#include <string>

namespace qev::platform::ui {

std::string DisplayModulePath() {
  return {};
}

bool SystemBackendBuilt() {
  return true;
}

UiBackend* StartSystemBackend(std::string* error) {
  return win32::StartBackend(error);
}

void StopSystemBackend() {
  win32::StopBackend();
}

} // namespace qev::platform::ui
