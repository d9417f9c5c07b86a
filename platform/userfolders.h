// The current user's own folders, as the system names them: where programs keep their settings
// and caches, and the documents, music, pictures, videos and downloads folders.
#pragma once

#include <string>

namespace qev::platform {

enum class TUserFolder {
  ApplicationData,      // settings that travel with the user (Windows' roaming folder)
  LocalApplicationData, // data kept on this machine only: caches
  Documents,
  Music,
  Pictures,
  Videos,
  Downloads,
};

// The folder's path in UTF-8, without a trailing separator, as the system names it now (a user
// who moved the folder gets the new place); empty when the system cannot name it. The folder
// need not exist.
std::string UserFolder(TUserFolder folder);

} // namespace qev::platform
