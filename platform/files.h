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

bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);

// The running program's executable file and its folder; empty when the system does not tell.
std::string ProgramFile();
std::string ProgramFolder();

} // namespace qev::platform
