// The extension's side of the log shared with the client library: records are stamped by the
// host's clock and written by the common log writer.
#include "extension/host/funcs.log.h"

#include "common/logfile.h"
#include "extension/host/funcs.files.h"
#include "extension/host/glob.h"
#include "platform/win.h"

namespace qev::ext {

void AppendLogRecord(const std::string& folder, std::string_view message) {
  try {
    common::AppendLogRecord(ToFsPath(folder), message, platform::Windows().GetClock().WallNow());
  } catch (...) {
    // The log is the last resort for reporting errors; a failure here has nowhere to go.
  }
}

void writelog(std::string_view message) {
  AppendLogRecord(TDirs.Logs, message);
}

} // namespace qev::ext
