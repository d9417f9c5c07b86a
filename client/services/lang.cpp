// The language object and its per-interface views: the language list, selecting a language
// (table, settings, transliteration, overlay), the lookup chain and the text operations built on
// it.
#include "client/services/lang.h"

#include "client/cross_controls/funcs.h"
#include "client/cross_controls/funcs.iou.h"
#include "client/cross_controls/funcs.system.h"
#include "client/resources/resstore.h"
#include "client/scripter/htscriptparse.library.classes.h"
#include "client/services/config_manager.h"
#include "client/services/memini.h"
#include "common/asciicase.h"
#include "common/utf.h"
#include "platform/textcase.h"

#include <cmath>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace qev::client {

// The code a new language object starts with and moves to the front of its list. Changing it later
// does not affect an object already built.
std::u16string DefaultLanguageCode = u"en";
// Set when the client's own object has selected a language, and empty until then. A view's
// SelectLanguage leaves it alone.
std::u16string CurrentLanguageCode;

namespace {

// Deep enough for any sensible chain of references between texts.
constexpr int MaxLookupDepth = 16;

// Resource names are upper case: "en" with "_INI" gives LANG_EN_INI.
std::string ResourceName(std::u16string_view code, std::string_view suffix) {
  return "LANG_" + common::Utf16ToUtf8(UpperAscii(code)) + std::string(suffix);
}

// The tables of the client's built-in resources, read once per process (a built-in resource never
// changes) and shared by every start; the thread that prepares the first start reads them ahead of
// it. Keyed by the resource's bytes.
struct TBuiltInTables {
  std::mutex Lock;
  std::unordered_map<const char*, std::shared_ptr<const TLangTable>> ByBytes;
};

// The key is the address of the bytes, which works because built-in resources stay in place for
// the life of the process. The lock is held during parsing, so a second thread asking for the same
// table waits for it instead of reading it again. If parsing throws, the slot stays empty and the
// next call tries again.
std::shared_ptr<const TLangTable> KeptTable(std::string_view builtIn) {
  static TBuiltInTables tables;
  std::lock_guard lock(tables.Lock);
  std::shared_ptr<const TLangTable>& table = tables.ByBytes[builtIn.data()];
  if (!table)
    table = std::make_shared<const TLangTable>(builtIn);
  return table;
}

// The table of a resource, or nil when the client has no such resource. One of a store that
// tests put in place of the built-in one is read each time.
std::shared_ptr<const TLangTable> ResourceTable(const std::string& resource) {
  const std::optional<std::string_view> bytes = FindResource(resource);
  if (!bytes)
    return nullptr;
  const std::optional<std::string_view> builtIn = FindBuiltInResource(resource);
  // Address and size are compared, not contents: only the very same bytes may share the kept
  // table.
  if (builtIn && builtIn->data() == bytes->data() && builtIn->size() == bytes->size())
    return KeptTable(*builtIn);
  return std::make_shared<const TLangTable>(*bytes);
}

// A missing file gives nothing, which lets callers fall back to the built-in resource.
std::optional<std::string> ReadLangFile(std::u16string_view path) {
  if (!FileExistsEx(path))
    return std::nullopt;
  return ReadFileBytes(ToFsPath(path), MaxLangFileBytes);
}

// The last line gets its CR LF too. SplitLangLines adds no empty line for it, so a saved list
// reads back with the same lines.
std::string JoinLines(const TStrings& list) {
  std::string out;
  for (int32_t i = 0; i < list.Count(); ++i) {
    out += common::Utf16ToUtf8(list.Get(i));
    out += "\r\n";
  }
  return out;
}

// The code before "=" of a language list line.
std::u16string LineCode(std::u16string_view line) {
  return std::u16string(line.substr(0, std::min(line.find(u'='), line.size())));
}

// Everything after the first "=" is the name, so a name may itself contain "=".
std::u16string LineName(std::u16string_view line) {
  size_t eq = line.find(u'=');
  return eq == std::u16string_view::npos ? std::u16string() : std::u16string(line.substr(eq + 1));
}

// Compared in place: the language list looks a code up against every line it has.
bool SameCode(std::u16string_view a, std::u16string_view b) {
  return common::SameTextAscii(a, b);
}

// The trimmed, ASCII-lower-cased key in one pass.
std::u16string NormalKey(std::u16string_view key) {
  // Everything up to the space character counts as blank, control characters included: "
  // _APP_Title " becomes "_app_title", the form in which TLangTable stores its keys.
  size_t from = 0, to = key.size();
  while (from < to && key[from] <= u' ')
    ++from;
  while (to > from && key[to - 1] <= u' ')
    --to;
  std::u16string k(key.substr(from, to - from));
  for (char16_t& c : k)
    if (c >= u'A' && c <= u'Z')
      c = static_cast<char16_t>(c + 32);
  return k;
}

// Whether a key is already trimmed and without ASCII capitals, as nearly every key is.
bool IsNormalKey(std::u16string_view key) {
  // Lets LookupKeyOf pass the caller's view on without making a copy. It must agree with
  // NormalKey: a key accepted here is one NormalKey would return unchanged.
  if (key.empty())
    return true;
  if (key.front() <= u' ' || key.back() <= u' ')
    return false;
  for (char16_t c : key)
    if (c >= u'A' && c <= u'Z')
      return false;
  return true;
}

// The gender of a text's leading mark (which is removed), or `gender`; most texts have none.
int TakeGenderMark(std::u16string& text, int gender) {
  // A quick look at the first character that is not blank spares unmarked texts the full parsing.
  size_t first = 0;
  while (first < text.size() && text[first] <= u' ')
    ++first;
  if (first == text.size() || text[first] != u'^')
    return gender;
  return ExtractGenderPrefix(text, gender);
}

// Missing settings, a missing section and a missing parameter all read as false.
bool AppFlag(const TConfigManager* settings, std::u16string_view section,
             std::u16string_view name) {
  if (!settings)
    return false;
  const TConfigSection* s = settings->Find(section);
  const TConfigParam* p = s ? s->Find(name) : nullptr;
  return p && p->GetValue().AsBoolean();
}

} // namespace

