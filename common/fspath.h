// UTF-8 texts as file-system paths and back. Both deliverables keep paths as text (UTF-8 in the
// extension, UTF-16 in the client, which converts through UTF-8) and meet the file system here;
// on Windows the path type is wide, so a byte-for-byte copy of the text would break every
// name outside ASCII.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qev::common {

std::filesystem::path PathFromUtf8(std::string_view path);
std::string PathToUtf8(const std::filesystem::path& path);

// The entries of a folder, in the file system's order, read without exceptions: a folder that
// can't be read lists nothing, and a failure while listing ends the list with what was read.
// The list is read before the caller works on it, so a caller may change the folder meanwhile.
std::vector<std::filesystem::directory_entry> FolderEntries(const std::filesystem::path& folder);

} // namespace qev::common
