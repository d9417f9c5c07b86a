// Reads in blocks and stops as soon as the bound is passed, so the bound holds also for files
// that grow while they are read and for devices that never end. Writes go through a temporary
// name that no other write in the process can be using at the same time.
#include "common/filebytes.h"

#include "common/filebytes.open.h"
#include "common/fspath.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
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

std::string SizeText(size_t bytes) {
  constexpr size_t MB = 1024 * 1024;
  return bytes >= MB && bytes % MB == 0 ? std::to_string(bytes / MB) + " MB"
                                        : std::to_string(bytes) + " bytes";
}

} // namespace

TReadResult ReadRegularFile(const fs::path& path, size_t limit) {
  TReadResult result;
  const auto refuse = [&](TReadFailure failure, const std::string& what) {
    result.Bytes.reset();
    result.Failure = failure;
    result.Error = PathToUtf8(path) + ": " + what;
    return result;
  };
  const std::string tooLarge = "the file is larger than " + SizeText(limit);
  TOpenedFile opened = OpenRegularFile(path, limit);
  switch (opened.Failure) {
  case TReadFailure::None:
    break;
  case TReadFailure::Missing:
    return refuse(opened.Failure, "the file does not exist");
  case TReadFailure::NotAFile:
    return refuse(opened.Failure, "not a regular file (a folder, a pipe or a device)");
  case TReadFailure::NoPermission:
    return refuse(opened.Failure, "no permission to read the file");
  case TReadFailure::TooLarge:
    return refuse(opened.Failure, tooLarge);
  case TReadFailure::Unreadable:
    return refuse(opened.Failure, "cannot open the file");
  }
  std::string bytes;
  bytes.reserve(std::min(opened.Size, limit));
  char buffer[65536];
  for (;;) {
    const size_t got = std::fread(buffer, 1, sizeof buffer, opened.File.get());
    bytes.append(buffer, got);
    if (bytes.size() > limit)
      return refuse(TReadFailure::TooLarge, tooLarge);
    if (got < sizeof buffer)
      break;
  }
  if (std::ferror(opened.File.get()))
    return refuse(TReadFailure::Unreadable, "cannot read the file");
  result.Bytes = std::move(bytes);
  return result;
}

std::optional<std::string> ReadFileBytes(const fs::path& path, size_t limit) {
  return ReadRegularFile(path, limit).Bytes;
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
