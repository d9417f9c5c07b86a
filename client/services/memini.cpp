// The memory ini text behind the settings files.
#include "client/services/memini.h"

#include "client/cross_controls/funcs.h"
#include "common/asciicase.h"
#include "common/utf.h"

#include <algorithm>

namespace qev::client {

namespace {

bool SameName(std::u16string_view a, std::u16string_view b) {
  return common::SameTextAscii(a, b);
}

} // namespace

void TMemIniFile::SetText(std::string_view utf8) {
  fSections.clear();
  fIndex.clear();
  if (utf8.substr(0, 3) == "\xEF\xBB\xBF")
    utf8.remove_prefix(3);
  const std::u16string text = common::Utf8ToUtf16(utf8);
  Section* current = nullptr;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find_first_of(u"\r\n", pos);
    if (end == std::u16string::npos)
      end = text.size();
    const std::u16string line = TrimStr(std::u16string_view(text).substr(pos, end - pos));
    pos = end + 1;
    if (end < text.size() && text[end] == u'\r' && pos < text.size() && text[pos] == u'\n')
      ++pos;
    if (line.empty() || line.front() == u';')
      continue;
    if (line.front() == u'[' && line.back() == u']') {
      const std::u16string name = TrimStr(std::u16string_view(line).substr(1, line.size() - 2));
      current = FindSection(name);
      if (!current)
        current = &AddSection(name);
      continue;
    }
    if (!current)
      continue;
    const size_t eq = line.find(u'=');
    if (eq == std::u16string::npos || eq == 0)
      current->lines.push_back(Line{u"", line});
    else
      current->lines.push_back(Line{TrimStr(std::u16string_view(line).substr(0, eq)),
                                    TrimStr(std::u16string_view(line).substr(eq + 1))});
  }
}

std::string TMemIniFile::Text() const {
  std::u16string text;
  for (const auto& section : fSections) {
    text += u"[" + section.name + u"]\r\n";
    for (const auto& line : section.lines)
      text += (line.key.empty() ? line.value : line.key + u"=" + line.value) + u"\r\n";
    text += u"\r\n";
  }
  return common::Utf16ToUtf8(text);
}

TMemIniFile::Section* TMemIniFile::FindSection(std::u16string_view name) {
  const auto found = fIndex.find(common::LowerAscii(name));
  return found == fIndex.end() ? nullptr : &fSections[found->second];
}

TMemIniFile::Section& TMemIniFile::AddSection(std::u16string_view name) {
  fIndex.emplace(common::LowerAscii(name), fSections.size());
  return fSections.emplace_back(Section{std::u16string(name), {}});
}

void TMemIniFile::IndexSections() {
  fIndex.clear();
  for (size_t i = 0; i < fSections.size(); ++i)
    fIndex.emplace(common::LowerAscii(std::u16string_view(fSections[i].name)), i);
}

const TMemIniFile::Section* TMemIniFile::FindSection(std::u16string_view name) const {
  return const_cast<TMemIniFile*>(this)->FindSection(name);
}

std::optional<std::u16string> TMemIniFile::ReadString(std::u16string_view section,
                                                      std::u16string_view key) const {
  const Section* found = FindSection(section);
  if (!found)
    return std::nullopt;
  for (const auto& line : found->lines)
    if (!line.key.empty() && SameName(line.key, key))
      return line.value;
  return std::nullopt;
}

void TMemIniFile::WriteString(std::u16string_view section, std::u16string_view key,
                              std::u16string_view value) {
  Section* found = FindSection(section);
  if (!found)
    found = &AddSection(section);
  for (auto& line : found->lines) {
    if (!line.key.empty() && SameName(line.key, key)) {
      line.value = value;
      return;
    }
  }
  found->lines.push_back(Line{std::u16string(key), std::u16string(value)});
}

void TMemIniFile::DeleteKey(std::u16string_view section, std::u16string_view key) {
  Section* found = FindSection(section);
  if (!found)
    return;
  auto& lines = found->lines;
  lines.erase(std::remove_if(lines.begin(), lines.end(),
                             [&](const Line& l) { return !l.key.empty() && SameName(l.key, key); }),
              lines.end());
}

bool TMemIniFile::EraseSectionsWithoutKeys() {
  auto hasKey = [](const Section& s) {
    return std::any_of(s.lines.begin(), s.lines.end(),
                       [](const Line& l) { return !l.key.empty(); });
  };
  fSections.erase(std::remove_if(fSections.begin(), fSections.end(),
                                 [&](const Section& s) { return !hasKey(s); }),
                  fSections.end());
  IndexSections();
  return !fSections.empty();
}

void TMemIniFile::EraseSection(std::u16string_view name) {
  const std::u16string lower = common::LowerAscii(name);
  std::erase_if(fSections, [&](const Section& s) {
    return common::LowerAscii(std::u16string_view(s.name)) == lower;
  });
  IndexSections();
}

std::vector<std::u16string> TMemIniFile::SectionNames() const {
  std::vector<std::u16string> names;
  for (const auto& section : fSections)
    names.push_back(section.name);
  return names;
}

} // namespace qev::client
