// The client's languages: every text that is shown or spoken is looked up here by key, in the
// user's language. One TCustomLang per client holds the language list, the current table, the
// language's settings, transliteration tables and the local overlay; every script-driven
// interface owns a TLang view that adds the interface's own texts.
#pragma once

#include "client/cross_controls/funcs.langtext.h"
#include "client/scripter/htscriptparse.values.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qev::client {

class TConfigManager;
class THtScriptParser;
class TStrings;
class TStringList;

// The code the language object starts with ("en" at load; the client's start replaces it) and
// the code that requests carry (set whenever a language is selected).
extern std::u16string DefaultLanguageCode;
extern std::u16string CurrentLanguageCode;

// A language that cannot be selected: neither a table file nor a built-in table has its code.
class ELangError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// What the language reads of a script-driven interface: its id text, its own texts (shipped in
// its package and added by scripts), and for room interfaces the control name and title.
class TLangInterface {
public:
  virtual ~TLangInterface() = default;
  virtual std::u16string InterfaceIDText() const = 0;
  // The interface's text of a key; keys are trimmed and compared without regard to case (the
  // language asks with lower-case keys).
  virtual std::optional<std::u16string> LangText(std::u16string_view key) const = 0;
  virtual void SetLangText(std::u16string key, std::u16string value) = 0;
  virtual bool IsRoomInterface() const = 0;
  virtual std::u16string ControlName() const = 0;
  virtual std::u16string Title() const = 0;
};

// Where the client's language object finds its files and the application settings it obeys
// (development.lang_overload, init.translit_symbols). The configuration folder of the language
// settings is the settings store's default folder.
struct TLangPlace {
  std::u16string LangsFolder;
  const TConfigManager* AppSettings = nullptr;
};

// Files and resources larger than this are not read: they arrive from the langs folder, which
// anyone may fill.
constexpr size_t MaxLangFileBytes = size_t{8} << 20;

// A language's table: "key=text" lines read into trimmed, ASCII-lower-case keys and trimmed
// texts; lines with an empty key or text (the bracketed name line among them) dropped, later
// lines winning. The whole text is converted once and every key and text is a piece of it, so a
// table of hundreds of keys costs a few blocks of storage, not a few for each key.
class TLangTable {
public:
  TLangTable() = default;
  explicit TLangTable(std::string_view utf8);
  // The number of keys of the file.
  size_t size() const { return fKeys; }
  // The text of a key of the file; nullopt for one it does not have.
  std::optional<std::u16string_view> Find(std::u16string_view key) const;
  // The text a lookup finds: the key's own, else that of "_app_" followed by the key.
  std::optional<std::u16string_view> FindOrApp(std::u16string_view key) const;

private:
  struct TPiece {
    uint32_t At = 0, Length = 0; // no text: 0 long
  };
  // A key and its "_app_" form share one entry under the key without the prefix ("close" holds
  // the texts of "close" and of "_app_close"): nearly every key of a file is an "_app_" one,
  // which a lookup finds by the rest of its name too, and the table so enters each key once and
  // answers either name with one probe.
  struct TEntry {
    uint32_t Name = 0, NameLength = 0;
    TPiece Own, App;
  };
  std::u16string_view Piece(uint32_t at, uint32_t length) const {
    return std::u16string_view(fText).substr(at, length);
  }
  // The slot of a name in fSlots: its entry's, or the empty one where it would go.
  size_t SlotOf(std::u16string_view name) const;
  const TEntry* EntryOf(std::u16string_view name) const;
  // The text of the key `name` names, with the "_app_" prefix or without.
  std::optional<std::u16string_view> TextOf(std::u16string_view name, bool app) const;
  // Gives a key's text to the entry of its name, made if it is not there yet.
  void Add(uint32_t name, uint32_t nameLength, bool app, TPiece text);

  std::u16string fText;
  std::vector<TEntry> fEntries;
  std::vector<uint32_t> fSlots; // an entry's index + 1; 0 is an empty slot
  size_t fKeys = 0;
};

class TCustomLang : public TObject, public TLangTextSource {
public:
  // The client's language object: ID := DefaultLanguageCode, the language list loaded from the
  // langs folder and LANGS. Throws ELangError when LANGS is missing.
  explicit TCustomLang(TLangPlace place);
  ~TCustomLang() override;
  TCustomLang(const TCustomLang&) = delete;
  TCustomLang& operator=(const TCustomLang&) = delete;
  std::u16string ClassName() const override { return u"TCustomLang"; }

