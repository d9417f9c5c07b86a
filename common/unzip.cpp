// ZIP extraction through libzip (which takes UTF-8 paths on every system). All names are
// checked in a first pass so that a refused archive leaves the disk exactly as it was.
#include "common/unzip.h"

#include "common/asciicase.h"
#include "common/fspath.h"
#include "common/utf.h"
#include "platform/textcase.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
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

constexpr std::string_view LeavesTheFolder = "entry outside the folder refused";
constexpr std::string_view ReadOtherwise = "entry name that Windows would read otherwise refused";

// Windows opens its devices under these names in every folder, whatever extension follows
// ("nul.txt" is the device NUL), and whatever blanks end the part before the extension.
bool IsDeviceName(std::string_view part) {
  std::string_view base = part.substr(0, part.find('.'));
  while (!base.empty() && base.back() == ' ')
    base.remove_suffix(1);
  const std::string upper = UpperAscii(base);
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"})
    if (upper == device)
      return true;
  if (upper.size() < 4 || (upper.compare(0, 3, "COM") != 0 && upper.compare(0, 3, "LPT") != 0))
    return false;
  const std::string_view number = std::string_view(upper).substr(3);
  // The superscript digits one to three count as digits there.
  return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\xC2\xB9" ||
         number == "\xC2\xB2" || number == "\xC2\xB3";
}

// Why a part of a name is refused; empty when it is not.
std::string_view PartProblem(std::string_view part) {
  if (part == "..")
    return LeavesTheFolder;
  for (size_t at = 0; at < part.size();) {
    const TUtf8Char c = DecodeUtf8(part, at);
    if (!c.Valid || c.CodePoint < 0x20 ||
        std::u32string_view(U"<>\"|?*").find(c.CodePoint) != std::u32string_view::npos)
      return ReadOtherwise;
    if (c.CodePoint == ':') // a drive ("x/C:/...") or a stream of the file before it
      return LeavesTheFolder;
    at += c.Length;
  }
  if (IsDeviceName(part))
    return LeavesTheFolder;
  if (part.back() == '.' || part.back() == ' ')
    return ReadOtherwise;
  return {};
}

// The name's parts joined by "/", without "." and empty parts; nothing, with the reason in
// `why`, when the name is refused.
std::optional<std::string> NormalName(std::string name, TRootedNames rooted,
                                      std::string_view& why) {
  std::replace(name.begin(), name.end(), '\\', '/');
  why = LeavesTheFolder;
  if (name.empty() || name.starts_with("//"))
    return std::nullopt;
  if (name.starts_with('/') && rooted == TRootedNames::Refuse)
    return std::nullopt;
  std::string normal;
  for (size_t start = 0; start <= name.size();) {
    size_t end = name.find('/', start);
    if (end == std::string::npos)
      end = name.size();
    const std::string_view part = std::string_view(name).substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".")
      continue;
    why = PartProblem(part);
    if (!why.empty())
      return std::nullopt;
    if (!normal.empty())
      normal += '/';
    normal += part;
  }
  return normal;
}

fs::path PathOfNormalName(std::string_view normal) {
  fs::path path;
  for (size_t start = 0; start < normal.size();) {
    size_t end = std::min(normal.find('/', start), normal.size());
    path /= PathFromUtf8(normal.substr(start, end - start));
    start = end + 1;
  }
  return path;
}

// The name as an error text shows it: bytes that would not print are written as \xNN.
std::string Printable(std::string_view name) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string shown;
  for (size_t at = 0; at < name.size();) {
    const TUtf8Char c = DecodeUtf8(name, at);
    if (c.Valid && c.CodePoint >= 0x20 && c.CodePoint != 0x7F) {
      shown.append(name.substr(at, c.Length));
    } else {
      for (size_t i = 0; i < c.Length; ++i) {
        const auto byte = static_cast<unsigned char>(name[at + i]);
        shown += "\\x";
        shown += Hex[byte >> 4];
        shown += Hex[byte & 15];
      }
    }
    at += c.Length;
  }
  return shown;
}

// A path as Windows compares it: one case of every letter.
std::u16string Folded(std::string_view normal) {
  return platform::FoldTextCase(Utf8ToUtf16(normal));
}

struct TPlanned {
  TEntryPlan Plan;
  std::vector<std::string> Normal;          // by entry index
  std::unordered_set<std::u16string> Taken; // every path the archive fills, folded
};

