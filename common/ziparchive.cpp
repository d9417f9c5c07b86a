// ZIP archives through libzip. An archive opened for writing lives in a memory buffer that
// libzip rewrites on close; the bytes then replace the file as every other file of the system is
// replaced, so write faults and symbolic links are handled in one place.
#include "common/ziparchive.h"

#include "common/filebytes.h"
#include "common/fspath.h"
#include "common/unzip.h"

#include <algorithm>
#include <vector>
#include <zip.h>

namespace qev::common {

// Gives entry-by-entry access to a ZIP through two sets of indexes: callers count the entries that
// still exist, libzip keeps a raw slot for each deleted one, and Live maps the first to the
// second. Open fills the handle, Add and Delete refresh Live after a change, and Name, Read and
// Delete translate through RawIndex. In the write modes nothing reaches the disk until Save, which
// closes the archive into its memory buffer, reads that back and replaces the file. Save closes
// the libzip handle, so it comes last.
struct TZipHandle {
  zip_t* Zip = nullptr;
  zip_source_t* Source = nullptr; // the memory buffer of a write-mode archive
  std::vector<zip_uint64_t> Live; // raw indexes of the entries not deleted, in order
  // zip_discard drops unsaved changes and the archive's own reference to the source; the free
  // below gives back the reference that zip_source_keep took in Open. Save sets Zip to null, so a
  // closed archive is not discarded again.
  ~TZipHandle() {
    if (Zip)
      zip_discard(Zip);
    if (Source)
      zip_source_free(Source);
  }
  // libzip answers a null name for a deleted entry, which is how such slots are left out. A null
  // Zip gives an empty list.
  void Refresh() {
    Live.clear();
    const zip_int64_t count = Zip ? zip_get_num_entries(Zip, 0) : 0;
    for (zip_int64_t i = 0; i < count; ++i)
      if (zip_get_name(Zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS))
        Live.push_back(static_cast<zip_uint64_t>(i));
  }
};

namespace {

std::string CodeText(int code) {
  zip_error_t detail;
  zip_error_init_with_code(&detail, code);
  std::string text = zip_error_strerror(&detail);
  zip_error_fini(&detail);
  return text;
}

std::string ErrorText(zip_error_t& error) {
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// What a file holding an archive without entries contains: the end record alone.
const std::string EmptyArchive = std::string("PK\x05\x06", 4) + std::string(18, '\0');

} // namespace

std::unique_ptr<TZipArchive> TZipArchive::Open(const std::filesystem::path& file, TZipMode mode,
                                               std::string& error) {
  std::unique_ptr<TZipArchive> archive(new TZipArchive);
  archive->fFile = file;
  archive->fMode = mode;
  archive->fZip = std::make_unique<TZipHandle>();
  TZipHandle& h = *archive->fZip;
  const std::string name = PathToUtf8(file);
  if (mode == TZipMode::Read) {
    int code = 0;
    h.Zip = zip_open(name.c_str(), ZIP_RDONLY, &code);
    if (!h.Zip) {
      error = name + ": " + CodeText(code);
      return nullptr;
    }
  } else {
    if (mode == TZipMode::ReadWrite) {
      TReadResult read = ReadRegularFile(file, MaxZipArchiveBytes);
      if (!read.Bytes) {
        error = read.Error;
        return nullptr;
      }
      // Moved into place before the source is created: the source points at these bytes without
      // copying them, so fOriginal must not change while the handle lives. In Write mode it stays
      // empty.
      archive->fOriginal = std::move(*read.Bytes);
    }
    zip_error_t zerror;
    zip_error_init(&zerror);
    h.Source =
        zip_source_buffer_create(archive->fOriginal.data(), archive->fOriginal.size(), 0, &zerror);
    if (!h.Source) {
      error = name + ": " + ErrorText(zerror);
      return nullptr;
    }
    zip_source_keep(h.Source); // ours after the archive closes: it holds the written bytes
    const int flags = mode == TZipMode::Write ? ZIP_CREATE | ZIP_TRUNCATE : 0;
    h.Zip = zip_open_from_source(h.Source, flags, &zerror);
    if (!h.Zip) {
      // A failed open leaves the source to us: drop the reference it would have taken.
      zip_source_free(h.Source);
      error = name + ": " + ErrorText(zerror);
      return nullptr;
    }
    zip_error_fini(&zerror);
  }
  h.Refresh();
  if (static_cast<int64_t>(h.Live.size()) > MaxZipEntries) {
    error = name + ": too many entries";
    return nullptr;
  }
  return archive;
}

// Defined here because the header only declares TZipHandle. Members are destroyed in reverse order
// of declaration, so fZip lets go of libzip's handles before fAdded and fOriginal, the buffers
// they point into, are freed.
TZipArchive::~TZipArchive() = default;

int64_t TZipArchive::Count() const {
  return static_cast<int64_t>(fZip->Live.size());
}

// Maps a caller's index to libzip's, or gives -1 when out of range. With raw entries 0, 1 and 2
// and the middle one deleted, Live is {0, 2}: index 1 gives raw 2 and index 2 gives -1.
int64_t TZipArchive::RawIndex(int64_t index) const {
  if (index < 0 || index >= Count())
    return -1;
  return static_cast<int64_t>(fZip->Live[static_cast<size_t>(index)]);
}

std::string TZipArchive::Name(int64_t index) const {
  const int64_t raw = RawIndex(index);
  const char* name = raw < 0 ? nullptr : zip_get_name(fZip->Zip, raw, ZIP_FL_ENC_GUESS);
  return name ? name : "";
}

int64_t TZipArchive::IndexOf(std::string_view name) const {
  for (int64_t i = 0; i < Count(); ++i)
    if (Name(i) == name)
      return i;
  return -1;
}

bool TZipArchive::Read(int64_t index, std::string& bytes, std::string& error,
                       uint64_t limit) const {
  const int64_t raw = RawIndex(index);
  if (raw < 0) {
    error = "ZIP entry index out of bounds (" + std::to_string(index) + ")";
    return false;
  }
  zip_file_t* file = zip_fopen_index(fZip->Zip, static_cast<zip_uint64_t>(raw), 0);
  if (!file) {
    error = Name(index) + ": " + zip_strerror(fZip->Zip);
    return false;
  }
  bytes.clear();
  char buffer[65536];
  zip_int64_t read = 0;
  while ((read = zip_fread(file, buffer, sizeof buffer)) > 0) {
    // Checked before the append, so bytes never passes limit. With a limit of 100000, a first
    // block of 65536 is kept and a second of 34465 would make 100001 and is refused; the first
    // block then stays in bytes.
    if (bytes.size() + static_cast<uint64_t>(read) > limit) {
      zip_fclose(file);
      error = Name(index) + ": entry too large";
      return false;
    }
    bytes.append(buffer, static_cast<size_t>(read));
  }
  const bool failed = read < 0;
  if (failed)
    error = Name(index) + ": " + zip_file_strerror(file);
  zip_fclose(file);
  return !failed;
}

bool TZipArchive::Add(std::string name, std::string bytes, TZipCompression compression,
                      std::string& error) {
  if (fMode == TZipMode::Read) {
    error = "the file is open for reading only";
    return false;
  }
  std::replace(name.begin(), name.end(), '\\', '/');
  if (!SafeEntryPath(name, TRootedNames::Refuse) || name.back() == '/') {
    error = "\"" + name + "\": not a name of a file inside the archive";
    return false;
  }
  // fAddedBytes never passes the maximum, so the subtraction cannot wrap: with 500 MiB added, 12
  // MiB are left. Entries replaced or deleted since still count, because fAdded keeps their bytes.
  if (Count() >= MaxZipEntries || bytes.size() > MaxZipArchiveBytes - fAddedBytes) {
    error = "ZIP archive too large";
    return false;
  }
  // libzip reads these bytes when the archive is closed. A deque leaves its strings in place as it
  // grows; a vector could move them, and a short string keeps its text inside the object, so the
  // source would be left pointing at freed memory.
  fAdded.push_back(std::move(bytes));
  const std::string& data = fAdded.back();
  zip_source_t* source = zip_source_buffer(fZip->Zip, data.data(), data.size(), 0);
  const zip_int64_t index =
      source ? zip_file_add(fZip->Zip, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8)
             : -1;
  // zip_file_add takes the source over on success only; after a failure it is still ours to free.
  if (index < 0) {
    if (source)
      zip_source_free(source);
    error = name + ": " + zip_strerror(fZip->Zip);
    fAdded.pop_back();
    return false;
  }
  fAddedBytes += data.size();
  const int32_t method = compression == TZipCompression::Stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
  zip_set_file_compression(fZip->Zip, static_cast<zip_uint64_t>(index), method, 0);
  fZip->Refresh();
  return true;
}

bool TZipArchive::Delete(int64_t index, std::string& error) {
  const int64_t raw = RawIndex(index);
  if (fMode == TZipMode::Read) {
    error = "the file is open for reading only";
    return false;
  }
  if (raw < 0 || zip_delete(fZip->Zip, static_cast<zip_uint64_t>(raw)) != 0) {
    error = raw < 0 ? "ZIP entry index out of bounds (" + std::to_string(index) + ")"
                    : std::string(zip_strerror(fZip->Zip));
    return false;
  }
  fZip->Refresh();
  return true;
}

std::string TZipArchive::Comment() const {
  int length = 0;
  const char* text = zip_get_archive_comment(fZip->Zip, &length, ZIP_FL_ENC_GUESS);
  return text ? std::string(text, static_cast<size_t>(length)) : std::string();
}

bool TZipArchive::SetComment(const std::string& comment, std::string& error) {
  if (fMode == TZipMode::Read) {
    error = "the file is open for reading only";
    return false;
  }
  // The format stores the comment's length in 16 bits: 65535 bytes fit, and 65536 would turn into
  // 0 in the cast below.
  if (comment.size() > 0xffff) {
    error = "ZIP comment too long";
    return false;
  }
  if (zip_set_archive_comment(fZip->Zip, comment.data(),
                              static_cast<zip_uint16_t>(comment.size())) != 0) {
    error = std::string("ZIP comment: ") + zip_strerror(fZip->Zip);
    return false;
  }
  return true;
}

bool TZipArchive::Save(std::string& error) {
  if (fMode == TZipMode::Read)
    return true;
  TZipHandle& h = *fZip;
  if (!h.Zip) {
    error = "ZIP file is not open";
    return false;
  }
  // On success zip_close writes the buffer and frees the archive. On failure the archive stays
  // open, so its error text can still be read and the destructor discards it.
  if (zip_close(h.Zip) != 0) {
    error = PathToUtf8(fFile) + ": " + zip_strerror(h.Zip);
    return false;
  }
  h.Zip = nullptr;
  // The old indexes mean nothing now: Count gives 0, and a second Save reports that the file is
  // not open.
  h.Live.clear();
  std::string bytes;
  if (zip_source_open(h.Source) == 0) {
    char buffer[65536];
    zip_int64_t read = 0;
    while ((read = zip_source_read(h.Source, buffer, sizeof buffer)) > 0)
      bytes.append(buffer, static_cast<size_t>(read));
    zip_source_close(h.Source);
    if (read < 0) {
      error = PathToUtf8(fFile) + ": cannot collect the written archive";
      return false;
    }
  }
  if (bytes.empty())
    bytes = EmptyArchive; // libzip removes an archive left without entries; a file stays
  if (TWriteResult written = WriteFileReplacing(fFile, bytes); !written) {
    error = written.Error;
    return false;
  }
  return true;
}

} // namespace qev::common