// Case through the system's Unicode mapping. Transliteration looks letters up by position, so
// there a letter whose other case is not a single unit (German sharp s) keeps its own.
namespace {

char16_t CaseOfChar(char16_t c, platform::TTextCase to) {
  const std::u16string mapped = platform::ChangeTextCase(std::u16string_view(&c, 1), to);
  return mapped.size() == 1 ? mapped[0] : c;
}

std::u16string CaseOfEachChar(std::u16string_view text, platform::TTextCase to) {
  std::u16string out(text);
  for (char16_t& c : out)
    c = CaseOfChar(c, to);
  return out;
}

} // namespace

std::u16string LangUpperCase(std::u16string_view text) {
  return platform::UpperCaseText(text);
}

std::u16string LangLowerCase(std::u16string_view text) {
  return platform::LowerCaseText(text);
}

// Unlike TLangTable, keeps empty lines: "a\r\n\r\nb" gives "a", "" and "b". A leading UTF-8 byte
// order mark is dropped so that it does not stick to the first line.
std::vector<std::u16string> SplitLangLines(std::string_view utf8) {
  if (utf8.substr(0, 3) == "\xEF\xBB\xBF")
    utf8.remove_prefix(3);
  const std::u16string text = common::Utf8ToUtf16(utf8);
  std::vector<std::u16string> lines;
  size_t start = 0;
  // The loop runs one step past the end so that a last line without a line break is stored as
  // well.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != u'\r' && text[i] != u'\n')
      continue;
    if (i < text.size() || start < text.size())
      lines.push_back(text.substr(start, i - start));
    // Steps over the LF of a CR LF pair, which would otherwise count as an extra empty line.
    if (i + 1 < text.size() && text[i] == u'\r' && text[i + 1] == u'\n')
      ++i;
    start = i + 1;
  }
  return lines;
}

namespace {

constexpr std::u16string_view AppPrefix = u"_app_";

size_t KeyHash(std::u16string_view key) {
  return std::hash<std::u16string_view>{}(key);
}

} // namespace

// Keeps the whole text once and records keys and values as offsets into it, so no string is
// allocated per line. The offsets stay right because the text is changed in place but never
// resized.
TLangTable::TLangTable(std::string_view utf8) {
  if (utf8.substr(0, 3) == "\xEF\xBB\xBF")
    utf8.remove_prefix(3);
  fText = common::Utf8ToUtf16(utf8);
  // About one key for every 16 units of text at most: the table seldom grows while it is read.
  size_t slots = 16;
  // The slot count must stay a power of two, since SlotOf masks the hash with size minus one. A
  // text of 16,000 units gets 2,048 slots, which Add enlarges once there are more than 1,024
  // entries.
  while (slots < fText.size() / 8)
    slots *= 2;
  fSlots.assign(slots, 0);
  const std::u16string_view text(fText);
  // CR LF, LF and CR end a line; a line without "=" (an empty one among them) adds nothing.
  for (size_t start = 0; start < text.size();) {
    // One pass finds the line's end and its first "="; letters, above all three, pass at once.
    size_t end = start, eq = std::u16string_view::npos;
    for (; end < text.size(); ++end) {
      const char16_t c = text[end];
      if (c > u'=')
        continue;
      if (c == u'\r' || c == u'\n')
        break;
      if (c == u'=' && eq == std::u16string_view::npos)
        eq = end;
    }
    const size_t lineStart = start;
    // A CR LF pair moves on by two, a lone CR or LF by one. For a last line without a break this
    // goes one past the end, which ends the loop.
    start = end + (end + 1 < text.size() && text[end] == u'\r' && text[end + 1] == u'\n' ? 2 : 1);
    if (eq == std::u16string_view::npos)
      continue;
    const std::u16string_view key = TrimmedView(text.substr(lineStart, eq - lineStart));
    const std::u16string_view value = TrimmedView(text.substr(eq + 1, end - eq - 1));
    // A key with a blank value counts as missing. This keeps length zero free to mean "no text" in
    // the entries.
    if (key.empty() || value.empty())
      continue;
    // The key is lower-cased where it stands: the text is the table's own.
    const auto keyAt = static_cast<uint32_t>(key.data() - text.data());
    for (size_t i = keyAt; i < keyAt + key.size(); ++i)
      fText[i] = common::LowerAsciiChar(fText[i]);
    // Tested after lower-casing, so "_APP_" is recognised too. The prefix is cut from the name:
    // "ok=Y" and "_app_ok=Yes" share the entry "ok", the first as its Own text and the second as
    // its App text.
    const bool app = text.substr(keyAt, key.size()).starts_with(AppPrefix);
    const auto prefix = static_cast<uint32_t>(app ? AppPrefix.size() : 0);
    Add(keyAt + prefix, static_cast<uint32_t>(key.size()) - prefix, app,
        {static_cast<uint32_t>(value.data() - text.data()), static_cast<uint32_t>(value.size())});
  }
}

