// The user's folders as the freedesktop.org base-directory and user-directory conventions name
// them: $XDG_CONFIG_HOME and $XDG_CACHE_HOME, and the XDG_*_DIR lines of user-dirs.dirs.
#include "platform/userfolders.h"

#include "platform/files.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace qev::platform {

namespace {

std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

// An absolute path from the environment; the conventions say a relative one is to be ignored.
std::string AbsoluteFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value && value[0] == '/' ? WithoutTrailingSeparators(value) : std::string();
}

std::string HomeFolder() {
  if (std::string home = AbsoluteFromEnvironment("HOME"); !home.empty())
    return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0] == '/')
    return WithoutTrailingSeparators(found->pw_dir);
  return {};
}

std::string BaseFolder(const char* variable, std::string_view underHome) {
  if (std::string folder = AbsoluteFromEnvironment(variable); !folder.empty())
    return folder;
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : JoinPath(home, underHome);
}

// The folder a line `XDG_<key>_DIR="$HOME/..."` of user-dirs.dirs names; empty when none does.
// Such a value is "$HOME/" and a path or an absolute path, with backslash escapes.
std::string ConfiguredUserDir(std::string_view key, const std::string& home) {
  const std::string config = BaseFolder("XDG_CONFIG_HOME", ".config");
  if (config.empty())
    return {};
  std::ifstream file(JoinPath(config, "user-dirs.dirs"));
  const std::string prefix = "XDG_" + std::string(key) + "_DIR=\"";
  std::string found;
  for (std::string line; std::getline(file, line);) {
    if (line.compare(0, prefix.size(), prefix) != 0)
      continue;
    std::string value;
    size_t i = prefix.size();
    for (; i < line.size() && line[i] != '"'; ++i) {
      if (line[i] == '\\' && i + 1 < line.size())
        ++i;
      value += line[i];
    }
    if (i == line.size())
      continue; // no closing quote: not a value
    if (value == "$HOME" || value.starts_with("$HOME/"))
      value = home.empty() ? std::string() : home + value.substr(5);
    if (!value.empty() && value[0] == '/')
      found = WithoutTrailingSeparators(value); // the last line for a key wins, as in the shell
  }
  return found;
}

// A user directory: as configured, else the convention's default name under the home folder.
std::string UserDir(std::string_view key, std::string_view defaultName) {
  const std::string home = HomeFolder();
  if (std::string configured = ConfiguredUserDir(key, home); !configured.empty())
    return configured;
  return home.empty() ? std::string() : JoinPath(home, defaultName);
}

} // namespace

std::string UserFolder(TUserFolder folder) {
  switch (folder) {
  case TUserFolder::ApplicationData:
    return BaseFolder("XDG_CONFIG_HOME", ".config");
  case TUserFolder::LocalApplicationData:
    return BaseFolder("XDG_CACHE_HOME", ".cache");
  case TUserFolder::Documents:
    return UserDir("DOCUMENTS", "Documents");
  case TUserFolder::Music:
    return UserDir("MUSIC", "Music");
  case TUserFolder::Pictures:
    return UserDir("PICTURES", "Pictures");
  case TUserFolder::Videos:
    return UserDir("VIDEOS", "Videos");
  case TUserFolder::Downloads:
    return UserDir("DOWNLOAD", "Downloads");
  }
  return {};
}

} // namespace qev::platform
