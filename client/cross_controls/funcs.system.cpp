// Log records, the file-backed registry, PE readers and ZIP extraction.
#include "client/cross_controls/funcs.system.h"

#include "client/cross_controls/funcs.h"
#include "client/cross_controls/funcs.iou.h"
#include "common/logfile.h"
#include "common/utf.h"
#include "platform/clock.h"

#include <atomic>
#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <vector>
#include <zip.h>

namespace qev::client {

namespace fs = std::filesystem;

namespace {

std::mutex& LogsFolderLock() {
  static std::mutex lock;
  return lock;
}

std::u16string& LogsFolder() {
  static std::u16string folder;
  return folder;
}

std::atomic<const platform::Clock*> gLogClock{nullptr};

std::mutex& RunnerLock() {
  static std::mutex lock;
  return lock;
}

TProgramRunner& Runner() {
  static TProgramRunner runner;
  return runner;
}

// Little-endian reads that fail instead of running past the data.
class ByteReader {
public:
  explicit ByteReader(std::string_view bytes) : fBytes(bytes) {}
  std::optional<uint32_t> U32(uint64_t at) const { return Read(at, 4); }
  std::optional<uint32_t> U16(uint64_t at) const { return Read(at, 2); }
  size_t Size() const { return fBytes.size(); }

private:
  std::optional<uint32_t> Read(uint64_t at, unsigned width) const {
    if (at > fBytes.size() || fBytes.size() - at < width)
      return std::nullopt;
    uint32_t value = 0;
    for (unsigned i = 0; i < width; ++i)
      value |= static_cast<uint32_t>(static_cast<unsigned char>(fBytes[at + i])) << (8 * i);
    return value;
  }
  std::string_view fBytes;
};

constexpr uint32_t PeSignature = 0x00004550; // "PE" and two zero bytes

int BitDepthOfMachine(uint32_t machine) {
  if (machine == 0x014C)
    return 32;
  if (machine == 0x0200 || machine == 0x8664)
    return 64;
  return 16;
}

std::optional<uint64_t> RvaToOffset(const ByteReader& pe, uint64_t sections, unsigned count,
                                    uint32_t rva) {
  for (unsigned i = 0; i < count; ++i) {
    uint64_t at = sections + uint64_t{40} * i;
    auto virtualSize = pe.U32(at + 8), virtualAddress = pe.U32(at + 12);
    auto rawSize = pe.U32(at + 16), rawPointer = pe.U32(at + 20);
    if (!virtualSize || !virtualAddress || !rawSize || !rawPointer)
      return std::nullopt;
    uint32_t extent = std::max(*virtualSize, *rawSize);
    if (rva >= *virtualAddress && rva - *virtualAddress < extent)
      return uint64_t{*rawPointer} + (rva - *virtualAddress);
  }
  return std::nullopt;
}

// The offset of the data entry reached by taking, at each of the three levels of the resource
// tree, the entry with the given id (or the first entry when the id is absent).
std::optional<uint64_t> FindResourceData(const ByteReader& pe, uint64_t root, uint32_t typeId) {
  uint64_t directory = root;
  for (int level = 0; level < 3; ++level) {
    auto named = pe.U16(directory + 12), ids = pe.U16(directory + 14);
    if (!named || !ids || *named + *ids == 0)
      return std::nullopt;
    std::optional<uint32_t> target;
    for (unsigned i = 0; i < *named + *ids; ++i) {
      uint64_t entry = directory + 16 + uint64_t{8} * i;
      auto id = pe.U32(entry), offset = pe.U32(entry + 4);
      if (!id || !offset)
        return std::nullopt;
      if (level > 0 || (i >= *named && *id == typeId)) {
        target = *offset;
        break;
      }
    }
    if (!target)
      return std::nullopt;
    bool isDirectory = (*target & 0x80000000u) != 0;
    uint64_t next = root + (*target & 0x7FFFFFFFu);
    if (level < 2 && !isDirectory)
      return std::nullopt;
    if (level == 2)
      return isDirectory ? std::nullopt : std::optional<uint64_t>(next);
    directory = next;
  }
  return std::nullopt;
}

std::string EntryError(zip_t* archive) {
  const char* text = zip_strerror(archive);
  return text ? text : "unknown ZIP error";
}

// The entry's path below the folder, or nothing when it would leave the folder.
std::optional<fs::path> SafeEntryPath(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\' ||
      (name.size() >= 2 && name[1] == ':'))
    return std::nullopt;
  fs::path relative;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos)
      end = name.size();
    std::string_view part = name.substr(start, end - start);
    if (part == "..")
      return std::nullopt;
    if (!part.empty() && part != ".")
      relative /= fs::path(std::u8string(part.begin(), part.end()));
    start = end + 1;
  }
  return relative;
}

