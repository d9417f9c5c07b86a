// The text and script store.
#include "client/cross_controls/text_manager.h"

#include "client/cross_controls/funcs.h"
#include "client/resources/resstore.h"
#include "common/utf.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace qev::client {

namespace {

// A name built on the stack while it fits, so that a look-up of a usual name allocates nothing.
// Names are written through Grow: one size check for a whole name, not one per character.
class TNameKey {
public:
  // Room for `count` more characters; the caller writes them all, then calls Shrink for any it
  // left out.
  char16_t* Grow(size_t count) {
    const size_t at = fSize;
    fSize += count;
    if (fLong.empty() && fSize <= std::size(fInline))
      return fInline + at;
    if (fLong.empty())
      fLong.assign(fInline, at);
    fLong.resize(fSize);
    return fLong.data() + at;
  }
  void Shrink(size_t count) {
    fSize -= count;
    if (!fLong.empty())
      fLong.resize(fSize);
  }
  void push_back(char16_t c) { *Grow(1) = c; }
  void append(std::u16string_view text) {
    char16_t* to = Grow(text.size());
    std::copy(text.begin(), text.end(), to);
  }
  std::u16string_view view() const {
    return fLong.empty() ? std::u16string_view(fInline, fSize) : std::u16string_view(fLong);
  }

private:
  char16_t fInline[256];
  size_t fSize = 0;
  std::u16string fLong;
};

char16_t LowerChar(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

// Trimmed and in lower case, ".." folded to "." (pairs from the left, not overlapping).
void FoldName(std::u16string_view name, TNameKey& out) {
  const std::u16string_view trimmed = TrimmedView(name);
  char16_t* const start = out.Grow(trimmed.size());
  char16_t* to = start;
  for (size_t i = 0; i < trimmed.size(); ++i) {
    *to++ = LowerChar(trimmed[i]);
    if (trimmed[i] == u'.' && i + 1 < trimmed.size() && trimmed[i + 1] == u'.')
      ++i;
  }
  out.Shrink(trimmed.size() - static_cast<size_t>(to - start));
}

void FoldName(std::u16string_view name, std::u16string& out) {
  TNameKey key;
  FoldName(name, key);
  out += key.view();
}

// The resource key of a name: ".", "/", "\\" and "-" as "_", in upper case. Through a table for
// ASCII: unit names are looked up here on every use of a unit that the package lacks.
constexpr std::array<char16_t, 128> ResourceKeyTable = [] {
  std::array<char16_t, 128> table{};
  for (char16_t c = 0; c < 128; ++c)
    table[c] = c == u'.' || c == u'/' || c == u'\\' || c == u'-' ? u'_'
               : c >= u'a' && c <= u'z'                        ? static_cast<char16_t>(c - 32)
                                                               : c;
  return table;
}();

uint64_t ResourceSignature(size_t length, char16_t firstKeyChar) {
  return (static_cast<uint64_t>(length) << 16) | firstKeyChar;
}

void ResourceKey(std::u16string_view name, TNameKey& out) {
  char16_t* to = out.Grow(name.size());
  for (const char16_t c : name)
    *to++ = c < 128 ? ResourceKeyTable[c] : c;
}

std::string_view WithoutByteOrderMark(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF"))
    bytes.remove_prefix(3);
  return bytes;
}

std::u16string ResourceText(std::string_view bytes) {
  return common::Utf8ToUtf16(WithoutByteOrderMark(bytes));
}

// The resource's text as a list of its lines gives it back (CR, LF and CR LF end a line, and every
// line ends with CR LF), made in one copy. A UTF-8 byte of the value of CR or LF is always that
// character, so the bytes are split as they are.
std::u16string ResourceTextWithCrLf(std::string_view bytes) {
  bytes = WithoutByteOrderMark(bytes);
  if (bytes.empty()) // an empty resource may have no storage at all
    return {};
  const char* at = bytes.data();
  const char* const end = at + bytes.size();
  // The sources are kept with LF alone: then a line's end is one search.
  const bool crs = std::memchr(at, '\r', bytes.size()) != nullptr;
  const auto lineEnd = [&](const char* from) {
    if (!crs) {
      const void* lf = std::memchr(from, '\n', static_cast<size_t>(end - from));
      return lf != nullptr ? static_cast<const char*>(lf) : end;
    }
    return std::find_if(from, end, [](char c) { return c == '\r' || c == '\n'; });
  };
  std::string text;
  text.reserve(bytes.size() + bytes.size() / 8 + 2);
  while (at < end) {
    const char* const stop = lineEnd(at);
    text.append(at, stop);
    text += "\r\n";
    if (stop == end)
      break;
    at = stop + (stop[0] == '\r' && stop + 1 < end && stop[1] == '\n' ? 2 : 1);
  }
  return common::Utf8ToUtf16(text);
}

} // namespace

TTextManager::TTextManager() {
  if (const std::optional<std::string_view> list = FindResource("INTERFS")) {
    TStringList lines;
    lines.SetText(ResourceText(*list));
    for (int32_t i = 0; i < lines.Count(); ++i)
      if (std::u16string name = UpperAscii(TrimStr(lines.Get(i))); !name.empty()) {
        fResourceSignatures.push_back(ResourceSignature(name.size(), name.front()));
        fResources.insert(std::move(name));
      }
  }
}

TTextManager::~TTextManager() {
  Clear();
}

std::u16string TTextManager::NormalName(std::u16string_view name) const {
  std::u16string normal;
  NormalName(name, normal);
  return normal;
}

void TTextManager::NormalName(std::u16string_view name, std::u16string& normal) const {
  normal.clear();
  if (fDataPrefix)
    normal = u"dat/";
  FoldName(name, normal);
}

namespace {

std::string LackedResourceError(const std::string& key) {
  return "Resource " + key + " not found";
}

} // namespace

TStringList& TTextManager::items(std::u16string_view name) {
  const std::u16string normal = NormalName(name);
  if (const auto it = fIndex.find(normal); it != fIndex.end())
    return *fTexts[it->second].second;
  auto list = std::make_unique<TStringList>();
  if (IsListedResource(normal)) {
    const std::string key = common::Utf16ToUtf8(ToResourceName(normal));
    const std::optional<std::string_view> bytes = FindResource(key);
    if (!bytes)
      throw ETextResourceError(LackedResourceError(key));
    list->SetText(ResourceText(*bytes));
  }
  fIndex.emplace(normal, fTexts.size());
  fTexts.emplace_back(normal, std::move(list));
  return *fTexts.back().second;
}

std::u16string TTextManager::Text(std::u16string_view name) {
  const std::u16string normal = NormalName(name);
  if (fIndex.contains(normal) || !IsListedResource(normal))
    return items(name).GetText();
  const std::string key = common::Utf16ToUtf8(ToResourceName(normal));
  const std::optional<std::string_view> bytes = FindResource(key);
  if (!bytes)
    throw ETextResourceError(LackedResourceError(key));
  return ResourceTextWithCrLf(*bytes);
}

std::string TTextManager::LackedResource(std::u16string_view name) const {
  const std::u16string normal = NormalName(name);
  if (fIndex.contains(normal) || !IsListedResource(normal))
    return {};
  const std::string key = common::Utf16ToUtf8(ToResourceName(normal));
  return FindResource(key) ? std::string() : LackedResourceError(key);
}

TStringList* TTextManager::Find(std::u16string_view name) {
  TNameKey normal;
  if (fDataPrefix)
    normal.append(u"dat/");
  FoldName(name, normal);
  if (const auto it = fIndex.find(normal.view()); it != fIndex.end())
    return fTexts[it->second].second.get();
  return IsListedResource(normal.view()) ? &items(name) : nullptr;
}

TStringList* TTextManager::FindNormal(std::u16string_view normal) {
  if (const auto it = fIndex.find(normal); it != fIndex.end())
    return fTexts[it->second].second.get();
  // A stored form folds to itself: items finds or loads the resource under the same name.
  return !fDataPrefix && IsListedResource(normal) ? &items(normal) : nullptr;
}

bool TTextManager::Exists(std::u16string_view index) const {
  TNameKey key;
  for (const char16_t c : TrimmedView(index))
    key.push_back(LowerChar(c));
  return fIndex.contains(key.view()) || IsListedResource(index);
}

bool TTextManager::IsListedResource(std::u16string_view name) const {
  // A key is as long as its name, and its first character is the name's as a key has it.
  if (name.empty())
    return fResources.contains(name);
  const char16_t first = name.front() < 128 ? ResourceKeyTable[name.front()] : name.front();
  if (std::find(fResourceSignatures.begin(), fResourceSignatures.end(),
                ResourceSignature(name.size(), first)) == fResourceSignatures.end())
    return false;
  TNameKey key;
  ResourceKey(name, key);
  return fResources.contains(key.view());
}

void TTextManager::Clear() {
  fTexts.clear();
  fIndex.clear();
}

std::vector<std::u16string> TTextManager::NamesStartingWith(std::u16string_view prefix) const {
  std::vector<std::u16string> names;
  for (const auto& [name, list] : fTexts) {
    if (!std::u16string_view(name).starts_with(prefix))
      continue;
    const size_t slash = name.find_last_of(u"/\\");
    names.push_back(slash == std::u16string::npos ? name : name.substr(slash + 1));
  }
  return names;
}

std::vector<std::u16string> TTextManager::Names() const {
  std::vector<std::u16string> names;
  for (const auto& entry : fTexts)
    names.push_back(entry.first);
  return names;
}

} // namespace qev::client
