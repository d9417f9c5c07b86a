// Where the running program lives, as Linux tells it.
#include "platform/files.h"

#include <filesystem>
#include <system_error>

namespace qev::platform {

std::string ProgramFolder() {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error).parent_path().string();
}

} // namespace qev::platform
