// The merge of a downloaded algorithms pack into the copy of the algorithms folder: version
// markers go first, then the files the pack replaces, then the pack's files move in without
// overwriting what the user keeps. Entries named target$folder$...$ go to another folder of the
// copy; one whose target would leave the copy refuses the whole pack.
#include "extension/host/updater.h"

#include "extension/host/funcs.files.h"
#include "extension/host/funcs.h"
#include "platform/files.h"

#include <filesystem>

namespace qev::ext {

namespace fs = std::filesystem;

namespace {

// Relative paths are "\"-joined, as the pack's rules name them; the disk has its own separator.
std::string DiskPath(const std::string& root, const std::string& sub) {
  std::string path = root;
  for (const std::string& part : Explode("\\", sub)) {
    if (!part.empty()) {
      path = platform::JoinPath(path, part);
    }
  }
  return path;
}

struct TEntry {
  std::string Name;
  bool Folder = false;
};

std::vector<TEntry> Entries(const std::string& folder) {
  std::vector<TEntry> entries;
  for (const fs::directory_entry& entry : ListFolderNoCase(folder)) {
    std::error_code ec;
    const bool isLink = entry.is_symlink(ec);
    entries.push_back({FromFsPath(entry.path().filename()), !isLink && entry.is_directory(ec)});
  }
  return entries;
}

bool IsLocalFolderName(std::string_view name) {
  return LowerCaseUtf8(Trim(name)) == ".local";
}

bool IsKeptFolderPath(const std::string& lowerRelative) {
  static constexpr const char* Kept[] = {"\\keymaps\\local", "\\temporaries", "\\client",
                                         "\\configurations", "\\logs"};
  for (const char* kept : Kept) {
    if (lowerRelative == kept) {
      return true;
    }
  }
  return false;
}

bool IsKeptFile(const std::string& lowerName, const std::string& lowerRelative) {
  return lowerName == "local.algorithms" || lowerRelative == "\\algorithms\\modules\\local.qev" ||
         lowerRelative == "\\modules\\local.mod" || lowerName.starts_with("keymap.local.");
}

// The unpacked pack is the updater's own and goes after the merge, so its files are moved
// rather than copied where the system allows (one rename instead of a copy of the bytes).
bool CopyIfMissing(const std::string& source, const std::string& target) {
  std::error_code ec;
  const fs::path to = ToFsPath(target);
  if (fs::exists(fs::symlink_status(to, ec))) {
    return false;
  }
  const fs::path from = ToFsPath(source);
  fs::rename(from, to, ec);
  return !ec || fs::copy_file(from, to, fs::copy_options::none, ec);
}

std::string DollarTargetPath(const TDollarTarget& target) {
  std::string relative;
  for (const std::string& folder : target.Folders) {
    relative += "\\" + folder;
  }
  return relative + "\\" + target.FileName;
}

} // namespace

bool IsLeftAlone(std::string_view relativePath, bool isFolder) {
  const TStringList parts = Explode("\\", relativePath);
  std::string lowerRelative;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].empty()) {
      continue;
    }
    const bool last = i + 1 == parts.size();
    const std::string lowerName = LowerCaseUtf8(parts[i]);
    lowerRelative += "\\" + lowerName;
    if (last && !isFolder) {
      return IsKeptFile(lowerName, lowerRelative);
    }
    if (IsLocalFolderName(parts[i]) || IsKeptFolderPath(lowerRelative)) {
      return true;
    }
  }
  return false;
}

void RemoveVersionMarkers(const std::string& root, const std::string& sub) {
  for (const TEntry& entry : Entries(DiskPath(root, sub))) {
    const std::string relative = sub + "\\" + entry.Name;
    const std::string lowerRelative = LowerCaseUtf8(relative);
    if (entry.Folder) {
      if (!IsLocalFolderName(entry.Name) && !IsKeptFolderPath(lowerRelative)) {
        RemoveVersionMarkers(root, relative);
      }
      continue;
    }
    const std::string lowerName = LowerCaseUtf8(entry.Name);
    if (IsKeptFile(lowerName, lowerRelative)) {
      continue;
    }
    const bool marker = lowerRelative == "\\algorithms\\version.qev" ||
                        (lowerName.size() > 10 && lowerName.ends_with(".algorithms")) ||
                        (lowerName.size() > 11 && lowerName.ends_with(".version.qev"));
    if (marker) {
      FileDelete(DiskPath(root, relative));
    }
  }
}

