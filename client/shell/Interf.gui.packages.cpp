#include "client/shell/Interf.gui.packages.h"

#include "client/cross_controls/funcs.h"
#include "client/cross_controls/funcs.iou.h"
#include "client/cross_controls/text_manager.h"
#include "client/services/request.h"
#include "client/services/xmpp.types.h"
#include "common/digest.h"
#include "common/filebytes.h"
#include "common/unzip.h"
#include "common/utf.h"
#include "common/zstream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <system_error>
#include <unordered_set>
#include <zlib.h>

namespace qev::client {

namespace fs = std::filesystem;

namespace {

// A cache file is a few megabytes at most; these bounds only keep a damaged or planted file from
// exhausting memory.
constexpr size_t MaxCacheFileBytes = size_t{64} << 20;
constexpr size_t MaxCacheTextBytes = size_t{256} << 20;
// Moving the unpacked folder into place: another program (a player, a virus scanner) may hold a
// file of the old one for a moment.
constexpr int InstallAttempts = 11;
constexpr int InstallRetryMs = 1000;

// Where the next CR or LF is, from `at` on; the size when none. Package texts run to megabytes
// of long lines: four characters are looked at in one step while none of them is a control
// character.
size_t NextBreak(std::u16string_view text, size_t at) {
  const char16_t* p = text.data();
  const size_t size = text.size();
  constexpr uint64_t Ones = 0x0010001000100010ull;
  constexpr uint64_t Highs = 0x8000800080008000ull;
  for (;;) {
    for (; at + 4 <= size; at += 4) {
      uint64_t word;
      std::memcpy(&word, p + at, sizeof word);
      if (((word - Ones) & ~word & Highs) != 0)
        break; // a character below 0x10 among the four
    }
    const size_t stop = std::min(size, at + 4);
    for (; at < stop; ++at)
      if (p[at] == u'\r' || p[at] == u'\n')
        return at;
    if (at >= size)
      return size;
  }
}

// Lines as the client's string lists split them: CR LF, LF or CR. `each` gets the line and
// whether it ended in CR LF (or the text did).
template <typename F> void ForEachLine(std::u16string_view text, F&& each) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = NextBreak(text, start);
    const bool crlf = end == text.size() ||
                      (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n');
    each(text.substr(start, end - start), crlf);
    if (end < text.size() && text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n')
      ++end;
    start = end + 1;
  }
}

std::u16string JoinLines(const std::vector<std::u16string_view>& lines) {
  std::u16string out;
  size_t total = 0;
  for (auto line : lines)
    total += line.size() + 2;
  out.reserve(total);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0)
      out += u"\r\n";
    out += lines[i];
  }
  return out;
}

// A whole decimal number, sign allowed; nothing for any other text or one out of range.
std::optional<int64_t> ParseWhole(std::u16string_view text) {
  text = TrimmedView(text);
  bool negative = false;
  if (!text.empty() && (text.front() == u'-' || text.front() == u'+')) {
    negative = text.front() == u'-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.size() > 18)
    return std::nullopt;
  int64_t value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9')
      return std::nullopt;
    value = value * 10 + (c - u'0');
  }
  return negative ? -value : value;
}

std::u16string_view NameOf(std::u16string_view line, std::u16string_view* value) {
  const size_t eq = line.find(u'=');
  if (eq == std::u16string_view::npos) {
    *value = {};
    return line;
  }
  *value = line.substr(eq + 1);
  return line.substr(0, eq);
}

// The store's own names, without the prefix that scripts read under.
class TPlainNames {
public:
  explicit TPlainNames(TTextManager& store) : fStore(store), fWas(store.fDataPrefix) {
    store.fDataPrefix = false;
  }
  ~TPlainNames() { fStore.fDataPrefix = fWas; }
  TPlainNames(const TPlainNames&) = delete;
  TPlainNames& operator=(const TPlainNames&) = delete;

private:
  TTextManager& fStore;
  bool fWas;
};

fs::path Child(const fs::path& folder, std::u16string_view name) {
  return folder / ToFsPath(name);
}

void RemoveQuietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

} // namespace

// --- Names and the request ------------------------------------------------------------------

