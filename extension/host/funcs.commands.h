// Command names and section references: the texts by which algorithm files, key chains, menus
// and the keymap documentation name REAPER commands ("_QEV_ME_NAME", "40001",
// "midieditor|_QEV_ME_NEXT>argument", "40001-40005+_QEV_X"), their conversion to and from command
// ids, and the names of the key sections for scripts and algorithm folders. Nothing here keeps
// state; it runs on the UI thread and on the compile thread alike.
#pragma once

#include "extension/host/funcs.h"
#include "extension/host/funcs.sections.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qev::ext {

// One key section the extension uses: REAPER's unique id, the script object name of its section
// object, its command prefix, the name that stands before "|" in references and the folder of its
// algorithm files. The alternative main sections (1 to 16) and recording (100) share the main
// section's folder and have no reference name of their own.
struct TSectionName {
  std::int32_t Id;
  std::string_view ObjectName;
  std::string_view Prefix;
  std::string_view ReferenceName;
  std::string_view Folder;
};

inline constexpr TSectionName SectionNames[] = {
    {0, "sectionMain", "", "main", "main"},
    {32060, "sectionMidiEditor", "me", "midieditor", "midieditor"},
    {32061, "SectionMIDIEventList", "ml", "midieventlist", "midieventlist"},
    {32062, "SectionMIDIInline", "mi", "midiinline", "midiinline"},
    {32063, "SectionMediaExplorer", "mx", "mediaexplorer", "mediaexplorer"},
    {43734, "SectionVirtualDialogs", "vd", "virtualdialogs", "virtualdialogs"},
};

// The longest range a command list may name. A range holds one text per id, and no key section
// has nearly this many commands, so a longer range is a typing slip ("1-4000000000") and gives
// nothing.
inline constexpr std::uint32_t MaxCommandRangeLength = 65536;

// "_QEV_" + the section's prefix in upper case + "_" + name <-> "_QEV_" + name; the text is
// trimmed, and a section without a prefix (or none) changes nothing else.
std::string StripSectionCommandPrefix(std::string_view text, const TSectionView* section);
std::string AddSectionCommandPrefix(std::string_view text, const TSectionView* section);

// "_" + REAPER's named command string of the id in its main-section form, or the id in decimal.
std::string CommandIdToName(std::int32_t id, const TSectionView* section);
// The id of a named command string (put into the section's form first) or of a decimal id;
// 0 when the text names no command.
std::int32_t CommandNameToId(std::string_view text, const TSectionView* section);

// A reference "section|command": a known section name switches `section` to that section of
// `building` (when there is one) and leaves the command part in `text`. Without exactly one "|"
// the whole text is resolved and both stay as they are. Answers the command id, 0 for none.
std::int32_t ParseSectionCommand(std::string& text, const TSectionView*& section,
                                 const TSectionSetView* building);
// As ParseSectionCommand, after cutting "argument" off "reference>argument" at the first ">";
// without ">" the argument is left as it was.
std::int32_t ParseCommandRef(std::string& text, const TSectionView*& section,
                             std::string& argument, const TSectionSetView* building);
// The command texts of a list ("a+b+first-last"), in the order written and in their main-section
// form; a part naming no command, a malformed or reversed range and a range longer than
// MaxCommandRangeLength give nothing (the last is logged).
TStringList ParseCommandList(std::string_view text, const TSectionView* section);

// The script object name and the algorithm folder of a REAPER section id; an id not in the
// table is the main section's.
std::string SectionIdToName(std::int32_t id);
std::string SectionIdToFolder(std::int32_t id);
// The script expression that reaches the section of an algorithm folder: the object name of a
// known folder, else a call of `sections` with the folder name as a string literal of the
// algorithm language (quotes doubled, line breaks left out), so a folder name is never read as
// script text.
std::string SectionFolderToScriptName(std::string_view folder);

TStringList ConcatStringArrays(const TStringList& first, const TStringList& second);

} // namespace qev::ext
