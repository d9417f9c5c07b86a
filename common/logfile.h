// qev.log, the log that the extension and the client library append to together: one record
// format (date and time, the message, an empty line) whichever of them writes.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace qev::common {

inline constexpr std::string_view LogFileName = "qev.log";

// One record: the local date and time as "YYYY-MM-DD hh:mm:ss", the message, an empty line,
// each line ending in CR LF. The message is written as given (UTF-8).
std::string FormatLogRecord(std::string_view message, std::chrono::system_clock::time_point when);

// Appends one record to qev.log in the folder, creating the folder when needed. Safe from any
// thread: one lock serialises the writers of this library, and each record reaches the file in
// one write, so records never interleave. Never throws; a record that cannot be written is lost.
void AppendLogRecord(const std::filesystem::path& folder, std::string_view message,
                     std::chrono::system_clock::time_point when);

} // namespace qev::common
