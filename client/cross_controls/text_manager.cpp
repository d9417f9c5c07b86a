// The text and script store.
#include "client/cross_controls/text_manager.h"

#include "client/cross_controls/funcs.h"
#include "client/resources/resstore.h"
#include "common/utf.h"

#include <algorithm>

namespace qev::client {

namespace {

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
        fResources.push_back(std::move(name));
  }
}

TTextManager::~TTextManager() {
  Clear();
}

std::u16string TTextManager::NormalName(std::u16string_view name) const {
  const std::u16string lower = LowerAscii(TrimStr(name));
  std::u16string folded;
  folded.reserve(lower.size() + 4);
  for (size_t i = 0; i < lower.size(); ++i) {
    folded.push_back(lower[i]);
    if (lower[i] == u'.' && i + 1 < lower.size() && lower[i + 1] == u'.')
      ++i; // ".." becomes ".", pairs taken left to right without overlap
  }
  return fDataPrefix ? u"dat/" + folded : folded;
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

bool TTextManager::Exists(std::u16string_view index) const {
  return fIndex.contains(LowerAscii(TrimStr(index))) || IsListedResource(index);
}

bool TTextManager::IsListedResource(std::u16string_view name) const {
  const std::u16string key = ToResourceName(name);
  return std::find(fResources.begin(), fResources.end(), key) != fResources.end();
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
