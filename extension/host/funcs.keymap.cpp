// Reading a keymap's synchronization, taking the user's own lines out of REAPER's key bindings and
// merging a keymap into them. Every file is replaced through a temporary file, so a write that
// fails part way leaves the file it would have replaced as it was.
#include "extension/host/funcs.keymap.h"

#include "common/filebytes.h"
#include "extension/host/configuration.ini.h"
#include "extension/host/funcs.files.h"
#include "platform/files.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <optional>

namespace qev::ext {

namespace {

// REAPER's key files run to a few megabytes; a larger one is no key file.
constexpr size_t MaxKeyFileBytes = size_t{64} << 20;
constexpr std::string_view QevPrefix = "QEV:\\";
constexpr std::string_view KbIni = "reaper-kb.ini";

// The fixed part of the section map, after the sections config.ini names.
constexpr std::pair<const char*, int> FixedSections[] = {
    {"main", 0},           {"main_rec", 100},       {"midieditor", 32060}, {"midieventlist", 32061},
    {"midiinline", 32062}, {"mediaexplorer", 32063}};

// What an earlier release wrote as the "advanced" keymap's details: F1 to F4 with their modifiers.
constexpr std::string_view OutdatedAdvancedBlock =
    "[main]\r\n_=30\r\n1=1114224\r\n2=589936\r\n3=1638512\r\n4=327792\r\n5=852080\r\n"
    "6=1376368\r\n7=1900656\r\n8=1114225\r\n9=589937\r\n10=327793\r\n11=1638513\r\n"
    "12=1376369\r\n13=1900657\r\n14=852081\r\n15=65650\r\n16=1114226\r\n17=327794\r\n"
    "18=589938\r\n19=1638514\r\n20=852082\r\n21=1376370\r\n22=1900658\r\n23=65651\r\n"
    "24=1114227\r\n25=589939\r\n26=327795\r\n27=1638515\r\n28=1376371\r\n29=852083\r\n"
    "30=1900659\r\n31=1900659\r\n32=1900659";

std::string Join(std::string_view folder, std::string_view name) {
  return platform::JoinPath(folder, name);
}

bool Exists(const std::string& path) {
  return platform::FileExists(path);
}

// The last component of a folder, whichever separator ends the one before.
std::string LastComponent(std::string_view folder) {
  const size_t cut = folder.find_last_of("\\/");
  return std::string(cut == std::string_view::npos ? folder : folder.substr(cut + 1));
}

// A file's bytes: nothing without an error when it is missing; nothing with an error when it
// cannot be read.
std::optional<std::string> ReadText(const std::string& path, std::string& error) {
  common::TReadResult read = common::ReadRegularFile(ToFsPath(path), MaxKeyFileBytes);
  if (!read.Bytes && read.Failure != common::TReadFailure::Missing) {
    error = read.Error;
  }
  return std::move(read.Bytes);
}

std::optional<TIniDocument> ReadIni(const std::string& path, std::string& error) {
  const std::optional<std::string> text = ReadText(path, error);
  if (!text) {
    return std::nullopt;
  }
  TIniDocument document;
  if (std::string refused = document.Parse(*text); !refused.empty()) {
    error = path + ": " + refused;
    return std::nullopt;
  }
  return document;
}

bool Write(const std::string& path, const std::string& bytes, std::string& error) {
  TFileStatus status = WriteStringToFile(path, bytes);
  if (!status) {
    error = std::move(status.Error);
    return false;
  }
  return true;
}

std::optional<std::int64_t> ParseInteger(std::string_view text) {
  const std::string trimmed = Trim(text);
  std::string_view digits = trimmed;
  if (digits.starts_with('+')) {
    digits.remove_prefix(1);
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
    return std::nullopt;
  }
  return value;
}

std::int64_t ReadInteger(const TIniDocument& document, std::string_view section,
                         std::string_view key, std::int64_t fallback) {
  const std::optional<std::string> value = document.Read(section, key);
  return value ? ParseInteger(*value).value_or(fallback) : fallback;
}

// "flags code;" for each key listed in the section: the keys "1" to the count "_" holds. Only the
// keys the file has are read, so a huge count costs nothing.
std::string ListedKeys(const TIniDocument& details, std::string_view section) {
  const std::int64_t count = ReadInteger(details, section, "_", 0);
  // The first value of each key, as a look-up by name finds it.
  std::map<std::int64_t, std::int64_t> values;
  for (const auto& [key, value] : details.Entries(section)) {
    if (!key.empty() && key.front() != '0' && IsDigits(key) && key.size() < 19) {
      const std::int64_t number = ParseInteger(key).value_or(0);
      if (number >= 1 && number <= count) {
        values.try_emplace(number, ParseInteger(value).value_or(0));
      }
    }
  }
  std::string keys;
  for (const auto& [number, value] : values) {
    if (value == 0 || (value & 0xFFFF) == 0) {
      continue;
    }
    keys += std::to_string(value >> 16) + " " + std::to_string(value & 0xFFFF) + ";";
  }
  return keys;
}

void AddSection(const TIniDocument& details, std::string_view section, std::int64_t id,
                TStringList& list) {
  const std::int64_t mode = ReadInteger(details, section, "sync_mode", 0);
  if (mode == 1) {
    list.push_back(std::to_string(id));
  } else if (mode == 2) {
    const std::string keys = ListedKeys(details, section);
    if (!keys.empty()) {
      list.push_back(std::to_string(id) + "=;" + keys);
    }
  }
}

std::string WithoutQuotes(std::string path) {
  if (!path.empty() && path.front() == '"') {
    path.erase(0, 1);
  }
  if (!path.empty() && path.back() == '"') {
    path.pop_back();
  }
  return path;
}

std::string QuotedWhenSpaced(const std::string& path) {
  return path.find(' ') == std::string::npos ? path : "\"" + path + "\"";
}

bool IsAbsolutePath(const std::string& path) {
  return !path.empty() && ToFsPath(path).is_absolute();
}

// The user's own lines while a keymap is merged: taken out one by one as the keymap's lines claim
// them, the rest appended at the end. Both searches are indexed, so a merge stays linear in the
// number of lines where a plain search would compare every keymap line with every local one.
class TLocalLines {
public:
  TLocalLines(TStringList lines, const std::vector<std::string>& expectedPaths)
      : fLines(std::move(lines)), fTaken(fLines.size(), false) {
    for (size_t i = 0; i < fLines.size(); ++i) {
      if (const std::optional<std::string_view> key = PrefixKey(fLines[i])) {
        fByPrefix[std::string(*key)].push_back(i);
      }
    }
    // The paths asked about: the keymap's, and those of the user's script lines, which take a
    // keymap line's place and are then examined in their turn.
    for (const std::string& path : expectedPaths) {
      Want(path);
    }
    for (const std::string& line : fLines) {
      if (line.starts_with("SCR ")) {
        if (const TKbLine parsed = ParseKbLine(line); parsed.Type == TKbLine::Script) {
          Want(WithoutQuotes(parsed.Tokens[5]));
        }
      }
    }
    if (fWanted.empty()) {
      return;
    }
    for (size_t i = 0; i < fLines.size(); ++i) {
      const std::string& line = fLines[i];
      for (size_t at = 0; at + GramSize <= line.size(); ++at) {
        const std::uint64_t gram = Gram(std::string_view(line).substr(at));
        if (fWanted.contains(gram)) {
          std::vector<size_t>& holders = fByGram[gram];
          if (holders.empty() || holders.back() != i) {
            holders.push_back(i);
          }
        }
      }
    }
  }

