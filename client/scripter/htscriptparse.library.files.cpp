// Folders, paths and files for scripts: the static helpers TDirectory, TPath and TFile, called
// on the type name (TFile.ReadAllText(name)). Texts are UTF-8 on disk; reads are bounded and
// writes go through a temporary name.
#include "client/scripter/htscriptparse.library.h"
#include "client/scripter/htscriptparse.registry.h"
#include "common/filebytes.h"
#include "common/fspath.h"
#include "common/utf.h"
#include "platform/textcase.h"
#include "platform/userfolders.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>

namespace qev::client {

// Gives scripts their folder, path and file functions. RegisterLibraryFiles binds script
// declarations to lambdas that turn names into fs::path with PathOf, check them with the Require
// helpers, do the work through std::filesystem or ReadAll and WriteAll, and turn paths back into
// script text with TextOf. File operations mostly take an error_code, which Fail turns into an
// EVariantError naming the path. Apart from the process's current folder, the state kept between
// calls is the table of open handles behind FileOpen and FileClose, which a mutex guards. PathOf,
// BytesToArray and ArrayToBytes stand outside the unnamed namespace, so other sources can link to
// them.
std::filesystem::path PathOf(const std::u16string& name) {
  return common::PathFromUtf8(common::Utf16ToUtf8(name));
}

namespace {

using std::u16string;
namespace fs = std::filesystem;

// 64 MiB, held in memory at once. Since ReadAll also serves TFile.Copy, AppendAllText and the
// fallback of Move, the limit applies to those as well as to plain reads.
constexpr size_t MaxReadBytes = 64u << 20;

// Type tags: the helpers have no instances.
class TDirectoryHelper : public TObject {};
class TPathHelper : public TObject {};
class TFileHelper : public TObject {};

// The inverse of PathOf: script strings are UTF-16, and both directions go through UTF-8 so that
// the native path encoding of the platform never shows in a script.
u16string TextOf(const fs::path& path) {
  return common::Utf8ToUtf16(common::PathToUtf8(path));
}

// The home path is where programs keep the user's settings (Windows' roaming application data),
// as the platform names it; the others are the user's own folders.
u16string UserFolderText(platform::TUserFolder folder) {
  return common::Utf8ToUtf16(platform::UserFolder(folder));
}

// "*" and "?" patterns on names.
bool MatchesExactly(std::u16string_view name, std::u16string_view pattern) {
  // Iterative with one back-track point, so a long pattern of stars costs no deep recursion.
  size_t n = 0, p = 0, starP = std::u16string_view::npos, starN = 0;
  // With name "abcb" and pattern "a*b", the star is noted at starP 1 and first takes nothing, so
  // "b" matches at n = 1. The pattern is then used up with name left over, so the star takes one
  // more character, and again after "c" fails, until the last "b" ends both.
  while (n < name.size()) {
    // The star is tested before equality, because a name that itself holds "*" would otherwise use
    // up the pattern's star as an ordinary character.
    if (p < pattern.size() && pattern[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (starP != std::u16string_view::npos) {
      // Let the latest star swallow one more character and try the rest of the pattern again.
      // Earlier stars need no second try: whatever they could give up, the latest star can take
      // instead.
      p = starP + 1;
      n = ++starN;
    } else {
      // A mismatch with no star before it cannot be mended, since everything up to here had to
      // match character by character.
      return false;
    }
  }
  // Stars left over match the empty rest, so "a" fits "a**"; any other leftover, as in "a?", makes
  // the result false.
  while (p < pattern.size() && pattern[p] == u'*')
    ++p;
  return p == pattern.size();
}

// The same with or without regard to case (of every letter, as the system's file names).
bool Matches(const u16string& name, const u16string& pattern, bool caseSensitive) {
  if (caseSensitive)
    return MatchesExactly(name, pattern);
  // Both sides are folded, so neither the spelling of the name nor that of the pattern decides.
  return MatchesExactly(platform::FoldTextCase(name), platform::FoldTextCase(pattern));
}

// Builds texts such as: Cannot open file "x.txt": no such file. Being noreturn, it can end a
// branch without a return after it, and the checks below rely on it not coming back.
[[noreturn]] void Fail(const char* what, const u16string& path, const std::string& why) {
  throw EVariantError(std::string(what) + " \"" + common::Utf16ToUtf8(path) + "\": " + why);
}
[[noreturn]] void Fail(const char* what, const u16string& path, const std::error_code& ec) {
  Fail(what, path, ec.message());
}

// Gives an empty path its own message before the file system is asked about it.
void RequireName(const u16string& path) {
  if (path.empty())
    throw EVariantError("Path is empty");
}

// is_directory follows links, so a link to a folder is accepted. A status that cannot be read
// gives false here and is reported as a missing folder, since ec is not looked at.
void RequireFolder(const u16string& path) {
  RequireName(path);
  std::error_code ec;
  if (!fs::is_directory(PathOf(path), ec))
    Fail("Cannot open folder", path, "no such folder");
}

// Follows links as RequireFolder does, but wants a regular file: folders, devices and pipes are
// refused with the same message as a missing file.
void RequireFile(const u16string& path) {
  RequireName(path);
  std::error_code ec;
  if (!fs::is_regular_file(PathOf(path), ec))
    Fail("Cannot open file", path, "no such file");
}

// A copy or move never replaces what is already there.
void RequireAbsent(const u16string& path, const char* what) {
  RequireName(path);
  std::error_code ec;
  // symlink_status looks at the link itself, so a link whose target is gone still counts as
  // something present and is not overwritten.
  if (fs::exists(fs::symlink_status(PathOf(path), ec)))
    Fail(what, path, "the target exists");
}

// Works on the absolute, normalised text, so a relative path or one with ".." cannot hide a root:
// "/tmp/.." becomes "/", whose relative part is empty. Links are not resolved.
bool IsRoot(const fs::path& path) {
  std::error_code ec;
  const fs::path full = fs::absolute(path, ec).lexically_normal();
  const fs::path rest = full.relative_path();
  return rest.empty() || rest == fs::path(".");
}

enum class TEntryKind { Files, Folders, Both };

// Returns the matching entries as an array of strings, each the given folder joined with the
// entry's name, so a relative folder gives relative results. Option 0 lists the folder alone, 1
// the whole tree below it; other values raise an error before the disk is touched.
Variant Listing(const u16string& folder, const u16string& pattern, TEntryKind kind,
                int32_t option) {
  if (option != 0 && option != 1)
    throw EVariantError("Invalid search option (" + std::to_string(option) + ")");
  RequireFolder(folder);
  // Bounds the recursive walk only, and counts names that matched, not entries visited.
  constexpr size_t MaxEntries = 1000000;
  std::vector<u16string> names;
  std::error_code ec;
  auto take = [&](const fs::directory_entry& entry) {
    // Follows links, so a link to a folder is listed among the folders even though the recursive
    // walk does not enter it. Whatever is not a folder counts as a file, devices and pipes
    // included.
    const bool isFolder = entry.is_directory(ec);
    if ((kind == TEntryKind::Files && isFolder) || (kind == TEntryKind::Folders && !isFolder))
      return;
    // The pattern is held against the last part of the path only and without regard to case. An
    // empty pattern stands for "*".
    if (Matches(TextOf(entry.path().filename()), pattern.empty() ? u"*" : pattern, false))
      names.push_back(TextOf(entry.path()));
  };
  if (option == 0) {
    for (const auto& entry : common::FolderEntries(PathOf(folder)))
      take(entry);
  } else {
    // Links to folders are not followed, so a loop of links ends.
    fs::recursive_directory_iterator it(PathOf(folder),
                                        fs::directory_options::skip_permission_denied, ec),
        end;
    for (; !ec && it != end && names.size() < MaxEntries; it.increment(ec))
      take(*it);
  }
  // The file system hands out entries in no fixed order; sorting makes the result repeatable. The
  // order is by UTF-16 code unit, so "B" comes before "a".
  std::sort(names.begin(), names.end());
  VarArray a;
  a.ElementType = varUString;
  for (auto& n : names)
    a.Items.push_back(Variant(std::move(n)));
  return Variant::OfArray(std::move(a));
}

// The callers check first that the path is a folder or a file; this only converts the time. The
// result counts days, with the time of day as the fraction.
TDateTimeValue LastWriteTime(const u16string& path) {
  using namespace std::chrono;
  std::error_code ec;
  const auto written = fs::last_write_time(PathOf(path), ec);
  if (ec)
    Fail("Cannot read the time of", path, ec);
  // file_clock has an epoch that depends on the library, so the time is moved to the system clock,
  // which counts from 1970, before the milliseconds are taken.
  const auto ms =
      time_point_cast<milliseconds>(file_clock::to_sys(written)).time_since_epoch().count();
  // Days since 1899-12-30, in UTC as Now() gives them.
  constexpr double EpochDays = 25569;
  // 86400000 is the number of milliseconds in a day, and 25569 the days from 1899-12-30 to
  // 1970-01-01. Noon on 1 January 1970 is 43200000 ms, giving 0.5 + 25569 = 25569.5.
  return {static_cast<double>(ms) / 86400000.0 + EpochDays};
}

constexpr char16_t AltSeparator = u'/';
#ifdef _WIN32
constexpr char16_t ListSeparator = u';';
constexpr char16_t VolumeSeparator = u':';
#else
constexpr char16_t ListSeparator = u':';
constexpr char16_t VolumeSeparator = u'/';
#endif

// Characters no file or folder name may hold on either system, so that what a script names
// here can be carried to the other one.
bool ValidNameChar(char16_t c, bool wildcards) {
  if (c < u' ')
    return false;
  if (wildcards && (c == u'*' || c == u'?'))
    return true;
  return std::u16string_view(u"\"*/:<>?\\|").find(c) == std::u16string_view::npos;
}

// Differs from ValidNameChar in letting "/", "\" and ":" through, since a whole path needs its
// separators and a drive its colon.
bool ValidPathChar(char16_t c, bool wildcards) {
  if (c < u' ')
    return false;
  if (wildcards && (c == u'*' || c == u'?'))
    return true;
  return std::u16string_view(u"\"*<>?|").find(c) == std::u16string_view::npos;
}

// Asks the two tests above instead of keeping lists of its own, so the arrays cannot drift from
// them. Going up to 127 is enough because the tests refuse nothing higher: 32 control characters
// plus 9 others for names, 38 in all for paths.
Variant InvalidChars(bool forPaths) {
  VarArray a;
  a.ElementType = varUString;
  for (char16_t c = 0; c < 128; ++c)
    if (!(forPaths ? ValidPathChar(c, false) : ValidNameChar(c, false)))
      a.Items.push_back(Variant(u16string(1, c)));
  return Variant::OfArray(std::move(a));
}

// Eight characters, a dot and three more, twelve in all, such as "k3x9a0bq.7mz". It only makes up
// a name and does not look whether a file has it; NewTempFile does that.
u16string RandomFileName() {
  static const char16_t letters[] = u"abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  u16string name;
  for (int i = 0; i < 11; ++i) {
    // The dot goes in before the ninth character, so it adds to the eleven random ones and does
    // not replace one.
    if (i == 8)
      name += u'.';
    // 36 is the number of letters and digits; the array has one more element, the closing null,
    // which must stay out of reach.
    name += letters[device() % 36];
  }
  return name;
}

// A new empty file of a name no other file has, in the folder of temporary files. The name's
// eleven random characters make a clash with a file made at the same moment unlikely enough.
u16string NewTempFile() {
  std::error_code ec;
  const fs::path folder = fs::temp_directory_path(ec);
  // A name already taken, or a file that could not be written, leads to a new name. The limit ends
  // the loop when the folder cannot be written to at all.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path file = folder / PathOf(u"qev" + RandomFileName() + u".tmp");
    // The link itself is examined, so a dangling link also counts as a taken name.
    if (fs::exists(fs::symlink_status(file, ec)))
      continue;
    if (common::WriteFileReplacing(file, ""))
      return TextOf(file);
  }
  throw EVariantError("Cannot create a temporary file");
}

// Returns the raw bytes; decoding is left to the caller, so text, byte arrays and copies share
// this one way in. No result from the reader raises an error and is kept apart from an empty file,
// which gives an empty string.
std::string ReadAll(const u16string& name) {
  auto bytes = common::ReadFileBytes(PathOf(name), MaxReadBytes);
  if (!bytes)
    throw EVariantError("Cannot open file \"" + common::Utf16ToUtf8(name) + "\"");
  return std::move(*bytes);
}

// Takes the whole new content, so a caller that wants to add to a file must pass the old bytes as
// well, as AppendAllText does.
void WriteAll(const u16string& name, const std::string& bytes) {
  if (auto r = common::WriteFileReplacing(PathOf(name), bytes); !r)
    throw EVariantError("Cannot create file \"" + common::Utf16ToUtf8(name) + "\": " + r.Error);
}

// Texts on disk are UTF-8 unless a byte order mark says UTF-16.
u16string DecodeText(std::string_view bytes) {
  // The mark is taken off so that it does not turn up as a first character in the script's text.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
    bytes.remove_prefix(3);
  const bool little = bytes.substr(0, 2) == "\xFF\xFE", big = bytes.substr(0, 2) == "\xFE\xFF";
  if (!little && !big)
    return common::Utf8ToUtf16(bytes);
  u16string text;
  // Starts after the two-byte mark and takes whole pairs only, so a single odd byte at the end is
  // dropped.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    // The bytes go through unsigned char because a plain char may be negative from 0x80 up, and
    // its sign bits would spoil the combined unit.
    const unsigned a = static_cast<unsigned char>(bytes[i]);
    const unsigned b = static_cast<unsigned char>(bytes[i + 1]);
    // After FF FE, the bytes 41 00 give 0x41 | 0x00 << 8, an "A"; after FE FF the same letter is
    // stored as 00 41. Surrogate pairs need no care, as each half is simply copied as its own
    // unit.
    text += static_cast<char16_t>(little ? a | (b << 8) : (a << 8) | b);
  }
  return text;
}

// Accepts CR LF, a lone LF and a lone CR as line ends, mixed if need be. "a\r\n\r\nb" gives "a",
// an empty line and "b".
Variant Lines(const u16string& text) {
  VarArray a;
  a.ElementType = varUString;
  u16string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c != u'\r' && c != u'\n') {
      line += c;
      continue;
    }
    a.Items.push_back(Variant(std::move(line)));
    // A moved-from string holds an unspecified value, so it is cleared before the next line is
    // gathered.
    line.clear();
    // CR followed by LF is one line end; without this step it would give an extra empty line.
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
      ++i;
  }
  // Only text after the last line end is added here, so "a\n" is one line, not two, and an empty
  // text gives an empty array.
  if (!line.empty())
    a.Items.push_back(Variant(std::move(line)));
  return Variant::OfArray(std::move(a));
}

