// The memory ini text behind the settings files.
#include "client/services/memini.h"

#include "client/cross_controls/funcs.h"
#include "common/asciicase.h"
#include "common/settingstext.h"
#include "common/utf.h"

#include <algorithm>

namespace qev::client {

namespace {

// Keys are compared through this and section names through LowerAscii in the index; both must go
// on ignoring case in the same way.
bool SameName(std::u16string_view a, std::u16string_view b) {
  return common::SameTextAscii(a, b);
}

} // namespace

// Replaces the whole content. Blank lines, lines starting with ";" and lines ahead of the first
// section header are dropped, so Text does not write them back.
void TMemIniFile::SetText(std::string_view utf8) {
  fSections.clear();
  fIndex.clear();
  // With the mark left in place the first line would not begin with "[", so its header would go
  // unrecognised and the lines under it would be lost.
  if (utf8.substr(0, 3) == "\xEF\xBB\xBF")
    utf8.remove_prefix(3);
  Section* current = nullptr;
  size_t pos = 0;
  // Lines are cut and trimmed as bytes: line ends and blanks are single bytes in UTF-8 and never
  // part of a longer character.
  while (pos <= utf8.size()) {
    size_t end = utf8.find_first_of("\r\n", pos);
    if (end == std::string_view::npos)
      end = utf8.size();
    std::string_view bytes = utf8.substr(pos, end - pos);
    // When no line end is left, end is the text's size and pos becomes one more, which ends the
    // loop.
    pos = end + 1;
    if (end < utf8.size() && utf8[end] == '\r' && pos < utf8.size() && utf8[pos] == '\n')
      ++pos;
    while (!bytes.empty() && static_cast<unsigned char>(bytes.front()) <= ' ')
      bytes.remove_prefix(1);
    while (!bytes.empty() && static_cast<unsigned char>(bytes.back()) <= ' ')
      bytes.remove_suffix(1);
    if (bytes.empty() || bytes.front() == ';')
      continue;
    const std::u16string line = common::Utf8ToUtf16(bytes);
    // The original bytes are kept only where the line is not valid UTF-8, because converting it to
    // UTF-16 and back could change it. Empty means that Text composes the line from its key and
    // value.
    const std::string asRead = common::IsUtf8(bytes) ? std::string() : std::string(bytes);
    if (line.front() == u'[' && line.back() == u']') {
      const std::u16string name = TrimStr(std::u16string_view(line).substr(1, line.size() - 2));
      // A repeated header, in whatever case, continues the earlier section, which keeps its first
      // spelling. As current is set anew at each header, no pointer into fSections is used after a
      // later AddSection.
      current = FindSection(name);
      if (!current) {
        current = &AddSection(name);
        current->header = asRead;
      }
      continue;
    }
    if (!current)
      continue;
    const size_t eq = line.find(u'=');
    // A line without "=" or starting with it is stored whole under an empty key: lookups skip it,
    // but Text still writes it. Otherwise the first "=" divides, so "a=b=c" is key "a" with value
    // "b=c".
    if (eq == std::u16string::npos || eq == 0)
      current->lines.push_back(Line{u"", line, asRead});
    else
      current->lines.push_back(Line{TrimStr(std::u16string_view(line).substr(0, eq)),
                                    TrimStr(std::u16string_view(line).substr(eq + 1)), asRead});
  }
}

std::string TMemIniFile::Text() const {
  std::string text;
  for (const auto& section : fSections) {
    text +=
        section.header.empty() ? common::Utf16ToUtf8(u"[" + section.name + u"]") : section.header;
    text += "\r\n";
    for (const auto& line : section.lines) {
      // Kept bytes take precedence over key and value, so whoever changes a value must clear them
      // or the change is not written.
      if (!line.bytes.empty())
        text += line.bytes;
      else
        text += common::Utf16ToUtf8(line.key.empty() ? line.value : line.key + u"=" + line.value);
      text += "\r\n";
    }
    text += "\r\n";
  }
  return common::SettingsFileBytes(std::move(text));
}

// The pointer leads into fSections and must not be kept across adding or erasing a section.
TMemIniFile::Section* TMemIniFile::FindSection(std::u16string_view name) {
  const auto found = fIndex.find(common::LowerAscii(name));
  return found == fIndex.end() ? nullptr : &fSections[found->second];
}

TMemIniFile::Section& TMemIniFile::AddSection(std::u16string_view name) {
  // The size before the append is the new section's position. An index entry that already exists
  // would not be replaced, so callers make sure with FindSection that the name is new.
  fIndex.emplace(common::LowerAscii(name), fSections.size());
  return fSections.emplace_back(Section{std::u16string(name), {}, {}});
}

// The index holds positions, and erasing a section shifts those behind it; every erase must be
// followed by this call.
void TMemIniFile::IndexSections() {
  fIndex.clear();
  for (size_t i = 0; i < fSections.size(); ++i)
    fIndex.emplace(common::LowerAscii(std::u16string_view(fSections[i].name)), i);
}

const TMemIniFile::Section* TMemIniFile::FindSection(std::u16string_view name) const {
  // Casting const away is harmless here, since the other overload only searches and the result is
  // const again.
  return const_cast<TMemIniFile*>(this)->FindSection(name);
}

std::optional<std::u16string> TMemIniFile::ReadString(std::u16string_view section,
                                                      std::u16string_view key) const {
  const Section* found = FindSection(section);
  if (!found)
    return std::nullopt;
  // The first of several equal keys wins. A key with nothing after "=" gives an empty string,
  // while nullopt means that the section or key is absent.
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
  // Changes the first matching line, the same one ReadString returns, and leaves its place and the
  // key's spelling alone. A new key goes to the end of its section.
  for (auto& line : found->lines) {
    if (!line.key.empty() && SameName(line.key, key)) {
      // The value as read is written back as read: a setting that reads bytes that are not UTF-8
      // and saves what it read changes nothing.
      if (line.value != value) {
        line.value = value;
        line.bytes.clear();
      }
      return;
    }
  }
  found->lines.push_back(Line{std::u16string(key), std::u16string(value), {}});
}

void TMemIniFile::DeleteKey(std::u16string_view section, std::u16string_view key) {
  Section* found = FindSection(section);
  if (!found)
    return;
  auto& lines = found->lines;
  // Removes every line with the key, since a remaining duplicate would become the value ReadString
  // finds. The section stays even when nothing is left in it.
  lines.erase(std::remove_if(lines.begin(), lines.end(),
                             [&](const Line& l) { return !l.key.empty() && SameName(l.key, key); }),
              lines.end());
}

// A section holding only lines without a key counts as empty and goes together with those lines.
// The result tells whether any section remains.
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

// The names are copies in file order, so a caller may erase sections while walking through them.
std::vector<std::u16string> TMemIniFile::SectionNames() const {
  std::vector<std::u16string> names;
  for (const auto& section : fSections)
    names.push_back(section.name);
  return names;
}

} // namespace qev::client
