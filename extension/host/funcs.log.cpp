// The log writer. One lock serialises the records of every thread of the process, and each
// record reaches the file in one write, so records never interleave.
#include "extension/host/funcs.log.h"

#include "extension/host/funcs.files.h"
#include "extension/host/glob.h"
#include "platform/files.h"
#include "platform/win.h"

#include <chrono>
#include <ctime>
#include <fstream>
#include <mutex>

namespace qev::ext {
namespace {

std::mutex LogLock;

// The local date and time, written as the client library writes them into the same file.
std::string LocalDateTime() {
  const std::time_t now =
      std::chrono::system_clock::to_time_t(platform::Windows().GetClock().WallNow());
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  char text[128];
  const size_t size = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(text, size);
}

} // namespace

void AppendLogRecord(const std::string& folder, std::string_view message) {
  try {
    std::string record = LocalDateTime();
    record += "\r\n";
    record += message;
    record += "\r\n\r\n";
    const std::lock_guard<std::mutex> lock(LogLock);
    ForceFolders(folder);
    std::ofstream out(ToFsPath(platform::JoinPath(folder, "qev.log")),
                      std::ios::binary | std::ios::app);
    out.write(record.data(), static_cast<std::streamsize>(record.size()));
  } catch (...) {
    // The log is the last resort for reporting errors; a failure here has nowhere to go.
  }
}

void writelog(std::string_view message) {
  AppendLogRecord(TDirs.Logs, message);
}

} // namespace qev::ext