// Gives the slot that holds the name, or the free slot where it belongs. A slot holds the entry's
// index plus one, and zero means free. On a collision the search moves to the next slot and wraps
// round; it ends because Add keeps at least half the slots free.
size_t TLangTable::SlotOf(std::u16string_view name) const {
  const size_t mask = fSlots.size() - 1;
  for (size_t slot = KeyHash(name) & mask;; slot = (slot + 1) & mask) {
    const uint32_t at = fSlots[slot];
    if (at == 0)
      return slot;
    const TEntry& e = fEntries[at - 1];
    if (Piece(e.Name, e.NameLength) == name)
      return slot;
  }
}

const TLangTable::TEntry* TLangTable::EntryOf(std::u16string_view name) const {
  // A default-constructed table has no slots, and SlotOf's mask would then be meaningless.
  if (fSlots.empty())
    return nullptr;
  const uint32_t at = fSlots[SlotOf(name)];
  return at == 0 ? nullptr : &fEntries[at - 1];
}

// Finds or creates the entry for the name and sets one of its two texts. The constructor must have
// sized fSlots first.
void TLangTable::Add(uint32_t name, uint32_t nameLength, bool app, TPiece text) {
  uint32_t& at = fSlots[SlotOf(Piece(name, nameLength))];
  if (at == 0) {
    fEntries.push_back({name, nameLength, {}, {}});
    at = static_cast<uint32_t>(fEntries.size());
  }
  // A later line of the same key wins.
  TPiece& piece = app ? fEntries[at - 1].App : fEntries[at - 1].Own;
  // Counts a key when it gets its first text, so a repeated line adds nothing while the plain and
  // the "_app_" form count separately.
  fKeys += piece.Length == 0;
  piece = text;
  if (fEntries.size() * 2 <= fSlots.size())
    return;
  // Doubles the slots once more than half are taken: with 16 slots, the ninth entry brings 32.
  // Entries keep their indexes, so only the slots are filled anew. The reference `at` is invalid
  // from here on.
  fSlots.assign(fSlots.size() * 2, 0);
  for (size_t i = 0; i < fEntries.size(); ++i)
    fSlots[SlotOf(Piece(fEntries[i].Name, fEntries[i].NameLength))] = static_cast<uint32_t>(i + 1);
}

// An entry may exist for the sake of its other form alone, so the length is checked as well as the
// entry.
std::optional<std::u16string_view> TLangTable::TextOf(std::u16string_view name, bool app) const {
  const TEntry* e = EntryOf(name);
  const TPiece* piece = !e ? nullptr : app ? &e->App : &e->Own;
  if (!piece || piece->Length == 0)
    return std::nullopt;
  return Piece(piece->At, piece->Length);
}

// Strict lookup: "_app_ok" finds just the App text and "ok" just the Own text, with no fallback
// between them. CompareGlobalConsts relies on this to tell the two apart.
std::optional<std::u16string_view> TLangTable::Find(std::u16string_view key) const {
  if (key.starts_with(AppPrefix))
    return TextOf(key.substr(AppPrefix.size()), true);
  return TextOf(key, false);
}

std::optional<std::u16string_view> TLangTable::FindOrApp(std::u16string_view key) const {
  if (!key.starts_with(AppPrefix)) {
    // The common case, one probe: a key and its "_app_" form share their entry.
    const TEntry* e = EntryOf(key);
    if (!e)
      return std::nullopt;
    const TPiece& piece = e->Own.Length != 0 ? e->Own : e->App;
    if (piece.Length == 0)
      return std::nullopt;
    return Piece(piece.At, piece.Length);
  }
  // A key that already has the prefix is tried as it stands, then with a second "_app_" in front,
  // the same fallback that plain keys get.
  if (std::optional<std::u16string_view> own = Find(key))
    return own;
  return TextOf(key, true);
}

// Sources and Targets run in parallel: the letter at position i becomes Targets[i]. Lines whose
// key is not exactly one UTF-16 unit are skipped. An empty target is kept and makes the letter
// disappear.
TTranslitTable ParseTranslitTable(std::string_view utf8) {
  TTranslitTable table;
  for (const auto& line : SplitLangLines(utf8)) {
    size_t eq = line.find(u'=');
    if (eq == std::u16string::npos || eq == 0)
      continue;
    std::u16string key = TrimStr(std::u16string_view(line).substr(0, eq));
    if (key.size() != 1)
      continue;
    table.Sources += key;
    table.Targets.push_back(TrimStr(std::u16string_view(line).substr(eq + 1)));
  }
  return table;
}

std::u16string TranslitText(std::u16string_view text, const std::u16string& sources,
                            const std::vector<std::u16string>& targets) {
  // Mapped unit by unit so that positions still match `sources` and `targets`; mapping the whole
  // string could change its length.
  const std::u16string upperSources = CaseOfEachChar(sources, platform::TTextCase::Upper);
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    size_t p = sources.find(c);
    bool upper = false;
    // The letter is tried as listed first and as a capital second. With "ш=sh", "ш" gives "sh" and
    // "Ш" gives "Sh", because only the first unit of the target is raised.
    if (p == std::u16string::npos) {
      p = upperSources.find(c);
      upper = p != std::u16string::npos;
    }
    // Letters without an entry pass through unchanged, which leaves digits, blanks and Latin text
    // alone unless a table lists them.
    if (p == std::u16string::npos || p >= targets.size()) {
      out += c;
      continue;
    }
    std::u16string target = targets[p];
    if (upper && !target.empty())
      target[0] = CaseOfChar(target[0], platform::TTextCase::Upper);
    out += target;
  }
  return out;
}

