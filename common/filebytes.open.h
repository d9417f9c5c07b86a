// Opening a file for a whole-file read, the one step that differs between systems: what is not
// a regular file is refused without being opened for good (a FIFO would wait for a writer).
#pragma once

#include "common/filebytes.h"

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace qev::common {

struct TFileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

struct TOpenedFile {
  std::unique_ptr<std::FILE, TFileCloser> File; // open for reading when Failure is None
  TReadFailure Failure = TReadFailure::None;
  std::size_t Size = 0; // as the file system tells it
};

TOpenedFile OpenRegularFile(const std::filesystem::path& path, std::size_t limit);

} // namespace qev::common
