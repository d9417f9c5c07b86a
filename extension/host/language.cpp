// Language files: finding them, reading them and looking texts up with their variants.
#include "extension/host/language.h"

#include "common/filebytes.h"
#include "common/fspath.h"
#include "extension/host/configuration.h"
#include "extension/host/configuration.ini.h"
#include "extension/host/funcs.files.h"
#include "extension/host/funcs.h"
#include "extension/host/funcs.log.h"
#include "platform/files.h"

#include <algorithm>
#include <filesystem>

namespace qev::ext {
namespace fs = std::filesystem;

// Turns the language files on disk into texts looked up by key. LoadList scans the folder into
// Items, one line per language code; Init picks a line and parses its files into fLists; the
// lookups search those lists in order and then resolve bracketed variants by gender or number.
// Init sees only what Items holds, so LoadList has to run first. ID names the chosen language,
// while fCurrent tells which one Init last took up and lets it skip a repeated load.
std::unique_ptr<TLang> lang;

namespace {

constexpr std::string_view AppPrefix = "_app_";
// Larger language files are not read.
constexpr size_t MaxLanguageFileSize = 16 * 1024 * 1024;

std::string_view LineName(std::string_view line) {
  return line.substr(0, line.find('='));
}

std::string_view LineValue(std::string_view line) {
  const size_t equals = line.find('=');
  return equals == std::string_view::npos ? std::string_view() : line.substr(equals + 1);
}

// With the mark left in place the first line would not start with "[", so LanguageCaption would
// miss the caption, and a key on that line would not match.
std::string StripBom(std::string text) {
  if (text.starts_with(Utf8Bom)) {
    text.erase(0, Utf8Bom.size());
  }
  return text;
}

// A path of Items ("\" separated) under the languages folder.
std::string LanguageFilePath(const std::string& relative) {
  std::string path = relative;
  std::replace(path.begin(), path.end(), '\\', platform::PathDelim);
  return platform::JoinPath(TDirs.Languages, path);
}

common::TReadResult ReadLanguageFile(const std::string& path) {
  common::TReadResult read = common::ReadRegularFile(ToFsPath(path), MaxLanguageFileSize);
  if (read.Bytes) {
    *read.Bytes = StripBom(std::move(*read.Bytes));
  }
  return read;
}

// Files whose path does not start with "keymap." suit every keymap. The dots around the name
// demand a whole part: for "advanced", "keymap.advanced.ru.lng" passes and
// "keymap.advanced2.ru.lng" does not.
bool IsKeymapFileFor(std::string_view path, std::string_view keymap) {
  if (path.rfind("keymap.", 0) != 0) {
    return true;
  }
  return path.find("." + std::string(keymap) + ".") != std::string_view::npos;
}

// Indexes for SelectVariant: Male counts up from 0, Other is negative and selects that function's
// second numbering.
struct TPlural {
  int Male, Other;
};

} // namespace

TLanguageTexts ParseLanguageText(std::string_view content) {
  TLanguageTexts texts;
  for (std::string_view line : Explode("\n", content)) {
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      continue;
    }
    // emplace leaves an existing key alone, so the first line of a key wins. The value is kept
    // untrimmed and may hold further "=" signs: "Key = a=b" stores " a=b" under "key".
    texts.emplace(LowerCaseUtf8(Trim(line.substr(0, equals))),
                  std::string(line.substr(equals + 1)));
  }
  return texts;
}

std::string LanguageCaption(std::string_view content, const std::string& fallback) {
  std::string_view first = content.substr(0, content.find('\n'));
  if (!first.empty() && first.back() == '\r') {
    first.remove_suffix(1);
  }
  const size_t close = first.find(']');
  if (first.empty() || first.front() != '[' || close == std::string_view::npos) {
    return fallback;
  }
  return std::string(first.substr(1, close - 1));
}

TLang::TLang() = default;