// The title is the first bracketed piece anywhere in a line, so "[English]" gives "English". A
// line with "[" but no later "]" is passed over and the search goes on.
std::optional<std::u16string> LangFileTitle(std::string_view utf8) {
  for (const auto& line : SplitLangLines(utf8)) {
    size_t open = line.find(u'[');
    if (open == std::u16string::npos)
      continue;
    size_t close = line.find(u']', open + 1);
    if (close != std::u16string::npos)
      return line.substr(open + 1, close - open - 1);
  }
  return std::nullopt;
}

// --- The client's language object -------------------------------------------------------------

TCustomLang::TCustomLang(TLangPlace place)
    : fID(DefaultLanguageCode), fPlace(std::move(place)), fList(std::make_unique<TStringList>()) {
  // Just the list is loaded here. Until a language is selected there is no table, and lookups in
  // it fall back to the key itself.
  LoadLanguageList();
  int index = IndexOfCode(fID);
  // Puts the starting language first. Index 0 is already in place, and -1 means the list does not
  // have it.
  if (index > 0) {
    std::u16string line = fList->Get(index);
    fList->Delete(index);
    fList->Insert(0, std::move(line));
  }
}

// A view has no list, table or settings of its own and reaches the delegate's through Root(). It
// holds a plain pointer, so the delegate must outlive it, including the view's destructor, which
// may still save an overlay.
TCustomLang::TCustomLang(TCustomLang& delegate, TLangInterface* intf)
    : fDelegate(&delegate), fInterface(intf), fID(delegate.fID) {}

TCustomLang::~TCustomLang() {
  SaveOverload();
}

// Lists the .lng files of the langs folder in sorted order, then merges the built-in LANGS. For a
// code in both, the built-in line takes over the file's place: "de=Mine" from de.lng becomes
// "de=Deutsch" if LANGS says so, at the same position.
void TCustomLang::LoadLanguageList() {
  fList->Clear();
  // The lines are gathered first and join the list at once.
  std::vector<std::u16string> lines;
  if (FolderExists(fPlace.LangsFolder)) {
    for (const auto& name : SortStrings(GetFiles(fPlace.LangsFolder, false))) {
      // The length check also drops a file named just ".lng", which would give an empty code.
      if (name.size() <= 4 || LowerAscii(name.substr(name.size() - 4)) != u".lng")
        continue;
      auto bytes = ReadLangFile(JoinPathU(fPlace.LangsFolder, name));
      std::optional<std::u16string> title = bytes ? LangFileTitle(*bytes) : std::nullopt;
      // A file without a readable title is listed under its full file name, extension included.
      lines.push_back(name.substr(0, name.size() - 4) + u"=" + title.value_or(name));
    }
  }
  auto langs = FindResource("LANGS");
  if (!langs)
    throw ELangError("the language list LANGS is missing");
  std::vector<std::u16string> builtIn = SplitLangLines(*langs);
  // Each code's first line, as IndexOfCode finds it, without a walk of the list per line.
  std::unordered_map<std::u16string, size_t> firstOfCode;
  firstOfCode.reserve(lines.size() + builtIn.size());
  // emplace does not overwrite, so when two files differ just in the case of their code, the first
  // stays the one found.
  for (size_t i = 0; i < lines.size(); ++i)
    firstOfCode.emplace(LowerAscii(LineCode(lines[i])), i);
  for (auto& line : builtIn) {
    std::u16string code = LineCode(line);
    if (TrimmedView(code).empty())
      continue;
    // The position is recorded before the line is pushed, so lines.size() is exactly the index the
    // new line will get.
    const auto [at, added] = firstOfCode.emplace(LowerAscii(code), lines.size());
    if (added)
      lines.push_back(std::move(line));
    else
      lines[at->second] = std::move(line);
  }
  fList->AppendMoved(lines.data(), lines.size());
}

// Gives -1 for an unknown code, which NameFromIndex and SelectLanguage accept and turn into an
// empty code and a refusal.
int TCustomLang::IndexOfCode(std::u16string_view code) const {
  const TStringList& list = *Root().fList;
  for (int32_t i = 0; i < list.Count(); ++i)
    if (SameCode(LineCode(list.Get(i)), code))
      return i;
  return -1;
}

std::u16string TCustomLang::NameFromIndex(int index) const {
  if (!fDelegate && !fList)
    return {};
  const TStringList& list = *Root().fList;
  if (index < 0 || index >= list.Count())
    return {};
  return LineCode(list.Get(index));
}

std::u16string TCustomLang::TitleFromIndex(int index) const {
  const TStringList& list = *Root().fList;
  if (index < 0 || index >= list.Count())
    return {};
  return LineName(list.Get(index));
}

int TCustomLang::GetCount() const {
  return Root().fList->Count();
}

TStringList* TCustomLang::Items() const {
  return Root().fList.get();
}

std::u16string TCustomLang::ID() const {
  return Root().fID;
}

std::u16string TCustomLang::LanguageName(std::u16string_view code) const {
  int index = IndexOfCode(code);
  return index < 0 ? std::u16string() : TitleFromIndex(index);
}

// The pointer does not keep the table alive: selecting another language may free it, so it should
// not be stored.
const TLangTable* TCustomLang::Table() const {
  return Root().fTable.get();
}

bool TCustomLang::LangOverload() const {
  // Without a langs folder there is nowhere to read or keep a developer's files.
  return !Root().fPlace.LangsFolder.empty() &&
         AppFlag(Root().fPlace.AppSettings, u"development", u"lang_overload");
}

