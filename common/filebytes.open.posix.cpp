// Opening a file for reading on POSIX systems: without blocking (a FIFO opened for reading
// would wait for a writer), then checked to be a regular file before anything is read.
#include "common/filebytes.open.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qev::common {

namespace {

TReadFailure FailureOfErrno(int error) {
  switch (error) {
  case ENOENT:
  case ENOTDIR:
    return TReadFailure::Missing;
  case EACCES:
  case EPERM:
    return TReadFailure::NoPermission;
  case ENXIO:
  case ENODEV:
  case EISDIR:
    return TReadFailure::NotAFile;
  default:
    return TReadFailure::Unreadable;
  }
}

} // namespace

TOpenedFile::~TOpenedFile() {
  if (fDescriptor >= 0)
    ::close(fDescriptor);
}

TOpenedFile::TOpenedFile(TOpenedFile&& other) noexcept
    : Failure(other.Failure), Size(other.Size), fDescriptor(other.fDescriptor) {
  other.fDescriptor = -1;
}

std::optional<std::size_t> TOpenedFile::Read(char* into, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(fDescriptor, into, size);
    if (got >= 0)
      return static_cast<std::size_t>(got);
    if (errno != EINTR)
      return std::nullopt;
  }
}

TOpenedFile OpenRegularFile(const std::filesystem::path& path, std::size_t limit) {
  TOpenedFile opened;
  // A look before opening spares devices the open itself.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    opened.Failure = FailureOfErrno(errno);
    return opened;
  }
  if (!S_ISREG(info.st_mode)) {
    opened.Failure = TReadFailure::NotAFile;
    return opened;
  }
  // The file stays open without blocking: a regular file reads the same either way, and what
  // was put under the name since the look above cannot hold a read up. The scan of the REAPER
  // installations reads hundreds of files, so no call is spent on taking the flag back.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    opened.Failure = FailureOfErrno(errno);
    return opened;
  }
  opened.fDescriptor = fd;
  // The name may have been given to something else since the look above.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    opened.Failure = TReadFailure::NotAFile;
    return opened;
  }
  if (static_cast<unsigned long long>(info.st_size) > limit) {
    opened.Failure = TReadFailure::TooLarge;
    return opened;
  }
  opened.Size = static_cast<std::size_t>(info.st_size);
  return opened;
}

} // namespace qev::common
