// The log shared with the client library: qev.log in the logs folder, one record of three lines
// (local date and time, the message, an empty line) per call.
#pragma once

#include <string>
#include <string_view>

namespace qev::ext {

// Appends one record to qev.log in the logs folder. Safe from any thread: records of this
// process never interleave. Never throws; a record that cannot be written is lost.
void writelog(std::string_view message);

// The same into the qev.log of a given folder.
void AppendLogRecord(const std::string& folder, std::string_view message);

} // namespace qev::ext