  // The first line left that begins with the prefix, taken out.
  std::optional<std::string> TakeWithPrefix(std::string_view prefix) {
    if (std::count(prefix.begin(), prefix.end(), ' ') == 4 && prefix.ends_with(' ')) {
      const auto found = fByPrefix.find(std::string(prefix));
      if (found != fByPrefix.end()) {
        for (const size_t i : found->second) {
          if (!fTaken[i]) {
            return Take(i);
          }
        }
      }
      return std::nullopt;
    }
    for (size_t i = 0; i < fLines.size(); ++i) {
      if (!fTaken[i] && fLines[i].starts_with(prefix)) {
        return Take(i);
      }
    }
    return std::nullopt;
  }

  // Takes out the first line left that holds the text. The empty text names no script, so it
  // takes nothing (every line would hold it).
  void TakeContaining(std::string_view text) {
    if (text.empty()) {
      return;
    }
    if (text.size() >= GramSize) {
      const std::uint64_t gram = Gram(text.substr(text.size() - GramSize));
      if (fWanted.contains(gram)) {
        const auto found = fByGram.find(gram);
        if (found != fByGram.end()) {
          for (const size_t i : found->second) {
            if (!fTaken[i] && fLines[i].find(text) != std::string::npos) {
              Take(i);
              return;
            }
          }
        }
        return;
      }
    }
    for (size_t i = 0; i < fLines.size(); ++i) {
      if (!fTaken[i] && fLines[i].find(text) != std::string::npos) {
        Take(i);
        return;
      }
    }
  }