std::u16string BuildParamsKey(const TVariantDynArray& params, int count,
                              std::vector<std::u16string>* texts) {
  std::u16string joined;
  const size_t used = count < 0 ? params.size() : std::min(params.size(), size_t(count));
  if (texts != nullptr)
    texts->clear();
  for (size_t i = 0; i < params.size(); ++i) {
    std::u16string text = VarToParamStr(params[i], true);
    if (i < used) {
      joined += u'_';
      joined += text;
    }
    if (texts != nullptr)
      texts->push_back(std::move(text));
  }
  return joined.empty() ? std::u16string() : u"_" + MD5Hex(joined);
}

std::u16string InterfaceRequestPath(std::u16string_view interfaceId) {
  std::u16string path(interfaceId);
  std::replace(path.begin(), path.end(), u'_', u'/');
  return path;
}

namespace {

// Of the trimmed text as UTF-8.
std::u16string DigestOfTrimmedUtf8(std::string bytes) {
  // The line breaks go in place, eight bytes at a step while a word holds no control byte.
  char* p = bytes.data();
  const size_t size = bytes.size();
  size_t from = 0, to = 0;
  constexpr uint64_t Ones = 0x1010101010101010ull;
  constexpr uint64_t Highs = 0x8080808080808080ull;
  while (from < size) {
    uint64_t word;
    if (from + 8 <= size &&
        (std::memcpy(&word, p + from, 8), ((word - Ones) & ~word & Highs) == 0)) {
      std::memmove(p + to, p + from, 8);
      from += 8;
      to += 8;
      continue;
    }
    const char c = p[from++];
    if (c != '\r' && c != '\n')
      p[to++] = c;
  }
  bytes.resize(to);
  return common::Utf8ToUtf16(common::Sha1Hex(bytes));
}

// The trimmed UTF-8 text of a cache file; nothing when it is missing, damaged or too large.
std::optional<std::string> ReadCacheBytes(const fs::path& file) {
  const std::optional<std::string> packed = common::ReadFileBytes(file, MaxCacheFileBytes);
  if (!packed)
    return std::nullopt;
  std::optional<std::string> text = common::ZlibDecompress(*packed, MaxCacheTextBytes);
  if (!text)
    return std::nullopt;
  // Trimmed where it stands: the text is a megabyte or more.
  const std::string_view trimmed = TrimText(*text);
  const size_t first = static_cast<size_t>(trimmed.data() - text->data());
  text->erase(first + trimmed.size());
  text->erase(0, first);
  return text;
}

// The cache name of the copy of an interface's package with its serving texts.
std::u16string ServingCopyName(std::u16string_view interfaceId) {
  return std::u16string(interfaceId) + u".serving";
}

} // namespace

std::u16string PackageDigest(std::u16string_view packageText) {
  return DigestOfTrimmedUtf8(common::Utf16ToUtf8(TrimmedView(packageText)));
}

// --- The reply of "get" ---------------------------------------------------------------------

