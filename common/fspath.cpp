// Goes through std::u8string, the one form the standard path type reads and gives as UTF-8 on
// every system (a plain std::string would be read in the Windows code page).
#include "common/fspath.h"

namespace qev::common {

std::filesystem::path PathFromUtf8(std::string_view path) {
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

std::string PathToUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

} // namespace qev::common
