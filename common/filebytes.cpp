// Reads in blocks and stops as soon as the bound is passed, so the bound holds also for files
// that grow while they are read and for devices that never end.
#include "common/filebytes.h"

#include <fstream>

namespace qev::common {

std::optional<std::string> ReadFileBytes(const std::filesystem::path& path, size_t limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::string bytes;
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.append(buffer, static_cast<size_t>(in.gcount()));
    if (bytes.size() > limit)
      return std::nullopt;
  }
  if (in.bad())
    return std::nullopt;
  return bytes;
}

} // namespace qev::common
