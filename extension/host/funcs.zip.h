// ZIP archives: the algorithms folder packed into one archive for upload, and downloaded
// archives unpacked into a folder.
#pragma once

#include <string>
#include <vector>

namespace qev::ext {

struct TZipEntry {
  std::string DiskPath;
  std::string ArchiveName; // "/" separated, as the pack has always named them
};

// Packs the algorithms folder into <folder>/qev.algorithms-<scriptVersion> (deflate, level 9)
// and returns the archive's path; empty on failure.
std::string PackAlgorithms(const std::string& folder, const std::string& scriptVersion);
// Collects the files of base/sub that belong in the pack; sub is "" at the top and otherwise
// "\" followed by the "\"-joined path of the sub-folder (the form the exclusion rules compare).
void AddFolderToZip(std::vector<TZipEntry>& entries, const std::string& base,
                    const std::string& sub);
// Extracts every entry into folder (created when missing). An archive with an entry that would
// land outside the folder ("..", a drive or a network path), of more than 100,000 entries or of
// more than 4 GB is refused before anything is written; names that begin with "/" are read
// below the folder. Failures are logged with the folder and give false.
bool UnzipToFolder(const std::string& archive, const std::string& folder);

} // namespace qev::ext