struct ZipClose {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileClose {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

} // namespace

void SetLogsFolder(std::u16string_view folder) {
  std::lock_guard lock(LogsFolderLock());
  LogsFolder() = folder;
}

void SetLogClock(const platform::Clock* clock) {
  gLogClock = clock;
}

void WriteLog(std::u16string_view message) {
  try {
    static const platform::RealClock realClock;
    const platform::Clock* clock = gLogClock.load();
    const platform::WallTime when = (clock ? *clock : realClock).WallNow();
    std::u16string folder;
    {
      std::lock_guard lock(LogsFolderLock());
      folder = LogsFolder();
    }
    if (folder.empty())
      return;
    common::AppendLogRecord(ToFsPath(folder), common::Utf16ToUtf8(message), when);
  } catch (...) {
    // A record that cannot be written is lost; the caller goes on.
  }
}

TFileRegistry::TFileRegistry(std::u16string path) : fPath(std::move(path)) {
  auto bytes = ReadFileBytes(ToFsPath(fPath), size_t{16} << 20);
  if (!bytes)
    return;
  std::istringstream lines(*bytes);
  std::u16string key;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    std::u16string text = common::Utf8ToUtf16(line);
    if (text.size() >= 2 && text.front() == u'[' && text.back() == u']') {
      key = LowerAscii(text.substr(1, text.size() - 2));
      fKeys[key];
      continue;
    }
    size_t eq = text.find(u'=');
    if (eq != std::u16string::npos && !key.empty())
      fKeys[key][text.substr(0, eq) == u"@" ? u"" : text.substr(0, eq)] = text.substr(eq + 1);
  }
}

bool TFileRegistry::OpenOrCreateKey(std::u16string_view key) {
  if (key.empty())
    return false;
  auto [it, created] = fKeys.try_emplace(LowerAscii(key));
  return !created || Flush();
}

bool TFileRegistry::WriteString(std::u16string_view key, std::u16string_view name,
                                std::u16string_view value) {
  auto keyIt = fKeys.find(LowerAscii(key));
  bool unwritable = [&] {
    for (char16_t c : std::u16string(name) + std::u16string(value))
      if (c == u'\r' || c == u'\n')
        return true;
    return name.find(u'=') != std::u16string_view::npos || name == u"@";
  }();
  if (keyIt == fKeys.end() || unwritable)
    return false;
  keyIt->second[std::u16string(name)] = value;
  return Flush();
}

const std::u16string* TFileRegistry::ReadString(std::u16string_view key,
                                                std::u16string_view name) const {
  auto keyIt = fKeys.find(LowerAscii(key));
  if (keyIt == fKeys.end())
    return nullptr;
  auto valueIt = keyIt->second.find(std::u16string(name));
  return valueIt == keyIt->second.end() ? nullptr : &valueIt->second;
}

bool TFileRegistry::Flush() const {
  std::u16string text;
  for (const auto& [key, values] : fKeys) {
    text += u"[" + key + u"]\r\n";
    for (const auto& [name, value] : values)
      text += (name.empty() ? u"@" : name) + u"=" + value + u"\r\n";
  }
  std::error_code ec;
  fs::path path = ToFsPath(fPath);
  if (path.has_parent_path())
    fs::create_directories(path.parent_path(), ec);
  return WriteFileReplacing(path, common::Utf16ToUtf8(text));
}

bool RegisterUrlScheme(TRegistryStore& registry, std::u16string_view scheme,
                       std::u16string_view name, std::u16string_view icon,
                       std::u16string_view command) {
  const std::u16string classes = u"\\Software\\Classes\\";
  const std::u16string key = classes + std::u16string(scheme);
  if (!registry.OpenOrCreateKey(key))
    return false;
  registry.WriteString(key, u"", u"URL:" + std::u16string(name));
  registry.WriteString(key, u"URL Protocol", u"");
  const std::u16string iconKey = key + u"\\DefaultIcon";
  if (registry.OpenOrCreateKey(iconKey))
    registry.WriteString(iconKey, u"", icon);
  const std::u16string commandKey = key + u"\\shell\\open\\command";
  if (!registry.OpenOrCreateKey(commandKey))
    return false;
  return registry.WriteString(commandKey, u"", command);
}

void SetProgramRunner(TProgramRunner runner) {
  std::lock_guard lock(RunnerLock());
  Runner() = std::move(runner);
}

bool openFile(std::u16string_view name, std::u16string_view params) {
  if (!FileExistsEx(name))
    return false;
  std::u16string commandLine(name);
  if (!params.empty())
    commandLine += u" " + std::u16string(params);
  TProgramRunner runner;
  {
    std::lock_guard lock(RunnerLock());
    runner = Runner();
  }
  try {
    return runner && runner(commandLine);
  } catch (...) {
    return false;
  }
}

int PeBitDepth(std::string_view bytes) {
  ByteReader pe(bytes);
  auto header = pe.U32(60);
  if (!header)
    return 0;
  auto signature = pe.U32(*header);
  if (!signature || *signature != PeSignature)
    return 0;
  auto machine = pe.U16(uint64_t{*header} + 4);
  return machine ? BitDepthOfMachine(*machine) : 0;
}

