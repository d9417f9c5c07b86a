// Folders, paths and files for scripts: the static helpers TDirectory, TPath and TFile, called
// on the type name (TFile.ReadAllText(name)). Texts are UTF-8 on disk; reads are bounded and
// writes go through a temporary name.
#include "client/scripter/htscriptparse.library.h"
#include "client/scripter/htscriptparse.registry.h"
#include "common/filebytes.h"
#include "common/fspath.h"
#include "common/utf.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>

namespace qev::client {

namespace {

using std::u16string;
namespace fs = std::filesystem;

constexpr size_t MaxReadBytes = 64u << 20;

// Type tags: the helpers have no instances.
class TDirectoryHelper : public TObject {};
class TPathHelper : public TObject {};
class TFileHelper : public TObject {};

fs::path PathOf(const u16string& name) {
  return common::PathFromUtf8(common::Utf16ToUtf8(name));
}
u16string TextOf(const fs::path& path) {
  return common::Utf8ToUtf16(common::PathToUtf8(path));
}

// "*" and "?" patterns on names, without regard to case of A to Z.
bool Matches(std::u16string_view name, std::u16string_view pattern) {
  if (pattern.empty())
    return name.empty();
  if (pattern[0] == u'*')
    return Matches(name, pattern.substr(1)) || (!name.empty() && Matches(name.substr(1), pattern));
  if (name.empty())
    return false;
  const bool same = pattern[0] == u'?' || SameText(name.substr(0, 1), pattern.substr(0, 1));
  return same && Matches(name.substr(1), pattern.substr(1));
}

Variant Listing(const u16string& folder, const u16string& pattern, bool wantFolders) {
  VarArray a;
  a.ElementType = varUString;
  std::error_code ec;
  std::vector<u16string> names;
  for (const auto& entry : common::FolderEntries(PathOf(folder))) {
    if (entry.is_directory(ec) != wantFolders)
      continue;
    if (Matches(TextOf(entry.path().filename()), pattern.empty() ? u"*" : pattern))
      names.push_back(TextOf(entry.path()));
  }
  std::sort(names.begin(), names.end());
  for (auto& n : names)
    a.Items.push_back(Variant(std::move(n)));
  return Variant::OfArray(std::move(a));
}

std::string ReadAll(const u16string& name) {
  auto bytes = common::ReadFileBytes(PathOf(name), MaxReadBytes);
  if (!bytes)
    throw EVariantError("Cannot open file \"" + common::Utf16ToUtf8(name) + "\"");
  return std::move(*bytes);
}

void WriteAll(const u16string& name, const std::string& bytes) {
  if (auto r = common::WriteFileReplacing(PathOf(name), bytes); !r)
    throw EVariantError("Cannot create file \"" + common::Utf16ToUtf8(name) + "\": " + r.Error);
}

u16string WithoutBom(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
    bytes.remove_prefix(3);
  return common::Utf8ToUtf16(bytes);
}

// Files opened by FileOpen, by the handle scripts hold; closed by FileClose.
class TOpenFiles {
public:
  int32_t Open(const u16string& name, int32_t mode) {
    // Mode bits 0-1: 0 read, 1 write, 2 read and write, as the platform's FileOpen takes them.
    const bool write = (mode & 3) != 0;
#ifdef _WIN32
    std::FILE* f = _wfopen(PathOf(name).c_str(), write ? L"r+b" : L"rb");
#else
    std::FILE* f = std::fopen(PathOf(name).c_str(), write ? "r+b" : "rb");
#endif
    if (!f)
      return -1;
    std::lock_guard<std::mutex> guard(fLock);
    fFiles[++fLast] = f;
    return fLast;
  }
  void Close(int32_t handle) {
    std::lock_guard<std::mutex> guard(fLock);
    auto it = fFiles.find(handle);
    if (it == fFiles.end())
      return;
    std::fclose(it->second);
    fFiles.erase(it);
  }

private:
  std::mutex fLock;
  std::map<int32_t, std::FILE*> fFiles;
  int32_t fLast = 0;
};

TOpenFiles& OpenFiles() {
  static TOpenFiles* files = new TOpenFiles; // lives as long as the library
  return *files;
}

} // namespace

void RegisterLibraryFiles(THtScriptParser& g) {
  RegisterFunction(g, u"FileOpen(FileName: string; Mode: integer): integer",
                   [](u16string name, int32_t mode) { return OpenFiles().Open(name, mode); });
  RegisterFunction(g, u"FileClose(Handle: integer)",
                   [](int32_t handle) { OpenFiles().Close(handle); });
  RegisterFunction(g, u"DiskFree(Drive: Byte): Int64", [](int32_t) {
    // The drive number has no meaning here: the space of the current folder's file system.
    std::error_code ec;
    const auto space = fs::space(fs::current_path(ec), ec);
    return ec ? int64_t{-1} : static_cast<int64_t>(space.available);
  });
  RegisterScriptClass<TDirectoryHelper>(u"TDirectory", g)
      .ClassMethod(u"Exists(const Path: string): boolean",
                   [](u16string path) {
                     std::error_code ec;
                     return fs::is_directory(PathOf(path), ec);
                   })
      .ClassMethod(u"CreateDirectory(const Path: string)",
                   [](u16string path) {
                     std::error_code ec;
                     fs::create_directories(PathOf(path), ec);
                     if (ec)
                       throw EVariantError("Cannot create folder: " + ec.message());
                   })
      .ClassMethod(u"Delete(const Path: string; Recursive: boolean = false)",
                   [](u16string path, bool recursive) {
                     std::error_code ec;
                     if (recursive)
                       fs::remove_all(PathOf(path), ec);
                     else
                       fs::remove(PathOf(path), ec);
                     if (ec)
                       throw EVariantError("Cannot delete folder: " + ec.message());
                   })
      .ClassMethod(u"GetFiles(const Path: string; const Pattern: string = '*'): array of string",
                   [](u16string path, u16string pattern) { return Listing(path, pattern, false); })
      .ClassMethod(
          u"GetDirectories(const Path: string; const Pattern: string = '*'): array of string",
          [](u16string path, u16string pattern) { return Listing(path, pattern, true); })
      .Class()
      .IsOrdinalHelper = true;
  RegisterScriptClass<TPathHelper>(u"TPath", g)
      .ClassMethod(u"Combine(const Path1, Path2: string): string",
                   [](u16string a, u16string b) { return TextOf(PathOf(a) / PathOf(b)); })
      .ClassMethod(u"GetFileName(const FileName: string): string",
                   [](u16string name) { return TextOf(PathOf(name).filename()); })
      .ClassMethod(u"GetFileNameWithoutExtension(const FileName: string): string",
                   [](u16string name) { return TextOf(PathOf(name).stem()); })
      .ClassMethod(u"GetExtension(const FileName: string): string",
                   [](u16string name) { return TextOf(PathOf(name).extension()); })
      .ClassMethod(u"GetDirectoryName(const FileName: string): string",
                   [](u16string name) { return TextOf(PathOf(name).parent_path()); })
      .ClassMethod(u"ChangeExtension(const FileName, Extension: string): string",
                   [](u16string name, u16string ext) {
                     return TextOf(PathOf(name).replace_extension(PathOf(ext)));
                   })
      .ClassMethod(u"GetTempPath(): string",
                   [] {
                     std::error_code ec;
                     return TextOf(fs::temp_directory_path(ec));
                   })
      .Class()
      .IsOrdinalHelper = true;
  RegisterScriptClass<TFileHelper>(u"TFile", g)
      .ClassMethod(u"Exists(const FileName: string): boolean",
                   [](u16string name) {
                     std::error_code ec;
                     return fs::is_regular_file(PathOf(name), ec);
                   })
      .ClassMethod(u"ReadAllText(const Path: string): string",
                   [](u16string name) { return WithoutBom(ReadAll(name)); })
      .ClassMethod(
          u"WriteAllText(const Path, Contents: string)",
          [](u16string name, u16string text) { WriteAll(name, common::Utf16ToUtf8(text)); })
      .ClassMethod(u"AppendAllText(const Path, Contents: string)",
                   [](u16string name, u16string text) {
                     std::error_code ec;
                     std::string bytes =
                         fs::exists(PathOf(name), ec) ? ReadAll(name) : std::string();
                     WriteAll(name, bytes + common::Utf16ToUtf8(text));
                   })
      .ClassMethod(u"Delete(const Path: string)",
                   [](u16string name) {
                     std::error_code ec;
                     fs::remove(PathOf(name), ec);
                   })
      .ClassMethod(u"Copy(const SourceFileName, DestFileName: string)",
                   [](u16string from, u16string to) {
                     std::error_code ec;
                     fs::copy_file(PathOf(from), PathOf(to), fs::copy_options::overwrite_existing,
                                   ec);
                     if (ec)
                       throw EVariantError("Cannot copy file: " + ec.message());
                   })
      .ClassMethod(u"Move(const SourceFileName, DestFileName: string)",
                   [](u16string from, u16string to) {
                     std::error_code ec;
                     fs::rename(PathOf(from), PathOf(to), ec);
                     if (ec)
                       throw EVariantError("Cannot move file: " + ec.message());
                   })
      .ClassMethod(u"GetSize(const FileName: string): int64",
                   [](u16string name) {
                     std::error_code ec;
                     const auto size = fs::file_size(PathOf(name), ec);
                     return ec ? int64_t{-1} : static_cast<int64_t>(size);
                   })
      .Class()
      .IsOrdinalHelper = true;
}

} // namespace qev::client