TPlanned Plan(const std::vector<std::string>& names, TRootedNames rooted) {
  TPlanned planned;
  const auto refuse = [&planned](const std::string& name, std::string_view why) {
    planned.Plan.Places.clear();
    planned.Plan.Error = Printable(name) + ": " + std::string(why);
    return std::move(planned);
  };
  std::unordered_map<std::u16string, size_t> files;
  std::unordered_set<std::u16string> folders;
  for (const std::string& name : names) {
    std::string_view why;
    std::optional<std::string> normal = NormalName(name, rooted, why);
    if (!normal)
      return refuse(name, why);
    const bool isFolder = name.back() == '/' || name.back() == '\\' || normal->empty();
    const std::u16string folded = Folded(*normal);
    for (size_t slash = folded.find(u'/'); slash != std::u16string::npos;
         slash = folded.find(u'/', slash + 1))
      folders.insert(folded.substr(0, slash));
    if (isFolder && !folded.empty())
      folders.insert(folded);
    if (!isFolder && !files.emplace(folded, planned.Normal.size()).second)
      return refuse(name, "the archive holds two files of this name");
    planned.Plan.Places.push_back({PathOfNormalName(*normal), isFolder});
    planned.Normal.push_back(std::move(*normal));
  }
  for (const auto& [folded, index] : files)
    if (folders.contains(folded))
      return refuse(names[index], "the archive holds a file and a folder of this name");
  planned.Taken = std::move(folders);
  for (const auto& [folded, index] : files)
    planned.Taken.insert(folded);
  return planned;
}

struct TTarget {
  fs::path Path;
  fs::path Temporary; // files only
  bool IsFolder;
  uint64_t DeclaredSize;
};

// "<name>.part" unless the archive fills that path itself or the folder holds something there:
// then "<name>.1.part", "<name>.2.part" and so on.
fs::path TemporaryName(const fs::path& folder, const std::string& normal,
                       const std::unordered_set<std::u16string>& taken) {
  for (unsigned n = 0;; ++n) {
    const std::string candidate = normal + (n == 0 ? "" : "." + std::to_string(n)) + ".part";
    if (taken.contains(Folded(candidate)))
      continue;
    const fs::path path = folder / PathOfNormalName(candidate);
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec)))
      return path;
  }
}

// libzip inflates an entry to its end whatever size the archive declares for it, so the bound
// on the declared sizes holds for what lands on the disk only if each entry is held to its own.
void ExtractEntry(zip_t* archive, zip_uint64_t index, const TTarget& target) {
  std::unique_ptr<zip_file_t, TZipFileCloser> file(zip_fopen_index(archive, index, 0));
  if (!file)
    throw std::runtime_error(ZipError(archive));
  fs::create_directories(target.Path.parent_path());
  const fs::path& temp = target.Temporary;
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
  // A folder of the user's where the file belongs refuses the rename: the temporary file goes.
  std::error_code renamed;
  fs::rename(temp, target.Path, renamed);
  if (renamed) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    throw std::runtime_error(PathToUtf8(target.Path) + ": " + renamed.message());
  }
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
  std::vector<std::string> names;
  std::vector<uint64_t> sizes;
  uint64_t total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &stat) != 0 ||
        !(stat.valid & ZIP_STAT_NAME))
      throw std::runtime_error(ZipError(archive.get()));
    const uint64_t size = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
    // Compared before adding, so that declared sizes near 2^64 cannot wrap the sum round.
    if (size > limits.MaxUnpackedSize - total)
      throw std::runtime_error(archiveName + ": archive unpacks too large");
    total += size;
    names.emplace_back(stat.name);
    sizes.push_back(size);
  }
  const TPlanned planned = Plan(names, rooted);
  if (!planned.Plan)
    throw std::runtime_error(planned.Plan.Error);
  fs::create_directories(folder);
  for (size_t i = 0; i < names.size(); ++i) {
    const TEntryPlace& place = planned.Plan.Places[i];
    TTarget target{folder / place.Relative, {}, place.IsFolder, sizes[i]};
    if (target.IsFolder) {
      fs::create_directories(target.Path);
      continue;
    }
    target.Temporary = TemporaryName(folder, planned.Normal[i], planned.Taken);
    ExtractEntry(archive.get(), i, target);
  }
}

} // namespace

std::optional<fs::path> SafeEntryPath(std::string name, TRootedNames rooted) {
  std::string_view why;
  const std::optional<std::string> normal = NormalName(std::move(name), rooted, why);
  if (!normal)
    return std::nullopt;
  return PathOfNormalName(*normal);
}

TEntryPlan PlanEntries(const std::vector<std::string>& names, TRootedNames rooted) {
  return Plan(names, rooted).Plan;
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
