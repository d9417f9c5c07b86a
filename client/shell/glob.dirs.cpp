// The client's folder set: what the host gives, and the defaults below the user's application-data
// and temporary folders where it gives nothing.
#include "client/shell/glob.h"

#include "client/cross_controls/funcs.iou.h"
#include "common/utf.h"
#include "platform/files.h"
#include "platform/userfolders.h"

#include <algorithm>

namespace qev::client {

TDirsRecord TDirs;

namespace {

std::u16string WithoutTrailingDelims(std::u16string path) {
  while (path.size() > 1 && (path.back() == u'/' || path.back() == u'\\')) {
    path.pop_back();
  }
  return path;
}

// The long form of the temporary folder: the system may name it by a short alias.
std::u16string LongTempFolder() {
  std::error_code error;
  std::filesystem::path temp = std::filesystem::temp_directory_path(error);
  if (error || temp.empty()) {
    return {};
  }
  const std::filesystem::path full = std::filesystem::weakly_canonical(temp, error);
  return WithoutTrailingDelims(FromFsPath(error ? temp : full));
}

} // namespace

TSystemFolders SystemFolders() {
  return {WithoutTrailingDelims(common::Utf8ToUtf16(platform::ProgramFolder())),
          WithoutTrailingDelims(
              common::Utf8ToUtf16(platform::UserFolder(platform::TUserFolder::ApplicationData))),
          LongTempFolder()};
}

void InitDirs(std::u16string_view root, std::u16string_view config, std::u16string_view logs,
              std::u16string_view temp, const TSystemFolders& system) {
  const std::u16string serviceData = JoinPathU(system.ApplicationData, ServiceFolderName);
  TDirsRecord dirs;
  dirs.App = system.Program;
  dirs.Data = root.empty() ? serviceData : WithoutTrailingDelims(std::u16string(root));
  dirs.Config = config.empty() ? JoinPathU(dirs.Data, u"config")
                               : WithoutTrailingDelims(std::u16string(config));
  dirs.Temp = temp.empty() ? JoinPathU(system.Temp, ServiceFolderName)
                           : WithoutTrailingDelims(std::u16string(temp));
  dirs.Log =
      logs.empty() ? JoinPathU(dirs.Data, u"logs") : WithoutTrailingDelims(std::u16string(logs));
  dirs.SND = JoinPathU(dirs.App, u"sounds");
  dirs.Dev = JoinPathU(dirs.Data, u"developer");
  dirs.Cache = JoinPathU(dirs.Data, u"cache");
  dirs.Lng = JoinPathU(dirs.Data, u"langs");
  // Saved keys and the REAPER installation list belong to the user, whatever root the host gave.
  dirs.Auth = serviceData;
  TDirs = std::move(dirs);
}

std::u16string CleanTempFileName(std::u16string name) {
  // No file can be named so: refused as a whole rather than changed into another name.
  if (std::any_of(name.begin(), name.end(), [](char16_t c) { return c < u' '; }))
    return {};
  // Until nothing changes: a removal can join two dots into a new ".." ("./." gives "..").
  for (bool changed = true; changed;) {
    changed = false;
    for (std::u16string_view part : {u"..", u"\\", u"/", u":"})
      for (size_t at = name.find(part); at != std::u16string::npos; at = name.find(part, at)) {
        name.erase(at, part.size());
        changed = true;
      }
  }
  return name;
}

} // namespace qev::client