std::u16string TCustomLang::LangsFile(std::u16string_view code,
                                      std::u16string_view extension) const {
  return JoinPathU(Root().fPlace.LangsFolder, std::u16string(code) + std::u16string(extension));
}

// --- Selecting a language -----------------------------------------------------------------------

void TCustomLang::LoadTranslitTable(std::u16string_view code) {
  std::optional<std::string> bytes;
  if (LangOverload())
    bytes = ReadLangFile(LangsFile(code, u".lat"));
  if (!bytes) {
    auto resource = FindResource(ResourceName(code, "_LAT"));
    if (resource)
      bytes = std::string(*resource);
  }
  if (!bytes || SplitLangLines(*bytes).empty())
    return;
  TTranslitTable table = ParseTranslitTable(*bytes);
  fTranslitSources.push_back(std::move(table.Sources));
  fTranslitTargets.push_back(std::move(table.Targets));
}

void TCustomLang::LoadLangConfig(std::u16string_view code) {
  // A language whose texts are borrowed from English borrows its grammar settings too, unless
  // it ships its own.
  std::optional<std::string_view> resource = FindResource(ResourceName(code, "_INI"));
  if (!resource && !FindResource(ResourceName(code, "")))
    resource = FindResource("LANG_EN_INI");
  TMemIniFile ini;
  if (resource)
    ini.SetText(*resource);
  auto conf = std::make_unique<TConfigManager>(code);
  TConfigSection& main = conf->get(u"main");
  struct Setting {
    const char16_t* Name;
    std::vector<const char16_t*> Values;
  };
  // The order of the values is fixed by their readers: IsRightToLeft tests for 1, "rtl", and
  // Declension reads 1 as english and 2 as arabic.
  const Setting settings[] = {{u"direction", {u"ltr", u"rtl"}},
                              {u"declension", {u"russian", u"english", u"arabic"}}};
  for (const auto& setting : settings) {
    // The first value is the default when the setting is missing or unknown. " Arabic " is trimmed
    // and lower-cased, matches the third declension value and gives 2.
    int32_t def = 0;
    if (auto text = ini.ReadString(u"main", setting.Name))
      for (size_t i = 0; i < setting.Values.size(); ++i)
        if (LowerAscii(TrimStr(*text)) == setting.Values[i])
          def = static_cast<int32_t>(i);
    TConfigParam& p = main.addLocalParam(setting.Name, cpEnum, def);
    for (const char16_t* value : setting.Values)
      p.addEnum(value);
  }
  conf->Load();
  // Replaced once loading has succeeded, so an exception leaves the former settings in use.
  // Pointers taken earlier from GetConf end here.
  fConf = std::move(conf);
}

// Tries a developer's .lng file, then the code's own resource, then English for a code that LANGS
// names. A code that none of these covers throws, and fTable keeps what it had.
void TCustomLang::LoadTable(std::u16string_view code) {
  if (LangOverload()) {
    if (auto bytes = ReadLangFile(LangsFile(code, u".lng"))) {
      fTable = std::make_shared<const TLangTable>(*bytes);
      return;
    }
  }
  std::shared_ptr<const TLangTable> table = ResourceTable(ResourceName(code, ""));
  // Languages of the built-in list without a table of their own speak English.
  if (auto langs = table ? std::nullopt : FindResource("LANGS")) {
    for (const auto& line : SplitLangLines(*langs))
      if (SameCode(LineCode(line), code)) {
        table = ResourceTable("LANG_EN");
        break;
      }
  }
  if (!table)
    throw ELangError("no language table for the code " + common::Utf16ToUtf8(code));
  fTable = std::move(table);
}

void PrepareBuiltInLanguageTables() {
  // Every language of the built-in list without a table of its own uses the English one.
  if (const std::optional<std::string_view> english = FindBuiltInResource("LANG_EN"))
    KeptTable(*english);
}

// Loads everything that belongs to the language in a fixed order and publishes the code last. A
// bad index is refused before anything changes.
bool TCustomLang::SelectLanguage(int index) {
  if (index < 0 || index >= fList->Count())
    return false;
  const std::u16string code = NameFromIndex(index);
  fTranslitSources.clear();
  fTranslitTargets.clear();
  if (AppFlag(fPlace.AppSettings, u"init", u"translit_symbols")) {
    LoadTranslitTable(code);
    // These tables follow the language's own, so its own spelling of a shared letter is applied
    // first and the others pick up letters it left.
    for (const char16_t* other : {u"be", u"uk", u"sr", u"ru"})
      if (!SameCode(other, code))
        LoadTranslitTable(other);
  }
  LoadLangConfig(code);
  // Drops the old texts first: if LoadTable throws, lookups find an empty table instead of the
  // previous language's.
  fTable = std::make_shared<const TLangTable>();
  // Must come before fID changes, because the overlay file is named after fID. LoadOverload needs
  // the new fID for the same reason.
  SaveOverload();
  LoadTable(code);
  fID = code;
  CurrentLanguageCode = fID;
  LoadOverload();
  return true;
}

void TCustomLang::LoadOverload() {
  if (!LangOverload())
    return;
  // Created even when there is no file, so that GetOverload has a list in which a developer can
  // start making changes.
  fOverlay = std::make_unique<TStringList>();
  if (auto bytes = ReadLangFile(LangsFile(fID, u".ovl")))
    for (auto& line : SplitLangLines(*bytes))
      fOverlay->Add(std::move(line));
}