// Ends every line, the last one too, with CR LF on either platform. Lines drops that final line
// end again, so an array whose strings hold no line breaks comes back unchanged.
std::string JoinLines(const Variant& lines) {
  if (!lines.IsArray())
    throw EVariantError("Array of string expected");
  std::string text;
  for (const Variant& line : lines.RawArray().Items)
    text += common::Utf16ToUtf8(line.ToText()) + "\r\n";
  return text;
}

// Files opened by FileOpen, by the handle scripts hold; closed by FileClose.
class TOpenFiles {
public:
  // Returns a handle from 1 upwards, or -1 when the file cannot be opened. Neither mode creates a
  // file or empties it: "r+b" needs an existing one. Bits above the lowest two are ignored, and
  // write access also allows reading.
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
    // Taken only after the file is open, so a slow open does not hold up other threads that use
    // the table.
    std::lock_guard<std::mutex> guard(fLock);
    fFiles[++fLast] = f;
    return fLast;
  }
  // An unknown handle is ignored, which covers -1 from a failed open and a second close. Open
  // counts upwards and does not reuse the numbers of closed files, so an old handle does not close
  // a newer file.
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

// The table is made on first use, which the language makes safe between threads. It is not
// destroyed at exit, so files a script leaves open are not closed by a destructor here.
TOpenFiles& OpenFiles() {
  static TOpenFiles* files = new TOpenFiles; // lives as long as the library
  return *files;
}

} // namespace