TGetReply ParseGetReply(std::u16string_view reply) {
  enum class TIn { Data, Package, Record };
  TGetReply out;
  TIn in = TIn::Data;
  std::vector<std::u16string_view> data;
  // The package's lines stand together in the reply: where they start and end, and whether
  // every break between them is CR LF (the span is then their text as joined).
  size_t spanBegin = 0, spanEnd = 0;
  bool previousCrlf = true;
  // A record's end met among the package's lines leaves the package open but is no line of it:
  // the span then holds a line that the joined lines do not.
  bool markerAmongLines = false;
  out.PackageLines.reserve(reply.size() / 48);
  // Markers are compared as views of known length; most lines fail on their first character.
  using namespace std::literals;
  ForEachLine(reply, [&](std::u16string_view line, bool crlf) {
    const std::u16string_view trimmed = TrimmedView(line);
    const bool marker = !trimmed.empty() && trimmed.front() == u'[';
    if (marker && trimmed == u"[INTERF_BEGIN]"sv) {
      out.HasPackage = true;
      out.PackageLines.clear();
      out.PackageSpanJoined = true;
      markerAmongLines = false;
      in = TIn::Package;
    } else if (marker && trimmed == u"[INTERF_END]"sv) {
      if (in == TIn::Package)
        in = TIn::Data;
    } else if (marker && trimmed == u"[CONQEV_BEGIN]"sv) {
      in = TIn::Record;
    } else if (marker && trimmed == u"[CONQEV_END]"sv) {
      if (in == TIn::Record)
        in = TIn::Data;
      else if (in == TIn::Package && !out.PackageLines.empty())
        markerAmongLines = true;
    } else if (in == TIn::Package) {
      const size_t at = static_cast<size_t>(line.data() - reply.data());
      if (out.PackageLines.empty())
        spanBegin = at;
      else
        out.PackageSpanJoined = out.PackageSpanJoined && previousCrlf && !markerAmongLines;
      spanEnd = at + line.size();
      previousCrlf = crlf;
      out.PackageLines.emplace_back(line);
    } else if (in == TIn::Record) {
      std::u16string_view value;
      const std::u16string_view name = TrimmedView(NameOf(trimmed, &value));
      value = TrimmedView(value);
      if (name == u"u") {
        out.Record.url = common::Utf16ToUtf8(value);
      } else if (name == u"m") {
        out.Record.md5 = common::Utf16ToUtf8(value);
      } else if (name == u"s") {
        // An unsigned 32-bit size; anything else means no archive rather than a failed reply.
        const auto size = ParseWhole(value);
        out.Record.size =
            size && *size >= 0 && *size <= std::numeric_limits<uint32_t>::max() ? *size : 0;
      } else if (name == u"c") {
        // Sent signed; an unsigned form of the same 32 bits is taken too.
        const auto crc = ParseWhole(value);
        out.Record.crc32 = crc && *crc >= std::numeric_limits<int32_t>::min() &&
                                   *crc <= std::numeric_limits<uint32_t>::max()
                               ? static_cast<uint32_t>(*crc)
                               : 0;
      } else if (name == u"h") {
        out.H = std::u16string(value);
      }
    } else {
      data.push_back(line);
    }
  });
  out.Data = TrimStr(JoinLines(data));
  if (!out.PackageLines.empty())
    out.PackageSpan = reply.substr(spanBegin, spanEnd - spanBegin);
  return out;
}

bool ArchiveDue(const THSH& record) {
  return !record.url.empty() && !record.md5.empty() && record.size != 0 && record.crc32 != 0;
}

std::u16string ContentHash(const THSH& record) {
  const std::string text = std::to_string(static_cast<uint32_t>(record.size)) + "/" +
                           std::to_string(static_cast<int32_t>(record.crc32)) + "/" + record.md5;
  return LowerAscii(common::Utf8ToUtf16(common::Md5Hex(text)));
}

namespace {

// The value of a "name=value" line of that name, as it stands.
std::optional<std::u16string_view> ValueUnder(std::u16string_view line, std::u16string_view name) {
  std::u16string_view value;
  if (line.find(u'=') == std::u16string_view::npos || TrimmedView(NameOf(line, &value)) != name)
    return std::nullopt;
  return value;
}

} // namespace

std::optional<std::u16string_view> DataValue(std::u16string_view data, std::u16string_view name) {
  std::optional<std::u16string_view> found;
  ForEachLine(data, [&](std::u16string_view line, bool) {
    if (!found)
      found = ValueUnder(line, name);
  });
  return found;
}

std::optional<std::u16string> TakeScriptNameLine(std::u16string& data) {
  std::optional<std::u16string> name;
  std::vector<std::u16string_view> kept;
  bool found = false;
  ForEachLine(data, [&](std::u16string_view line, bool) {
    if (const std::optional<std::u16string_view> value = ValueUnder(line, u"$sn$")) {
      name = TrimStr(*value);
      found = true;
    } else {
      kept.push_back(line);
    }
  });
  if (found)
    data = TrimStr(JoinLines(kept));
  return name;
}

// --- The package text -----------------------------------------------------------------------