// Writes the overlay out and lets go of it; without one there is nothing to do. The list is
// dropped even when writing fails, so unsaved changes are then lost.
void TCustomLang::SaveOverload() {
  if (!fOverlay)
    return;
  const std::u16string folder = Root().fPlace.LangsFolder;
  const std::u16string path = LangsFile(fID, u".ovl");
  try {
    // An overlay without any text is not kept as an empty file; the old file is deleted instead.
    if (!TrimStr(fOverlay->GetText()).empty()) {
      std::filesystem::create_directories(ToFsPath(folder));
      WriteFileReplacing(ToFsPath(path), JoinLines(*fOverlay));
    } else {
      DeleteFileSafe(path);
    }
    // Removes the langs folder when nothing is left in it. After a successful write the new file
    // keeps it in place.
    if (FolderExists(folder) && GetFiles(folder, false).empty() &&
        GetFolders(folder, false).empty())
      DeleteFolder(folder);
  } catch (const std::exception&) {
    // The overlay is a developer's convenience; failing to keep it must not stop the client.
  }
  fOverlay.reset();
}

// Selects the starting language on the client's object. A view passes the call on, since the
// tables belong to the delegate.
bool TCustomLang::Init() {
  if (fDelegate)
    return fDelegate->Init();
  return SelectLanguage(IndexOfCode(fID));
}

// --- Lookups ------------------------------------------------------------------------------------

std::u16string TCustomLang::Translit(std::u16string_view text) const {
  const TCustomLang& root = Root();
  std::u16string out(text);
  // Each table works on the output of the one before, so the order in which SelectLanguage loaded
  // them matters.
  for (size_t i = 0; i < root.fTranslitSources.size(); ++i)
    out = TranslitText(out, root.fTranslitSources[i], root.fTranslitTargets[i]);
  return out;
}

std::u16string TCustomLang::Finish(std::u16string_view text, int gender) {
  // Templates mark everything they change with "{" or a backslash; other texts only lose their
  // outer blanks.
  if (text.find_first_of(u"{\\") == std::u16string_view::npos) {
    std::u16string plain = TrimStr(text);
    return Root().fTranslitSources.empty() ? plain : Translit(plain);
  }
  // Formatting can look up further texts and come back here, and two texts that name each other
  // would never end. Up to 17 nested calls are formatted; the next one returns its text as it is.
  // The count is kept per object.
  if (fLookupDepth > MaxLookupDepth)
    return std::u16string(text);
  ++fLookupDepth;
  std::u16string out;
  try {
    // The depth must be restored when formatting throws too, or later lookups would count from too
    // high and stop being formatted.
    out = Translit(FormatLangText(text, gender, this));
  } catch (...) {
    --fLookupDepth;
    throw;
  }
  --fLookupDepth;
  return out;
}

std::u16string TCustomLang::ResolveForms(std::u16string text, int gender, bool flag) const {
  // Forms are written in brackets, so a text without "[" needs no parsing.
  if (text.find(u'[') == std::u16string::npos)
    return text;
  return ApplyGenderForms(text, gender, flag, Declension());
}

// Looks up one key or several joined by "#". With a = "Hi %s!", b = "dear" and c = "Ann", the key
// a#b#c builds the heads "Hi " and "dear ", then "Ann", then the tails, giving "Hi dear Ann!". A
// part without a text stands for itself.
std::u16string TCustomLang::Lookup(std::u16string_view key, int gender, TLangInterface* intf) {
  if (key.find(u'#') != std::u16string_view::npos) {
    // a#b#c is a joined with (b joined with c), where joining puts the right part in place of the
    // left's first "%s" or after it with a space. Each left part thus adds a head before the
    // rightmost part and a tail after it, which builds any number of parts in linear time.
    std::u16string heads;
    std::vector<std::u16string> tails;
    size_t start = 0;
    for (size_t hash = key.find(u'#'); hash != std::u16string_view::npos;
         start = hash + 1, hash = key.find(u'#', start)) {
      std::u16string left = LookupKeyOf(key.substr(start, hash - start), gender, intf);
      const size_t p = left.find(u"%s");
      if (p == std::u16string::npos) {
        heads += left;
        heads += u' ';
        tails.emplace_back();
      } else {
        heads.append(left, 0, p);
        tails.push_back(left.substr(p + 2));
      }
    }
    heads += LookupKeyOf(key.substr(start), gender, intf);
    // The tails close in reverse, as nested brackets do: the tail of the first part comes last.
    for (auto it = tails.rbegin(); it != tails.rend(); ++it)
      heads += *it;
    return heads;
  }
  return LookupKeyOf(key, gender, intf);
}

// Passes both the key as given, which is the answer when nothing is found, and its normal form,
// which is used for searching. The temporary normal key lives until LookupKey returns its own
// string.
std::u16string TCustomLang::LookupKeyOf(std::u16string_view key, int gender, TLangInterface* intf) {
  if (IsNormalKey(key))
    return LookupKey(key, key, gender, intf);
  return LookupKey(key, NormalKey(key), gender, intf);
}

