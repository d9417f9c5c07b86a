// Path and folder helpers over std::filesystem; UTF-8 texts become paths only here.
#include "platform/files.h"

#include <filesystem>
#include <system_error>

namespace qev::platform {

namespace {

std::filesystem::path ToPath(const std::string& utf8) {
  // The char8_t string tells the path that the bytes are UTF-8; a plain char string would be read
  // in the ANSI code page on Windows.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

} // namespace

std::string JoinPath(std::string_view base, std::string_view name) {
  std::string joined;
  joined.reserve(base.size() + 1 + name.size());
  joined.append(base);
  joined.push_back(PathDelim);
  joined.append(name);
  return joined;
}

bool FileExists(const std::string& path) {
  std::error_code error;
  // The overload with an error code answers false where the other would throw, for instance on a
  // folder that may not be read.
  return !path.empty() && std::filesystem::is_regular_file(ToPath(path), error);
}

bool FolderExists(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_directory(ToPath(path), error);
}

} // namespace qev::platform
