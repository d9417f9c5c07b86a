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

std::vector<std::filesystem::directory_entry> FolderEntries(const std::filesystem::path& folder) {
  std::vector<std::filesystem::directory_entry> entries;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error))
    entries.push_back(*it);
  return entries;
}

} // namespace qev::common
