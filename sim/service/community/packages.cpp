// Fixture folders into package texts, digests and content archives.
#include "sim/service/community/packages.h"

#include "client/shell/Dev.dialog.h"
#include "common/asciicase.h"
#include "common/digest.h"
#include "common/utf.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <zip.h>
#include <zlib.h>

namespace qev::sim {

namespace {

namespace fs = std::filesystem;

// Turns folders on disk into ServicePackage records: the texts joined into one text with a digest,
// and the content folder zipped with its checksums. LoadPackages takes fixture folders as they
// are; LoadDevelopmentPackages adds development folders, whose texts DevelopmentPackage renames
// and, for rooms, splits into the client's and the serving side's. ForLanguage and WithServingSide
// derive changed copies and leave the stored package alone. Whenever the files of a package
// change, they are sorted, then joined by PackageText, then digested, in that order, because each
// step works on the result of the one before.
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A line break at the end opens no further line, but empty lines in between count: "a\r\nb\n"
// gives a and b, while "a\n\nb" gives three lines. PackageText writes this count, so a change here
// changes the package text and its reader's view of where a file ends.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    std::string_view line = text.substr(from, end == std::string_view::npos ? end : end - from);
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    lines.emplace_back(line);
    if (end == std::string_view::npos) {
      break;
    }
    from = end + 1;
  }
  return lines;
}

// The result points into the caller's text and is valid only as long as that text. Text of blanks
// alone gives an empty view.
std::string_view Trimmed(std::string_view text) {
  const char* blanks = " \t\r\n";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The files of a package folder by their names in the package (sorted, so the text is the
// same on every machine).
std::vector<std::pair<std::string, std::string>> PackageFiles(const fs::path& folder) {
  std::vector<std::pair<std::string, std::string>> files;
  for (auto entry = fs::recursive_directory_iterator(folder);
       entry != fs::recursive_directory_iterator(); ++entry) {
    std::string name = entry->path().lexically_relative(folder).generic_string();
    // Names are relative to the package folder, so only a content folder directly in it is left
    // out here; AddContentArchive packs that one. The same holds for data.txt below. The recursion
    // has to be switched off before the loop steps on, or the iterator would go into the folder.
    if (name == "content" && entry->is_directory()) {
      entry.disable_recursion_pending();
      continue;
    }
    if (!entry->is_regular_file() || name == "data.txt") {
      continue;
    }
    files.emplace_back(name, ReadAll(entry->path()));
  }
  std::sort(files.begin(), files.end());
  return files;
}

// A ZIP of the content folder's files, by their paths in it; empty when it has none.
std::string ZipFolder(const fs::path& folder, std::string& error) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      entries.emplace_back(entry.path().lexically_relative(folder).generic_string(),
                           ReadAll(entry.path()));
    }
  }
  std::sort(entries.begin(), entries.end());
  if (entries.empty()) {
    return {};
  }
  zip_error_t failure;
  zip_error_init(&failure);
  // A source without data that grows as it is written: the archive is made in memory and never
  // touches the disk.
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &failure);
  zip_t* archive =
      buffer != nullptr ? zip_open_from_source(buffer, ZIP_TRUNCATE, &failure) : nullptr;
  if (archive == nullptr) {
    error = std::string("cannot make an archive: ") + zip_error_strerror(&failure);
    zip_error_fini(&failure);
    // A failed open does not take over the buffer, so it is still ours to free.
    if (buffer != nullptr) {
      zip_source_free(buffer);
    }
    return {};
  }
  // zip_close gives up the archive's reference to the buffer. This second one keeps the finished
  // bytes readable afterwards, and the zip_source_free near the end releases it.
  zip_source_keep(buffer);
  for (const auto& [name, bytes] : entries) {
    // The last argument leaves the bytes with entries, and libzip reads them only in zip_close, so
    // entries must stay unchanged until then.
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    if (source == nullptr || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
      // The archive takes over a source only when adding it succeeds. Freeing a null source does
      // nothing.
      zip_source_free(source);
      error = "cannot add " + name + " to the archive";
    }
  }
  std::string bytes;
  if (zip_close(archive) == 0 && zip_source_open(buffer) == 0) {
    char chunk[65536];
    for (zip_int64_t got; (got = zip_source_read(buffer, chunk, sizeof chunk)) > 0;) {
      bytes.append(chunk, static_cast<size_t>(got));
    }
    zip_source_close(buffer);
  } else if (error.empty()) {
    error = "cannot write the archive of " + folder.string();
  }
  zip_source_free(buffer);
  zip_error_fini(&failure);
  return bytes;
}

