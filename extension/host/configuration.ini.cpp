// Parsing and writing of the settings files' ini text.
#include "extension/host/configuration.ini.h"

#include "common/settingstext.h"
#include "extension/host/funcs.h"

#include <algorithm>
#include <utility>

namespace qev::ext {
namespace {

// Turns ini text into an ordered list of sections and lines, and back again. Parsing keeps a
// line's raw text beside its folded key and trimmed value, so lookups use the folded form while
// writing out reuses the raw one. Section lookups go through fFirstSection, which holds indexes
// into fSections, so the two must grow together in AddSection. A line with an empty folded key is
// a comment, a blank or foreign text: reads and listings pass over it and edits leave it alone.
bool IsEntry(const std::string& folded) {
  return !folded.empty();
}

std::string MakeEntryLine(std::string_view key, std::string_view value) {
  std::string line(key);
  line += '=';
  line += value;
  return line;
}

} // namespace

std::string TIniDocument::Parse(std::string_view bytes) {
  fPreamble.clear();
  fSections.clear();
  fFirstSection.clear();
  const common::TSettingsText decoded = common::DecodeSettingsText(bytes);
  if (!decoded.Utf8) {
    return decoded.Error;
  }
  std::string_view text = *decoded.Utf8;
  std::vector<TLine>* target = &fPreamble;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    // The last line may have no line feed. Then npos + 1 would wrap to 0, nothing would be removed
    // and the loop would never end.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!raw.empty() && raw.back() == '\r') {
      raw.remove_suffix(1);
    }
    const std::string trimmed = Trim(raw);
    if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
      TSection section;
      section.Name = Trim(std::string_view(trimmed).substr(1, trimmed.size() - 2));
      section.FoldedName = LowerCaseUtf8(section.Name);
      AddSection(std::move(section));
      // The pointer is taken again after each header, because adding a section can reallocate
      // fSections and leave the old one dangling.
      target = &fSections.back().Lines;
      continue;
    }
    TLine line{std::string(raw), {}, {}};
    const size_t equals = raw.find('=');
    const bool comment = !trimmed.empty() && (trimmed.front() == ';' || trimmed.front() == '#');
    // The first "=" splits the line, so "a=b=c" has key "a" and value "b=c". A comment such as
    // ";a=1" keeps its empty key and is never found as an entry.
    if (equals != std::string_view::npos && !comment) {
      line.FoldedKey = LowerCaseUtf8(Trim(raw.substr(0, equals)));
      line.Value = Trim(raw.substr(equals + 1));
    }
    target->push_back(std::move(line));
  }
  return {};
}

void TIniDocument::AddSection(TSection section) {
  // emplace leaves an existing entry alone, so a repeated name still leads to its first section.
  // The index is the size before the push, and the name must be read before the section is moved
  // away.
  fFirstSection.emplace(section.FoldedName, fSections.size());
  fSections.push_back(std::move(section));
}

std::string TIniDocument::Text() const {
  std::string text;
  for (const auto& line : fPreamble) {
    text += line.Raw + "\r\n";
  }
  for (const auto& section : fSections) {
    text += "[" + section.Name + "]\r\n";
    for (const auto& line : section.Lines) {
      text += line.Raw + "\r\n";
    }
  }
  return common::SettingsFileBytes(std::move(text));
}

const TIniDocument::TSection* TIniDocument::FindSection(std::string_view name) const {
  const auto found = fFirstSection.find(LowerCaseUtf8(Trim(name)));
  return found == fFirstSection.end() ? nullptr : &fSections[found->second];
}

TIniDocument::TSection* TIniDocument::FindSection(std::string_view name) {
  // as_const picks the const overload; without it this method would call itself forever.
  return const_cast<TSection*>(std::as_const(*this).FindSection(name));
}

std::optional<std::string> TIniDocument::Read(std::string_view section,
                                              std::string_view key) const {
  const TSection* found = FindSection(section);
  if (!found) {
    return std::nullopt;
  }
  const std::string folded = LowerCaseUtf8(Trim(key));
  for (const auto& line : found->Lines) {
    if (IsEntry(line.FoldedKey) && line.FoldedKey == folded) {
      return line.Value;
    }
  }
  return std::nullopt;
}

void TIniDocument::Write(std::string_view section, std::string_view key, std::string_view value) {
  TSection* target = FindSection(section);
  if (!target) {
    // A blank line between sections, as people write them.
    std::vector<TLine>& previous = fSections.empty() ? fPreamble : fSections.back().Lines;
    if (!previous.empty() && !Trim(previous.back().Raw).empty()) {
      previous.push_back(TLine{});
    }
    AddSection(TSection{std::string(section), LowerCaseUtf8(Trim(section)), {}});
    // Taken only after AddSection, which may have moved the sections in memory; "previous" must
    // not be used from here on either.
    target = &fSections.back();
  }
  const std::string folded = LowerCaseUtf8(Trim(key));
  // Comments and blank lines have an empty folded key, so an empty key would match the first of
  // them below and overwrite it.
  if (folded.empty()) {
    return;
  }
  for (auto& line : target->Lines) {
    // Only the first line with this key is replaced, which is the one Read returns; later
    // duplicates stay as they are.
    if (line.FoldedKey == folded) {
      line.Raw = MakeEntryLine(key, value);
      line.Value = Trim(value);
      return;
    }
  }
  // New keys go after the section's last non-blank line, so the blank line before the next
  // section stays where it was.
  auto at = target->Lines.end();
  while (at != target->Lines.begin() && Trim(std::prev(at)->Raw).empty()) {
    --at;
  }
  target->Lines.insert(at, TLine{MakeEntryLine(key, value), folded, Trim(value)});
}

void TIniDocument::DeleteKey(std::string_view section, std::string_view key) {
  TSection* target = FindSection(section);
  const std::string folded = LowerCaseUtf8(Trim(key));
  if (!target || folded.empty()) {
    return;
  }
  // Removes duplicates too, since otherwise a later line with the same key would become the one
  // Read finds.
  std::erase_if(target->Lines, [&](const TLine& line) { return line.FoldedKey == folded; });
}

bool TIniDocument::SectionExists(std::string_view section) const {
  return FindSection(section) != nullptr;
}

std::vector<std::string> TIniDocument::SectionNames() const {
  std::vector<std::string> names;
  for (const auto& section : fSections) {
    names.push_back(section.Name);
  }
  return names;
}

std::vector<std::string> TIniDocument::KeyNames(std::string_view section) const {
  std::vector<std::string> names;
  for (auto& [name, value] : Entries(section)) {
    names.push_back(std::move(name));
  }
  return names;
}

std::vector<std::pair<std::string, std::string>>
TIniDocument::Entries(std::string_view section) const {
  std::vector<std::pair<std::string, std::string>> entries;
  if (const TSection* found = FindSection(section)) {
    for (const auto& line : found->Lines) {
      if (IsEntry(line.FoldedKey)) {
        // The key is cut from the raw line because FoldedKey has lost the original letter case.
        entries.emplace_back(Trim(std::string_view(line.Raw).substr(0, line.Raw.find('='))),
                             line.Value);
      }
    }
  }
  return entries;
}

} // namespace qev::ext
