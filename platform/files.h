// Paths and folders. Paths are UTF-8 texts joined with the platform's separator; code never
// writes a separator literal of its own, so the same code serves Windows and Linux.
#pragma once

#include <string>
#include <string_view>

namespace qev::platform {

#ifdef _WIN32
inline constexpr char PathDelim = '\\';
inline constexpr char ForeignPathDelim = '/';
#else
inline constexpr char PathDelim = '/';
inline constexpr char ForeignPathDelim = '\\';
#endif

// `base`, one separator, `name`: plain concatenation, no normalisation, no check.
std::string JoinPath(std::string_view base, std::string_view name);

// Trimmed of blanks, the other platform's separators turned into ours, trailing separators
// removed (a lone root separator is kept, since it names a folder of its own).
std::string NormalizeFolderPath(std::string_view path);

bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);

// Moves (renames) a folder so that it ends up at `to`; false when it could not, in which case
// both places are as they were. `to` must not exist, or be an empty folder.
bool MoveFolder(const std::string& from, const std::string& to);

} // namespace qev::platform
