// ZIP archives for scripts (TZipFile): opened to read, to add to or to write anew, entries read,
// added, deleted and extracted. Extraction never writes outside the target folder, and a changed
// archive replaces its file only when it is closed, through a temporary name.
#include "client/scripter/htscriptparse.library.h"
#include "client/scripter/htscriptparse.registry.h"
#include "common/filebytes.h"
#include "common/fspath.h"
#include "common/unzip.h"
#include "common/utf.h"
#include "common/ziparchive.h"

#include <algorithm>
#include <filesystem>

namespace qev::client {

namespace {

using std::u16string;
namespace fs = std::filesystem;

// The platform's open modes and the two compressions an archive is written with, by their
// ordinals.
enum TZipMode : int32_t { zmClosed, zmRead, zmReadWrite, zmWrite };
constexpr int32_t zcStored = 0;
constexpr int32_t zcDeflate = 8;

// A file added to an archive, or an entry read whole, is held in memory up to this size.
constexpr uint64_t MaxEntryBytes = common::MaxZipArchiveBytes;

// Marked noreturn so that callers can end a branch with it and rely on the checked condition
// afterwards. Scripts get the failures as EVariantError with a common prefix.
[[noreturn]] void ZipError(const std::string& message) {
  throw EVariantError("ZIP: " + message);
}

// Turns the number a script gives into the archive's own type. Any number but the two constants
// raises, instead of falling back to one of them.
common::TZipCompression CompressionOf(int32_t compression) {
  if (compression == zcStored)
    return common::TZipCompression::Stored;
  if (compression == zcDeflate)
    return common::TZipCompression::Deflate;
  ZipError("compression method not supported (" + std::to_string(compression) + ")");
}

// Unpacks from the file on disk, not from an open archive, so changes not yet saved are not seen.
// An empty folder means the current one.
void ExtractWhole(const u16string& archive, const u16string& folder) {
  const auto target = PathOf(folder.empty() ? u"." : folder);
  if (auto r = common::UnzipArchive(PathOf(archive), target); !r)
    ZipError(r.Error);
}

// A script's handle on one archive at a time. A null fArchive means closed, and whatever needs an
// open archive goes through Archive(), which raises then. Changes are saved by Close alone; this
// class has no destructor that would do it.
class TZipFile : public TObject {
public:
  std::u16string ClassName() const override { return u"TZipFile"; }

