// The test service's package store: one folder per interface package, "mwnd/<name>" and
// "dlgs/<name>" under the fixtures folder. Every file of a package folder (sub-folders as
// "a/b.pas") goes into the package text as "<name>=<line count>" and its lines, except
// "data.txt", the interface data lines of every reply (with "{number}", "{nickname}", "{rating}"
// and "{role}" filled in for the user asking), and the "content" folder, which becomes the
// package's content archive (a ZIP) served over HTTPS.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qev::sim {

struct ServicePackage {
  std::string Path;   // "mwnd/main"
  // The files of the package text ("name" and its text), in the text's order.
  std::vector<std::pair<std::string, std::string>> Files;
  std::string Text;   // the package text, lines ended by CR LF, trimmed
  std::string Digest; // what a client that holds this text sends after "#"
  std::vector<std::string> Data;
  // The content archive; empty when the package has none.
  std::string Archive;
  std::string ArchiveName; // "<path with "/" made "_">.zip"
  int32_t ArchiveCrc = 0;
  std::string ArchiveMd5;
  std::string ContentHash; // what a client that installed the archive sends as its validator
};

// The folder of the fixture packages in the source tree.
std::filesystem::path DefaultFixturesFolder();

// The package text of the files ("name" and its text), in the order given.
std::string PackageText(const std::vector<std::pair<std::string, std::string>>& files);
// The digest a client computes of a package text it keeps.
std::string PackageTextDigest(std::string_view text);
// The content hash of an archive's record, as the client stores it after installing.
std::string ArchiveContentHash(uint32_t size, int32_t crc, std::string_view md5);

// Reads every package under `root`; on failure `error` says what and the result is empty.
std::map<std::string, ServicePackage> LoadPackages(const std::filesystem::path& root,
                                                   std::string& error);

} // namespace qev::sim
