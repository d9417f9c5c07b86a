// Whole-file reads with a bound on the size, and whole-file writes that replace a file in one
// step, for the settings, language, program and archive files both deliverables keep.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qev::common {

// The file's bytes; nothing when it cannot be opened or read, or holds more than limit bytes
// (so a huge or endless file never fills the memory).
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path, size_t limit);

// The outcome of a replacing write: an empty Error means success; otherwise it names the path
// (UTF-8) and what went wrong.
struct [[nodiscard]] TWriteResult {
  std::string Error;
  explicit operator bool() const { return Error.empty(); }
};

// Writes the bytes to a temporary file beside the path and renames it into place, so a crash, a
// full disk or a failed write never leaves a half-written file where the old one was: the old
// file stays as it was and the temporary file is removed. The folder must exist.
TWriteResult WriteFileReplacing(const std::filesystem::path& path, std::string_view bytes);

} // namespace qev::common