  void Open(const u16string& name, int32_t mode) {
    // Checked before the current archive is closed, so a wrong mode leaves that one open and
    // usable.
    if (mode < zmRead || mode > zmWrite)
      ZipError("invalid open mode (" + std::to_string(mode) + ")");
    // Saves and lets go of the archive opened before. If that save fails, the error ends Open here
    // and the new file is not opened.
    Close();
    std::string error;
    static constexpr common::TZipMode modes[] = {
        common::TZipMode::Read, common::TZipMode::ReadWrite, common::TZipMode::Write};
    // The table starts at zmRead, hence the subtraction: zmWrite (3) takes element 2. Its order
    // must follow TZipMode. On failure fArchive stays null and the object counts as closed.
    fArchive = common::TZipArchive::Open(PathOf(name), modes[mode - zmRead], error);
    if (!fArchive)
      ZipError(error);
    fFileName = name;
  }
  // Writes what changed; the archive is closed whatever the outcome, so a failed write is
  // reported once and the old file stays as it was.
  void Close() {
    // Closing twice, or without ever having opened, does nothing.
    if (!fArchive)
      return;
    // Moved into a local before saving: if Save fails and ZipError throws, the member is already
    // null and the local frees the archive on the way out.
    std::unique_ptr<common::TZipArchive> archive = std::move(fArchive);
    fFileName.clear();
    std::string error;
    if (!archive->Save(error))
      ZipError(error);
  }
  // Can be asked at any time: a closed object answers zmClosed where the other members raise.
  int32_t Mode() const {
    if (!fArchive)
      return zmClosed;
    switch (fArchive->Mode()) {
    case common::TZipMode::Read:
      return zmRead;
    case common::TZipMode::ReadWrite:
      return zmReadWrite;
    case common::TZipMode::Write:
      return zmWrite;
    }
    return zmClosed;
  }
  common::TZipArchive& Archive() const {
    if (!fArchive)
      ZipError("the file is not open");
    return *fArchive;
  }
  // Gives an index that is valid for the open archive, or raises. A text is looked up as a name
  // even when it looks like a number: '0' is the entry called 0, while the integer 0 is the first
  // entry.
  int64_t Index(const Variant& entry) const {
    if (entry.IsString()) {
      const int64_t index = Archive().IndexOf(common::Utf16ToUtf8(entry.ToText()));
      if (index < 0)
        ZipError("\"" + common::Utf16ToUtf8(entry.ToText()) + "\" is not in the archive");
      return index;
    }
    const int64_t index = entry.AsInt64();
    if (index < 0 || index >= Archive().Count())
      ZipError("entry index out of bounds (" + std::to_string(index) + ")");
    return index;
  }
  std::string Read(const Variant& entry) const {
    std::string bytes, error;
    if (!Archive().Read(Index(entry), bytes, error, MaxEntryBytes))
      ZipError(error);
    return bytes;
  }
  void Add(std::string name, std::string bytes, int32_t compression) {
    std::string error;
    // CompressionOf runs while the arguments are evaluated, so an unsupported compression raises
    // before the archive is touched.
    if (!Archive().Add(std::move(name), std::move(bytes), CompressionOf(compression), error))
      ZipError(error);
  }
  // One entry into the folder: below it by the entry's own path, or by its file name alone.
  void Extract(const Variant& entry, const u16string& folder, bool createSubdirs) {
    // The name is resolved once; the later steps use the index, so they all speak of the same
    // entry.
    const int64_t index = Index(entry);
    const std::string name = Archive().Name(index);
    // The entry's name comes from the archive and could point elsewhere, so it becomes a path only
    // through this check, before it is joined to the folder.
    auto relative = common::SafeEntryPath(name, common::TRootedNames::Refuse);
    if (!relative)
      ZipError(name + ": entry outside the folder refused");
    // Drops the entry's folders: docs/a.txt is written as a.txt directly in the target. Entries
    // with the same file name in different folders then share one target.
    if (!createSubdirs)
      relative = relative->filename();
    const fs::path target = PathOf(folder.empty() ? u"." : folder) / *relative;
    std::error_code ec;
    // A name ending in a slash is a folder entry: it has no bytes to write, so only the directory
    // is made.
    if (name.back() == '/' || relative->empty()) {
      fs::create_directories(target, ec);
      return;
    }
    // Read before any folder is created, so an entry that cannot be read leaves nothing behind on
    // disk.
    const std::string bytes = Read(Variant(index));
    fs::create_directories(target.parent_path(), ec);
    if (auto r = common::WriteFileReplacing(target, bytes); !r)
      ZipError(r.Error);
  }
  // Every entry; the names are checked as every unpacking checks them, before anything is
  // written.
  void ExtractAll(const u16string& folder) {
    // An archive opened to read has no changes of its own, so its file can be unpacked directly.
    // In the other modes entries may exist only in memory, and the open archive has to be walked
    // instead.
    if (Archive().Mode() == common::TZipMode::Read)
      return ExtractWhole(fFileName, folder);
    std::vector<std::string> names;
    for (int64_t i = 0; i < Archive().Count(); ++i)
      names.push_back(Archive().Name(i));
    // Takes all names together, so a refused one stops the run before the first file is written;
    // checking in Extract alone would notice it halfway.
    if (const common::TEntryPlan plan = common::PlanEntries(names, common::TRootedNames::Refuse);
        !plan)
      ZipError(plan.Error);
    for (int64_t i = 0; i < Archive().Count(); ++i)
      Extract(Variant(i), folder, true);
  }

private:
  // Null while closed; set by Open, given up by Close.
  std::unique_ptr<common::TZipArchive> fArchive;
  // Needed after opening for ExtractAll, which unpacks by file name in read mode. Set only once
  // opening has succeeded.
  u16string fFileName;
};

// The files below a folder, with their names relative to it ("/" between parts), sorted.
std::vector<std::pair<fs::path, std::string>> FilesBelow(const fs::path& folder) {
  std::vector<std::pair<fs::path, std::string>> files;
  std::error_code ec;
  if (!fs::is_directory(folder, ec))
    ZipError(common::PathToUtf8(folder) + ": no such folder");
  // Without options the walk does not follow links to directories, so it cannot run in circles
  // through them.
  fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    // Folders are walked but not listed themselves, so an empty folder leaves no trace in the
    // archive.
    if (!it->is_regular_file(ec))
      continue;
    // For the folder data, the file data/img/a.png gets the name img/a.png.
    std::string name = common::PathToUtf8(it->path().lexically_relative(folder));
    std::replace(name.begin(), name.end(), '\\', '/');
    files.emplace_back(it->path(), std::move(name));
  }
  // A walk that breaks off raises instead of returning the files found so far, which would pass
  // for a complete list.
  if (ec)
    ZipError(common::PathToUtf8(folder) + ": " + ec.message());
  // The order in which a directory is walked is unspecified; sorting by name gives the entries a
  // fixed order.
  std::sort(files.begin(), files.end(),
            [](const auto& a, const auto& b) { return a.second < b.second; });
  return files;
}

// Reads the whole file or raises; a file over MaxEntryBytes is refused.
std::string FileBytes(const fs::path& file) {
  common::TReadResult read = common::ReadRegularFile(file, MaxEntryBytes);
  if (!read.Bytes)
    ZipError(read.Error);
  return std::move(*read.Bytes);
}

} // namespace

