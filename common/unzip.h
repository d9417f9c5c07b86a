// Unpacking ZIP archives that arrive from outside (downloaded algorithm packs, client packages)
// into a folder, refusing any archive that would write outside it or unpack past a bound.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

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

// The entry's path below a folder, or nothing when it would leave the folder (a ".." part, a
// drive letter, a network path, an empty name, a rooted one as `rooted` says). Both separators
// count, whichever system wrote the archive.
std::optional<std::filesystem::path> SafeEntryPath(std::string name, TRootedNames rooted);

// Extracts every entry of the archive into the folder (created when missing). Every entry name
// and the bounds are checked before anything is written: a name with a ".." part, a drive
// letter or a network path (and a rooted or empty name, as `rooted` says) refuses the whole
// archive. Each file is unpacked to a temporary name and renamed into place, so a failure
// never leaves a half-written file under the real name. Paths are in the file system's own
// form; error texts are UTF-8. Never throws.
TUnzipResult UnzipArchive(const std::filesystem::path& archive, const std::filesystem::path& folder,
                          TRootedNames rooted = TRootedNames::Refuse, TUnzipLimits limits = {});

} // namespace qev::common