// Searches from the most specific source to the most general: this object's overlay, the
// delegate's overlay for the interface, the interface's own texts, then the delegate and its
// table. Blank texts are passed over as if missing. `k` must already be trimmed and lower-cased.
std::u16string TCustomLang::LookupKey(std::u16string_view key, std::u16string_view k, int gender,
                                      TLangInterface* intf) {
  auto usable = [](const std::u16string& t) { return !TrimStr(t).empty(); };
  if (fOverlay) {
    std::u16string t = fOverlay->GetValue(u"app." + std::u16string(k));
    if (usable(t))
      return Finish(t, gender);
  }
  // In the delegate's overlay, "app." marks texts for the whole client, while an interface's own
  // texts stand under its id, as id.key.
  if (fDelegate && fDelegate->fOverlay && intf) {
    std::u16string t =
        fDelegate->fOverlay->GetValue(intf->InterfaceIDText() + u"." + std::u16string(k));
    if (usable(t))
      return Finish(t, gender);
  }
  if (intf) {
    std::optional<std::u16string> t = intf->LangText(k);
    if (t && usable(*t))
      return Finish(*t, gender);
  }
  // A view has no table, so the search goes on in the delegate, with the interface still passed
  // along for the room title below.
  if (fDelegate)
    return fDelegate->LookupKey(key, k, gender, intf);
  std::u16string result;
  if (!fTable) {
    result = std::u16string(key);
  } else {
    if (const std::optional<std::u16string_view> text = fTable->FindOrApp(k))
      result = Finish(*text, gender);
  }
  // A room whose control name was asked for, and which has no text under it, is shown by its
  // title. Without this the bare control name would appear.
  if ((result == key || result.empty()) && intf && intf->IsRoomInterface() &&
      LowerAscii(intf->ControlName()) == k)
    result = intf->Title();
  // The key is returned as the caller wrote it, with its capitals and blanks, not in its normal
  // form.
  if (result.empty())
    result = std::u16string(key);
  return result;
}

std::u16string TCustomLang::Lookup(std::u16string_view name, int gender) {
  return Lookup(name, gender, fInterface);
}

// Looks a text up, takes off its gender mark and resolves its gender forms. In a view the mark
// found on the text decides the gender; an unknown marked key comes back whole, so its own mark
// still counts.
std::u16string TCustomLang::Get(std::u16string_view key, int gender, bool flag) {
  if (fDelegate) {
    std::u16string text = Lookup(key, gender, fInterface);
    int g = TakeGenderMark(text, gender);
    return ResolveForms(std::move(text), g, flag);
  }
  std::u16string k(key);
  // On the client's object the key may carry the mark, which has to go before the search because
  // the table's keys do not include it.
  int g = TakeGenderMark(k, gender);
  std::u16string text = Lookup(k, g, nullptr);
  // The text's own gender mark is not for the user's ears, whatever gender the key gave.
  TakeGenderMark(text, g);
  return ResolveForms(std::move(text), g, flag);
}

std::u16string TCustomLang::GetNum(std::u16string_view key, int gender, int number) {
  std::u16string text = Lookup(key, gender, fInterface);
  int g = TakeGenderMark(text, gender);
  int c = ApplyNumberForms(text, g != 0, number, Declension());
  // The text with its number form chosen goes through Get as if it were a key. Normally no such
  // key exists, so it comes back as it is and has its gender forms resolved with the result of the
  // number step.
  return Get(text, c, true);
}

// Leaves gender marks and bracketed forms in the text, for callers that want to work on them.
std::u16string TCustomLang::GetSrc(std::u16string_view key) {
  return Lookup(key, 0, fInterface);
}

void TCustomLang::AddConst(std::u16string_view key, std::u16string_view value) {
  if (fInterface)
    fInterface->SetLangText(TrimStr(key), TrimStr(value));
}

// Tells whether the interface or the table has the key, either form of it in the table. Overlays
// are not asked, and a key joined with "#" is not split.
bool TCustomLang::Exists(std::u16string_view key) const {
  const std::u16string k = LowerAscii(TrimStr(key));
  if (fInterface && fInterface->LangText(k))
    return true;
  const auto* table = Table();
  return table && table->FindOrApp(k);
}

int TCustomLang::CheckGender(std::u16string_view text, int defaultGender) const {
  // Works on a copy because reading the mark also removes it.
  std::u16string t(text);
  return ExtractGenderPrefix(t, defaultGender);
}

std::u16string TCustomLang::ParseConsts(std::u16string_view text) {
  return FormatLangText(text, 0, this);
}

TConfigManager* TCustomLang::GetConf() const {
  return Root().fConf.get();
}

// A view's own overlay hides the delegate's. The result is null when neither has one, and the
// pointer ends with the next SaveOverload.
TStringList* TCustomLang::GetOverload() const {
  if (fOverlay)
    return fOverlay.get();
  return fDelegate ? fDelegate->GetOverload() : nullptr;
}

bool TCustomLang::IsRightToLeft() const {
  const TConfigManager* conf = GetConf();
  const TConfigSection* main = conf ? conf->Find(u"main") : nullptr;
  const TConfigParam* p = main ? main->Find(u"direction") : nullptr;
  return p && p->GetValue().AsInt64() == 1;
}

TDeclension TCustomLang::Declension() const {
  const TConfigManager* conf = GetConf();
  const TConfigSection* main = conf ? conf->Find(u"main") : nullptr;
  const TConfigParam* p = main ? main->Find(u"declension") : nullptr;
  // Missing settings read as 0, which the next line turns into russian, the same as the default in
  // LoadLangConfig.
  const int64_t v = p ? p->GetValue().AsInt64() : 0;
  return v == 1 ? TDeclension::english : (v == 2 ? TDeclension::arabic : TDeclension::russian);
}

// Decided by the language code alone; the declension setting plays no part. Codes not named here
// count as english.
std::u16string TCustomLang::fullID() const {
  const std::u16string id = LowerAscii(ID());
  if (id == u"ru" || id == u"by" || id == u"ua")
    return u"russian";
  if (id == u"tr")
    return u"turkish";
  if (id == u"fa")
    return u"arabic";
  return u"english";
}

