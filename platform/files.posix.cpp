// Where the running program lives, as Linux tells it.
#include "platform/files.h"

#include <filesystem>
#include <system_error>

namespace qev::platform {

std::string ProgramFile() {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

std::string ProgramFolder() {
  return std::filesystem::path(ProgramFile()).parent_path().string();
}

} // namespace qev::platform
