// The log writer both deliverables share, so that their records in the one file look alike and
// never cut into each other.
#include "common/logfile.h"

#include "common/filebytes.h"

#include <ctime>
#include <fstream>
#include <mutex>
#include <system_error>

namespace qev::common {
namespace {

std::mutex& LogLock() {
  static std::mutex lock;
  return lock;
}

std::string LocalDateTime(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &seconds);
#else
  localtime_r(&seconds, &local);
#endif
  char text[32];
  const size_t size = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(text, size);
}

} // namespace

std::string FormatLogRecord(std::string_view message, std::chrono::system_clock::time_point when) {
  std::string record = LocalDateTime(when);
  record += "\r\n";
  record += message;
  record += "\r\n\r\n";
  return record;
}

void AppendLogRecord(const std::filesystem::path& folder, std::string_view message,
                     std::chrono::system_clock::time_point when) {
  try {
    // Formatted before the lock is taken, so that writers wait only for each other's writes.
    const std::string record = FormatLogRecord(message, when);
    const std::lock_guard<std::mutex> lock(LogLock());
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::filesystem::path file = folder / LogFileName;
    std::error_code sizeError;
    const std::uintmax_t sizeBefore = std::filesystem::file_size(file, sizeError);
    const bool existed = !sizeError;
    std::ofstream out(file, std::ios::binary | std::ios::app);
    if (!out)
      return;
    const std::string_view firstPart = std::string_view(record).substr(0, record.size() / 2);
    out.write(firstPart.data(), static_cast<std::streamsize>(firstPart.size()));
    if (WriteFaultAt(file, TWriteStep::PartWritten))
      out.setstate(std::ios::badbit);
    const std::string_view rest = std::string_view(record).substr(firstPart.size());
    out.write(rest.data(), static_cast<std::streamsize>(rest.size()));
    out.close();
    if (out)
      return;
    // Half a record would run into the next one; the log goes back to the records it had.
    if (existed)
      std::filesystem::resize_file(file, sizeBefore, ignored);
    else
      std::filesystem::remove(file, ignored);
  } catch (...) {
    // The log is the last resort for reporting errors; a failure here has nowhere to go.
  }
}

} // namespace qev::common
