// The texts of the user-interface language: the installed languages found in the languages
// folder, the files of the current one, lookups by key, and the grammatical variants chosen by
// gender or by the number being spoken.
#pragma once

#include "extension/host/glob.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qev::ext {

// The key=value texts of one language file: keys folded to lower case, the first line of a key
// winning, lines without "=" ignored.
using TLanguageTexts = std::unordered_map<std::string, std::string>;
TLanguageTexts ParseLanguageText(std::string_view content);
// The caption of a language file's content: its first line's text between "[" and "]", or
// fallback when the first line is not of that form.
std::string LanguageCaption(std::string_view content, const std::string& fallback);

// Stands for "no number" in the scripts' numeric lookups.
inline constexpr std::int32_t lang_no_numeric = -2147483647 - 1;

class TLang {
public:
  TLang();

  // The code and caption of the current language.
  std::string ID = "en";
  std::string Name = "en";
  // One line per installed language, in the order found: code=caption|path, and for each further
  // file of the code a double quote and caption|path. Paths are relative to the languages
  // folder, "\" separated.
  std::vector<std::string> Items;

  // Builds Items from the languages folder (sub: a "\"-ended sub-folder, empty for the top).
  void LoadList(const std::string& sub = {});
  // Makes the language of line index current; false when it has no files to load.
  bool Init(int index);
  // Writes the index of the next language into main/language (loading nothing).
  void Next();
  // Loads the files of the current language again.
  void Reload();

  std::string Translate(std::string_view key) const;
  std::string getVariant(std::string_view key, std::int64_t index, bool numeric) const;
  std::string get(std::string_view key, TGender gender) const;
  std::string getNum(std::string_view key, TGender gender, std::int32_t number) const;
  std::string getNumeric(std::string_view key, TGender gender, std::int32_t number) const;
  static std::string SelectVariant(std::string text, std::int64_t index, bool numeric);
  bool Exists(std::string_view key) const;

  // The script view's get: "_app_" + ident, numeric unless numdecl is lang_no_numeric.
  std::string ScriptGet(std::string_view ident, TGender gender = g_male,
                        std::int32_t numdecl = lang_no_numeric) const;

  // The code of a language file from its name ("commands.ru.lng" is "ru").
  static std::string CodeOfFileName(std::string_view fileName);
  // The current keymap's name as qev.ini holds it ("advanced" when it holds none).
  static std::string CurrentKeymapName();

private:
  int IndexOfCode(std::string_view code) const;
  // Translate, telling whether a loaded file gave the text.
  std::string Lookup(std::string_view key, bool* found) const;

  std::string fCurrent; // the code whose files are loaded
  std::vector<TLanguageTexts> fLists;
};

// The texts of the extension, created at start-up.
extern std::unique_ptr<TLang> lang;

} // namespace qev::ext
