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
#include <string_view>
#include <system_error>
#include <thread>

namespace qev::common {
namespace fs = std::filesystem;

namespace {

// Tells apart the writes of one library. The thread is in the name as well, because both
// deliverables link their own copy of this code (and so of the counter) into one process.
std::atomic<unsigned> TempCounter{0};

std::atomic<TWriteFault> InstalledFault{nullptr};

// What a read asks for once the file has passed the size it was told at.
constexpr std::size_t ReadBlock = 65536;

// Links nested deeper than this are taken as a loop, as the system itself does.
constexpr int MaxLinkDepth = 40;

constexpr std::string_view TemporaryMark = ".tmp";

// "<file>.tmp<counter>.<thread>": both numbers decimal.
fs::path TemporaryNameFor(const fs::path& path) {
  fs::path temp = path;
  temp += std::string(TemporaryMark) + std::to_string(TempCounter++) + "." +
          std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
  return temp;
}

bool IsTemporaryNameOf(std::string_view name, std::string_view file) {
  if (!name.starts_with(file) || !name.substr(file.size()).starts_with(TemporaryMark))
    return false;
  const std::string_view numbers = name.substr(file.size() + TemporaryMark.size());
  const size_t dot = numbers.find('.');
  const auto digits = [](std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  return dot != std::string_view::npos && digits(numbers.substr(0, dot)) &&
         digits(numbers.substr(dot + 1));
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
  // One byte more than the file system told is asked for: a read that stops short of it has met
  // the end, so a file that kept its size is read with one call. One told as empty (the
  // system's generated files) or that grew is read on until the end says so.
  std::string bytes;
  std::size_t ask = std::min(opened.Size, limit) + 1;
  for (;;) {
    const std::size_t had = bytes.size();
    bytes.resize(had + ask);
    const std::optional<std::size_t> got = opened.Read(bytes.data() + had, ask);
    if (!got)
      return refuse(TReadFailure::Unreadable, "cannot read the file");
    bytes.resize(had + *got);
    if (bytes.size() > limit)
      return refuse(TReadFailure::TooLarge, tooLarge);
    if (*got == 0 || (*got < ask && opened.Size > 0 && bytes.size() >= opened.Size))
      break;
    ask = ReadBlock;
  }
  result.Bytes = std::move(bytes);
  return result;
}

std::optional<std::string> ReadFileBytes(const fs::path& path, size_t limit) {
  return ReadRegularFile(path, limit).Bytes;
}

TWriteFault SetWriteFault(TWriteFault fault) {
  return InstalledFault.exchange(fault);
}

bool WriteFaultAt(const fs::path& file, TWriteStep step) {
  const TWriteFault fault = InstalledFault.load();
  return fault != nullptr && fault(file, step);
}

size_t RemoveLeftTemporaries(const fs::path& path) {
  const fs::path target = FollowLinks(path);
  const std::string file = PathToUtf8(target.filename());
  size_t removed = 0;
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  for (const fs::directory_entry& entry : FolderEntries(folder)) {
    std::error_code ec;
    if (!IsTemporaryNameOf(PathToUtf8(entry.path().filename()), file) ||
        !fs::is_regular_file(entry.symlink_status(ec)))
      continue;
    removed += fs::remove(entry.path(), ec) ? 1 : 0;
  }
  return removed;
}

fs::path FollowLinks(const fs::path& path) {
  fs::path current = path;
  for (int depth = 0; depth < MaxLinkDepth; ++depth) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(current, ec)) || ec)
      return current;
    const fs::path target = fs::read_symlink(current, ec);
    if (ec)
      return current;
    current = target.is_absolute() ? target : current.parent_path() / target;
  }
  return current;
}

TWriteResult WriteFileReplacing(const fs::path& path, std::string_view bytes) {
  // Renaming onto the link itself would put a plain file in its place and leave the file it
  // points to as it was.
  const fs::path target = FollowLinks(path);
  const fs::path temp = TemporaryNameFor(target);
  const auto discardTemp = [&temp] {
    std::error_code ignored;
    fs::remove(temp, ignored);
  };
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out)
      return {PathToUtf8(path) + ": cannot create the file"};
    const std::string_view firstPart = bytes.substr(0, bytes.size() / 2);
    out.write(firstPart.data(), static_cast<std::streamsize>(firstPart.size()));
    if (WriteFaultAt(target, TWriteStep::PartWritten))
      out.setstate(std::ios::badbit);
    const std::string_view rest = bytes.substr(firstPart.size());
    out.write(rest.data(), static_cast<std::streamsize>(rest.size()));
    // Closing writes what the stream still holds, and can fail on its own (a full disk).
    out.close();
    if (!out) {
      discardTemp();
      return {PathToUtf8(path) + ": cannot write the file"};
    }
  }
  if (WriteFaultAt(target, TWriteStep::BeforeRename)) {
    discardTemp();
    return {PathToUtf8(path) + ": cannot put the file in place"};
  }
  std::error_code ec;
  fs::rename(temp, target, ec);
  if (ec) {
    discardTemp();
    return {PathToUtf8(path) + ": " + ec.message()};
  }
  return {};
}

} // namespace qev::common
