// The ini document under every settings file: sections of key=value lines, looked up without
// regard to case, kept in file order, with comments and foreign keys surviving a rewrite.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qev::ext {

class TIniDocument {
public:
  // Settings files larger than this are refused rather than read into memory.
  static constexpr size_t MaxFileSize = 16 * 1024 * 1024;

  // Accepts the bytes of a settings file in UTF-8 or UTF-16 (common::DecodeSettingsText): CR LF
  // or LF line ends, byte-order marks, lines of any shape, bytes that are not UTF-8. A file that
  // cannot be read as text, or of more lines than a settings file holds, leaves the document
  // empty and gives the reason, so that its owner keeps it as it is.
  [[nodiscard]] std::string Parse(std::string_view bytes);
  // The document as UTF-8 text with CR LF line ends, and a byte-order mark only where the text
  // would otherwise read as another encoding (common::SettingsFileBytes).
  std::string Text() const;

  // The value of the first key of that name in the first section of that name.
  std::optional<std::string> Read(std::string_view section, std::string_view key) const;
  // Replaces the key's value, or appends the key to its section (created at the end if missing).
  void Write(std::string_view section, std::string_view key, std::string_view value);
  void DeleteKey(std::string_view section, std::string_view key);
  bool SectionExists(std::string_view section) const;
  std::vector<std::string> SectionNames() const;
  // The keys of the first section of that name, trimmed, as written and in file order.
  std::vector<std::string> KeyNames(std::string_view section) const;
  // The same keys with their values.
  std::vector<std::pair<std::string, std::string>> Entries(std::string_view section) const;

private:
  struct TLine {
    std::string Raw;       // the line as read, without its line end
    std::string FoldedKey; // empty for lines that are not key=value
    std::string Value;
  };
  struct TSection {
    std::string Name;
    std::string FoldedName;
    std::vector<TLine> Lines;
  };

  const TSection* FindSection(std::string_view name) const;
  TSection* FindSection(std::string_view name);
  void AddSection(TSection section);

  std::vector<TLine> fPreamble; // lines before the first section header
  std::vector<TSection> fSections;
  // The place of the first section of each folded name, so that a file of many sections is read
  // in linear time.
  std::unordered_map<std::string, size_t> fFirstSection;
};

} // namespace qev::ext
