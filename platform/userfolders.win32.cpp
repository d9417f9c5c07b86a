// The user's folders through the shell's known-folder call, which answers where the user has
// the folder now (also after moving it).
#include "platform/userfolders.h"

#include "platform/wide_text.h"

#include <windows.h>
// The shell's declarations need the system's own first.
#include <shlobj.h> // SHGetKnownFolderPath, and the FOLDERID_ names through knownfolders.h

namespace qev::platform {

namespace {

const KNOWNFOLDERID& KnownFolder(TUserFolder folder) {
  switch (folder) {
  case TUserFolder::ApplicationData:
    return FOLDERID_RoamingAppData;
  case TUserFolder::LocalApplicationData:
    return FOLDERID_LocalAppData;
  case TUserFolder::Documents:
    return FOLDERID_Documents;
  case TUserFolder::Music:
    return FOLDERID_Music;
  case TUserFolder::Pictures:
    return FOLDERID_Pictures;
  case TUserFolder::Videos:
    return FOLDERID_Videos;
  case TUserFolder::Downloads:
    return FOLDERID_Downloads;
  }
  return FOLDERID_RoamingAppData;
}

} // namespace

std::string UserFolder(TUserFolder folder) {
  PWSTR path = nullptr;
  const HRESULT result = SHGetKnownFolderPath(KnownFolder(folder), KF_FLAG_DEFAULT, nullptr, &path);
  std::string text = SUCCEEDED(result) && path ? Utf8FromWide(path) : std::string();
  CoTaskMemFree(path); // also when the call failed, as the shell asks
  while (text.size() > 3 && (text.back() == '\\' || text.back() == '/'))
    text.pop_back();
  return text;
}

} // namespace qev::platform
