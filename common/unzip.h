// Unpacking ZIP archives that arrive from outside (downloaded algorithm packs, client packages)
// into a folder, refusing any archive that would write outside it, lose one of its entries or
// unpack past a bound.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qev::common {

// How entry names that begin with "/" or "\" are read.
enum class TRootedNames {
  Refuse,      // as absolute paths: the whole archive is refused
  BelowFolder, // as relative to the folder, for packs whose writer names every entry so
};

// Bounds on what one archive may unpack to, so that a crafted archive cannot fill the disk.
struct TUnzipLimits {
  uint64_t MaxEntries = 100000;
  // By the sizes the archive declares; an entry that unpacks past its own is refused.
  uint64_t MaxUnpackedSize = uint64_t{4} << 30;
};

// The outcome of unpacking: an empty Error means success.
struct [[nodiscard]] TUnzipResult {
  std::string Error;
  explicit operator bool() const { return Error.empty(); }
};

// The entry's path below a folder, or nothing when the name is refused. The same names are
// refused on every system, so that an archive unpacks alike everywhere or nowhere:
// - names that leave the folder: a ".." part, a drive letter or any other ":" (anywhere in the
//   name), a network or device path ("\\server\share", "\\?\", "\\.\"), a rooted name as
//   `rooted` says, a device name as a part ("CON", "nul.txt", "COM1", "LPT1.log");
// - names that Windows would read as another name or not at all: a part that ends in a dot or
//   a blank (Windows drops them), a control character (NUL among them), one of < > " | ? *, or
//   bytes that are not UTF-8;
// - an empty name.
// Both separators count, whichever system wrote the archive; "." parts and empty parts are
// dropped.
std::optional<std::filesystem::path> SafeEntryPath(std::string name, TRootedNames rooted);

// Where each entry of an archive goes below the folder.
struct TEntryPlace {
  std::filesystem::path Relative; // empty for the folder itself ("./")
  bool IsFolder = false;
};
struct [[nodiscard]] TEntryPlan {
  std::vector<TEntryPlace> Places; // by entry index
  std::string Error;               // "<entry name>: <why the archive is refused>"
  explicit operator bool() const { return Error.empty(); }
};

// The check every unpacking of a whole archive makes before it writes anything: each name is
// safe (SafeEntryPath), and no entry would lose another: two files of one path, or a file where
// another entry needs a folder, refuse the archive. Paths are compared as Windows compares them
// (without regard to case, "a/./b" as "a/b"), so that no system unpacks the archive with a loss.
TEntryPlan PlanEntries(const std::vector<std::string>& names, TRootedNames rooted);

// Extracts every entry of the archive into the folder (created when missing). Every entry name
// and the bounds are checked before anything is written (PlanEntries): a refused archive leaves
// the folder as it was. Each file is unpacked to a temporary name that no entry of the archive
// and no file of the folder has, and renamed into place, so a failure never leaves a
// half-written file under the real name and never touches another entry. Paths are in the file
// system's own form; error texts are UTF-8. Never throws.
TUnzipResult UnzipArchive(const std::filesystem::path& archive, const std::filesystem::path& folder,
                          TRootedNames rooted = TRootedNames::Refuse, TUnzipLimits limits = {});

} // namespace qev::common
