// Path and folder helpers over std::filesystem; UTF-8 texts become paths only here.
#include "platform/files.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace qev::platform {

namespace {

std::filesystem::path ToPath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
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

std::string NormalizeFolderPath(std::string_view path) {
  while (!path.empty() && IsBlank(path.front())) {
    path.remove_prefix(1);
  }
  while (!path.empty() && IsBlank(path.back())) {
    path.remove_suffix(1);
  }
  std::string normal(path);
  std::replace(normal.begin(), normal.end(), ForeignPathDelim, PathDelim);
  while (normal.size() > 1 && normal.back() == PathDelim) {
    normal.pop_back();
  }
  return normal;
}

bool FileExists(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_regular_file(ToPath(path), error);
}

bool FolderExists(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_directory(ToPath(path), error);
}

bool MoveFolder(const std::string& from, const std::string& to) {
  if (!FolderExists(from) || to.empty()) {
    return false;
  }
  std::error_code error;
  std::filesystem::rename(ToPath(from), ToPath(to), error);
  return !error;
}

} // namespace qev::platform