// Cuts the last four characters as the extension, then takes what follows the last dot:
// "commands.ru.lng" gives "ru" and "en.lng" gives "en".
std::string TLang::CodeOfFileName(std::string_view fileName) {
  std::string_view name = fileName.substr(0, fileName.size() >= 4 ? fileName.size() - 4 : 0);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) {
    return std::string(name);
  }
  std::string code(name.substr(dot + 1));
  // Only spaces are trimmed from a code.
  code.erase(0, code.find_first_not_of(' '));
  code.erase(code.find_last_not_of(' ') + 1);
  return code;
}

// Reads the ini file itself instead of going through conf, so it works before the settings exist
// but sees just what has been saved to disk.
std::string TLang::CurrentKeymapName() {
  const std::optional<std::string> text = ReadFileToString(
      platform::JoinPath(TDirs.Configurations, "qev.ini"), TIniDocument::MaxFileSize);
  if (!text) {
    return "advanced";
  }
  TIniDocument document;
  // A file the settings cannot read (the settings' load says so) names no keymap.
  (void)document.Parse(*text);
  const std::optional<std::string> current = document.Read("keymaps", "current");
  return current && !current->empty() ? *current : "advanced";
}

int TLang::IndexOfCode(std::string_view code) const {
  for (size_t i = 0; i < Items.size(); ++i) {
    if (SameTextAscii(LineName(Items[i]), code)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

void TLang::LoadList(const std::string& sub) {
  // Only the outermost call clears the list; the recursive calls for sub-folders add to it.
  if (sub.empty()) {
    Items.clear();
  }
  const std::string keymap = CurrentKeymapName();
  std::string folder = TDirs.Languages;
  for (const std::string& part : Explode("\\", sub)) {
    folder = platform::JoinPath(folder, part);
  }
  std::error_code ec;
  // In Windows' order, so the order of languages and files never depends on the file system.
  for (const auto& entry : ListFolderNoCase(folder)) {
    const std::string name = FromFsPath(entry.path().filename());
    if (entry.is_directory(ec)) {
      // Of the folders that begin with a dot, only the current keymap's is entered, so Items
      // depends on the keymap in force when the list was made.
      if (entry.is_symlink(ec) || (name.front() == '.' && name != "." + keymap)) {
        continue;
      }
      LoadList(sub + name + "\\");
      continue;
    }
    if (!HasExtensionNoCase(entry.path(), ".lng")) {
      continue;
    }
    const common::TReadResult content = ReadLanguageFile(FromFsPath(entry.path()));
    // A FIFO, a device or a folder under a language's name is no language: it is passed over at
    // once (a FIFO would otherwise hold REAPER's start-up until something wrote to it).
    if (content.Failure == common::TReadFailure::NotAFile) {
      writelog(content.Error);
      continue;
    }
    const std::string code = CodeOfFileName(name);
    const std::string caption = content.Bytes ? LanguageCaption(*content.Bytes, name) : name;
    const std::string file = caption + "|" + sub + name;
    const int line = IndexOfCode(code);
    if (line < 0) {
      Items.push_back(code + "=" + file);
      continue;
    }
    // A further file of a known code joins its line: "ru=Russian|ru.lng" becomes
    // "ru=Russian|ru.lng"Commands|commands.ru.lng". Init splits at the quote and then at the bar.
    Items[static_cast<size_t>(line)] += "\"" + file;
  }
  // Checked once the whole tree is listed: an ID with no installed files gives way to the first
  // language found.
  if (sub.empty() && !Items.empty() && IndexOfCode(ID) < 0) {
    ID = std::string(LineName(Items.front()));
  }
}

bool TLang::Init(int index) {
  const bool inList = index >= 0 && static_cast<size_t>(index) < Items.size();
  std::string code = inList ? std::string(LineName(Items[static_cast<size_t>(index)])) : "";
  // An index outside the list, or a line without files, falls back to English. If that is not
  // installed either, the function returns false below and the loaded texts stay as they were.
  if (!inList || LineValue(Items[static_cast<size_t>(index)]).empty()) {
    code = "en";
  }
  if (code == fCurrent) {
    return true;
  }
  const int line = IndexOfCode(code);
  if (line < 0 || LineValue(Items[static_cast<size_t>(line)]).empty()) {
    return false;
  }
  fLists.clear();
  Name.clear();
  const std::string keymap = CurrentKeymapName();
  bool result = false;
  for (const std::string& entry : Explode("\"", LineValue(Items[static_cast<size_t>(line)]))) {
    const size_t bar = entry.find('|');
    const std::string caption = entry.substr(0, bar);
    const std::string path = bar == std::string::npos ? std::string() : entry.substr(bar + 1);
    if (!IsKeymapFileFor(path, keymap)) {
      continue;
    }
    ID = code;
    fCurrent = code;
    const common::TReadResult content = ReadLanguageFile(LanguageFilePath(path));
    if (!content.Bytes) {
      writelog(content.Error);
      continue;
    }
    fLists.push_back(ParseLanguageText(*content.Bytes));
    // The last caption that differs from the code wins; one equal to the code is taken only while
    // Name is still empty.
    if (Name.empty() || caption != code) {
      Name = caption;
    }
    result = true;
  }
  return result;
}

void TLang::Next() {
  const int current = IndexOfCode(ID);
  // Wraps to 0 after the last line. An ID that is not listed has index -1 and so also leads to 0.
  const int next = current + 1 < static_cast<int>(Items.size()) ? current + 1 : 0;
  if (!conf) {
    return;
  }
  if (TConfigParam* param = conf->Sections("main").ParamByName("language")) {
    param->SetValue(static_cast<std::int32_t>(next));
  }
}

void TLang::Reload() {
  // Listed again: a compile writes the algorithms' language files, the first compile of a new
  // installation all of them, after the list was made at start-up.
  LoadList();
  // Without this Init would find the code already current and return before reading anything.
  fCurrent.clear();
  Init(IndexOfCode(ID));
}

std::string TLang::Translate(std::string_view key) const {
  return Lookup(key, nullptr);
}

std::string TLang::Lookup(std::string_view key, bool* found) const {
  std::string k(key);
  // Everything up to the first "#" gives way to the prefix, so "#save" is looked up as
  // "_app_save".
  if (const size_t hash = k.find('#'); hash != std::string::npos) {
    k.replace(0, hash + 1, AppPrefix);
  }
  const std::string folded = LowerCaseUtf8(Trim(k));
  std::string result;
  bool isFound = false;
  for (const auto& list : fLists) {
    const auto it = list.find(folded);
    // An empty text, or one that merely repeats the key, counts as untranslated, and the search
    // goes on to the next file.
    if (it != list.end() && !it->second.empty() && it->second != k) {
      result = it->second;
      isFound = true;
      break;
    }
  }
  if (found != nullptr) {
    *found = isFound;
  }
  if (!isFound) {
    result = k;
    // An untranslated "_app_no_profiles" is thus spoken as "no profiles".
    if (k.rfind(AppPrefix, 0) == 0) {
      result = k.substr(AppPrefix.size());
      std::replace(result.begin(), result.end(), '_', ' ');
    }
  }
  std::replace(result.begin(), result.end(), '~', '%');
  return result;
}

bool TLang::Exists(std::string_view key) const {
  // The key is taken as stored: the "#" form that Lookup expands is not expanded here.
  const std::string folded = LowerCaseUtf8(Trim(key));
  return std::any_of(fLists.begin(), fLists.end(), [&](const TLanguageTexts& list) {
    const auto it = list.find(folded);
    return it != list.end() && !it->second.empty() && it->second != key;
  });
}

// Replaces each "[a|b|c]" group by one alternative, or by nothing when the index selects none. By
// gender, three alternatives stand for male, female and neuter; with two, female and neuter share
// the second; a single one is added for female and neuter but not for male.
std::string TLang::SelectVariant(std::string text, std::int64_t index, bool numeric) {
  for (;;) {
    const size_t open = text.find('[');
    const size_t close = open == std::string::npos ? open : text.find(']', open);
    if (close == std::string::npos) {
      return text;
    }
    const std::string group = text.substr(open, close - open + 1);
    const std::vector<std::string> alternatives =
        Explode("|", std::string_view(group).substr(1, group.size() - 2));
    const auto n = static_cast<std::int64_t>(alternatives.size());
    std::int64_t i = index;
    // Negative indexes come from getNumeric for the other genders: -2 is one, -3 few, -1 many.
    // Three alternatives are rotated into that order: -2 gives i = 1, Rotated gives 0, and the
    // increment below gives the first. With two, one and few take them in turn and many gets
    // nothing.
    if (index < 0) {
      i = -index - 1;
      if (n > 2) {
        constexpr std::int64_t Rotated[] = {2, 0, 1};
        i = i <= 2 ? Rotated[i] : i;
      }
    }
    if (n > 2) {
      ++i;
    }
    std::string replacement;
    if (i > 0 && n == 1) {
      replacement = alternatives[0];
    } else if (!numeric && i == 0 && n == 2) {
      replacement = alternatives[0];
    } else if (!numeric && i == 1 && n == 2) {
      replacement = alternatives[1];
    } else if (i >= 1 && i <= n) {
      replacement = alternatives[static_cast<size_t>(i - 1)];
    }
    // Replaces all copies of the group at once. An alternative cannot contain "]", so each round
    // removes at least one and the loop ends.
    ReplaceAll(text, group, replacement);
  }
}

std::string TLang::getVariant(std::string_view key, std::int64_t index, bool numeric) const {
  return SelectVariant(Translate(key), index, numeric);
}

std::string TLang::get(std::string_view key, TGender gender) const {
  return getVariant(key, static_cast<int>(gender), false);
}

std::string TLang::getNum(std::string_view key, TGender gender, std::int32_t number) const {
  return getNumeric(key, gender, number);
}

std::string TLang::getNumeric(std::string_view key, TGender gender, std::int32_t number) const {
  // Widened before negating, because the smallest 32-bit number has no positive counterpart in 32
  // bits.
  const std::int64_t m = number < 0 ? -std::int64_t{number} : number;
  const std::int64_t d = m % 10;
  const std::int64_t h = m % 100;
  // The plural classes: one, few, many; and the variant index of each by gender.
  constexpr TPlural One{0, -2}, Few{1, -3}, Many{2, -1};
  TPlural plural = Many;
  // The last two digits overrule the last one: 1 and 21 are one, 2 and 24 are few, but 11 to 14
  // are many, as are 0 and 5.
  if (d == 1 && h != 11) {
    plural = One;
  } else if (d >= 2 && d <= 4 && (h < 12 || h > 14)) {
    plural = Few;
  }
  bool found = false;
  std::string text = Lookup(key, &found);
  // A key no language file gives a text still speaks the number it was given, after the key's
  // readable form.
  if (!found && text.find('%') == std::string::npos) {
    text += " %d";
  }
  const size_t first = text.find("%d");
  // Only a lone "%d" is filled in; a text with two or more keeps them all.
  if (first != std::string::npos && text.find("%d", first + 2) == std::string::npos) {
    text.replace(first, 2, std::to_string(number));
  }
  return getVariant(text, gender == g_male ? plural.Male : plural.Other, true);
}

std::string TLang::ScriptGet(std::string_view ident, TGender gender, std::int32_t numdecl) const {
  const std::string key = std::string(AppPrefix) + std::string(ident);
  return numdecl == lang_no_numeric ? get(key, gender) : getNum(key, gender, numdecl);
}

} // namespace qev::ext