// The package's archive of its content folder, when it has one with files in it.
bool AddContentArchive(ServicePackage& package, const fs::path& content, std::string& error) {
  std::error_code failed;
  if (!fs::is_directory(content, failed)) {
    return true;
  }
  package.Archive = ZipFolder(content, error);
  // An empty archive can mean a failure or a folder without files, and only the error text tells
  // them apart. ZipFolder does not clear it, so callers must pass it in empty, or an older message
  // counts as a failure here.
  if (!error.empty()) {
    return false;
  }
  if (package.Archive.empty()) {
    return true;
  }
  // The archive's name must not hold a folder separator: "dlgs/abc" becomes "dlgs_abc.zip".
  std::string name = package.Path;
  std::replace(name.begin(), name.end(), '/', '_');
  package.ArchiveName = name + ".zip";
  package.ArchiveCrc =
      static_cast<int32_t>(crc32(0, reinterpret_cast<const Bytef*>(package.Archive.data()),
                                 static_cast<uInt>(package.Archive.size())));
  package.ArchiveMd5 = common::LowerAscii(std::string_view(common::Md5Hex(package.Archive)));
  package.ContentHash = ArchiveContentHash(static_cast<uint32_t>(package.Archive.size()),
                                           package.ArchiveCrc, package.ArchiveMd5);
  return true;
}

