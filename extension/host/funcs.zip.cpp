// Packing the algorithms folder through libzip (which takes UTF-8 paths on every system);
// unpacking goes through the extractor shared with the client library.
#include "extension/host/funcs.zip.h"

#include "common/fspath.h"
#include "common/unzip.h"
#include "extension/host/funcs.files.h"
#include "extension/host/funcs.h"
#include "extension/host/funcs.log.h"
#include "platform/files.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <zip.h>

namespace qev::ext {
namespace fs = std::filesystem;

namespace {

// Lists the files of an algorithms folder that belong in a pack, writes them into one ZIP through
// libzip, and unpacks archives through the shared extractor. The walk runs to its end before the
// archive is opened, and fills a list of disk path and archive name pairs that the packing loop
// then consumes. File data is read as late as zip_close, so the listed files must stay in place
// until PackAlgorithms returns.
constexpr const char* PackNamePrefix = "qev.algorithms-";
constexpr const char* SkippedFiles[] = {"\\modules\\local.mod", "\\algorithms\\modules\\local.qev",
                                        "\\local.algorithms"};
constexpr const char* SkippedFolders[] = {"\\keymaps\\local", "\\configurations", "\\temporaries",
                                          "\\client", "\\logs"};

template <size_t N> bool OneOf(const std::string& text, const char* const (&list)[N]) {
  return std::any_of(std::begin(list), std::end(list), [&](const char* s) { return text == s; });
}

// zip_discard drops pending changes, so an early return in PackAlgorithms writes no archive.
struct TZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using TZipHandle = std::unique_ptr<zip_t, TZipCloser>;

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
  std::vector<fs::directory_entry> children = common::FolderEntries(folder);
  // Sorted, so the archive never depends on the file system's order.
  std::sort(children.begin(), children.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  for (const auto& entry : children) {
    const std::string name = FromFsPath(entry.path().filename());
    const std::string lname = LowerCaseAscii(Trim(name));
    // The pack is written into the folder being packed, so packs of earlier runs are left out;
    // otherwise they would be nested in the new one.
    if (name.rfind(PackNamePrefix, 0) == 0 || name == "reaper_qev.pot") {
      continue;
    }
    // Must come before the directory test: is_directory follows links and would report a linked
    // folder as a plain one.
    if (entry.is_symlink(ec)) {
      continue; // a link could lead the walk outside the folder or round in a circle
    }
    if (entry.is_directory(ec)) {
      // With sub "\keymaps" and name "local" this gives "\keymaps\local", which SkippedFolders
      // excludes; ".local" is left out at any depth.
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
    // The top level gives "/x.algorithms" and sub "\modules" gives "/modules/x.mod"; the name
    // keeps its case, the folded form serves the tests alone.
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
    // On success the archive owns the source; on failure it still belongs to the caller, hence the
    // zip_source_free below.
    const zip_int64_t index =
        zip_file_add(archive.get(), entry.ArchiveName.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      return {};
    }
    zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
  }
  // A failed zip_close leaves the handle open, so the closer discards it on return.
  if (zip_close(archive.get()) != 0) {
    return {};
  }
  archive.release(); // zip_close freed it
  return archivePath;
}

bool UnzipToFolder(const std::string& archive, const std::string& folder) {
  // The pack has always named its entries "/file", so rooted names are read below the folder.
  const common::TUnzipResult result =
      common::UnzipArchive(ToFsPath(archive), ToFsPath(folder), common::TRootedNames::BelowFolder);
  if (!result) {
    writelog(result.Error + "\r" + folder);
  }
  return static_cast<bool>(result);
}

} // namespace qev::ext