std::u16string PeFileVersion(std::string_view bytes) {
  const std::u16string none = u"0.0.0.0";
  ByteReader pe(bytes);
  auto header = pe.U32(60);
  if (!header || pe.U32(*header) != PeSignature)
    return none;
  uint64_t coff = uint64_t{*header} + 4;
  auto sectionCount = pe.U16(coff + 2), optionalSize = pe.U16(coff + 16);
  uint64_t optional = coff + 20;
  auto magic = pe.U16(optional);
  if (!sectionCount || !optionalSize || !magic || (*magic != 0x10B && *magic != 0x20B))
    return none;
  uint64_t directories = optional + (*magic == 0x10B ? 96 : 112);
  auto directoryCount = pe.U32(directories - 4);
  auto resourceRva = pe.U32(directories + 16);
  if (!directoryCount || *directoryCount < 3 || !resourceRva || *resourceRva == 0)
    return none;
  uint64_t sections = optional + *optionalSize;
  auto root = RvaToOffset(pe, sections, *sectionCount, *resourceRva);
  if (!root)
    return none;
  constexpr uint32_t RtVersion = 16;
  auto dataEntry = FindResourceData(pe, *root, RtVersion);
  if (!dataEntry)
    return none;
  auto dataRva = pe.U32(*dataEntry), dataSize = pe.U32(*dataEntry + 4);
  if (!dataRva || !dataSize)
    return none;
  auto data = RvaToOffset(pe, sections, *sectionCount, *dataRva);
  if (!data)
    return none;
  uint64_t end = std::min<uint64_t>(*data + *dataSize, pe.Size());
  for (uint64_t at = *data; at + 16 <= end; at += 4) {
    if (pe.U32(at) != 0xFEEF04BDu)
      continue;
    uint32_t ms = *pe.U32(at + 8), ls = *pe.U32(at + 12);
    return IntToText(ms >> 16) + u"." + IntToText(ms & 0xFFFF) + u"." + IntToText(ls >> 16) + u"." +
           IntToText(ls & 0xFFFF);
  }
  return none;
}

int getBitDepth(std::u16string_view fileName) {
  // Reads only the two places that matter: the header offset and the header it points to.
  std::ifstream in(ToFsPath(fileName), std::ios::binary);
  std::string head(64, '\0');
  if (!in || !in.read(head.data(), 64))
    return 0;
  uint32_t offset = *ByteReader(head).U32(60);
  std::string header(6, '\0');
  if (!in.seekg(offset) || !in.read(header.data(), 6))
    return 0;
  ByteReader reader(header);
  if (reader.U32(0) != PeSignature)
    return 0;
  return BitDepthOfMachine(*reader.U16(4));
}

std::u16string getVersion(std::u16string_view fileName) {
  auto bytes = ReadFileBytes(ToFsPath(fileName), size_t{512} << 20);
  return bytes ? PeFileVersion(*bytes) : u"0.0.0.0";
}

bool UnzipFile(std::u16string_view archive, std::u16string_view folder) {
  auto fail = [&](const std::string& message) {
    WriteLog(common::Utf8ToUtf16(message) + u"\r" + std::u16string(folder));
    return false;
  };
  int openError = 0;
  std::unique_ptr<zip_t, ZipClose> zip(
      zip_open(common::Utf16ToUtf8(archive).c_str(), ZIP_RDONLY, &openError));
  if (!zip) {
    zip_error_t error;
    zip_error_init_with_code(&error, openError);
    std::string message = zip_error_strerror(&error);
    zip_error_fini(&error);
    return fail("Cannot open archive " + common::Utf16ToUtf8(archive) + ": " + message);
  }
  const fs::path root = ToFsPath(folder);
  const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  std::vector<std::pair<fs::path, bool>> targets; // path, is a folder
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(zip.get(), static_cast<zip_uint64_t>(i), 0);
    if (!name)
      return fail(EntryError(zip.get()));
    std::string_view entryName = name;
    auto relative = SafeEntryPath(entryName);
    if (!relative)
      return fail("Archive entry outside the folder refused: " + std::string(entryName));
    bool isFolder = entryName.back() == '/' || entryName.back() == '\\';
    targets.emplace_back(root / *relative, isFolder);
  }
  std::error_code ec;
  fs::create_directories(root, ec);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto& [target, isFolder] = targets[static_cast<size_t>(i)];
    if (isFolder) {
      fs::create_directories(target, ec);
      continue;
    }
    fs::create_directories(target.parent_path(), ec);
    std::unique_ptr<zip_file_t, ZipFileClose> file(
        zip_fopen_index(zip.get(), static_cast<zip_uint64_t>(i), 0));
    if (!file)
      return fail(EntryError(zip.get()));
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out)
      return fail("Cannot write " + target.string());
    char buffer[65536];
    zip_int64_t got = 0;
    while ((got = zip_fread(file.get(), buffer, sizeof buffer)) > 0)
      out.write(buffer, got);
    if (got < 0 || !out)
      return fail("Cannot extract " + target.string());
  }
  return true;
}

} // namespace qev::client
