// Where the running program lives, as Windows tells it.
#include "platform/files.h"

#include "platform/wide_text.h"

#include <windows.h>

namespace qev::platform {

std::string ProgramFile() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) {
      return {};
    }
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2); // the name was cut: try again with more room
  }
  return Utf8FromWide(path);
}

std::string ProgramFolder() {
  const std::string file = ProgramFile();
  const auto folderEnd = file.find_last_of("\\/");
  return folderEnd == std::string::npos ? std::string() : file.substr(0, folderEnd);
}

} // namespace qev::platform
