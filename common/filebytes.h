// Whole-file reads with a bound on the size, and whole-file writes that replace a file in one
// step, for the settings, language, program and archive files both deliverables keep.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qev::common {

// Why a file could not be read.
enum class TReadFailure { None, Missing, NotAFile, NoPermission, TooLarge, Unreadable };

struct TReadResult {
  std::optional<std::string> Bytes;
  TReadFailure Failure = TReadFailure::None;
  std::string Error; // "<path (UTF-8)>: <what went wrong>" when Bytes is empty
};

// Reads a regular file whole. What is not one (a folder, a FIFO, a device) is refused at once,
// without waiting for a writer; a file that holds more than limit bytes is refused before it is
// read, and so is one that grows past the limit while it is read.
TReadResult ReadRegularFile(const std::filesystem::path& path, size_t limit);

// The file's bytes; nothing when ReadRegularFile refuses it.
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

// Removes the temporary files that replacing writes of this path left beside it, when the
// program was stopped between starting such a write and renaming its file into place: files of
// the name WriteFileReplacing gives its temporary files, and nothing else. Settings files are
// read through it at each start, so that a kill during a save costs no file for ever. Returns
// how many it removed.
size_t RemoveLeftTemporaries(const std::filesystem::path& path);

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