TDollarParse ParseDollarName(std::string_view name) {
  TDollarParse parse;
  const size_t dollar = name.find('$');
  if (dollar == std::string_view::npos) {
    return parse;
  }
  parse.HasDollar = true;
  parse.Target.FileName = std::string(name.substr(0, dollar));
  if (!IsPlainFileName(parse.Target.FileName)) {
    parse.Error = "no plain file name before \"$\"";
    return parse;
  }
  // Empty pieces (the closing "$", or "$$") add no folder.
  for (const std::string& folder : Explode("$", name.substr(dollar + 1))) {
    if (folder.empty()) {
      continue;
    }
    if (!IsPlainFileName(folder)) {
      parse.Error = "the folder \"" + folder + "\" would leave the algorithms folder";
      return parse;
    }
    parse.Target.Folders.push_back(folder);
  }
  return parse;
}

std::string FindRefusedDollarName(const std::string& root) {
  std::vector<std::string> pending = {std::string()};
  while (!pending.empty()) {
    const std::string sub = pending.back();
    pending.pop_back();
    for (const TEntry& entry : Entries(DiskPath(root, sub))) {
      const std::string relative = sub + "\\" + entry.Name;
      if (entry.Folder) {
        pending.push_back(relative);
        continue;
      }
      const TDollarParse parse = ParseDollarName(entry.Name);
      if (!parse.Error.empty()) {
        return relative + ": " + parse.Error;
      }
    }
  }
  return {};
}

void RemovePackFiles(const std::string& pack, const std::string& destination,
                     const std::string& sub) {
  for (const TEntry& entry : Entries(DiskPath(pack, sub))) {
    const std::string relative = sub + "\\" + entry.Name;
    if (entry.Folder) {
      RemovePackFiles(pack, destination, relative);
      continue;
    }
    const TDollarParse parse = ParseDollarName(entry.Name);
    if (!parse.Error.empty()) {
      continue;
    }
    const std::string target = parse.HasDollar ? DollarTargetPath(parse.Target) : relative;
    if (!IsLeftAlone(target, false)) {
      FileDelete(DiskPath(destination, target));
    }
  }
}

void MergeUpdateFolder(const std::string& source, const std::string& destination,
                       const std::string& sub) {
  for (const TEntry& entry : Entries(DiskPath(source, sub))) {
    const std::string relative = sub + "\\" + entry.Name;
    const std::string from = DiskPath(source, relative);
    if (entry.Folder) {
      ForceFolders(DiskPath(destination, relative));
      MergeUpdateFolder(source, destination, relative);
      continue;
    }
    const TDollarParse parse = ParseDollarName(entry.Name);
    if (!parse.HasDollar) {
      CopyIfMissing(from, DiskPath(destination, relative));
      continue;
    }
    if (!parse.Error.empty()) {
      continue; // refused names never reach the merge; this keeps the merge safe on its own
    }
    const std::string targetRelative = DollarTargetPath(parse.Target);
    const std::string target = DiskPath(destination, targetRelative);
    if (!platform::FileExists(target)) {
      ForceFolders(DiskPath(destination, DollarTargetPath({"", parse.Target.Folders})));
      CopyIfMissing(from, target);
    }
    // A copy of the target's name beside the entry goes, unless it is the target itself.
    const std::string besideRelative = sub + "\\" + parse.Target.FileName;
    if (LowerCaseUtf8(besideRelative) != LowerCaseUtf8(targetRelative)) {
      FileDelete(DiskPath(destination, besideRelative));
    }
  }
}

} // namespace qev::ext