void UnpackPackageText(std::vector<std::u16string> lines, TTextManager& store) {
  TPlainNames plain(store);
  std::unordered_set<std::u16string> seen;
  for (size_t i = 0; i < lines.size();) {
    std::u16string_view value;
    const std::u16string_view name = TrimmedView(NameOf(lines[i], &value));
    ++i;
    if (name.empty() || TrimmedView(value).empty())
      continue;
    // A count that is not a whole number gives no lines, like a count of zero.
    const int64_t count = ParseWhole(value).value_or(0);
    const size_t take = count <= 0 ? 0 : std::min(size_t(count), lines.size() - i);
    const std::u16string normal = store.NormalName(name);
    TStringList* file = nullptr;
    try {
      file = &store.items(normal);
    } catch (const ETextResourceError&) {
      // A built-in name the client lacks: the package cannot replace it; its lines are skipped.
    }
    if (file != nullptr) {
      file->BeginUpdate();
      if (seen.insert(normal).second)
        file->Clear();
      try {
        file->AppendMoved(lines.data() + i, take);
      } catch (const std::exception&) {
        // A file past the bound of a list keeps the lines that fit; the reply handler goes on.
      }
      file->EndUpdate();
    }
    i += take;
  }
}

bool IsServingText(std::u16string_view name) {
  const std::u16string file = LowerAscii(name.substr(name.find_last_of(u"/\\") + 1));
  constexpr std::u16string_view Suffix = u".server.pas";
  if (file == u"server.pas")
    return true;
  if (!file.ends_with(Suffix))
    return false;
  const std::u16string_view stem = std::u16string_view(file).substr(0, file.size() - Suffix.size());
  return stem != u"bot" && !stem.ends_with(u".bot");
}

bool HasServingTexts(std::u16string_view packageText) {
  bool found = false;
  int64_t skip = 0;
  ForEachLine(packageText, [&](std::u16string_view line, bool) {
    if (found)
      return;
    if (skip > 0) {
      --skip;
      return;
    }
    // Read as the package is unpacked: "name=count", then that many lines of the text.
    std::u16string_view value;
    const std::u16string_view name = TrimmedView(NameOf(line, &value));
    if (name.empty() || TrimmedView(value).empty())
      return;
    skip = std::max<int64_t>(ParseWhole(value).value_or(0), 0);
    found = IsServingText(name);
  });
  return found;
}

