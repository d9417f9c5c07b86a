// The test service's package store: one folder per interface package, "mwnd/<name>" and
// "dlgs/<name>" under the fixtures folder. Every file of a package folder (sub-folders as
// "a/b.pas") goes into the package text as "<name>=<line count>" and its lines, except
// "data.txt", the interface data lines of every reply (with "{number}", "{nickname}", "{rating}"
// and "{role}" filled in for the user asking), and the "content" folder, which becomes the
// package's content archive (a ZIP) served over HTTPS.
// A second root holds packages as development folders ("rgam/chess/source/...", the layout the
// client opens "@name" rooms from): room packages of the four room kinds, and dialogs. Their
// serving-side texts are kept apart: the rooms run them, clients never receive them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qev::sim {

struct ServicePackage {
  std::string Path; // "mwnd/main"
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
  // A room package's serving-side texts (never in `Text`): what the rooms get besides `Files`.
  std::vector<std::pair<std::string, std::string>> ServingFiles;
  // A development folder's "title.dev" (the folder's name without it) and "description.dev",
  // trimmed, which the rooms give in their replies.
  std::string Title;
  std::string Description;
  // A development folder's texts of languages other than English ("de" -> "language/de.lng"),
  // which clients asking in that language get as their "lng".
  std::map<std::string, std::string> Languages;
};

// The package as a client asking in `language` gets it: its "lng" in that language when the
// package has it (its text and digest made again), else the package as it is.
ServicePackage ForLanguage(const ServicePackage& package, const std::string& language);
// The package of a room that the client serves itself (a game against the computer): its
// serving-side texts go with it, since that window runs the room's referee (start, turns, moves).
ServicePackage WithServingSide(const ServicePackage& package);

// The package kinds of rooms, as the first part of a request's path ("rgam/chess").
inline constexpr std::string_view RoomKinds[] = {"rcus", "ruse", "rcha", "rgam"};
bool IsRoomPath(std::string_view path);
// A text only the serving side of a room reads: "server.pas" and every "<...>.server.pas",
// includes ("inc/cards.server.pas") too, but for the bot's routine ("bot.server.pas",
// "<script>.bot.server.pas"), which participants read as well. Names are compared in lower case,
// as stored.
bool IsServingSideText(std::string_view name);

// The folder of the fixture packages in the source tree.
std::filesystem::path DefaultFixturesFolder();
// The folder of the development-folder packages in the source tree ("examples/packages").
std::filesystem::path DefaultRoomPackagesFolder();

// The package text of the files ("name" and its text), in the order given.
std::string PackageText(const std::vector<std::pair<std::string, std::string>>& files);
// The digest a client computes of a package text it keeps.
std::string PackageTextDigest(std::string_view text);
// The content hash of an archive's record, as the client stores it after installing.
std::string ArchiveContentHash(uint32_t size, int32_t crc, std::string_view md5);

// Reads every package under `root`; on failure `error` says what and the result is empty.
std::map<std::string, ServicePackage> LoadPackages(const std::filesystem::path& root,
                                                   std::string& error);

// Reads the development folders "<kind>/<name>" under `root` (room kinds and "dlgs") into
// `packages`, as the client reads such a folder: every file directly in "source" under its name
// in lower case, a room's "source/inc" files as "inc/<name>", "language/en.lng" as "lng" (the
// other languages kept for `ForLanguage`), the "content" folder as the archive. A path `packages`
// already holds keeps what it has. A missing root adds nothing; false with `error` when a folder
// cannot be read.
bool LoadDevelopmentPackages(const std::filesystem::path& root,
                             std::map<std::string, ServicePackage>& packages, std::string& error);

} // namespace qev::sim
