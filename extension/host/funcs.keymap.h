// Keymaps and REAPER's key bindings: which of the user's keys a keymap leaves alone (qev.ini's
// synchronization mode and the user's "<keymap>-keymap.ini"), merging a keymap's reaper-kb.ini
// into REAPER's, and taking the user's own lines out of REAPER's file again.
//
// Paths inside the files keep the form REAPER's key files give them: a keymap's script paths
// begin with "QEV:\" and the rest of such a path is kept byte for byte, whatever the platform's
// separator. Folders handed in are this platform's paths; whether a script path is absolute is
// this platform's own test.
#pragma once

#include "extension/host/funcs.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace qev::ext {

enum TKeymapSyncMode : std::int32_t { ksOff = 0, ksFull = 1, ksPartial = 2 };

// The answer of a keymap operation: its Boolean result, and what file could not be read or
// written when it stopped for that (the files are then as they were before the failing write).
struct [[nodiscard]] TKeymapOutcome {
  bool Value = false;
  std::string Error;
};

// The synchronization of one keymap: the local-key list ("<section id>" for a whole section,
// "<section id>=;<flags> <code>;..." for single keys) and the mode.
struct TKeymapSync {
  TStringList LocalKeys;
  TKeymapSyncMode Mode = ksFull;
  std::string Error;
};

// Removes one trailing "\" (or this platform's separator).
std::string StripTrailingBackslash(std::string_view path);

TKeymapSync ReadKeymapSync(std::string_view keymap, std::string_view configurations,
                           std::string_view keymapFolder, bool forcePartial);

// True when an entry equals the section text, or begins with it and "=" and holds
// ";" flags " " code ";". All three are compared as texts: "09" is not "9".
bool IsLocalKey(const TStringList& list, std::string_view section, std::string_view flags,
                std::string_view code);

// IsLocalKey over a list read once, for merges that ask about thousands of lines.
class TLocalKeyIndex {
public:
  explicit TLocalKeyIndex(const TStringList& list);
  bool Contains(std::string_view section, std::string_view flags, std::string_view code) const;

private:
  TStringList fList;
  std::unordered_set<std::string> fWholeSections;
  // section id -> the texts between two ";" of its entries
  std::unordered_map<std::string, std::unordered_set<std::string>> fKeys;
};

// Takes the user's own lines out of REAPER's reaper-kb.ini into the configurations folder's
// "<keymap>-local.ReaperKeyMap" and, unless localOnly, writes the rest as the keymap folder's
// reaper-kb-new.ini. An empty list with mode 0 reads both from the keymap's settings. Value: it
// ran in partial mode.
TKeymapOutcome GenerateReaperKbIni(std::string_view resources, std::string_view configurations,
                                   std::string_view keymapFolder, TStringList list,
                                   std::int32_t mode, bool localOnly);

// Merges the keymap's reaper-kb.ini into REAPER's. Value: REAPER's reaper-kb.ini was written.
TKeymapOutcome LoadKeymapFiles(std::string_view resources, std::string_view configurations,
                               std::string_view keymapFolder, bool extractLocal);

// One line of a REAPER key file as the merge reads it.
struct TKbLine {
  enum TType { Other, Key, Script, Action };
  TType Type = Other;
  TStringList Tokens;
  bool HasComment = false;
  std::string Comment;
};

TKbLine ParseKbLine(std::string_view line);
// The tokens joined by single spaces, then two TABs, " # " and the comment when it had one.
std::string RewriteKbLine(const TKbLine& line);

// A key file as lines (CR LF, LF or CR ends) and whether it began with a byte-order mark.
struct TKbFile {
  TStringList Lines;
  bool Bom = false;
};
TKbFile SplitKbFile(std::string_view bytes);
// The lines each followed by CR LF, after the byte-order mark when one was read.
std::string JoinKbFile(const TKbFile& file);

} // namespace qev::ext
