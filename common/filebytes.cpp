// Reads in blocks and stops as soon as the bound is passed, so the bound holds also for files
// that grow while they are read and for devices that never end. Writes go through a temporary
// name that no other write in the process can be using at the same time.
#include "common/filebytes.h"

#include "common/fspath.h"

#include <atomic>
#include <fstream>
#include <functional>
#include <system_error>
#include <thread>

namespace qev::common {
namespace fs = std::filesystem;

namespace {

// Tells apart the writes of one library. The thread is in the name as well, because both
// deliverables link their own copy of this code (and so of the counter) into one process.
std::atomic<unsigned> TempCounter{0};

fs::path TemporaryNameFor(const fs::path& path) {
  fs::path temp = path;
  temp += ".tmp" + std::to_string(TempCounter++) + "." +
          std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
  return temp;
}

} // namespace

std::optional<std::string> ReadFileBytes(const fs::path& path, size_t limit) {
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

TWriteResult WriteFileReplacing(const fs::path& path, std::string_view bytes) {
  const fs::path temp = TemporaryNameFor(path);
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out)
      return {PathToUtf8(path) + ": cannot create the file"};
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing writes what the stream still holds, and can fail on its own (a full disk).
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(temp, ignored);
      return {PathToUtf8(path) + ": cannot write the file"};
    }
  }
  std::error_code ec;
  fs::rename(temp, path, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return {PathToUtf8(path) + ": " + ec.message()};
  }
  return {};
}

} // namespace qev::common
