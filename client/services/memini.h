// An ini text held in memory: sections of "key=value" lines, section and key names compared
// without regard to case, unknown sections and lines kept as they were read, so that a save
// rewrites only what its owner changed.
#pragma once

#include "client/scripter/htscriptparse.library.classes.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qev::client {

class TMemIniFile : public TCustomIniFile {
public:
  std::u16string ClassName() const override { return u"TMemIniFile"; }
  // Reads UTF-8 ini text (a leading byte-order mark is skipped). Lines are trimmed; empty lines,
  // comment lines (";") and lines before the first section are dropped; a line without "=" is
  // kept as it is; a section named twice continues the first. Bytes that are not UTF-8 (a value
  // in the Windows code page) read as U+FFFD, and their line keeps its bytes for Text.
  void SetText(std::string_view utf8);
  // The whole text: each section's header and lines, then an empty line; CR LF endings. A line
  // that was read with bytes that are not UTF-8 and that nobody changed since is written as it
  // was read, byte for byte. A byte-order mark leads only where the text would otherwise read as
  // another encoding (common::SettingsFileBytes).
  std::string Text() const;

  std::optional<std::u16string> ReadString(std::u16string_view section,
                                           std::u16string_view key) const override;
  void WriteString(std::u16string_view section, std::u16string_view key,
                   std::u16string_view value) override;
  void DeleteKey(std::u16string_view section, std::u16string_view key) override;
  // Removes every section that holds no key; true when any section with a key is left.
  bool EraseSectionsWithoutKeys();
  // Removes the section with all its lines; nothing when there is none.
  void EraseSection(std::u16string_view name);
  std::vector<std::u16string> SectionNames() const;

private:
  struct Line {
    std::u16string key; // empty for a line without "="
    std::u16string value;
    std::string bytes; // as read, when they are not UTF-8; empty otherwise and once changed
  };
  struct Section {
    std::u16string name;
    std::string header; // the header line as read, when it is not UTF-8
    std::vector<Line> lines;
  };
  Section* FindSection(std::u16string_view name);
  const Section* FindSection(std::u16string_view name) const;
  Section& AddSection(std::u16string_view name);
  void IndexSections();
  std::vector<Section> fSections;
  // Position in fSections by ASCII-lower-case name, so that a file of many sections reads in
  // linear time.
  std::unordered_map<std::u16string, size_t> fIndex;
};

} // namespace qev::client
