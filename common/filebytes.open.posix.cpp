// Opening a file for reading on POSIX systems: without blocking (a FIFO opened for reading
// would wait for a writer), then checked to be a regular file before anything is read.
#include "common/filebytes.open.h"

#include <cerrno>
#include <cstdio>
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
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    opened.Failure = FailureOfErrno(errno);
    return opened;
  }
  // The name may have been given to something else since the look above.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    opened.Failure = TReadFailure::NotAFile;
    return opened;
  }
  if (static_cast<unsigned long long>(info.st_size) > limit) {
    ::close(fd);
    opened.Failure = TReadFailure::TooLarge;
    return opened;
  }
  // Read as an ordinary blocking file from here on. Of the status flags it was opened with, only
  // O_NONBLOCK is one that F_SETFL changes, so the flags are set without being asked for first:
  // a scan reads hundreds of files, and every system call counts.
  ::fcntl(fd, F_SETFL, O_RDONLY);
  opened.File.reset(::fdopen(fd, "rb"));
  if (!opened.File) {
    ::close(fd);
    opened.Failure = TReadFailure::Unreadable;
    return opened;
  }
  // The reader asks for large blocks itself: a buffer of the stream's own would only cost one
  // more look at the file.
  std::setvbuf(opened.File.get(), nullptr, _IONBF, 0);
  opened.Size = static_cast<std::size_t>(info.st_size);
  return opened;
}

} // namespace qev::common
