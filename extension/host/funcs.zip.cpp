// Packing and unpacking ZIP archives through libzip (which takes UTF-8 paths on every system).
#include "extension/host/funcs.zip.h"

#include "extension/host/funcs.files.h"
#include "extension/host/funcs.h"
#include "extension/host/funcs.log.h"
#include "platform/files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <zip.h>

namespace qev::ext {
namespace fs = std::filesystem;

namespace {

constexpr const char* PackNamePrefix = "qev.algorithms-";
// Bounds on what an archive may unpack to, so a crafted archive cannot fill the disk.
constexpr zip_int64_t MaxEntries = 100000;
constexpr zip_uint64_t MaxUnpackedSize = zip_uint64_t{4} << 30;

constexpr const char* SkippedFiles[] = {"\\modules\\local.mod", "\\algorithms\\modules\\local.qev",
                                        "\\local.algorithms"};
constexpr const char* SkippedFolders[] = {"\\keymaps\\local", "\\configurations", "\\temporaries",
                                          "\\client", "\\logs"};

template <size_t N> bool OneOf(const std::string& text, const char* const (&list)[N]) {
  return std::any_of(std::begin(list), std::end(list), [&](const char* s) { return text == s; });
}

struct TZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using TZipHandle = std::unique_ptr<zip_t, TZipCloser>;

std::string ZipError(zip_t* archive) {
  return zip_strerror(archive);
}

// The entry's path below the output folder, or nothing when it would leave the folder. Names
// that begin with "/" (as the algorithms pack writes them) are taken relative to the folder.
std::optional<fs::path> SafeEntryPath(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  const bool network = name.rfind("//", 0) == 0;
  const bool drive = name.size() >= 2 && name[1] == ':';
  if (network || drive) {
    return std::nullopt;
  }
  fs::path relative;
  for (const std::string& part : Explode("/", name)) {
    if (part == "..") {
      return std::nullopt;
    }
    if (!part.empty() && part != ".") {
      relative /= ToFsPath(part);
    }
  }
  return relative;
}

void ExtractEntry(zip_t* archive, zip_uint64_t index, const fs::path& target) {
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(zip_fopen_index(archive, index, 0),
                                                         zip_fclose);
  if (!file) {
    throw std::runtime_error(ZipError(archive));
  }
  fs::create_directories(target.parent_path());
  fs::path temp = target;
  temp += ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    char buffer[65536];
    zip_int64_t read = 0;
    while ((read = zip_fread(file.get(), buffer, sizeof buffer)) > 0) {
      out.write(buffer, read);
    }
    if (read < 0 || !out) {
      out.close();
      fs::remove(temp);
      throw std::runtime_error(FromFsPath(target) + ": cannot unpack the file");
    }
  }
  fs::rename(temp, target);
}

void Extract(const std::string& archivePath, const fs::path& folder) {
  int error = 0;
  TZipHandle archive(zip_open(archivePath.c_str(), ZIP_RDONLY, &error));
  if (!archive) {
    zip_error_t detail;
    zip_error_init_with_code(&detail, error);
    std::string message = zip_error_strerror(&detail);
    zip_error_fini(&detail);
    throw std::runtime_error(archivePath + ": " + message);
  }
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count < 0 || count > MaxEntries) {
    throw std::runtime_error(archivePath + ": too many entries");
  }
  // Every name is checked before anything is written.
  std::vector<std::pair<fs::path, bool>> targets;
  zip_uint64_t total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &stat) != 0 ||
        !(stat.valid & ZIP_STAT_NAME)) {
      throw std::runtime_error(ZipError(archive.get()));
    }
    const std::optional<fs::path> relative = SafeEntryPath(stat.name);
    if (!relative) {
      throw std::runtime_error(std::string(stat.name) + ": entry outside the folder refused");
    }
    total += (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
    if (total > MaxUnpackedSize) {
      throw std::runtime_error(archivePath + ": archive unpacks too large");
    }
    const std::string_view name = stat.name;
    targets.emplace_back(folder / *relative, !name.empty() && name.back() == '/');
  }
  for (size_t i = 0; i < targets.size(); ++i) {
    const auto& [target, isFolder] = targets[i];
    if (isFolder || target == folder) {
      fs::create_directories(target);
      continue;
    }
    ExtractEntry(archive.get(), i, target);
  }
}

} // namespace

void AddFolderToZip(std::vector<TZipEntry>& entries, const std::string& base,
                    const std::string& sub) {
  fs::path folder = ToFsPath(base);
  for (const std::string& part : Explode("\\", sub)) {
    if (!part.empty()) {
      folder /= ToFsPath(part);
    }
  }
  std::error_code ec;
  std::vector<fs::directory_entry> children;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    children.push_back(entry);
  }
  // Sorted, so the archive never depends on the file system's order.
  std::sort(children.begin(), children.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  for (const auto& entry : children) {
    const std::string name = FromFsPath(entry.path().filename());
    const std::string lname = LowerCaseAscii(Trim(name));
    if (name.rfind(PackNamePrefix, 0) == 0 || name == "reaper_qev.pot") {
      continue;
    }
    if (entry.is_symlink(ec)) {
      continue; // a link could lead the walk outside the folder or round in a circle
    }
    if (entry.is_directory(ec)) {
      const std::string nested = sub + "\\" + name;
      if (lname != ".local" && !OneOf(nested, SkippedFolders)) {
        AddFolderToZip(entries, base, nested);
      }
      continue;
    }
    const bool topLevelOther =
        sub.empty() && FromFsPath(ToFsPath(lname).extension()) != ".algorithms";
    if (topLevelOther || lname.rfind("keymap.local.", 0) == 0 ||
        OneOf(sub + "\\" + lname, SkippedFiles)) {
      continue;
    }
    std::string archiveName = sub + "/" + name;
    std::replace(archiveName.begin(), archiveName.end(), '\\', '/');
    entries.push_back({FromFsPath(entry.path()), archiveName});
  }
}

std::string PackAlgorithms(const std::string& folder, const std::string& scriptVersion) {
  std::string base = folder;
  while (!base.empty() && (base.back() == '/' || base.back() == '\\')) {
    base.pop_back();
  }
  const std::string archivePath = platform::JoinPath(base, PackNamePrefix + scriptVersion);
  std::vector<TZipEntry> entries;
  AddFolderToZip(entries, base, "");
  int error = 0;
  TZipHandle archive(zip_open(archivePath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error));
  if (!archive) {
    return {};
  }
  for (const auto& entry : entries) {
    zip_source_t* source = zip_source_file(archive.get(), entry.DiskPath.c_str(), 0, -1);
    if (!source) {
      return {};
    }
    const zip_int64_t index =
        zip_file_add(archive.get(), entry.ArchiveName.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      return {};
    }
    zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
  }
  if (zip_close(archive.get()) != 0) {
    return {};
  }
  archive.release(); // zip_close freed it
  return archivePath;
}

bool UnzipToFolder(const std::string& archive, const std::string& folder) {
  try {
    const fs::path target = ToFsPath(folder);
    fs::create_directories(target);
    Extract(archive, target);
    return true;
  } catch (const std::exception& e) {
    writelog(std::string(e.what()) + "\r" + folder);
  } catch (...) {
    writelog("unknown error\r" + folder);
  }
  return false;
}

} // namespace qev::ext