bool GetScriptUnit(TTextManager& store, std::u16string_view unitName, std::u16string& text) {
  // Scripts look units up on every use: the candidate names reuse a buffer of the thread and are
  // looked up in the store's form of names. A plain identifier is that form once in lower case;
  // any other name is folded by the store.
  thread_local std::u16string name;
  TPlainNames plain(store);
  // The name in lower case, and whether it is a plain identifier, in one pass.
  name.resize(unitName.size());
  bool identifier = !unitName.empty();
  for (size_t i = 0; i < unitName.size(); ++i) {
    const char16_t c = unitName[i];
    const char16_t low = c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
    identifier &= (low >= u'a' && low <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
    name[i] = low;
  }
  if (!identifier)
    name.assign(unitName);
  const auto lookUp = [&]() -> TStringList* {
    name += u".pas";
    if (identifier)
      return store.FindNormal(name);
    const std::u16string raw = name;
    store.NormalName(raw, name);
    return store.FindNormal(name);
  };
  const auto lower = [](char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
  };
  try {
    TStringList* file = lookUp();
    if (file == nullptr) {
      bool glob = unitName.size() >= 5;
      for (size_t i = 0; glob && i < 5; ++i)
        glob = lower(unitName[i]) == u"glob_"[i];
      const std::u16string_view rest = unitName.substr(glob ? 5 : 0);
      const size_t prefix = glob ? 6 : 0;
      name.assign(glob ? u".glob/" : u"");
      name.resize(prefix + rest.size());
      for (size_t i = 0; i < rest.size(); ++i)
        name[prefix + i] = !glob && rest[i] == u'_' ? u'/' : lower(rest[i]);
      file = lookUp();
    }
    if (file != nullptr) {
      file->GetTextInto(text);
      const std::u16string_view trimmed = TrimmedView(text);
      const size_t first = static_cast<size_t>(trimmed.data() - text.data());
      text.resize(first + trimmed.size());
      if (first > 0)
        text.erase(0, first);
      return true;
    }
  } catch (const ETextResourceError&) {
    // A listed built-in unit the client lacks.
  }
  text.clear();
  return false;
}

std::vector<std::u16string> LoadLanguageConstants(TTextManager& store) {
  TPlainNames plain(store);
  std::vector<std::u16string> constants;
  if (!store.Exists(u"lng"))
    return constants;
  TStringList* lng = nullptr;
  try {
    lng = &store.items(u"lng");
  } catch (const ETextResourceError&) {
    return constants;
  }
  for (int32_t i = 0; i < lng->Count(); ++i) {
    std::u16string line = lng->Get(i);
    if (const size_t comment = line.find(u"//"); comment != std::u16string::npos) {
      line = TrimStr(std::u16string_view(line).substr(0, comment));
      lng->Put(i, line);
    }
    const size_t eq = line.find(u'=');
    if (eq == std::u16string::npos || eq == 0)
      continue;
    const std::u16string name = LowerAscii(TrimStr(std::u16string_view(line).substr(0, eq)));
    const std::u16string value = TrimStr(std::u16string_view(line).substr(eq + 1));
    if (!name.empty() && !value.empty())
      constants.push_back(name + u"=" + value);
  }
  return constants;
}

// --- Cache files ----------------------------------------------------------------------------

bool MayWriteUserCache(std::u16string_view sessionLogin, std::u16string_view lastLogin) {
  return !sessionLogin.empty() && sessionLogin != common::Utf8ToUtf16(GuestAccount) &&
         sessionLogin == lastLogin;
}

std::string WriteCacheFile(const fs::path& file, std::u16string_view text) {
  const std::string packed = common::ZlibCompress(common::Utf16ToUtf8(TrimmedView(text)));
  if (packed.empty())
    return "cannot compress " + common::Utf16ToUtf8(FromFsPath(file));
  return common::WriteFileReplacing(file, packed).Error;
}

std::u16string ReadCacheFile(const fs::path& file) {
  const std::optional<std::string> text = ReadCacheBytes(file);
  return text ? TrimStr(common::Utf8ToUtf16(*text)) : std::u16string();
}

// --- Content archives -----------------------------------------------------------------------

std::string VerifyArchive(const fs::path& archive, const THSH& record,
                          const TArchiveLimits& limits) {
  // Nothing past the announced size is read: a longer file is already the wrong one.
  const uint64_t expected = static_cast<uint64_t>(std::max<int64_t>(record.size, 0));
  if (expected > limits.MaxArchiveBytes)
    return "archive of " + std::to_string(expected) + " bytes is over the bound";
  const common::TReadResult read = common::ReadRegularFile(archive, expected);
  if (read.Failure == common::TReadFailure::TooLarge)
    return "archive larger than the " + std::to_string(expected) + " bytes expected";
  if (!read.Bytes)
    return read.Error;
  const std::string& bytes = *read.Bytes;
  if (static_cast<uint64_t>(bytes.size()) != static_cast<uint64_t>(record.size))
    return "archive size " + std::to_string(bytes.size()) + ", expected " +
           std::to_string(record.size);
  uLong crc = crc32(0L, Z_NULL, 0);
  for (size_t at = 0; at < bytes.size();) {
    const size_t block = std::min<size_t>(bytes.size() - at, size_t{1} << 30);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + at), static_cast<uInt>(block));
    at += block;
  }
  if (static_cast<uint32_t>(crc) != record.crc32)
    return "archive CRC-32 mismatch";
  const std::string md5 = common::Md5Hex(bytes);
  if (LowerAscii(common::Utf8ToUtf16(md5)) != LowerAscii(common::Utf8ToUtf16(record.md5)))
    return "archive MD5 mismatch";
  return {};
}