// The loop variable is unsigned, so bytes from 0x80 up become 128 to 255 and not negative numbers.
Variant BytesToArray(std::string_view bytes) {
  VarArray a;
  a.ElementType = varByte;
  a.Items.reserve(bytes.size());
  for (unsigned char c : bytes)
    a.Items.push_back(Variant::OfInt(varByte, c));
  return Variant::OfArray(std::move(a));
}

// Keeps the low eight bits of each item: 256 becomes 0 and -1 becomes 255. Values that
// BytesToArray made come back unchanged.
std::string ArrayToBytes(const Variant& value) {
  if (!value.IsArray())
    throw EVariantError("TBytes expected");
  std::string bytes;
  for (const Variant& item : value.RawArray().Items)
    bytes.push_back(static_cast<char>(item.AsInteger() & 0xff));
  return bytes;
}

// The declaration string gives the name, parameters and defaults scripts see; the lambda beside it
// takes the same parameters in the same order, so the two must be changed together.
void RegisterLibraryFiles(THtScriptParser& g) {
  RegisterLibraryFunction(
      g, u"FileOpen(FileName: string; Mode: integer): integer",
      [](u16string name, int32_t mode) { return OpenFiles().Open(name, mode); });
  RegisterLibraryFunction(g, u"FileClose(Handle: integer)",
                          [](int32_t handle) { OpenFiles().Close(handle); });
  RegisterLibraryFunction(g, u"DiskFree(Drive: Byte): Int64", [](int32_t) {
    // The drive number has no meaning here: the space of the current folder's file system.
    std::error_code ec;
    const auto space = fs::space(fs::current_path(ec), ec);
    // "available" is the space an ordinary process may use, which can be less than all free space.
    // A failure gives -1, which cannot be mistaken for a full disk.
    return ec ? int64_t{-1} : static_cast<int64_t>(space.available);
  });
  // The order matters: Listing takes 0 for the folder alone and 1 for the whole tree.
  RegisterEnum(g, {u"soTopDirectoryOnly", u"soAllDirectories"});
  RegisterScriptClass<TDirectoryHelper>(u"TDirectory", g)
      .ClassMethod(u"Exists(const Path: string): boolean",
                   [](u16string path) {
                     std::error_code ec;
                     return fs::is_directory(PathOf(path), ec);
                   })
      .ClassMethod(u"IsEmpty(const Path: string): boolean",
                   [](u16string path) {
                     RequireFolder(path);
                     return common::FolderEntries(PathOf(path)).empty();
                   })
      .ClassMethod(u"CreateDirectory(const Path: string)",
                   [](u16string path) {
                     RequireName(path);
                     std::error_code ec;
                     // Missing parent folders are made as well, and a folder that already exists
                     // is no error.
                     fs::create_directories(PathOf(path), ec);
                     if (ec)
                       Fail("Cannot create folder", path, ec);
                   })
      .ClassMethod(u"Delete(const Path: string; Recursive: boolean = false)",
                   [](u16string path, bool recursive) {
                     std::error_code ec;
                     const fs::path p = PathOf(path);
                     if (!fs::exists(fs::symlink_status(p, ec)))
                       return; // nothing to delete
                     // Judged by the link itself, so a link to a folder is refused as "not a
                     // folder" and what it points to stays untouched.
                     if (!fs::is_directory(fs::symlink_status(p, ec)))
                       Fail("Cannot delete folder", path, "not a folder");
                     // Must come before either removal, as remove_all would otherwise start
                     // emptying a whole drive.
                     if (IsRoot(p))
                       Fail("Cannot delete folder", path, "a root folder is never deleted");
                     if (recursive)
                       fs::remove_all(p, ec);
                     else
                       fs::remove(p, ec);
                     if (ec)
                       Fail("Cannot delete folder", path, ec);
                   })
      .ClassMethod(u"Copy(const SourceDirName, DestDirName: string)",
                   [](u16string from, u16string to) {
                     RequireFolder(from);
                     // As the target must be absent, the copy cannot merge into an existing folder
                     // or replace files in it.
                     RequireAbsent(to, "Cannot copy folder");
                     std::error_code ec;
                     fs::copy(PathOf(from), PathOf(to), fs::copy_options::recursive, ec);
                     if (ec)
                       Fail("Cannot copy folder", from, ec);
                   })
      .ClassMethod(u"Move(const SourceDirName, DestDirName: string)",
                   [](u16string from, u16string to) {
                     RequireFolder(from);
                     RequireAbsent(to, "Cannot move folder");
                     std::error_code ec;
                     // A plain rename with no copy to fall back on, unlike TFile.Move: where the
                     // system cannot rename, as between file systems, the script gets the error.
                     fs::rename(PathOf(from), PathOf(to), ec);
                     if (ec)
                       Fail("Cannot move folder", from, ec);
                   })
      .ClassMethod(u"GetFiles(const Path: string; const SearchPattern: string = '*'; "
                   u"SearchOption: integer = 0): array of string",
                   [](u16string path, u16string pattern, int32_t option) {
                     return Listing(path, pattern, TEntryKind::Files, option);
                   })
      .ClassMethod(u"GetDirectories(const Path: string; const SearchPattern: string = '*'; "
                   u"SearchOption: integer = 0): array of string",
                   [](u16string path, u16string pattern, int32_t option) {
                     return Listing(path, pattern, TEntryKind::Folders, option);
                   })
      .ClassMethod(u"GetFileSystemEntries(const Path: string; const SearchPattern: string = "
                   u"'*'; SearchOption: integer = 0): array of string",
                   [](u16string path, u16string pattern, int32_t option) {
                     return Listing(path, pattern, TEntryKind::Both, option);
                   })
      .ClassMethod(u"GetCurrentDirectory(): string",
                   [] {
                     std::error_code ec;
                     return TextOf(fs::current_path(ec));
                   })
      .ClassMethod(u"GetParent(const Path: string): string",
                   [](u16string path) { return TextOf(PathOf(path).parent_path()); })
      .ClassMethod(u"GetDirectoryRoot(const Path: string): string",
                   [](u16string path) {
                     std::error_code ec;
                     return TextOf(fs::absolute(PathOf(path), ec).root_path());
                   })
      .ClassMethod(u"IsRelativePath(const Path: string): boolean",
                   [](u16string path) { return PathOf(path).is_relative(); })
      .ClassMethod(u"GetLastWriteTime(const Path: string): TDateTime",
                   [](u16string path) {
                     RequireFolder(path);
                     return LastWriteTime(path);
                   })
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
      .ClassMethod(u"HasExtension(const Path: string): boolean",
                   [](u16string name) { return PathOf(name).has_extension(); })
      .ClassMethod(u"GetDirectoryName(const FileName: string): string",
                   [](u16string name) { return TextOf(PathOf(name).parent_path()); })
      .ClassMethod(u"ChangeExtension(const FileName, Extension: string): string",
                   [](u16string name, u16string ext) {
                     // The dot is added when Extension lacks it, and an empty Extension removes
                     // the old one.
                     return TextOf(PathOf(name).replace_extension(PathOf(ext)));
                   })
      .ClassMethod(u"GetFullPath(const Path: string): string",
                   [](u16string path) {
                     std::error_code ec;
                     // Works on the text, so the path need not exist, and ".." takes away the part
                     // before it even where that part is a link.
                     fs::path full = fs::absolute(PathOf(path), ec).lexically_normal();
                     // A root also lacks a file name and is kept as it is.
                     if (!full.has_filename() && full != full.root_path())
                       full = full.parent_path(); // "a/b/.." is "a", not "a/"
                     return TextOf(full);
                   })
      .ClassMethod(u"IsPathRooted(const Path: string): boolean",
                   [](u16string path) { return PathOf(path).has_root_directory(); })
      .ClassMethod(u"GetPathRoot(const Path: string): string",
                   [](u16string path) { return TextOf(PathOf(path).root_path()); })
      .ClassMethod(u"GetTempPath(): string",
                   [] {
                     std::error_code ec;
                     return TextOf(fs::temp_directory_path(ec));
                   })
      .ClassMethod(u"GetTempFileName(): string", [] { return NewTempFile(); })
      .ClassMethod(u"GetHomePath(): string",
                   [] { return UserFolderText(platform::TUserFolder::ApplicationData); })
      .ClassMethod(u"GetDocumentsPath(): string",
                   [] { return UserFolderText(platform::TUserFolder::Documents); })
      .ClassMethod(u"GetMusicPath(): string",
                   [] { return UserFolderText(platform::TUserFolder::Music); })
      .ClassMethod(u"GetPicturesPath(): string",
                   [] { return UserFolderText(platform::TUserFolder::Pictures); })
      .ClassMethod(u"GetMoviesPath(): string",
                   [] { return UserFolderText(platform::TUserFolder::Videos); })
      .ClassMethod(u"GetDownloadsPath(): string",
                   [] { return UserFolderText(platform::TUserFolder::Downloads); })
      .ClassMethod(u"GetCachePath(): string",
                   [] { return UserFolderText(platform::TUserFolder::LocalApplicationData); })
      .ClassMethod(u"GetRandomFileName(): string", [] { return RandomFileName(); })
      .ClassMethod(u"MatchesPattern(const FileName, Pattern: string; CaseSensitive: boolean): "
                   u"boolean",
                   [](u16string name, u16string pattern, bool caseSensitive) {
                     return Matches(name, pattern, caseSensitive);
                   })
      .ClassMethod(u"IsValidFileNameChar(const AChar: string): boolean",
                   [](u16string c) { return c.size() == 1 && ValidNameChar(c[0], false); })
      .ClassMethod(u"IsValidPathChar(const AChar: string): boolean",
                   [](u16string c) { return c.size() == 1 && ValidPathChar(c[0], false); })
      .ClassMethod(u"HasValidFileNameChars(const FileName: string; UseWildcards: boolean): "
                   u"boolean",
                   [](u16string name, bool wildcards) {
                     // Tests characters only, so an empty name passes.
                     return std::all_of(name.begin(), name.end(),
                                        [&](char16_t c) { return ValidNameChar(c, wildcards); });
                   })
      .ClassMethod(u"HasValidPathChars(const Path: string; UseWildcards: boolean): boolean",
                   [](u16string path, bool wildcards) {
                     return std::all_of(path.begin(), path.end(),
                                        [&](char16_t c) { return ValidPathChar(c, wildcards); });
                   })
      .ClassMethod(u"GetInvalidFileNameChars(): array of string",
                   [] { return InvalidChars(false); })
      .ClassMethod(u"GetInvalidPathChars(): array of string", [] { return InvalidChars(true); })
      .ClassMethod(
          u"DirectorySeparatorChar(): string",
          [] { return u16string(1, static_cast<char16_t>(fs::path::preferred_separator)); })
      .ClassMethod(u"AltDirectorySeparatorChar(): string",
                   [] { return u16string(1, AltSeparator); })
      .ClassMethod(u"ExtensionSeparatorChar(): string", [] { return u16string(u"."); })
      .ClassMethod(u"PathSeparator(): string", [] { return u16string(1, ListSeparator); })
      .ClassMethod(u"VolumeSeparatorChar(): string", [] { return u16string(1, VolumeSeparator); })
      .Class()
      .IsOrdinalHelper = true;
  RegisterScriptClass<TFileHelper>(u"TFile", g)
      .ClassMethod(u"Exists(const FileName: string): boolean",
                   [](u16string name) {
                     std::error_code ec;
                     return fs::is_regular_file(PathOf(name), ec);
                   })
      .ClassMethod(u"ReadAllText(const Path: string): string",
                   [](u16string name) { return DecodeText(ReadAll(name)); })
      .ClassMethod(u"ReadAllLines(const Path: string): array of string",
                   [](u16string name) { return Lines(DecodeText(ReadAll(name))); })
      .ClassMethod(u"ReadAllBytes(const Path: string): TBytes",
                   [](u16string name) { return BytesToArray(ReadAll(name)); })
      .ClassMethod(
          u"WriteAllText(const Path, Contents: string)",
          [](u16string name, u16string text) { WriteAll(name, common::Utf16ToUtf8(text)); })
      .ClassMethod(u"WriteAllLines(const Path: string; const Contents: array of string)",
                   [](u16string name, Variant lines) { WriteAll(name, JoinLines(lines)); })
      .ClassMethod(u"WriteAllBytes(const Path: string; const Bytes: TBytes)",
                   [](u16string name, Variant bytes) { WriteAll(name, ArrayToBytes(bytes)); })
      .ClassMethod(u"AppendAllText(const Path, Contents: string)",
                   [](u16string name, u16string text) {
                     std::error_code ec;
                     // The old content is kept as raw bytes and not decoded, so it is written back
                     // exactly. A missing file starts empty and is created.
                     std::string bytes =
                         fs::exists(PathOf(name), ec) ? ReadAll(name) : std::string();
                     WriteAll(name, bytes + common::Utf16ToUtf8(text));
                   })
      .ClassMethod(u"Delete(const Path: string)",
                   [](u16string name) {
                     std::error_code ec;
                     const fs::path p = PathOf(name);
                     if (!fs::exists(fs::symlink_status(p, ec)))
                       return; // nothing to delete
                     // Looks at the link itself, so a link to a folder may be deleted here; remove
                     // takes away the link, not the folder.
                     if (fs::is_directory(fs::symlink_status(p, ec)))
                       Fail("Cannot delete file", name, "a folder");
                     if (!fs::remove(p, ec) || ec)
                       Fail("Cannot delete file", name, ec);
                   })
      .ClassMethod(u"Copy(const SourceFileName, DestFileName: string; Overwrite: boolean = "
                   u"false)",
                   [](u16string from, u16string to, bool overwrite) {
                     RequireFile(from);
                     if (!overwrite)
                       RequireAbsent(to, "Cannot copy file");
                     // Through a temporary name, so a failed copy leaves the old file whole.
                     WriteAll(to, ReadAll(from));
                   })
      .ClassMethod(u"Move(const SourceFileName, DestFileName: string)",
                   [](u16string from, u16string to) {
                     // Source and target are both checked before anything is changed, so a refused
                     // move leaves both as they were.
                     RequireFile(from);
                     RequireAbsent(to, "Cannot move file");
                     std::error_code ec;
                     // Any failure of the rename leads to the copy below, not only a move between
                     // file systems. A failed copy raises its own error while the source is still
                     // there.
                     fs::rename(PathOf(from), PathOf(to), ec);
                     if (!ec)
                       return;
                     // Another file system: copy, then remove the source once the copy is whole.
                     WriteAll(to, ReadAll(from));
                     fs::remove(PathOf(from), ec);
                     // At this point the copy is complete, so the error means that the file now
                     // exists under both names.
                     if (ec)
                       Fail("Cannot move file", from, ec);
                   })
      .ClassMethod(u"GetSize(const FileName: string): int64",
                   [](u16string name) {
                     RequireFile(name);
                     std::error_code ec;
                     const auto size = fs::file_size(PathOf(name), ec);
                     if (ec)
                       Fail("Cannot read the size of file", name, ec);
                     return static_cast<int64_t>(size);
                   })
      .ClassMethod(u"GetLastWriteTime(const Path: string): TDateTime",
                   [](u16string name) {
                     RequireFile(name);
                     return LastWriteTime(name);
                   })
      .Class()
      .IsOrdinalHelper = true;
}

} // namespace qev::client
