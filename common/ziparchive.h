// A ZIP archive opened entry by entry: read, added to, entries deleted, and written back in one
// step. Writes build the new archive in memory and replace the file through a temporary name,
// so a failed write, a full disk or a stop midway leaves the old archive as it was.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace qev::common {

enum class TZipMode { Read, ReadWrite, Write };
enum class TZipCompression { Stored, Deflate };

// Bounds on what an archive opened for writing may hold in memory.
constexpr uint64_t MaxZipArchiveBytes = uint64_t{512} << 20;
constexpr int64_t MaxZipEntries = 100000;

struct TZipHandle;

class TZipArchive {
public:
  // Read and ReadWrite need the file; Write starts an empty archive (the file is replaced only
  // by Save). Nothing and the reason (UTF-8) when the file is missing or is no archive.
  static std::unique_ptr<TZipArchive> Open(const std::filesystem::path& file, TZipMode mode,
                                           std::string& error);
  ~TZipArchive(); // unsaved changes are dropped

  TZipMode Mode() const { return fMode; }
  int64_t Count() const;
  std::string Name(int64_t index) const;
  int64_t IndexOf(std::string_view name) const;
  // The bytes of an entry; false with the reason when it cannot be read or unpacks past limit.
  bool Read(int64_t index, std::string& bytes, std::string& error, uint64_t limit) const;
  // Adds an entry (replacing one of the same name). Names use "/" whatever the system; a name
  // that would unpack outside a folder (rooted, a drive, "..") is refused.
  bool Add(std::string name, std::string bytes, TZipCompression compression, std::string& error);
  bool Delete(int64_t index, std::string& error);
  std::string Comment() const;
  bool SetComment(const std::string& comment, std::string& error);
  // Writes the archive's new form over the file (write modes only; nothing to do when reading).
  bool Save(std::string& error);

private:
  TZipArchive() = default;
  int64_t RawIndex(int64_t index) const;
  std::filesystem::path fFile;
  TZipMode fMode = TZipMode::Read;
  std::string fOriginal;          // the archive's bytes that a write-mode archive starts from
  std::deque<std::string> fAdded; // bytes of added entries, alive until the archive is written
  uint64_t fAddedBytes = 0;
  std::unique_ptr<TZipHandle> fZip;
};

} // namespace qev::common