// Asks about this object's own code, which in a view can differ from the delegate's. It does not
// check whether transliteration is switched on.
bool TCustomLang::TranslitExists() const {
  if (LangOverload() && FileExistsEx(LangsFile(fID, u".lat")))
    return true;
  auto resource = FindResource(ResourceName(fID, "_LAT"));
  return resource && !resource->empty();
}

// Compares a list of key=text lines with the loaded table and returns true when they agree. If
// they differ, the list is written as the language's .lng file; if not, such a file is removed.
// Keys the table has but the list lacks go unnoticed.
bool TCustomLang::CompareGlobalConsts(const TStrings& list) {
  if (fDelegate) {
    // A view set to another language cannot be compared, since the table is the delegate's.
    if (fID != fDelegate->fID)
      return false;
    return fDelegate->CompareGlobalConsts(list);
  }
  if (!fTable)
    return true;
  auto tableText = [&](const std::u16string& key) {
    const std::optional<std::u16string_view> text = fTable->Find(key);
    return text ? TrimStr(*text) : std::u16string();
  };
  auto overlayHas = [&](const std::u16string& key) {
    return fOverlay && !TrimStr(fOverlay->GetValue(key)).empty();
  };
  bool differ = false;
  for (int32_t i = 0; i < list.Count() && !differ; ++i) {
    const std::u16string line = list.Get(i);
    const size_t eq = std::min(line.find(u'='), line.size());
    const std::u16string k = LowerAscii(TrimStr(std::u16string_view(line).substr(0, eq)));
    if (k.empty())
      continue;
    std::u16string t = tableText(k);
    // A key without a plain text is compared with its "_app_" text, unless the overlay replaces
    // it: for "ok", an overlay line "app.ok" skips the comparison. A key found nowhere counts as
    // an empty text, which equals a line without a value.
    if (t.empty()) {
      if (overlayHas(u"app." + k))
        continue;
      t = tableText(u"_app_" + k);
    }
    if (!t.empty() && overlayHas(k))
      continue;
    const std::u16string value =
        eq < line.size() ? TrimStr(std::u16string_view(line).substr(eq + 1)) : std::u16string();
    // The first difference is logged and ends the loop, as one is enough to have the whole list
    // written.
    if (t != value) {
      WriteLog(k + u"\r" + t + u"\r" + value);
      differ = true;
    }
  }
  const std::u16string folder = fPlace.LangsFolder;
  if (folder.empty())
    return !differ;
  const std::u16string path = LangsFile(fID, u".lng");
  if (differ) {
    std::error_code error;
    std::filesystem::create_directories(ToFsPath(folder), error);
    WriteFileReplacing(ToFsPath(path), JoinLines(list));
    return false;
  }
  // The built texts already match, so the file would add nothing and is deleted, along with the
  // folder if that leaves it empty.
  if (FileExistsEx(path)) {
    DeleteFileSafe(path);
    if (GetFiles(folder, false).empty() && GetFolders(folder, false).empty())
      DeleteFolder(folder);
  }
  return true;
}

// Words an age by steps, each test relying on the earlier ones having returned. 44 seconds is
// "just now", 45 to 89 is about a minute, and 90 seconds is 1 whole minute.
std::u16string TCustomLang::SecondsAgo(uint32_t s) {
  if (s < 45)
    return Get(u"_app_time_just_now", 0, false);
  if (s < 90)
    return Get(u"_app_time_about_a_minute_ago", 0, false);
  const uint32_t m = s / 60;
  // Gender 1 applies here where the other counts pass 0, unless the text has a mark of its own.
  if (m < 45)
    return GetNum(u"_app_time_minute_ago", 1, static_cast<int>(m));
  if (m < 90)
    return Get(u"_app_time_about_an_hour_ago", 0, false);
  // From 90 minutes on, hours are cut down, not rounded: 90 to 119 minutes count as 1 hour.
  const uint32_t h = m / 60;
  if (h < 24)
    return GetNum(u"_app_time_hours_ago", 0, static_cast<int>(h));
  if (h < 42)
    return Get(u"_app_time_a_day_ago", 0, false);
  // Days are rounded, not cut: 42 hours is 1.75 days and is shown as 2, which follows on from "a
  // day ago" for 24 to 41 hours.
  const uint32_t d = static_cast<uint32_t>(RoundHalfEven(h / 24.0));
  if (d < 30)
    return GetNum(u"_app_time_a_days_ago", 0, static_cast<int>(d));
  if (d < 45)
    return Get(u"_app_time_about_a_month_ago", 0, false);
  // Months are whole blocks of 30 days, so 45 days gives 1 and 364 days gives 12.
  if (d < 365)
    return GetNum(u"_app_time_months_ago", 0, static_cast<int>(d / 30));
  if (d < 500)
    return Get(u"_app_time_about_a_year_ago", 0, false);
  return GetNum(u"_app_time_years_ago", 0, static_cast<int>(RoundHalfEven(d / 365.0)));
}

// --- Views
// ----------------------------------------------------------------------------------------

TLang::TLang(TCustomLang& delegate, TLangInterface& intf) : TCustomLang(delegate, &intf) {}

// The overlay is saved by the base class's destructor.
TLang::~TLang() = default;

// Changes the code of this view, not the table: texts still come from the delegate's language. The
// overlay is handled only when the code differs from the delegate's. The result is false in each
// case, so it cannot be used to tell whether the index was valid.
bool TLang::SelectLanguage(int index) {
  const std::u16string code = fDelegate->NameFromIndex(index);
  fID = code;
  if (fID != fDelegate->ID()) {
    SaveOverload();
    LoadOverload();
  }
  return false;
}

} // namespace qev::client
