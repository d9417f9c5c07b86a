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
// file stays as it was and the temporary file is removed. The folder must exist. A path that is a
// symbolic link stays one: the file it points to is replaced, beside itself.
TWriteResult WriteFileReplacing(const std::filesystem::path& path, std::string_view bytes);

// The path a symbolic link leads to, through every link on the way (at most 40, so a loop ends);
// any other path as it is.
std::filesystem::path FollowLinks(const std::filesystem::path& path);

// The points at which a write of a file can fail on its own: part of the bytes written (a full
// disk), and all written but not yet in place (the rename refused, the program stopped).
enum class TWriteStep { PartWritten, BeforeRename };
// Asked at each step of every write of this library; true makes the step fail there. Tests use it
// to show that a failure at any step keeps the old file whole. Null (the default) fails nothing.
using TWriteFault = bool (*)(const std::filesystem::path& file, TWriteStep step);
// Installs `fault` for the whole process and returns the one it replaces.
TWriteFault SetWriteFault(TWriteFault fault);
// Whether the installed fault fails this step.
bool WriteFaultAt(const std::filesystem::path& file, TWriteStep step);

} // namespace qev::common
