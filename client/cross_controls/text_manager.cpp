// The text and script store.
#include "client/cross_controls/text_manager.h"

#include "client/cross_controls/funcs.h"
#include "client/resources/resstore.h"
#include "common/utf.h"

#include <algorithm>

namespace qev::client {

namespace {

// A name built on the stack while it fits, so that a look-up of a usual name allocates nothing.
class TNameKey {
public:
  void push_back(char16_t c) {
    if (fSize < std::size(fInline)) {
      fInline[fSize++] = c;
      return;
    }
    if (fLong.empty())
      fLong.assign(fInline, fSize);
    fLong.push_back(c);
    ++fSize;
  }
  void append(std::u16string_view text) {
    for (const char16_t c : text)
      push_back(c);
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
template <class TSink>
void FoldName(std::u16string_view name, TSink& out) {
  const std::u16string_view trimmed = TrimmedView(name);
  for (size_t i = 0; i < trimmed.size(); ++i) {
    out.push_back(LowerChar(trimmed[i]));
    if (trimmed[i] == u'.' && i + 1 < trimmed.size() && trimmed[i + 1] == u'.')
      ++i;
  }
}

// The resource key of a name: ".", "/", "\" and "-" as "_", in upper case.
template <class TSink>
void ResourceKey(std::u16string_view name, TSink& out) {
  for (const char16_t c : name) {
    if (c == u'.' || c == u'/' || c == u'\\' || c == u'-')
      out.push_back(u'_');
    else
      out.push_back(c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - (u'a' - u'A')) : c);
  }
}

std::u16string ResourceText(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF"))
    bytes.remove_prefix(3);
  return common::Utf8ToUtf16(bytes);
}

} // namespace

TTextManager::TTextManager() {
  if (const std::optional<std::string_view> list = FindResource("INTERFS")) {
    TStringList lines;
    lines.SetText(ResourceText(*list));
    for (int32_t i = 0; i < lines.Count(); ++i)
      if (std::u16string name = UpperAscii(TrimStr(lines.Get(i))); !name.empty())
        fResources.insert(std::move(name));
  }
}

TTextManager::~TTextManager() {
  Clear();
}

std::u16string TTextManager::NormalName(std::u16string_view name) const {
  std::u16string normal;
  normal.reserve(name.size() + 4);
  if (fDataPrefix)
    normal = u"dat/";
  FoldName(name, normal);
  return normal;
}

TStringList& TTextManager::items(std::u16string_view name) {
  const std::u16string normal = NormalName(name);
  if (const auto it = fIndex.find(normal); it != fIndex.end())
    return *fTexts[it->second].second;
  auto list = std::make_unique<TStringList>();
  if (IsListedResource(normal)) {
    const std::string key = common::Utf16ToUtf8(ToResourceName(normal));
    const std::optional<std::string_view> bytes = FindResource(key);
    if (!bytes)
      throw ETextResourceError("Resource " + key + " not found");
    list->SetText(ResourceText(*bytes));
  }
  fIndex.emplace(normal, fTexts.size());
  fTexts.emplace_back(normal, std::move(list));
  return *fTexts.back().second;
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
  return IsListedResource(normal) ? &items(normal) : nullptr;
}

bool TTextManager::Exists(std::u16string_view index) const {
  TNameKey key;
  for (const char16_t c : TrimmedView(index))
    key.push_back(LowerChar(c));
  return fIndex.contains(key.view()) || IsListedResource(index);
}

bool TTextManager::IsListedResource(std::u16string_view name) const {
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
