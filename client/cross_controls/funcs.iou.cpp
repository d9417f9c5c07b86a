// File-system helpers over std::filesystem, with the edge behaviour the client relies on:
// missing folders give empty lists, deletion goes as far as it can.
#include "client/cross_controls/funcs.iou.h"

#include "common/filebytes.h"
#include "common/fspath.h"
#include "common/utf.h"
#include "platform/files.h"
#include "platform/userfolders.h"

#include <system_error>

namespace qev::client {

namespace fs = std::filesystem;

namespace {

// Removes a single separator at most, so "data//" keeps one and "/" alone becomes empty text. "/"
// is accepted beside the platform's own separator.
std::u16string WithoutOneTrailingDelim(std::u16string_view path) {
  if (!path.empty() && (path.back() == PathDelimChar() || path.back() == u'/'))
    path.remove_suffix(1);
  return std::u16string(path);
}

enum class EntryKind { Folders, Files };

// Gives the entries in the order the file system yields them, unsorted. An error part way ends the
// walk and returns what was gathered so far.
std::vector<std::u16string> ListEntries(std::u16string_view folder, bool fullPaths,
                                        EntryKind kind) {
  std::vector<std::u16string> result;
  if (!FolderExists(folder))
    return result;
  const std::u16string base = WithoutOneTrailingDelim(folder);
  std::error_code ec;
  for (fs::directory_iterator it(ToFsPath(base), ec), end; !ec && it != end; it.increment(ec)) {
    // Errors of one entry go to their own code, because an error in ec would end the whole loop.
    std::error_code typeError;
    bool isFolder = it->is_directory(typeError);
    bool isFile = !isFolder && it->exists(typeError);
    // Both tests follow links: a link to a folder counts as a folder, and a link whose target is
    // gone appears in neither list.
    if ((kind == EntryKind::Folders) != isFolder || (kind == EntryKind::Files && !isFile))
      continue;
    std::u16string name = FromFsPath(it->path().filename());
    result.push_back(fullPaths ? JoinPathU(base, name) : name);
  }
  return result;
}

} // namespace

char16_t PathDelimChar() {
  return static_cast<char16_t>(platform::PathDelim);
}

fs::path ToFsPath(std::u16string_view path) {
  return common::PathFromUtf8(common::Utf16ToUtf8(path));
}

std::u16string FromFsPath(const fs::path& path) {
  return common::Utf8ToUtf16(common::PathToUtf8(path));
}

// Adds the separator without looking at the end of `folder`, which is why ListEntries strips a
// trailing one before joining.
std::u16string JoinPathU(std::u16string_view folder, std::u16string_view name) {
  std::u16string joined(folder);
  joined += PathDelimChar();
  joined += name;
  return joined;
}

std::u16string GetHomePath() {
  return common::Utf8ToUtf16(platform::UserFolder(platform::TUserFolder::ApplicationData));
}

// The result ends with a separator, so a name can be appended directly; it is empty when the
// system names no folder.
std::u16string GetTempFolder() {
  std::error_code ec;
  fs::path temp = fs::temp_directory_path(ec);
  if (ec || temp.empty())
    return {};
  std::u16string text = FromFsPath(temp);
  if (text.back() != PathDelimChar())
    text += PathDelimChar();
  return text;
}

// The trailing separator must go first: the parent of "/a/b/" would otherwise be "/a/b", not "/a".
// A relative path is resolved against the current directory.
std::u16string GetParentFolder(std::u16string_view path) {
  std::u16string trimmed = WithoutOneTrailingDelim(path);
  if (trimmed.empty() || trimmed.find(u'\0') != std::u16string::npos)
    throw EPathError("The path is empty or not valid: \"" + common::Utf16ToUtf8(path) + "\"");
  std::error_code ec;
  fs::path absolute = fs::absolute(ToFsPath(trimmed), ec);
  if (ec)
    throw EPathError("The path is not valid: \"" + common::Utf16ToUtf8(path) + "\"");
  return FromFsPath(absolute.parent_path());
}

bool FolderExists(std::u16string_view path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(ToFsPath(path), ec);
}

// Follows links and accepts whatever exists and is not a folder; a link without a target gives
// false.
bool FileExistsEx(std::u16string_view path) {
  std::error_code ec;
  fs::file_status status = fs::status(ToFsPath(path), ec);
  return !path.empty() && !ec && fs::exists(status) && !fs::is_directory(status);
}

std::vector<std::u16string> GetFolders(std::u16string_view folder, bool fullPaths) {
  return ListEntries(folder, fullPaths, EntryKind::Folders);
}

std::vector<std::u16string> GetFiles(std::u16string_view folder, bool fullPaths) {
  return ListEntries(folder, fullPaths, EntryKind::Files);
}

// Works depth first. The recursive call passes no keepName, so a deeper folder of the same name is
// deleted.
bool DeleteFolder(std::u16string_view folder, std::optional<std::u16string_view> keepName) {
  std::error_code ec;
  const fs::path root = ToFsPath(WithoutOneTrailingDelim(folder));
  // symlink_status looks at the link itself, so a root that is a link is not walked. A folder that
  // is already missing counts as success.
  if (folder.empty() || !fs::is_directory(fs::symlink_status(root, ec)))
    return !FolderExists(folder);
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code entryError;
    const fs::path entry = it->path();
    // The link test comes first because is_directory follows links and would lead the recursion
    // outside the tree.
    if (it->is_symlink(entryError) || !it->is_directory(entryError)) {
      // A failed deletion is not counted here; the remaining entry makes the final remove() fail.
      DeleteFileSafe(FromFsPath(entry));
      continue;
    }
    if (keepName && FromFsPath(entry.filename()) == *keepName)
      continue;
    DeleteFolder(FromFsPath(entry));
  }
  std::error_code removeError;
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, removeError);
  // remove() refuses a folder that is not empty, which is what keeps a kept subfolder safe.
  return fs::remove(root, removeError) && !removeError;
}

bool DeleteFileSafe(std::u16string_view path) {
  std::error_code ec;
  const fs::path target = ToFsPath(path);
  // Looking at the link instead of its target lets a link to a folder, or one without a target, be
  // removed, while a real folder is refused.
  fs::file_status status = fs::symlink_status(target, ec);
  if (path.empty() || ec || !fs::exists(status) || fs::is_directory(status))
    return false;
  return fs::remove(target, ec) && !ec;
}

std::optional<std::string> ReadFileBytes(const fs::path& path, size_t limit) {
  return common::ReadFileBytes(path, limit);
}

bool WriteFileReplacing(const fs::path& path, std::string_view bytes) {
  return static_cast<bool>(common::WriteFileReplacing(path, bytes));
}

} // namespace qev::client