// The regular files directly in a folder, by name; none when the folder is missing.
std::vector<fs::path> FilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code failed;
  for (const auto& entry : fs::directory_iterator(folder, failed)) {
    if (entry.is_regular_file(failed)) {
      files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// A title or description file: UTF-8, its byte-order mark and surrounding blanks dropped.
std::string DevText(const fs::path& file) {
  std::string text = ReadAll(file);
  // The mark goes before the trimming: its bytes are no blanks and would shield the blanks after
  // it.
  if (text.starts_with("\xEF\xBB\xBF")) {
    text.erase(0, 3);
  }
  return std::string(Trimmed(text));
}

// A package of a development folder: the texts as the client names them when it opens the
// folder, the serving-side ones apart.
ServicePackage DevelopmentPackage(const std::string& path, const fs::path& folder, bool room) {
  ServicePackage package;
  package.Path = path;
  auto add = [&](std::string name, const fs::path& file) {
    // Lowered first, because IsServingSideText compares with lower-case names. The list is chosen
    // before the name is moved into it.
    name = common::LowerAscii(std::string_view(name));
    auto& list = room && IsServingSideText(name) ? package.ServingFiles : package.Files;
    list.emplace_back(std::move(name), ReadAll(file));
  };
  for (const fs::path& file : FilesIn(folder / "source")) {
    add(file.filename().string(), file);
  }
  if (room) {
    // FilesIn does not go into subfolders, so the include folder needs a pass of its own, and its
    // files keep "inc/" in their names.
    for (const fs::path& file : FilesIn(folder / "source" / "inc")) {
      add("inc/" + file.filename().string(), file);
    }
  } else if (std::none_of(package.Files.begin(), package.Files.end(),
                          [](const auto& file) { return file.first == "main.pas"; })) {
    // A dialog without a program gets the one the client gives such a folder.
    package.Files.emplace_back("main.pas", common::Utf16ToUtf8(client::DefaultDialogProgram(
                                               common::Utf8ToUtf16(folder.filename().string()))));
  }
  std::error_code failed;
  if (fs::is_regular_file(folder / "language" / "en.lng", failed)) {
    // English is the package's own "lng" text. The other languages are kept aside by the
    // lower-case stem of their file, so "DE.lng" is found as "de", until ForLanguage puts one in
    // its place.
    add("lng", folder / "language" / "en.lng");
  }
  for (const fs::path& file : FilesIn(folder / "language")) {
    if (file.extension() == ".lng" && file.stem() != "en") {
      package.Languages[common::LowerAscii(std::string_view(file.stem().string()))] = ReadAll(file);
    }
  }
  // The program and the language text were appended after the sorted sources, so the order is made
  // again before the text is joined.
  std::sort(package.Files.begin(), package.Files.end());
  std::sort(package.ServingFiles.begin(), package.ServingFiles.end());
  package.Title = DevText(folder / "title.dev");
  // DevText gives an empty text for a missing title file as well as for a blank one; the folder's
  // name serves for both.
  if (package.Title.empty()) {
    package.Title = folder.filename().string();
  }
  package.Description = DevText(folder / "description.dev");
  package.Text = PackageText(package.Files);
  package.Digest = PackageTextDigest(package.Text);
  return package;
}

} // namespace

fs::path DefaultFixturesFolder() {
  return QEV_SIM_SERVICE_FIXTURES;
}

fs::path DefaultRoomPackagesFolder() {
  return QEV_SIM_ROOM_PACKAGES;
}

// The language is looked up in lower case. One without a text of its own gets the package as it
// is, which is how English is served for a development package. Otherwise the copy gets a new text
// and digest, so the same package has a different digest in each translation.
ServicePackage ForLanguage(const ServicePackage& package, const std::string& language) {
  auto other = package.Languages.find(common::LowerAscii(std::string_view(language)));
  if (other == package.Languages.end()) {
    return package;
  }
  ServicePackage translated = package;
  auto lng = std::find_if(translated.Files.begin(), translated.Files.end(),
                          [](const auto& file) { return file.first == "lng"; });
  if (lng != translated.Files.end()) {
    lng->second = other->second;
  } else {
    translated.Files.emplace_back("lng", other->second);
    std::sort(translated.Files.begin(), translated.Files.end());
  }
  translated.Text = PackageText(translated.Files);
  translated.Digest = PackageTextDigest(translated.Text);
  return translated;
}

// The serving-side texts move into the client's list and their own list is emptied, so calling
// this again on the result changes nothing.
ServicePackage WithServingSide(const ServicePackage& package) {
  if (package.ServingFiles.empty()) {
    return package;
  }
  ServicePackage served = package;
  served.Files.insert(served.Files.end(), served.ServingFiles.begin(), served.ServingFiles.end());
  served.ServingFiles.clear();
  std::sort(served.Files.begin(), served.Files.end());
  served.Text = PackageText(served.Files);
  served.Digest = PackageTextDigest(served.Text);
  return served;
}

bool IsRoomPath(std::string_view path) {
  const std::string_view kind = path.substr(0, path.find('/'));
  // Without a slash the kind is the whole path, and the size test refuses it: a kind alone names
  // no room.
  return kind.size() < path.size() &&
         std::find(std::begin(RoomKinds), std::end(RoomKinds), kind) != std::end(RoomKinds);
}

// Expects a lower-case name, with or without folders. "server.pas" and "inc/game.server.pas" are
// serving-side; "bot.server.pas" and "game.bot.server.pas" are not; "robot.server.pas" is, since
// its stem neither equals "bot" nor ends with ".bot".
bool IsServingSideText(std::string_view name) {
  const std::string_view file = name.substr(name.rfind('/') + 1);
  if (file != "server.pas" && !file.ends_with(".server.pas")) {
    return false;
  }
  // A participant's window compiles the bot's routine whoever serves the room: it tells the
  // window that the room has a bot.
  const std::string_view stem =
      file.substr(0, file.size() - std::string_view(".server.pas").size());
  // For plain "server.pas", one character shorter than the suffix, the unsigned subtraction wraps
  // to a huge length and the stem is the whole name, which passes as serving-side.
  return stem != "bot" && !stem.ends_with(".bot");
}

// Each file is a header with its name and line count, then its lines: "lng" holding "a\nb\n"
// becomes "lng=2", "a", "b". Nothing in the lines is escaped, so the count is what tells a line of
// content from the next header. Line ends come out as CR LF whatever the file had.
std::string PackageText(const std::vector<std::pair<std::string, std::string>>& files) {
  std::string text;
  for (const auto& [name, content] : files) {
    std::vector<std::string> lines = SplitLines(content);
    text += name + "=" + std::to_string(lines.size()) + "\r\n";
    for (const std::string& line : lines) {
      text += line + "\r\n";
    }
  }
  return std::string(Trimmed(text));
}

// Line breaks are left out, so a text hashes alike with LF or CR LF: "lng=1\r\na" is hashed as
// "lng=1a". Blanks inside the text still count. The result is upper-case hex, unlike the
// lower-case archive hashes.
std::string PackageTextDigest(std::string_view text) {
  std::string joined;
  for (char c : Trimmed(text)) {
    if (c != '\r' && c != '\n') {
      joined += c;
    }
  }
  return common::UpperAscii(std::string_view(common::Sha1Hex(joined)));
}

// The checksum goes in as a signed decimal: a size of 10 and a CRC of 0xFFFFFFFF give "10/-1/" and
// then the MD5. An unsigned number there would change the hash for every CRC from 0x80000000 up.
std::string ArchiveContentHash(uint32_t size, int32_t crc, std::string_view md5) {
  return common::LowerAscii(std::string_view(
      common::Md5Hex(std::to_string(size) + "/" + std::to_string(crc) + "/" + std::string(md5))));
}

// All or nothing: a missing root or one content folder that cannot be packed gives an empty map
// and an error text. A missing kind folder is no error.
std::map<std::string, ServicePackage> LoadPackages(const fs::path& root, std::string& error) {
  std::map<std::string, ServicePackage> packages;
  std::error_code failed;
  if (!fs::is_directory(root, failed)) {
    error = "no fixtures folder " + root.string();
    return {};
  }
  for (const char* kind : {"mwnd", "dlgs"}) {
    if (!fs::is_directory(root / kind, failed)) {
      continue;
    }
    for (const auto& folder : fs::directory_iterator(root / kind)) {
      if (!folder.is_directory()) {
        continue;
      }
      ServicePackage package;
      package.Path = std::string(kind) + "/" + folder.path().filename().string();
      package.Files = PackageFiles(folder.path());
      package.Text = PackageText(package.Files);
      package.Digest = PackageTextDigest(package.Text);
      if (fs::exists(folder.path() / "data.txt")) {
        // SplitLines returns copies, so the text read here need not outlive the call. Blank lines
        // are dropped, while the others keep their surrounding blanks.
        for (std::string& line : SplitLines(ReadAll(folder.path() / "data.txt"))) {
          if (!Trimmed(line).empty()) {
            package.Data.push_back(std::move(line));
          }
        }
      }
      if (!AddContentArchive(package, folder.path() / "content", error)) {
        return {};
      }
      packages.emplace(package.Path, std::move(package));
    }
  }
  return packages;
}

// Unlike in LoadPackages, a missing root is no failure. When this returns false, the packages
// added before the failure stay in the map.
bool LoadDevelopmentPackages(const fs::path& root, std::map<std::string, ServicePackage>& packages,
                             std::string& error) {
  std::error_code failed;
  if (!fs::is_directory(root, failed)) {
    return true;
  }
  std::vector<std::string_view> kinds(std::begin(RoomKinds), std::end(RoomKinds));
  kinds.push_back("dlgs");
  for (std::string_view kind : kinds) {
    const fs::path kindFolder = root / kind;
    if (!fs::is_directory(kindFolder, failed)) {
      continue;
    }
    for (const auto& folder : fs::directory_iterator(kindFolder, failed)) {
      const std::string path = std::string(kind) + "/" + folder.path().filename().string();
      // A path already in the map keeps its package, so whatever was loaded earlier wins over a
      // development folder of the same name.
      if (!folder.is_directory(failed) || packages.contains(path)) {
        continue;
      }
      ServicePackage package = DevelopmentPackage(path, folder.path(), kind != "dlgs");
      if (!AddContentArchive(package, folder.path() / "content", error)) {
        return false;
      }
      packages.emplace(path, std::move(package));
    }
    // A folder that cannot be opened gives an empty loop with the error set, so it shows only
    // after the loop.
    if (failed) {
      error = "cannot read " + kindFolder.string() + ": " + failed.message();
      return false;
    }
  }
  return true;
}

} // namespace qev::sim