std::string InstallContentArchive(const fs::path& archive, const fs::path& contentRoot,
                                  std::u16string_view interfaceId, const THSH& record,
                                  const std::function<void(int ms)>& wait,
                                  const TArchiveLimits& limits) {
  std::string error;
  const std::u16string id = TrimStr(interfaceId);
  const bool nameSafe =
      !id.empty() && id.find_first_of(u"/\\:") == std::u16string::npos && id != u"." && id != u"..";
  const fs::path target = Child(contentRoot, id);
  const fs::path staging = Child(contentRoot, id + u".unpacking");
  const fs::path retired = Child(contentRoot, id + u".old");
  if (!nameSafe)
    error = "unusable interface id";
  if (error.empty())
    error = VerifyArchive(archive, record, limits);
  if (error.empty()) {
    std::error_code ec;
    fs::create_directories(contentRoot, ec);
    RemoveQuietly(staging);
    const common::TUnzipResult unzipped =
        common::UnzipArchive(archive, staging, common::TRootedNames::Refuse,
                             common::TUnzipLimits{limits.MaxEntries, limits.MaxUnpackedSize});
    error = unzipped.Error;
  }
  if (error.empty()) {
    std::string hash = "\xEF\xBB\xBF" + common::Utf16ToUtf8(ContentHash(record)) + "\r\n";
    error = common::WriteFileReplacing(staging / ".hsh", hash).Error;
  }
  if (error.empty()) {
    // The old folder goes only once the new one is whole.
    for (int attempt = 1;; ++attempt) {
      std::error_code ec;
      RemoveQuietly(retired);
      if (fs::exists(target, ec))
        fs::rename(target, retired, ec);
      if (!ec)
        fs::rename(staging, target, ec);
      if (!ec) {
        RemoveQuietly(retired);
        break;
      }
      std::error_code probe;
      if (fs::exists(retired, probe) && !fs::exists(target, probe)) {
        std::error_code back;
        fs::rename(retired, target, back);
      }
      if (attempt >= InstallAttempts) {
        error = "cannot replace the content folder: " + ec.message();
        break;
      }
      if (wait)
        wait(InstallRetryMs);
    }
  }
  RemoveQuietly(staging);
  std::error_code ignored;
  fs::remove(archive, ignored);
  return error;
}

// --- The operations of the GUI interface ----------------------------------------------------

fs::path TPackages::CacheFile(std::u16string_view name, std::u16string_view ext) const {
  return Child(fHost.UserCacheFolder(), std::u16string(name) + u"." + std::u16string(ext));
}

fs::path TPackages::PackageCacheFile() const {
  const std::u16string id = fHost.InterfaceID();
  return CacheFile(fHost.ServesItself() ? ServingCopyName(id) : id, u"cin");
}

std::optional<fs::path> TPackages::CachedPackageFile(std::u16string_view interfaceId, bool serving,
                                                     std::optional<std::string>* bytes) const {
  std::error_code ec;
  const fs::path shared = CacheFile(interfaceId, u"cin");
  if (!serving)
    return fs::exists(shared, ec) ? std::optional(shared) : std::nullopt;
  if (fs::path own = CacheFile(ServingCopyName(interfaceId), u"cin"); fs::exists(own, ec))
    return own;
  // Before serving copies had a name of their own, the serving window and the participants'
  // windows cached theirs under the same name: whichever came last is there.
  if (!fs::exists(shared, ec))
    return std::nullopt;
  std::optional<std::string> text = ReadCacheBytes(shared);
  if (!text || !HasServingTexts(common::Utf8ToUtf16(*text)))
    return std::nullopt;
  if (bytes != nullptr)
    *bytes = std::move(text);
  return shared;
}

bool TPackages::HasCachedPackage() const {
  return CachedPackageFile(fHost.InterfaceID(), fHost.ServesItself()).has_value();
}

bool TPackages::MayWrite() const {
  return fHost.HasSession() && MayWriteUserCache(fHost.SessionLogin(), fHost.LastLogin());
}

