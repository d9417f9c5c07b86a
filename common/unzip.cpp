// ZIP extraction through libzip (which takes UTF-8 paths on every system). All names are
// checked in a first pass so that a refused archive leaves the disk exactly as it was.
#include "common/unzip.h"

#include "common/fspath.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>
#include <zip.h>

namespace qev::common {
namespace fs = std::filesystem;

namespace {

struct TZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct TZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

std::string ZipError(zip_t* archive) {
  const char* text = zip_strerror(archive);
  return text ? text : "unknown ZIP error";
}

struct TTarget {
  fs::path Path;
  bool IsFolder;
  uint64_t DeclaredSize;
};

// libzip inflates an entry to its end whatever size the archive declares for it, so the bound
// on the declared sizes holds for what lands on the disk only if each entry is held to its own.
void ExtractEntry(zip_t* archive, zip_uint64_t index, const TTarget& target) {
  std::unique_ptr<zip_file_t, TZipFileCloser> file(zip_fopen_index(archive, index, 0));
  if (!file)
    throw std::runtime_error(ZipError(archive));
  fs::create_directories(target.Path.parent_path());
  fs::path temp = target.Path;
  temp += ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    char buffer[65536];
    zip_int64_t read = 0;
    uint64_t written = 0;
    const char* failure = nullptr;
    while (!failure && (read = zip_fread(file.get(), buffer, sizeof buffer)) > 0) {
      written += static_cast<uint64_t>(read);
      if (written > target.DeclaredSize)
        failure = ": entry unpacks larger than the archive declares";
      else
        out.write(buffer, read);
    }
    if (!failure && (read < 0 || !out))
      failure = ": cannot unpack the file";
    if (failure) {
      out.close();
      std::error_code ignored;
      fs::remove(temp, ignored);
      throw std::runtime_error(PathToUtf8(target.Path) + failure);
    }
  }
  fs::rename(temp, target.Path);
}

void Extract(const fs::path& archivePath, const fs::path& folder, TRootedNames rooted,
             const TUnzipLimits& limits) {
  const std::string archiveName = PathToUtf8(archivePath);
  int error = 0;
  std::unique_ptr<zip_t, TZipCloser> archive(zip_open(archiveName.c_str(), ZIP_RDONLY, &error));
  if (!archive) {
    zip_error_t detail;
    zip_error_init_with_code(&detail, error);
    const std::string message = zip_error_strerror(&detail);
    zip_error_fini(&detail);
    throw std::runtime_error(archiveName + ": " + message);
  }
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count < 0 || static_cast<uint64_t>(count) > limits.MaxEntries)
    throw std::runtime_error(archiveName + ": too many entries");
  std::vector<TTarget> targets;
  uint64_t total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &stat) != 0 ||
        !(stat.valid & ZIP_STAT_NAME))
      throw std::runtime_error(ZipError(archive.get()));
    const std::string_view name = stat.name;
    const std::optional<fs::path> relative = SafeEntryPath(std::string(name), rooted);
    if (!relative)
      throw std::runtime_error(std::string(name) + ": entry outside the folder refused");
    const uint64_t size = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
    // Compared before adding, so that declared sizes near 2^64 cannot wrap the sum round.
    if (size > limits.MaxUnpackedSize - total)
      throw std::runtime_error(archiveName + ": archive unpacks too large");
    total += size;
    const bool isFolder = name.back() == '/' || name.back() == '\\' || relative->empty();
    targets.push_back({folder / *relative, isFolder, size});
  }
  fs::create_directories(folder);
  for (size_t i = 0; i < targets.size(); ++i) {
    const TTarget& target = targets[i];
    if (target.IsFolder) {
      fs::create_directories(target.Path);
      continue;
    }
    ExtractEntry(archive.get(), i, target);
  }
}

} // namespace

std::optional<fs::path> SafeEntryPath(std::string name, TRootedNames rooted) {
  std::replace(name.begin(), name.end(), '\\', '/');
  const bool network = name.rfind("//", 0) == 0;
  const bool drive = name.size() >= 2 && name[1] == ':';
  const bool refusedRoot = rooted == TRootedNames::Refuse && name.rfind('/', 0) == 0;
  if (name.empty() || network || drive || refusedRoot)
    return std::nullopt;
  fs::path relative;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos)
      end = name.size();
    const std::string_view part = std::string_view(name).substr(start, end - start);
    if (part == "..")
      return std::nullopt;
    if (!part.empty() && part != ".")
      relative /= PathFromUtf8(part);
    start = end + 1;
  }
  return relative;
}

TUnzipResult UnzipArchive(const fs::path& archive, const fs::path& folder, TRootedNames rooted,
                          TUnzipLimits limits) {
  try {
    Extract(archive, folder, rooted, limits);
    return {};
  } catch (const std::exception& e) {
    return {e.what()};
  } catch (...) {
    return {"unknown error"};
  }
}

} // namespace qev::common
