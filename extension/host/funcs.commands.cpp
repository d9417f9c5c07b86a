// Command names and section references over REAPER's named-command lookups.
#include "extension/host/funcs.commands.h"

#include "extension/host/funcs.log.h"
#include "extension/host/reapersdk.h"

#include <charconv>

namespace qev::ext {

namespace {

using TNamedCommandLookupProc = int (*)(const char* name);
using TReverseNamedCommandLookupProc = const char* (*)(int command);

// Converts between command ids, command names and command texts that may also carry a section and
// an argument. Lookups go through function pointers held in ReaperApi, and an id of 0 means no
// command throughout. Names that start with "_QEV_" have a short form and a full form with the
// section's prefix: the full one is built just before a lookup, and the short one is restored in
// text handed back. Single references are taken apart from the outside in, argument first and then
// section, while lists are expanded into separate names.
constexpr std::string_view CommandNameStart = "_QEV_";

// "_QEV_" + the section's prefix in upper case + "_", or empty for a section without one.
std::string SectionCommandStart(const TSectionView* section) {
  if (section == nullptr) {
    return {};
  }
  const std::string prefix = section->prefix();
  if (prefix.empty()) {
    return {};
  }
  return std::string(CommandNameStart) + UpperCaseAscii(prefix) + "_";
}

std::int32_t NamedCommandLookup(const std::string& name) {
  const auto lookup = reinterpret_cast<TNamedCommandLookupProc>(ReaperApi.NamedCommandLookup);
  // While the function pointer is null, every name counts as unknown.
  return lookup != nullptr ? lookup(name.c_str()) : 0;
}

const char* ReverseNamedCommandLookup(std::int32_t id) {
  const auto lookup =
      reinterpret_cast<TReverseNamedCommandLookupProc>(ReaperApi.ReverseNamedCommandLookup);
  return lookup != nullptr ? lookup(id) : nullptr;
}

const TSectionName* FindSectionName(std::int32_t id) {
  for (const TSectionName& entry : SectionNames) {
    // Entries with id 0 are skipped, so looking up 0 finds nothing and the callers fall back to
    // the first entry of SectionNames.
    if (entry.Id == id && entry.Id != 0) {
      return &entry;
    }
  }
  return nullptr;
}

bool IsReferenceName(std::string_view name) {
  for (const TSectionName& entry : SectionNames) {
    if (entry.ReferenceName == name) {
      return true;
    }
  }
  return false;
}

TStringList CommandRange(std::string_view text, const TSectionView* section) {
  const TStringList ends = Explode("-", text);
  if (ends.size() != 2) {
    return {};
  }
  const std::int32_t first = CommandNameToId(ends[0], section);
  const std::int32_t last = CommandNameToId(ends[1], section);
  const auto from = static_cast<std::uint32_t>(first);
  const auto to = static_cast<std::uint32_t>(last);
  // Either end failing to resolve, or a range that runs backwards, gives an empty list. The order
  // is checked before the subtraction below, which would otherwise wrap to a huge unsigned number.
  if (first == 0 || last == 0 || to < from) {
    return {};
  }
  // The range includes both ends and so holds to - from + 1 commands; a difference equal to the
  // limit is already one too many.
  if (to - from >= MaxCommandRangeLength) {
    writelog("The command range \"" + std::string(text) + "\" is longer than " +
             std::to_string(MaxCommandRangeLength) + " commands and was left out.");
    return {};
  }
  TStringList result;
  result.reserve(to - from + 1);
  // The end is tested after the body, because with "id <= to" a range ending at the largest 32-bit
  // value would wrap to 0 and never stop.
  for (std::uint32_t id = from;; ++id) {
    result.push_back(
        StripSectionCommandPrefix(CommandIdToName(static_cast<std::int32_t>(id), nullptr), section));
    if (id == to) {
      break;
    }
  }
  return result;
}

} // namespace

std::string StripSectionCommandPrefix(std::string_view text, const TSectionView* section) {
  std::string result = Trim(text);
  const std::string start = SectionCommandStart(section);
  if (!start.empty() && result.starts_with(start)) {
    // Only the section's part goes: with prefix "abc", "_QEV_ABC_RUN" becomes "_QEV_RUN".
    result.replace(0, start.size(), CommandNameStart);
  }
  return result;
}

std::string AddSectionCommandPrefix(std::string_view text, const TSectionView* section) {
  std::string result = Trim(text);
  const std::string start = SectionCommandStart(section);
  // A name that already has the section's prefix is left alone, so adding it twice changes
  // nothing.
  if (!start.empty() && result.starts_with(CommandNameStart) && !result.starts_with(start)) {
    result.replace(0, CommandNameStart.size(), start);
  }
  return result;
}

std::string CommandIdToName(std::int32_t id, const TSectionView* section) {
  if (const char* name = ReverseNamedCommandLookup(id)) {
    // The reverse lookup's name gets a leading "_" here, the mark by which CommandNameToId tells a
    // name from a number. Commands without a name become plain decimal text, which it reads back
    // as the same id.
    return StripSectionCommandPrefix("_" + Trim(name), section);
  }
  return std::to_string(id);
}

std::int32_t CommandNameToId(std::string_view text, const TSectionView* section) {
  if (text.size() > 1 && text.front() == '_') {
    return NamedCommandLookup(AddSectionCommandPrefix(text, section));
  }
  if (text.empty()) {
    return 0;
  }
  std::int32_t id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  // The whole text must be a number, so "12x" gives 0 rather than 12.
  if (error != std::errc() || end != text.data() + text.size()) {
    return 0;
  }
  return id;
}

std::int32_t ParseSectionCommand(std::string& text, const TSectionView*& section,
                                 const TSectionSetView* building) {
  const TStringList parts = Explode("|", text);
  // Without exactly one "|" the text is looked up whole, and both text and section keep what the
  // caller passed in.
  if (parts.size() != 2) {
    return CommandNameToId(text, nullptr);
  }
  const std::string name = LowerCaseAscii(Trim(parts[0]));
  if (building != nullptr && IsReferenceName(name)) {
    if (const TSectionView* found = building->FindByReference(name)) {
      // The section changes only when the reference is found, so the caller should set a default
      // beforehand. The part before "|" is dropped from text in either case.
      section = found;
    }
  }
  text = parts[1];
  return CommandNameToId(text, nullptr);
}

std::int32_t ParseCommandRef(std::string& text, const TSectionView*& section,
                             std::string& argument, const TSectionSetView* building) {
  // The argument is cut off first so that a "|" inside it cannot be taken for the section mark:
  // "a|40001>x|y" leaves argument "x|y" and text "40001". Without ">" the argument keeps its
  // earlier value.
  if (const std::size_t mark = text.find('>'); mark != std::string::npos) {
    argument = text.substr(mark + 1);
    text.resize(mark);
  }
  return ParseSectionCommand(text, section, building);
}

TStringList ParseCommandList(std::string_view text, const TSectionView* section) {
  // "+" binds more loosely than "-", so "40001-40003+40010" is a range followed by a single
  // command. The pieces hold no "+", which ends the recursion.
  if (text.find('+') != std::string_view::npos) {
    TStringList result;
    for (const std::string& part : Explode("+", text)) {
      const TStringList expanded = ParseCommandList(part, section);
      result.insert(result.end(), expanded.begin(), expanded.end());
    }
    return result;
  }
  if (text.find('-') != std::string_view::npos) {
    return CommandRange(text, section);
  }
  // A command that does not resolve adds nothing to the list, and the other parts of a "+" list
  // are still kept.
  if (CommandNameToId(text, section) == 0) {
    return {};
  }
  return {StripSectionCommandPrefix(text, section)};
}

std::string SectionIdToName(std::int32_t id) {
  const TSectionName* entry = FindSectionName(id);
  return std::string(entry != nullptr ? entry->ObjectName : SectionNames[0].ObjectName);
}

std::string SectionIdToFolder(std::int32_t id) {
  const TSectionName* entry = FindSectionName(id);
  return std::string(entry != nullptr ? entry->Folder : SectionNames[0].Folder);
}

std::string SectionFolderToScriptName(std::string_view folder) {
  if (folder.empty()) {
    return std::string(SectionNames[0].ObjectName);
  }
  for (const TSectionName& entry : SectionNames) {
    if (entry.Folder == folder) {
      return std::string(entry.ObjectName);
    }
  }
  std::string literal = "sections(\"";
  for (const char c : folder) {
    // Line breaks are dropped to keep the literal on one line, and a quote is doubled so that it
    // does not end the string: a"b becomes sections("a""b").
    if (c == '\r' || c == '\n') {
      continue;
    }
    literal += c;
    if (c == '"') {
      literal += c;
    }
  }
  return literal + "\")";
}

TStringList ConcatStringArrays(const TStringList& first, const TStringList& second) {
  TStringList result = first;
  result.insert(result.end(), second.begin(), second.end());
  return result;
}

} // namespace qev::ext