std::u16string TPackages::LoadCachedPackage(const std::u16string& scriptName) {
  if (!fState.Digest.empty())
    return fState.Digest;
  fHost.SetScriptName(scriptName);
  std::u16string result(NoDigest);
  fState.FromCache = false;
  std::optional<std::string> bytes;
  const std::optional<fs::path> cin =
      CachedPackageFile(fHost.InterfaceID(), fHost.ServesItself(), &bytes);
  const bool existed = cin.has_value();
  std::u16string text;
  // Whether the text is its lines joined by CR LF: it is then kept for the cache as it is.
  bool joined = false;
  if (existed) {
    if (!bytes)
      bytes = ReadCacheBytes(*cin);
    fState.Source.clear();
    if (bytes)
      text = common::Utf8ToUtf16(*bytes);
    fState.Source.reserve(text.size() / 48);
    joined = text.empty() || (text.back() != u'\r' && text.back() != u'\n');
    ForEachLine(text, [&](std::u16string_view line, bool crlf) {
      fState.Source.emplace_back(line);
      joined = joined && crlf;
    });
  }
  if (bytes && !bytes->empty()) {
    result = DigestOfTrimmedUtf8(std::move(*bytes));
    const bool sameFolder = fState.LoadedCacheFolder == fHost.UserCacheFolder();
    if (!(fHost.Initialized() && fHost.Online() && sameFolder)) {
      fState.Data = LoadDataCache();
      fState.LastData = fState.Data;
      fHost.ApplySessionLines(fState.Data, true);
      if (auto name = TakeScriptNameLine(fState.Data); name && !name->empty())
        fHost.SetScriptName(*name);
      fState.Data = TrimStr(fState.Data);
      if (joined)
        UnpackPackageFiles(std::move(text));
      else
        UnpackPackageFiles();
      TTextManager& store = fHost.Texts();
      const std::u16string script = fHost.ScriptName();
      bool usable = false;
      {
        TPlainNames plain(store);
        for (const std::u16string& name :
             {script + u".pas", script + u".interface.pas", std::u16string(u"done.interface.pas"),
              std::u16string(u"start.interface.pas")})
          usable = usable || store.Exists(store.NormalName(name));
      }
      fState.FromCache = usable;
      if (usable) {
        if (fHost.Initialized()) {
          fState.PackagePending = true;
        } else {
          if (!fState.Data.empty())
            fHost.RequestReply(u"cache/get", fState.Data);
          fHost.SetCreationState(icsDownloaded, true);
        }
      } else {
        fState.Source.clear();
        fState.KeptText.clear();
        store.Clear();
        result = NoDigest;
      }
    }
  }
  if (existed)
    fState.LoadedCacheFolder = fHost.UserCacheFolder();
  if (result != NoDigest)
    fState.Digest = result;
  return result;
}

void TPackages::ParsePackage(std::u16string& reply) {
  if (fHost.IsMainWindow())
    fHost.ClearApplicationUpdate();
  TGetReply parsed = ParseGetReply(reply);
  fState.Record = parsed.Record;
  if (parsed.H)
    fState.H = *parsed.H;
  // Copied while the reply still holds it: the reply becomes its data below.
  std::optional<std::u16string> keptText;
  if (parsed.HasPackage && parsed.PackageSpanJoined)
    keptText.emplace(parsed.PackageSpan);
  if (parsed.HasPackage)
    fState.Source = std::move(parsed.PackageLines);
  reply = parsed.Data;
  fState.NewData = fState.DataCacheEnabled && reply != fState.LastData;
  fState.Data = reply;
  fState.LastData = reply;
  fHost.ApplySessionLines(fState.Data, false);
  fState.DataReceived = true;

  bool newPackage = parsed.HasPackage;
  if (auto name = TakeScriptNameLine(fState.Data); name && !name->empty()) {
    if (*name != fHost.ScriptName()) {
      fHost.SetScriptName(*name);
      fState.NewData = true;
      newPackage = true;
    }
  }
  fState.Data = TrimStr(fState.Data);

  const bool live = fHost.Live();
  const bool due = ArchiveDue(fState.Record);
  if (newPackage) {
    fState.Digest.clear();
    if (fState.FromCache) {
      fState.FromCache = false;
      fState.CacheSaveNeeded = live;
      fState.PackagePending = true;
      fState.NewData = true;
      fState.InterfCacheEnabled = true;
    } else {
      fState.PackagePending = false;
      fState.CacheSaveNeeded = true;
    }
    if (keptText)
      UnpackPackageFiles(std::move(*keptText));
    else
      UnpackPackageFiles();
    if (!live) {
      if (due)
        fHost.SetCreationState(icsInitialized, true);
      else if (!fState.Prepared)
        fHost.SetCreationState(icsDownloaded, true);
    }
  } else {
    fState.PackagePending = false;
    if (due) {
      fState.PackagePending = true;
      fState.InterfCacheEnabled = true;
      if (!live)
        fHost.SetCreationState(icsInitialized, true);
    } else {
      fState.FromCache = !fHost.Initialized();
    }
  }
  if (live && fState.PackagePending && !fState.Prepared)
    fHost.PackageReceived();
}

