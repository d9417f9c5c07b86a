// File and folder routines over std::filesystem, with every error turned into a result.
#include "extension/host/funcs.files.h"

#include "common/filebytes.h"
#include "common/fspath.h"
#include "common/pefile.h"
#include "extension/host/funcs.h"
#include "platform/files.h"
#include "platform/userfolders.h"

#include <algorithm>
#include <system_error>

namespace qev::ext {
namespace fs = std::filesystem;

namespace {

// Carries out the extension's file work by turning UTF-8 paths into file system paths, calling
// std::filesystem or the common helpers, and reducing errors to a bool, an empty optional or an
// error text. The deleting and moving routines share IsRealFolder, which decides whether they
// descend into an entry or treat it as a single item. ShellMove checks its source and leaves the
// work to MoveTree; DeleteSubfoldersNamed searches a tree and passes each match to DeleteFolder.
bool IsRealFolder(const fs::path& path) {
  std::error_code ec;
  // symlink_status examines the link itself, so a link to a folder is no real folder here. A
  // missing path gives false too.
  return fs::is_directory(fs::symlink_status(path, ec));
}

bool MoveTree(const fs::path& source, const fs::path& destination) {
  std::error_code ec;
  if (IsRealFolder(source) && IsRealFolder(destination)) {
    // Merge into the existing folder, replacing what is there.
    bool ok = true;
    for (const auto& entry : common::FolderEntries(source)) {
      // The recursive call stands before "&& ok", so the remaining entries are still moved after
      // one has failed.
      ok = MoveTree(entry.path(), destination / entry.path().filename()) && ok;
    }
    // The source folder goes only when every entry has left it; after a failure it stays with
    // whatever could not be moved.
    return !ec && ok && fs::remove(source, ec);
  }
  // A file or link in the way is removed first, because a folder cannot be renamed onto it
  // everywhere. An error here is overwritten by the rename, whose outcome counts.
  if (fs::exists(fs::symlink_status(destination, ec)) && !IsRealFolder(destination)) {
    fs::remove(destination, ec);
  }
  fs::rename(source, destination, ec);
  if (!ec) {
    return true;
  }
  // Another device: copy, then delete the original.
  fs::copy(source, destination,
           fs::copy_options::recursive | fs::copy_options::overwrite_existing |
               fs::copy_options::copy_symlinks,
           ec);
  if (ec) {
    return false;
  }
  // When this deletion fails the answer is false, although the complete copy is already at the
  // destination.
  fs::remove_all(source, ec);
  return !ec;
}

} // namespace

fs::path ToFsPath(const std::string& path) {
  return common::PathFromUtf8(path);
}

std::string FromFsPath(const fs::path& path) {
  return common::PathToUtf8(path);
}

bool ForceFolders(const std::string& path) {
  std::error_code ec;
  fs::create_directories(ToFsPath(path), ec);
  // The error code is ignored because the folder's existence afterwards is what counts; one that
  // was there before also gives true.
  return platform::FolderExists(path);
}

std::optional<std::string> ReadFileToString(const std::string& path, size_t maxSize) {
  return common::ReadFileBytes(ToFsPath(path), maxSize);
}

TFileStatus WriteStringToFile(const std::string& path, const std::string& bytes) {
  return {common::WriteFileReplacing(ToFsPath(path), bytes).Error};
}

std::vector<fs::directory_entry> ListFolderNoCase(const std::string& folder) {
  std::vector<fs::directory_entry> entries = common::FolderEntries(ToFsPath(folder));
  std::vector<std::pair<std::string, std::string>> keys; // lower-cased name, name
  std::vector<std::size_t> order(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string name = FromFsPath(entries[i].path().filename());
    keys.emplace_back(LowerCaseUtf8(name), name);
    order[i] = i;
  }
  // Positions are sorted instead of entries, so each key is computed once and still belongs to its
  // entry. "B.ini", "a.ini" and "A.ini" come out as "A.ini", "a.ini", "B.ini".
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  std::vector<fs::directory_entry> sorted;
  sorted.reserve(entries.size());
  for (const std::size_t i : order) {
    sorted.push_back(std::move(entries[i]));
  }
  return sorted;
}

bool HasExtensionNoCase(const fs::path& file, std::string_view extension) {
  const std::string name = FromFsPath(file.filename());
  // The name must be longer than the extension, so a file called just ".ini" does not match; this
  // also keeps the subtraction from wrapping.
  return name.size() > extension.size() &&
         SameTextAscii(std::string_view(name).substr(name.size() - extension.size()), extension);
}

std::string FindFileNoCase(const std::string& folder, const std::string& name) {
  // The name as written wins over one that differs only in case, where a file system has both.
  // The name is given back as the folder stores it, so that a file written over keeps its case on
  // a system that would take the case of the name written.
  const std::string wanted = LowerCaseUtf8(name);
  std::string found;
  for (const fs::directory_entry& entry : ListFolderNoCase(folder)) {
    std::error_code ec;
    const std::string stored = FromFsPath(entry.path().filename());
    if (entry.is_directory(ec)) {
      continue;
    }
    if (stored == name) {
      return FromFsPath(entry.path());
    }
    // The first match is only remembered, since the exact name may follow: looking for "a.ini",
    // the loop meets "A.ini" first and still returns "a.ini".
    if (found.empty() && LowerCaseUtf8(stored) == wanted) {
      found = FromFsPath(entry.path());
    }
  }
  return found.empty() ? platform::JoinPath(folder, name) : found;
}

bool FileDelete(const std::string& path) {
  std::error_code ec;
  const fs::path target = ToFsPath(path);
  // Folders are refused beforehand because fs::remove would delete an empty one. A missing file
  // gives false, as nothing was removed.
  return !IsRealFolder(target) && fs::remove(target, ec) && !ec;
}

bool DeleteFolder(const std::string& folder) {
  const fs::path root = ToFsPath(folder);
  if (!IsRealFolder(root)) {
    return false;
  }
  std::error_code ec;
  for (const auto& entry : common::FolderEntries(root)) {
    if (IsRealFolder(entry.path())) {
      // The result can be dropped: anything left below makes the final removal of root fail, since
      // fs::remove does not delete a folder that still has contents.
      DeleteFolder(FromFsPath(entry.path()));
      continue;
    }
    std::error_code ignored;
    fs::remove(entry.path(), ignored); // files and links alike; a link's target is untouched
  }
  return fs::remove(root, ec) && !ec;
}

bool DeleteSubfoldersNamed(const std::string& folder, const std::string& name) {
  std::string start = folder;
  if (!start.empty() && (start.back() == '\\' || start.back() == '/')) {
    start.pop_back();
  }
  bool result = false;
  std::error_code ec;
  for (const auto& entry : common::FolderEntries(ToFsPath(start))) {
    if (!IsRealFolder(entry.path())) {
      continue;
    }
    const std::string path = FromFsPath(entry.path());
    // Each sub-folder overwrites the result, and a folder without sub-folders answers false. A
    // successful deletion followed by a walk through such a folder therefore gives false.
    result = FromFsPath(entry.path().filename()) == name ? DeleteFolder(path)
                                                         : DeleteSubfoldersNamed(path, name);
  }
  return result;
}

bool ShellCopy(const std::string& source, const std::string& destination) {
  std::error_code ec;
  // Copying a folder onto an existing one merges them: files that only the destination has stay
  // there. Links are copied as links.
  fs::copy(ToFsPath(source), ToFsPath(destination),
           fs::copy_options::recursive | fs::copy_options::overwrite_existing |
               fs::copy_options::copy_symlinks,
           ec);
  return !ec;
}

bool ShellMove(const std::string& source, const std::string& destination) {
  std::error_code ec;
  // This check has to come before MoveTree, which removes a file at the destination before
  // renaming; a missing source would otherwise cost that file. A link counts as present even when
  // its target is gone.
  if (!fs::exists(fs::symlink_status(ToFsPath(source), ec))) {
    return false;
  }
  return MoveTree(ToFsPath(source), ToFsPath(destination));
}

std::string GetFileVersion(const std::string& path) {
  return common::FormatFileVersion(
      common::ReadPeFileVersion(ToFsPath(path)).value_or(common::TFileVersion{}));
}

std::string GetAppDataFolder() {
  return platform::UserFolder(platform::TUserFolder::ApplicationData);
}

} // namespace qev::ext