  void AppendRemaining(TStringList& lines) const {
    for (size_t i = 0; i < fLines.size(); ++i) {
      if (!fTaken[i]) {
        lines.push_back(fLines[i]);
      }
    }
  }

private:
  static constexpr size_t GramSize = 8;

  void Want(std::string_view path) {
    if (path.size() >= GramSize) {
      fWanted.insert(Gram(path.substr(path.size() - GramSize)));
    }
  }

  // The last GramSize bytes of a path, or the first ones of a window of a line.
  static std::uint64_t Gram(std::string_view text) {
    std::uint64_t gram = 0;
    std::memcpy(&gram, text.data(), GramSize);
    return gram;
  }

  // "SCR a b c " of a line that has it: what a prefix of four blanks must equal.
  static std::optional<std::string_view> PrefixKey(std::string_view line) {
    if (!line.starts_with("SCR ")) {
      return std::nullopt;
    }
    size_t at = 3;
    for (int blank = 1; blank < 4; ++blank) {
      at = line.find(' ', at + 1);
      if (at == std::string_view::npos) {
        return std::nullopt;
      }
    }
    return line.substr(0, at + 1);
  }

  std::string Take(size_t i) {
    fTaken[i] = true;
    return fLines[i];
  }

  TStringList fLines;
  std::vector<bool> fTaken;
  std::unordered_map<std::string, std::vector<size_t>> fByPrefix;
  std::unordered_set<std::uint64_t> fWanted;
  std::unordered_map<std::uint64_t, std::vector<size_t>> fByGram;
};

} // namespace

std::string StripTrailingBackslash(std::string_view path) {
  if (!path.empty() && (path.back() == '\\' || path.back() == platform::PathDelim)) {
    path.remove_suffix(1);
  }
  return std::string(path);
}

TKeymapSync ReadKeymapSync(std::string_view keymap, std::string_view configurations,
                           std::string_view keymapFolder, bool forcePartial) {
  TKeymapSync sync;
  const std::string qevIni = Join(configurations, "qev.ini");
  if (!Exists(qevIni)) {
    return sync;
  }
  const std::string detailsPath = Join(configurations, std::string(keymap) + "-keymap.ini");
  if (forcePartial) {
    sync.Mode = ksPartial;
  } else {
    const std::optional<TIniDocument> settings = ReadIni(qevIni, sync.Error);
    if (!settings) {
      return sync;
    }
    const std::string mode = LowerCaseUtf8(
        Trim(settings->Read("keymaps", std::string(keymap) + "#synchronization").value_or("full")));
    sync.Mode = mode == "partial" ? ksPartial : mode == "off" ? ksOff : ksFull;
    const std::string template_ = Join(keymapFolder, "sync.ini");
    if (sync.Mode == ksPartial && !Exists(detailsPath) && Exists(template_)) {
      const std::optional<std::string> bytes = ReadText(template_, sync.Error);
      if (!bytes || !Write(detailsPath, *bytes, sync.Error)) {
        return sync;
      }
    }
  }
  if (sync.Mode != ksPartial || !Exists(detailsPath)) {
    return sync;
  }
  std::vector<std::pair<std::string, std::int64_t>> sections;
  const std::string configPath = Join(keymapFolder, "config.ini");
  if (Exists(configPath)) {
    const std::optional<TIniDocument> config = ReadIni(configPath, sync.Error);
    if (!config) {
      return sync;
    }
    for (const std::string& key : config->KeyNames("sections")) {
      sections.emplace_back(key, ReadInteger(*config, "sections", key, 0));
    }
  }
  for (const auto& [name, id] : FixedSections) {
    sections.emplace_back(name, id);
  }
  const std::optional<TIniDocument> details = ReadIni(detailsPath, sync.Error);
  if (!details) {
    return sync;
  }
  for (int n = 1; n <= 16; ++n) {
    AddSection(*details, "main_alt_" + std::to_string(n), n, sync.LocalKeys);
  }
  for (const auto& [name, id] : sections) {
    AddSection(*details, name, id, sync.LocalKeys);
  }
  return sync;
}

bool IsLocalKey(const TStringList& list, std::string_view section, std::string_view flags,
                std::string_view code) {
  const std::string sectionKey = std::string(section) + "=";
  const std::string key = ";" + std::string(flags) + " " + std::string(code) + ";";
  return std::any_of(list.begin(), list.end(), [&](const std::string& entry) {
    return entry == section ||
           (entry.starts_with(sectionKey) && entry.find(key) != std::string::npos);
  });
}

TLocalKeyIndex::TLocalKeyIndex(const TStringList& list) : fList(list) {
  for (const std::string& entry : list) {
    fWholeSections.insert(entry);
    // The texts between two ";" anywhere in the entry: ";f c;" is held exactly when "f c" is one
    // of them, as long as neither f nor c holds a ";".
    std::unordered_set<std::string> segments;
    for (size_t open = entry.find(';'); open != std::string::npos;) {
      const size_t close = entry.find(';', open + 1);
      if (close == std::string::npos) {
        break;
      }
      segments.insert(entry.substr(open + 1, close - open - 1));
      open = close;
    }
    // Every text before an "=" is a section the entry begins with.
    for (size_t equals = entry.find('='); equals != std::string::npos;
         equals = entry.find('=', equals + 1)) {
      fKeys[entry.substr(0, equals)].insert(segments.begin(), segments.end());
    }
  }
}

bool TLocalKeyIndex::Contains(std::string_view section, std::string_view flags,
                              std::string_view code) const {
  if (flags.find(';') != std::string_view::npos || code.find(';') != std::string_view::npos) {
    return IsLocalKey(fList, section, flags, code);
  }
  const std::string sectionText(section);
  if (fWholeSections.contains(sectionText)) {
    return true;
  }
  const auto found = fKeys.find(sectionText);
  return found != fKeys.end() &&
         found->second.contains(std::string(flags) + " " + std::string(code));
}

TKeymapOutcome GenerateReaperKbIni(std::string_view resources, std::string_view configurations,
                                   std::string_view keymapFolder, TStringList list,
                                   std::int32_t mode, bool localOnly) {
  const std::string resourceFolder = StripTrailingBackslash(resources);
  const std::string configFolder = StripTrailingBackslash(configurations);
  const std::string keymap = StripTrailingBackslash(keymapFolder);
  const std::string name = LastComponent(keymap);
  TKeymapOutcome outcome;
  const std::string reaperKb = Join(resourceFolder, KbIni);
  if (!Exists(reaperKb)) {
    return outcome;
  }
  if (list.empty() && mode == ksOff) {
    TKeymapSync sync = ReadKeymapSync(name, configFolder, keymap, false);
    if (!sync.Error.empty()) {
      outcome.Error = std::move(sync.Error);
      return outcome;
    }
    list = std::move(sync.LocalKeys);
    mode = sync.Mode;
  }
  if (mode != ksPartial) {
    return outcome;
  }
  const std::optional<std::string> bytes = ReadText(reaperKb, outcome.Error);
  if (!bytes) {
    return outcome;
  }
  const TKbFile current = SplitKbFile(*bytes);
  const TLocalKeyIndex localKeys(list);
  const std::string inKeymap = keymap + "\\";
  TKbFile working{{}, current.Bom};
  TKbFile local{{}, current.Bom};
  for (const std::string& line : current.Lines) {
    TKbLine parsed = ParseKbLine(line);
    switch (parsed.Type) {
    case TKbLine::Script: {
      std::string path = WithoutQuotes(parsed.Tokens[5]);
      if (path.starts_with(inKeymap)) {
        path = std::string(QevPrefix) + path.substr(inKeymap.size());
      } else if (IsAbsolutePath(path)) {
        // The user's own script, outside the keymap: theirs to keep while it exists.
        if (Exists(path)) {
          local.Lines.push_back(line);
        }
        continue;
      }
      parsed.Tokens[5] = QuotedWhenSpaced(path);
      working.Lines.push_back(RewriteKbLine(parsed));
      break;
    }
    case TKbLine::Action:
      working.Lines.push_back(line);
      break;
    case TKbLine::Key:
      if (!localKeys.Contains(parsed.Tokens[4], parsed.Tokens[1], parsed.Tokens[2])) {
        working.Lines.push_back(line);
      } else if (line.find(" : DISABLED DEFAULT") == std::string::npos) {
        local.Lines.push_back(line);
      }
      break;
    case TKbLine::Other:
      break;
    }
  }
  if (!localOnly && !Write(Join(keymap, "reaper-kb-new.ini"), JoinKbFile(working), outcome.Error)) {
    return outcome;
  }
  const std::string localPath = Join(configFolder, name + "-local.ReaperKeyMap");
  if (!local.Lines.empty()) {
    if (!Write(localPath, JoinKbFile(local), outcome.Error)) {
      return outcome;
    }
  } else if (Exists(localPath) && !FileDelete(localPath)) {
    outcome.Error = localPath + ": cannot be deleted";
    return outcome;
  }
  outcome.Value = true;
  return outcome;
}

TKeymapOutcome LoadKeymapFiles(std::string_view resources, std::string_view configurations,
                               std::string_view keymapFolder, bool extractLocal) {
  TKeymapOutcome outcome;
  const std::string keymap = StripTrailingBackslash(keymapFolder);
  const std::string source = Join(keymap, KbIni);
  if (!Exists(source)) {
    return outcome;
  }
  const std::string resourceFolder = StripTrailingBackslash(resources);
  const std::string configFolder = StripTrailingBackslash(configurations);
  const std::string name = LastComponent(keymap);
  const std::string target = Join(resourceFolder, KbIni);

  if (name == "advanced") {
    const std::string details = Join(configFolder, "advanced-keymap.ini");
    const std::optional<std::string> text = ReadText(details, outcome.Error);
    if (!outcome.Error.empty()) {
      return outcome;
    }
    if (text && text->find(OutdatedAdvancedBlock) != std::string::npos) {
      FileDelete(details);
    }
  }

  TKeymapSync sync = ReadKeymapSync(name, configFolder, keymap, false);
  if (!sync.Error.empty()) {
    outcome.Error = std::move(sync.Error);
    return outcome;
  }
  if (sync.Mode == ksOff) {
    if (!Exists(target)) {
      const std::optional<std::string> bytes = ReadText(source, outcome.Error);
      outcome.Value = bytes && Write(target, *bytes, outcome.Error);
    }
    return outcome;
  }
  const bool partial = sync.Mode == ksPartial;
  if (partial && extractLocal) {
    TKeymapOutcome saved =
        GenerateReaperKbIni(resourceFolder, configFolder, keymap, sync.LocalKeys, sync.Mode, true);
    if (!saved.Error.empty()) {
      outcome.Error = std::move(saved.Error);
      return outcome;
    }
  }

  const std::optional<std::string> bytes = ReadText(source, outcome.Error);
  if (!bytes) {
    return outcome;
  }
  TKbFile keymapFile = SplitKbFile(*bytes);
  std::vector<TKbLine> parsed;
  parsed.reserve(keymapFile.Lines.size());
  std::vector<std::string> scriptPaths;
  for (const std::string& line : keymapFile.Lines) {
    parsed.push_back(ParseKbLine(line));
    if (parsed.back().Type == TKbLine::Script) {
      scriptPaths.push_back(WithoutQuotes(parsed.back().Tokens[5]));
    }
  }

  TStringList localLines;
  bool keyFilter = false;
  const std::string localPath = Join(configFolder, name + "-local.ReaperKeyMap");
  if (partial && Exists(localPath)) {
    const std::optional<std::string> local = ReadText(localPath, outcome.Error);
    if (!local) {
      return outcome;
    }
    localLines = SplitKbFile(*local).Lines;
    keyFilter = true;
  }
  TLocalLines locals(std::move(localLines), scriptPaths);
  const TLocalKeyIndex localKeys(sync.LocalKeys);

  TKbFile merged{{}, keymapFile.Bom};
  merged.Lines.reserve(keymapFile.Lines.size());
  for (size_t i = 0; i < parsed.size(); ++i) {
    TKbLine line = std::move(parsed[i]);
    std::string text = std::move(keymapFile.Lines[i]);
    // A user's line that takes a keymap line's place is examined in its turn, as the next line.
    for (bool again = true; again;) {
      again = false;
      switch (line.Type) {
      case TKbLine::Script: {
        const std::string prefix =
            "SCR " + line.Tokens[1] + " " + line.Tokens[2] + " " + line.Tokens[3] + " ";
        if (std::optional<std::string> users = locals.TakeWithPrefix(prefix)) {
          text = std::move(*users);
          line = ParseKbLine(text);
          again = true;
          break;
        }
        std::string path = WithoutQuotes(line.Tokens[5]);
        locals.TakeContaining(path);
        if (path.starts_with(QevPrefix)) {
          path = keymap + "\\" + path.substr(QevPrefix.size());
          line.Tokens[5] = QuotedWhenSpaced(path);
          merged.Lines.push_back(RewriteKbLine(line));
        } else {
          merged.Lines.push_back(std::move(text));
        }
        break;
      }
      case TKbLine::Action:
        merged.Lines.push_back(std::move(text));
        break;
      case TKbLine::Key:
        if (!keyFilter || !localKeys.Contains(line.Tokens[4], line.Tokens[1], line.Tokens[2])) {
          merged.Lines.push_back(std::move(text));
        }
        break;
      case TKbLine::Other:
        break;
      }
    }
  }
  if (partial) {
    locals.AppendRemaining(merged.Lines);
  }
  outcome.Value = Write(target, JoinKbFile(merged), outcome.Error);
  return outcome;
}

} // namespace qev::ext