void RegisterLibraryZip(THtScriptParser& g) {
  // The names must stand in the order of TZipMode, because Open and Mode exchange the plain
  // ordinals with scripts.
  RegisterEnum(g, {u"zmClosed", u"zmRead", u"zmReadWrite", u"zmWrite"});
  g.RegisterConst(u"zcStored", Variant(zcStored));
  g.RegisterConst(u"zcDeflate", Variant(zcDeflate));
  RegisterScriptClass<TZipFile>(u"TZipFile", g)
      .Constructor(u"Create()", [] { return std::make_unique<TZipFile>(); })
      .Method(u"Open(const ZipFileName: string; OpenMode: integer = 1)",
              [](TZipFile& z, u16string name, int32_t mode) { z.Open(name, mode); })
      .Method(u"Close()", &TZipFile::Close)
      .Method(u"Add(const FileName: string; const ArchiveFileName: string = ''; "
              u"Compression: integer = 8)",
              [](TZipFile& z, u16string file, u16string archiveName, int32_t compression) {
                z.Archive(); // not open: that error, before the file is read
                const fs::path path = PathOf(file);
                // Without a name for the archive, the file's own name is used without its folders:
                // docs/a.txt is added as a.txt.
                std::string name = archiveName.empty() ? common::PathToUtf8(path.filename())
                                                       : common::Utf16ToUtf8(archiveName);
                z.Add(std::move(name), FileBytes(path), compression);
              })
      .Method(u"Add(Data: TBytes; const ArchiveFileName: string; Compression: integer = 8)",
              [](TZipFile& z, Variant data, u16string archiveName, int32_t compression) {
                z.Add(common::Utf16ToUtf8(archiveName), ArrayToBytes(data), compression);
              })
      // An entry is named by its name in the archive or by its index, as the platform's
      // overloads take it.
      .Method(u"Delete(const FileNameOrIndex: variant)",
              [](TZipFile& z, Variant entry) {
                std::string error;
                // Index raises for an unknown name or an index out of bounds, so Delete gets an
                // entry that exists.
                if (!z.Archive().Delete(z.Index(entry), error))
                  ZipError(error);
              })
      .Method(u"IndexOf(const FileName: string): integer",
              [](TZipFile& z, u16string name) {
                // A missing name is no error here: the negative index goes back to the script,
                // while Delete, Read and Extract raise for it.
                return static_cast<int32_t>(z.Archive().IndexOf(common::Utf16ToUtf8(name)));
              })
      .Method(
          u"Read(const FileNameOrIndex: variant; var Bytes: TBytes)",
          [](TZipFile& z, Variant entry, Variant& bytes) { bytes = BytesToArray(z.Read(entry)); })
      .Method(u"Extract(const FileNameOrIndex: variant; const Path: string = ''; "
              u"CreateSubdirs: boolean = true)",
              [](TZipFile& z, Variant entry, u16string path, bool subdirs) {
                z.Extract(entry, path, subdirs);
              })
      .Method(u"ExtractAll(const Path: string = '')",
              [](TZipFile& z, u16string path) { z.ExtractAll(path); })
      .Property(u"Mode", u"integer", &TZipFile::Mode)
      .Property(u"FileCount", u"integer",
                [](TZipFile& z) { return static_cast<int32_t>(z.Archive().Count()); })
      .Property(u"FileNames", u"array of string",
                [](TZipFile& z) {
                  VarArray a;
                  // Set apart from the items, so that an archive without entries still gives an
                  // array of strings. The array is built anew on each read; changing it does not
                  // change the archive.
                  a.ElementType = varUString;
                  for (int64_t i = 0; i < z.Archive().Count(); ++i)
                    a.Items.push_back(Variant(common::Utf8ToUtf16(z.Archive().Name(i))));
                  return Variant::OfArray(std::move(a));
                })
      .Property(
          u"Comment", u"string",
          [](TZipFile& z) { return common::Utf8ToUtf16(z.Archive().Comment()); },
          [](TZipFile& z, u16string comment) {
            std::string error;
            if (!z.Archive().SetComment(common::Utf16ToUtf8(comment), error))
              ZipError(error);
          })
      .ClassMethod(u"IsValid(const ZipFileName: string): boolean",
                   [](u16string name) {
                     std::string error;
                     // The archive is opened only to see whether that works and is dropped at
                     // once; the reason for a failure is not passed on.
                     return common::TZipArchive::Open(PathOf(name), common::TZipMode::Read,
                                                      error) != nullptr;
                   })
      .ClassMethod(u"ExtractZipFile(const ZipFileName: string; const Path: string)",
                   [](u16string name, u16string path) { ExtractWhole(name, path); })
      .ClassMethod(u"ZipDirectoryContents(const ZipFileName: string; const Path: string; "
                   u"Compression: integer = 8)",
                   [](u16string name, u16string path, int32_t compression) {
                     // Listed before the archive is opened: a missing folder raises before the
                     // target is touched, and an archive made inside that folder is not picked up
                     // as a new file of its own.
                     const auto files = FilesBelow(PathOf(path));
                     TZipFile zip;
                     zip.Open(name, zmWrite);
                     for (const auto& [file, entry] : files)
                       zip.Add(entry, FileBytes(file), compression);
                     // Has to be called: the archive is written here, and a failure to write
                     // raises here. If a file cannot be read in the loop above, this line is not
                     // reached and nothing is saved.
                     zip.Close();
                   });
}

} // namespace qev::client