void TPackages::UnpackPackageFiles() {
  std::vector<std::u16string_view> views(fState.Source.begin(), fState.Source.end());
  UnpackPackageFiles(JoinLines(views));
}

void TPackages::UnpackPackageFiles(std::u16string keptText) {
  fState.KeptText = std::move(keptText);
  UnpackPackageText(std::move(fState.Source), fHost.Texts());
  fState.Source.clear();
}

void TPackages::SavePackageCache() {
  const bool development = fHost.IsDevelopment();
  if (fState.InterfCacheEnabled && !development && !TrimmedView(fState.KeptText).empty() &&
      MayWrite()) {
    std::error_code ec;
    fs::create_directories(fHost.UserCacheFolder(), ec);
    const std::string error = WriteCacheFile(PackageCacheFile(), fState.KeptText);
    // The package now cached is the one the interface runs: its later requests name it, so
    // that a window asking for its state again is not sent the whole package anew.
    if (error.empty())
      fState.Digest = PackageDigest(fState.KeptText);
    else
      fHost.Log(u"package cache: " + common::Utf8ToUtf16(error));
    fState.KeptText.clear();
  } else if (!development && !fState.InterfCacheEnabled) {
    RemoveQuietly(PackageCacheFile());
  }
}

std::u16string TPackages::LoadDataCache() {
  return ReadCacheFile(CacheFile(fHost.UniqueID(), u"cda"));
}

void TPackages::SaveDataCache(const std::u16string& data) {
  if (!fState.DataCacheEnabled || !fHost.GlobalsUp() || !MayWrite())
    return;
  std::u16string text = TrimStr(data);
  TStringList lines;
  lines.SetText(text);
  if (fHost.SaveCacheDataHandler(lines)) {
    text = TrimStr(lines.GetText());
    fState.Data = text;
  }
  std::error_code ec;
  fs::create_directories(fHost.UserCacheFolder(), ec);
  const fs::path cda = CacheFile(fHost.UniqueID(), u"cda");
  if (text.empty()) {
    RemoveQuietly(cda);
    return;
  }
  const std::string error = WriteCacheFile(cda, text);
  if (!error.empty())
    fHost.Log(u"data cache: " + common::Utf8ToUtf16(error));
}

void TPackages::DeleteCacheFiles() {
  // The package the window would load next, under whichever name it was cached.
  if (const std::optional<fs::path> cin =
          CachedPackageFile(fHost.InterfaceID(), fHost.ServesItself()))
    RemoveQuietly(*cin);
  RemoveQuietly(CacheFile(fHost.InterfaceID(), u"cda"));
}

bool TPackages::InstallPackage(const fs::path& archive) {
  std::string error;
  try {
    error = InstallContentArchive(archive, fHost.ContentRoot(), fHost.InterfaceID(), fState.Record,
                                  [this](int ms) { fHost.Wait(ms); });
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (!error.empty()) {
    fHost.Log(u"content archive: " + common::Utf8ToUtf16(error));
    fHost.Close();
    return false;
  }
  if (fHost.Live() && fHost.Initialized()) {
    fHost.ClearMediaCaches();
    fState.PackagePending = false;
    fState.Prepared = false;
    fHost.SetCreationState(icsDone, false);
    fHost.RestartScript();
  } else {
    fHost.SetCreationState(icsDownloaded, true);
  }
  return true;
}

void TPackages::RestartFromCache() {
  if (!HasCachedPackage())
    return;
  LoadCachedPackage(fHost.ScriptName());
  fHost.RunScriptKeepingState();
}

} // namespace qev::client