  virtual std::u16string NameFromIndex(int index) const;
  virtual std::u16string TitleFromIndex(int index) const;
  std::u16string Get(std::u16string_view key, int gender, bool flag) override;
  std::u16string GetNum(std::u16string_view key, int gender, int number) override;
  virtual std::u16string GetSrc(std::u16string_view key);
  virtual void AddConst(std::u16string_view key, std::u16string_view value);
  virtual bool Exists(std::u16string_view key) const;
  virtual bool CompareGlobalConsts(const TStrings& list);
  virtual int GetCount() const;

  std::u16string Lookup(std::u16string_view key, int gender, TLangInterface* intf);
  virtual bool SelectLanguage(int index);
  bool Init();
  int CheckGender(std::u16string_view text, int defaultGender) const;
  std::u16string SecondsAgo(uint32_t seconds);
  std::u16string Translit(std::u16string_view text) const;
  bool TranslitExists() const;
  std::u16string ParseConsts(std::u16string_view text);
  bool IsRightToLeft() const;
  TDeclension Declension() const;
  TConfigManager* GetConf() const;
  TStringList* GetOverload() const;
  std::u16string fullID() const;

  // Published properties.
  int Count() const { return GetCount(); }
  TStringList* Items() const;
  std::u16string ID() const override;

  // TLangTextSource, for the references inside templates.
  std::u16string LanguageName(std::u16string_view code) const override;
  std::u16string Lookup(std::u16string_view name, int gender) override;

  // The index of a code in the language list, or -1.
  int IndexOfCode(std::u16string_view code) const;
  // The table of the current language (nothing before a language is selected).
  const TLangTable* Table() const;
  TLangInterface* OwnInterface() const { return fInterface; }
  bool LangOverload() const;
  // Writes the overlay (or deletes its file when it is empty) and drops it.
  void SaveOverload();

protected:
  // A view of `delegate` for one interface.
  TCustomLang(TCustomLang& delegate, TLangInterface* intf);
  TCustomLang& Root() { return fDelegate ? *fDelegate : *this; }
  const TCustomLang& Root() const { return fDelegate ? *fDelegate : *this; }
  void LoadOverload();

  TCustomLang* fDelegate = nullptr;
  TLangInterface* fInterface = nullptr;
  std::u16string fID;
  std::unique_ptr<TStringList> fOverlay;

private:
  void LoadLanguageList();
  void LoadTranslitTable(std::u16string_view code);
  void LoadLangConfig(std::u16string_view code);
  void LoadTable(std::u16string_view code);
  std::u16string Finish(std::u16string_view text, int gender);
  std::u16string LookupKeyOf(std::u16string_view key, int gender, TLangInterface* intf);
  // The lookup chain for a key without "#", k being the key trimmed and lower-cased.
  std::u16string LookupKey(std::u16string_view key, std::u16string_view k, int gender,
                           TLangInterface* intf);
  std::u16string ResolveForms(std::u16string text, int gender, bool flag) const;
  std::u16string LangsFile(std::u16string_view code, std::u16string_view extension) const;

  TLangPlace fPlace;
  std::unique_ptr<TStringList> fList;
  std::shared_ptr<const TLangTable> fTable; // a built-in language's is shared by every start
  std::unique_ptr<TConfigManager> fConf;
  std::vector<std::u16string> fTranslitSources;
  std::vector<std::vector<std::u16string>> fTranslitTargets;
  // Templates refer to other texts; a table whose texts refer to each other in a ring must not
  // recurse without end.
  int fLookupDepth = 0;
};

// The view of the client's language that an interface binds as its script global Lang.
class TLang : public TCustomLang {
public:
  TLang(TCustomLang& delegate, TLangInterface& intf);
  ~TLang() override;
  std::u16string ClassName() const override { return u"TLang"; }
  bool SelectLanguage(int index) override;
};

// Reads the client's own language tables ahead of the first language selected (any thread): a
// built-in table is read once per process and shared by every start.
void PrepareBuiltInLanguageTables();

// The lines of a UTF-8 text (a leading byte-order mark skipped; CR LF, LF or CR ends a line).
std::vector<std::u16string> SplitLangLines(std::string_view utf8);
// A transliteration table: the key characters in load order and their targets.
struct TTranslitTable {
  std::u16string Sources;
  std::vector<std::u16string> Targets;
};
TTranslitTable ParseTranslitTable(std::string_view utf8);
std::u16string TranslitText(std::u16string_view text, const std::u16string& sources,
                            const std::vector<std::u16string>& targets);
// The native name between the first "[" and the following "]" of the first line that has both.
std::optional<std::u16string> LangFileTitle(std::string_view utf8);

// Case mapping of the letters the built-in tables use (Latin, Greek, Cyrillic).
std::u16string LangUpperCase(std::u16string_view text);
std::u16string LangLowerCase(std::u16string_view text);

// The script class TLang with its member handler.
void RegisterLangScript(THtScriptParser& engine);

} // namespace qev::client
