// Opening a file for reading on Windows: the file system is asked first, so that a folder or a
// device name is refused without being opened.
#include "common/filebytes.open.h"

#include <cerrno>
#include <system_error>

namespace qev::common {

// OpenRegularFile settles on either a failure code or an open C stream, and Read and the
// destructor work on that stream. One object owns the stream at a time, and a move hands it on.
// Read passes the stream straight to fread, so it needs an object whose opening succeeded.
TOpenedFile::~TOpenedFile() {
  if (fFile != nullptr)
    std::fclose(fFile);
}

TOpenedFile::TOpenedFile(TOpenedFile&& other) noexcept
    : Failure(other.Failure), Size(other.Size), fFile(other.fFile) {
  // Without this, both destructors would close the same stream.
  other.fFile = nullptr;
}

std::optional<std::size_t> TOpenedFile::Read(char* into, std::size_t size) {
  const std::size_t got = std::fread(into, 1, size, fFile);
  // A short count alone is the end of the file: with 10 bytes left, a request for 4096 gives 10,
  // then 0.
  if (got < size && std::ferror(fFile))
    return std::nullopt;
  return got;
}

TOpenedFile OpenRegularFile(const std::filesystem::path& path, std::size_t limit) {
  namespace fs = std::filesystem;
  TOpenedFile opened;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  // Tested before ec, so that a missing file counts as Missing even if ec is set too.
  if (status.type() == fs::file_type::not_found) {
    opened.Failure = TReadFailure::Missing;
    return opened;
  }
  if (ec) {
    opened.Failure =
        ec == std::errc::permission_denied ? TReadFailure::NoPermission : TReadFailure::Unreadable;
    return opened;
  }
  if (status.type() != fs::file_type::regular) {
    opened.Failure = TReadFailure::NotAFile;
    return opened;
  }
  const std::uintmax_t size = fs::file_size(path, ec);
  if (!ec && size > limit) {
    opened.Failure = TReadFailure::TooLarge;
    return opened;
  }
  opened.fFile = ::_wfopen(path.c_str(), L"rb");
  if (opened.fFile == nullptr) {
    opened.Failure = errno == EACCES ? TReadFailure::NoPermission : TReadFailure::Unreadable;
    return opened;
  }
  // Size 0 can also mean that the size query failed.
  opened.Size = ec ? 0 : static_cast<std::size_t>(size);
  return opened;
}

} // namespace qev::common
