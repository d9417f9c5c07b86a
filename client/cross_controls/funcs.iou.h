// File and folder helpers of the client: per-user and temporary folders, parent folders,
// existence tests, listings, and deleting folder trees and files. Every helper but
// GetParentFolder reports failure by its result, never by throwing.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qev::client {

// An empty or malformed path given to GetParentFolder.
class EPathError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The platform's separator as a UTF-16 character.
char16_t PathDelimChar();
std::filesystem::path ToFsPath(std::u16string_view path);
std::u16string FromFsPath(const std::filesystem::path& path);
// `folder`, one separator, `name`.
std::u16string JoinPathU(std::u16string_view folder, std::u16string_view name);

std::u16string GetHomePath();
std::u16string GetTempFolder();
std::u16string GetParentFolder(std::u16string_view path);
bool FolderExists(std::u16string_view path);
bool FileExistsEx(std::u16string_view path);
std::vector<std::u16string> GetFolders(std::u16string_view folder, bool fullPaths);
std::vector<std::u16string> GetFiles(std::u16string_view folder, bool fullPaths);
// Deletes what it can and tells whether the folder itself is gone. A top-level subfolder named
// exactly keepName stays, and so does the folder then. Links inside the tree are removed as
// links; what they point to is never touched.
bool DeleteFolder(std::u16string_view folder,
                  std::optional<std::u16string_view> keepName = std::nullopt);
bool DeleteFileSafe(std::u16string_view path);

// A whole file's bytes; nothing when it cannot be read or is larger than limit.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path, size_t limit);
// Writes the bytes to a temporary name beside the path and renames it into place, so that a
// failed write leaves the old file as it was.
bool WriteFileReplacing(const std::filesystem::path& path, std::string_view bytes);

} // namespace qev::client
