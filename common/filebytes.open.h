// Opening a file for a whole-file read, the one step that differs between systems: what is not
// a regular file is refused without being opened for good (a FIFO would wait for a writer).
#pragma once

#include "common/filebytes.h"

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <optional>

namespace qev::common {

// A regular file open for reading, or why it is not.
class TOpenedFile {
public:
  TOpenedFile() = default;
  ~TOpenedFile();
  TOpenedFile(TOpenedFile&& other) noexcept;
  TOpenedFile(const TOpenedFile&) = delete;
  TOpenedFile& operator=(const TOpenedFile&) = delete;
  TOpenedFile& operator=(TOpenedFile&&) = delete;

  // Up to `size` bytes from where the last read ended: 0 at the end of the file, nothing when
  // the system reports an error.
  std::optional<std::size_t> Read(char* into, std::size_t size);

  TReadFailure Failure = TReadFailure::None;
  std::size_t Size = 0; // as the file system tells it

private:
  friend TOpenedFile OpenRegularFile(const std::filesystem::path& path, std::size_t limit);
#ifdef _WIN32
  std::FILE* fFile = nullptr;
#else
  int fDescriptor = -1;
#endif
};

TOpenedFile OpenRegularFile(const std::filesystem::path& path, std::size_t limit);

} // namespace qev::common
