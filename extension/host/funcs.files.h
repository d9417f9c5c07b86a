// File and folder routines of the extension: whole-file reads and writes, deletion of files and
// folder trees, copying and moving. Paths are UTF-8; none of these throw.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qev::ext {

// The outcome of an operation on files: empty Error means success.
struct [[nodiscard]] TFileStatus {
  std::string Error;
  explicit operator bool() const { return Error.empty(); }
};

// A UTF-8 path as the file system's path type (wide on Windows).
std::filesystem::path ToFsPath(const std::string& path);
std::string FromFsPath(const std::filesystem::path& path);

// Creates the folder with any missing parents; true when it exists afterwards.
bool ForceFolders(const std::string& path);

// The whole file; nothing when it cannot be opened or read (or is larger than maxSize).
std::optional<std::string> ReadFileToString(const std::string& path,
                                            size_t maxSize = size_t{1} << 30);
// Writes the bytes to a temporary file beside the target and renames it into place, so a crash
// or a full disk never leaves a half-written file where the old one was.
TFileStatus WriteStringToFile(const std::string& path, const std::string& bytes);

// What a folder holds, in the order Windows lists it: names compared without regard to case (and
// by their bytes only when they differ in case alone), so the order is the same on every system.
std::vector<std::filesystem::directory_entry> ListFolderNoCase(const std::string& folder);
// Whether the file name ends in the extension (".ini"), compared without regard to case.
bool HasExtensionNoCase(const std::filesystem::path& file, std::string_view extension);
// The file of the folder whose name equals `name` without regard to case (the first in the
// listed order), or the folder joined with `name` when there is none, as Windows finds files.
std::string FindFileNoCase(const std::string& folder, const std::string& name);

bool FileDelete(const std::string& path);
// Deletes the folder and everything below it. Symbolic links are removed, never followed, so a
// link inside the tree cannot lead the deletion outside it. A failed file deletion does not stop
// the walk; the result is whether the folder itself was removed.
bool DeleteFolder(const std::string& folder);
// Deletes, at any depth below folder, every sub-folder named exactly name (without descending
// into the ones it deletes); the result is that of the last deletion or walk.
bool DeleteSubfoldersNamed(const std::string& folder, const std::string& name);
// Copies a file or a folder tree onto destination, replacing what is there.
bool ShellCopy(const std::string& source, const std::string& destination);
// Moves a file or folder onto destination (a rename, or copy and delete across devices).
bool ShellMove(const std::string& source, const std::string& destination);

// The version of a Windows program file as "major.minor.release.build"; "0.0.0.0" when the file
// has no version information, is no program or is missing. Keeps no state (worker threads call it).
std::string GetFileVersion(const std::string& path);

// The user's application-data folder (the roaming one on Windows, $XDG_CONFIG_HOME or ~/.config
// here), as the system names it now.
std::string GetAppDataFolder();

} // namespace qev::ext
