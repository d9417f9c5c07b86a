// The algorithm sources: readers of single files, the generated forms and the folder walks.
#include "extension/commands/reacommands.sources.h"

#include "extension/host/funcs.commands.h"
#include "extension/host/funcs.files.h"
#include "extension/host/funcs.log.h"
#include "platform/files.h"

#include <algorithm>
#include <filesystem>

namespace qev::ext {

using platform::JoinPath;

namespace {

// The ranges are plain ASCII, so the result does not depend on the locale and the bytes of a UTF-8
// letter are refused. ReadDirective ends a directive word with the same test that
// IsScriptIdentifier applies to whole names.
bool IsNameChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// The text before the first "#", trimmed.
std::string CutComment(std::string_view text) {
  const size_t hash = text.find('#');
  return Trim(hash == std::string_view::npos ? text : text.substr(0, hash));
}

// A file that cannot be read gives empty text, so the loaders treat it exactly like an empty file.
std::string FileText(const std::string& path) {
  return ReadFileToString(path).value_or(std::string());
}

std::string BaseName(const std::filesystem::path& file) {
  return FromFsPath(file.stem());
}
// The dot stays in the result, so callers compare with ".qev" and not "qev". A name such as
// ".keychains" has no extension by the rules of std::filesystem and gives an empty string here.
std::string LowerExtension(const std::filesystem::path& file) {
  return LowerCaseAscii(FromFsPath(file.extension()));
}

// The keymap-folder rule: whether a subfolder is entered and whether it leads to the keymap
// module.
enum class TFolderRule { Skip, Enter, EnterKeymap };
// With the keymap "main", a folder "lists" is entered as it is, ".Main" is entered as the keymap
// folder and ".other" is skipped. Below a keymap folder `toKeymap` is already true, so there each
// folder with a leading dot is skipped, even one that names the keymap again.
TFolderRule FolderRule(const std::string& name, bool toKeymap, const std::string& keymap) {
  if (name.empty() || name[0] != '.') {
    return TFolderRule::Enter;
  }
  // The folder name is lower-cased but `keymap` is not, so the caller has to pass it in lower case
  // for a match.
  if (!toKeymap && LowerCaseAscii(std::string_view(name).substr(1)) == keymap) {
    return TFolderRule::EnterKeymap;
  }
  return TFolderRule::Skip;
}

// Reporting does not stop the load. Each caller decides on its own whether the file is left out,
// and without a MessageBox callback the message is dropped.
void InvalidName(TSourceContext& context, const std::string& name, std::string_view wording) {
  if (context.MessageBox) {
    context.MessageBox(name + std::string(wording), std::string(LoadAlgorithmsTitle));
  }
}

// Names the script would not read as one routine name cannot be loaded: the whole program would
// fail to compile. They are reported as invalid names and left out.
bool CheckProcedure(TSourceContext& context, const std::string& name, const std::string& shown,
                    bool reported) {
  if (IsScriptIdentifier(name)) {
    return true;
  }
  // `reported` means the caller has already shown a message for the same file, so the user does
  // not get two.
  if (!reported) {
    InvalidName(context, shown, InvalidScriptName);
  }
  return false;
}

// Builds one statement of the form e.method(args); and inserts `args` untouched. Strings in it
// must have gone through ScriptQuoted first.
std::string CallLine(std::string_view e, std::string_view method, std::string_view args) {
  std::string line(e);
  line += '.';
  line += method;
  line += '(';
  line += args;
  line += ");";
  return line;
}

} // namespace

// --- Parts ---------------------------------------------------------------------------------

void TAlgorithmParts::TParts::Clear() {
  Initialized.clear();
  Interface.clear();
  Implementation.clear();
  Include.clear();
}

// Lines are appended in call order, so the order in which the loaders run is the order in the
// generated module. `toKeymap` picks the module, here and in the three methods below.
void TAlgorithmParts::AddInterface(const TStringList& lines, bool toKeymap) {
  TStringList& part = toKeymap ? Keymap.Interface : Main.Interface;
  part.insert(part.end(), lines.begin(), lines.end());
}
void TAlgorithmParts::AddInitialized(std::string_view text, bool toKeymap) {
  (toKeymap ? Keymap : Main).Initialized.emplace_back(text);
}
void TAlgorithmParts::AddImplementation(std::string_view text, bool toKeymap) {
  (toKeymap ? Keymap : Main).Implementation.emplace_back(text);
}
void TAlgorithmParts::AddInclude(std::string_view text, bool toKeymap) {
  (toKeymap ? Keymap : Main).Include.emplace_back(text);
}

// --- Definitions ---------------------------------------------------------------------------

TDefIDs::TDefIDs(TDefCommand& owner, std::int32_t sectionId, std::string algorithmsFolder)
    : Owner(owner), SectionId(sectionId), fAlgorithms(std::move(algorithmsFolder)) {}

// Ids folded in during a load reach the disk here at the latest. Save reads Owner.Name, so the
// owner's name must still exist when its lists are destroyed.
TDefIDs::~TDefIDs() {
  Save();
}

// Ids are compared without regard to ASCII case, and one already present is ignored. `fold` tells
// where the ids come from: false for ids just read from a .def file, which need no writing back,
// true for ids taken over from a command script. A fold that adds nothing new leaves Changed as it
// was.
void TDefIDs::AddIDs(const TStringList& ids, bool fold) {
  for (const std::string& id : ids) {
    const bool present = std::any_of(
        Ids.begin(), Ids.end(), [&](const std::string& known) { return SameTextAscii(known, id); });
    if (!present) {
      Ids.push_back(id);
      Changed = Changed || fold;
    }
  }
}

void TDefIDs::Save() {
  if (!Changed) {
    return;
  }
  // Clearing the flag here keeps the destructor from writing the same list again after an explicit
  // Save.
  Changed = false;
  const std::string file =
      JoinPath(JoinPath(JoinPath(fAlgorithms, "actions"), SectionIdToFolder(SectionId)),
               Owner.Name + ".def");
  // Sorting works on a copy, so the order of Ids in memory stays as it was. Runs are looked for
  // between neighbours of this textual order, so consecutive numbers are joined only when their
  // names also sort next to each other.
  TStringList ids = Ids;
  std::stable_sort(ids.begin(), ids.end(), [](const std::string& a, const std::string& b) {
    return LowerCaseAscii(a) < LowerCaseAscii(b);
  });
  TStringList entries;
  size_t i = 0;
  while (i < ids.size()) {
    const std::int32_t first = CommandNameToId(ids[i], nullptr);
    // Names that do not resolve to a positive command number are left out of the file but stay in
    // Ids.
    if (first <= 0) {
      ++i;
      continue;
    }
    size_t last = i;
    std::int32_t previous = first;
    // The run grows while the next name has the next number. Names numbered 40, 41, 42 and 50 give
    // two entries, the first name and the third joined by "-", then the fourth alone, and implode
    // puts "+" between them. The limit check stops before previous + 1 could overflow a 32-bit
    // integer.
    while (last + 1 < ids.size() && previous < 2147483647 &&
           CommandNameToId(ids[last + 1], nullptr) == previous + 1) {
      ++last;
      ++previous;
    }
    entries.push_back(last == i ? ids[i] : ids[i] + "-" + ids[last]);
    i = last + 1;
  }
  const std::string line = implode("+", entries);
  // When no id resolved, nothing is written and an existing .def file keeps its content.
  if (!line.empty()) {
    (void)WriteStringToFile(file, line);
  }
}

// Creates the list on first use, so a mere lookup should not go through here; IsClaimed reads
// SectionIds directly for that reason. The lists are held by pointer, so a returned reference
// stays valid when more sections are added.
TDefIDs& TDefCommand::IDsForSection(std::int32_t sectionId) {
  for (const auto& ids : SectionIds) {
    if (ids->SectionId == sectionId) {
      return *ids;
    }
  }
  SectionIds.push_back(std::make_unique<TDefIDs>(*this, sectionId, fAlgorithms));
  return *SectionIds.back();
}

// Names are not checked for duplicates, and Find returns the first match. `text` must already be
// trimmed and lower-cased, because FindByText normalizes its argument but not the stored text.
// Items are held by pointer, so the returned reference survives later additions.
TDefCommand& TDefCommands::Add(std::string_view name, std::string_view text,
                               std::string_view procedureName) {
  auto item = std::make_unique<TDefCommand>();
  item->Name = std::string(name);
  item->Text = std::string(text);
  item->ProcedureName = std::string(procedureName);
  item->fAlgorithms = fAlgorithms;
  fItems.push_back(std::move(item));
  return *fItems.back();
}

TDefCommand* TDefCommands::Find(std::string_view name) const {
  for (const auto& item : fItems) {
    if (SameTextAscii(item->Name, name)) {
      return item.get();
    }
  }
  return nullptr;
}

TDefCommand* TDefCommands::FindByText(std::string_view text) const {
  const std::string wanted = LowerCaseUtf8(Trim(text));
  for (const auto& item : fItems) {
    if (item->Text == wanted) {
      return item.get();
    }
  }
  return nullptr;
}

bool TDefCommands::IsClaimed(std::int32_t sectionId, std::string_view commandName) const {
  // Asked for every command script against every definition: it only looks, and a definition
  // that has no list for the section has claimed nothing there.
  for (const auto& item : fItems) {
    for (const auto& ids : item->SectionIds) {
      if (ids->SectionId == sectionId &&
          std::any_of(ids->Ids.begin(), ids->Ids.end(),
                      [&](const std::string& id) { return SameTextAscii(id, commandName); })) {
        return true;
      }
    }
  }
  return false;
}

// --- Readers and forms -----------------------------------------------------------------------

TStringList SplitTextLines(std::string_view text) {
  // CR, LF and CRLF each end a line. "a\r\n\nb" gives "a", "" and "b", while "a\n" gives just "a":
  // a final break adds no empty line, and empty text gives no lines.
  TStringList lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') {
      ++end;
    }
    lines.emplace_back(text.substr(start, end - start));
    // Steps over the LF of a CRLF pair, which would otherwise count as a second, empty line.
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') {
      ++end;
    }
    start = end + 1;
  }
  return lines;
}

// Makes a one-line string literal for the script: quotes are doubled and line breaks dropped, so
// text read from a file cannot end the literal early. The text a"b becomes "a""b".
std::string ScriptQuoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '\r' || c == '\n') {
      continue;
    }
    out += c;
    if (c == '"') {
      out += '"';
    }
  }
  out += '"';
  return out;
}

std::string ScriptQuotedList(const TStringList& items) {
  std::string out;
  for (const std::string& item : items) {
    // Even an empty item is written as two quotes, so `out` is non-empty after the first item and
    // no comma gets lost. An empty list gives an empty string, which the callers turn into [].
    if (!out.empty()) {
      out += ',';
    }
    out += ScriptQuoted(item);
  }
  return out;
}

bool IsScriptIdentifier(std::string_view name) {
  // The emptiness test comes first because name[0] is read right after it.
  return !name.empty() && !(name[0] >= '0' && name[0] <= '9') &&
         std::all_of(name.begin(), name.end(), IsNameChar);
}

// A script may start with "$" and a word that sets how its procedure is wrapped. "$M foo" gives
// mode M and the body "foo". An unknown word is removed from the body too but leaves Mode at its
// initial value. Without a directive the body is the text as passed in, untrimmed.
TDirective ReadDirective(std::string_view text) {
  TDirective result;
  const std::string trimmed = Trim(text);
  if (trimmed.empty() || trimmed[0] != '$') {
    result.Body = SplitTextLines(text);
    return result;
  }
  size_t end = 1;
  // The whole run of name characters is taken as the word, so "$ab" is the unknown word "ab" and
  // not the directive "a" followed by "b".
  while (end < trimmed.size() && IsNameChar(trimmed[end])) {
    ++end;
  }
  const std::string directive = LowerCaseAscii(Trim(trimmed.substr(1, end - 1)));
  if (directive == "a") {
    result.Mode = TDirectiveMode::A;
  } else if (directive == "m") {
    result.Mode = TDirectiveMode::M;
  }
  result.Body = SplitTextLines(Trim(std::string_view(trimmed).substr(end)));
  return result;
}

TStringList ProcedureLines(std::string_view procedureName, const TDirective& directive,
                           bool addLines) {
  TStringList lines;
  lines.push_back("void " + std::string(procedureName) + "(TCommand self, bool &___d) {");
  // Mode A leaves the body alone, mode M first sets ___d to true, and the default mode also runs
  // self.execute before the body. With `addLines` false no mode adds anything; LoadCommandScript
  // uses that for new commands.
  if (addLines && directive.Mode != TDirectiveMode::A) {
    lines.emplace_back("___d = true;");
    if (directive.Mode == TDirectiveMode::Default) {
      lines.emplace_back("self.execute;");
    }
  }
  lines.insert(lines.end(), directive.Body.begin(), directive.Body.end());
  lines.emplace_back("}");
  return lines;
}

// One entry per line, in file order and with duplicates kept. Lines that are blank or hold just a
// comment disappear.
TStringList ReadListEntries(std::string_view text) {
  TStringList entries;
  for (const std::string& line : SplitTextLines(text)) {
    std::string entry = CutComment(Trim(line));
    if (!entry.empty()) {
      entries.push_back(std::move(entry));
    }
  }
  return entries;
}

std::vector<TKeychainLine> ReadKeychainLines(std::string_view text) {
  // Rejoining the split lines turns each kind of line break into "\r\n", and removing "\n" then
  // leaves a single "\r" as separator. The replacements below rely on that: a break directly
  // before or after "+" or "=" is deleted, so a chain may run over several lines. "A+" followed by
  // "B=C" becomes "A+B=C". A blank between the sign and the break prevents the joining.
  std::string joined = implode("\r\n", SplitTextLines(text));
  ReplaceAll(joined, "\n", "");
  ReplaceAll(joined, "\r+", "+");
  ReplaceAll(joined, "+\r", "+");
  ReplaceAll(joined, "\r=", "=");
  ReplaceAll(joined, "=\r", "=");
  std::vector<TKeychainLine> result;
  size_t start = 0;
  // The last piece has no "\r" behind it, so `end` becomes the text's size and `start` moves past
  // it, which ends the loop. Empty text makes one pass whose empty line is skipped.
  while (start <= joined.size()) {
    size_t end = joined.find('\r', start);
    if (end == std::string::npos) {
      end = joined.size();
    }
    const std::string line = CutComment(Trim(std::string_view(joined).substr(start, end - start)));
    start = end + 1;
    const size_t equals = line.find('=');
    // A usable line has exactly one "=". "A+B=C=D" and lines without "=" are skipped silently.
    if (line.empty() || equals == std::string::npos || line.find('=', equals + 1) != line.npos) {
      continue;
    }
    const std::string left = line.substr(0, equals);
    const std::string right = line.substr(equals + 1);
    TKeychainLine item;
    // A left side without "+" is a long press: "A=B" gives the key "A" and the target "B". With
    // "+" it is a chain. Either way Keys gets at least one element, which LoadKeychains relies on
    // when it takes the front.
    if (left.find('+') == std::string::npos) {
      item.LongPress = true;
      item.Keys.push_back(Trim(left));
      item.Target = right;
    } else {
      size_t from = 0;
      // `from` marks the start of the current key. For "A+B+C" the loop pushes "A" and "B", and
      // the piece after the last "+" is pushed below the loop.
      for (size_t plus = left.find('+'); plus != std::string::npos;
           from = plus + 1, plus = left.find('+', from)) {
        item.Keys.push_back(left.substr(from, plus - from));
      }
      item.Keys.push_back(left.substr(from));
      item.Target = Trim(right);
    }
    result.push_back(std::move(item));
  }
  return result;
}

// The ids become string literals, but the procedure name is written bare after "&", as in
// e.addCmd(["x","y"],&proc);. It must therefore be a valid identifier, which the loaders check
// with CheckProcedure beforehand.
std::string AddCmdCall(std::string_view e, const TStringList& ids, std::string_view procedure) {
  return CallLine(e, "addCmd", "[" + ScriptQuotedList(ids) + "],&" + std::string(procedure));
}
std::string NewCmdCall(std::string_view e, const TStringList& ids, std::string_view procedure) {
  return CallLine(e, "newCmd", "[" + ScriptQuotedList(ids) + "],&" + std::string(procedure));
}
std::string NewCycleCall(std::string_view e, std::string_view name, const TStringList& items) {
  return CallLine(e, "newCycle", ScriptQuoted(name) + ",[" + ScriptQuotedList(items) + "]");
}
std::string NewMultipressCall(std::string_view e, std::string_view name, const TStringList& items) {
  return CallLine(e, "newMultipress", ScriptQuoted(name) + ",[" + ScriptQuotedList(items) + "]");
}
std::string NewLongpressCall(std::string_view e, std::string_view source, std::string_view target) {
  return CallLine(e, "newLongpress", ScriptQuoted(source) + "," + ScriptQuoted(target));
}
// The target comes first and the keys second, the reverse of the long-press call above, which
// takes the source before the target.
std::string NewKeychainCall(std::string_view e, std::string_view target, const TStringList& keys) {
  return CallLine(e, "newKeychain", ScriptQuoted(target) + ",[" + ScriptQuotedList(keys) + "]");
}

// The first three characters of the relative folder are dropped and the separators become "_". The
// folder "abc/sub" with the script "x" gives "___qev_def_evnt_sub_x"; a folder of three characters
// or fewer adds nothing, as in "___qev_def_evnt_x".
std::string ActionScriptProcedureName(std::string_view relativeFolder, std::string_view name) {
  std::string r(relativeFolder.size() > 3 ? relativeFolder.substr(3) : std::string_view());
  std::replace(r.begin(), r.end(), '\\', '_');
  std::replace(r.begin(), r.end(), '/', '_');
  return "___qev_def_evnt" + r + "_" + std::string(name);
}

// Turns a file name that lists commands into an identifier by dropping "_" and replacing "-", "+"
// and "&" with letters. The name "40-42" with the definition "D" and the keymap "k" gives
// "___k_qev40t42devnt". Other characters pass through unchanged, so the result still has to go
// through CheckProcedure.
std::string CommandScriptProcedureName(std::string_view keymap, std::string_view name,
                                       std::string_view definitionName) {
  std::string x;
  for (const char c : std::string(name) + LowerCaseAscii(definitionName) + "evnt") {
    switch (c) {
    case '_':
      break;
    case '-':
      x += 't';
      break;
    case '+':
      x += 'a';
      break;
    case '&':
      x += 'b';
      break;
    default:
      x += c;
    }
  }
  return "___" + std::string(keymap) + "_qev" + x;
}

TStringList ReadDefinitionIds(std::string_view text, const TSectionView* section) {
  const std::string trimmed = Trim(text);
  return trimmed.empty() ? TStringList() : ParseCommandList(trimmed, section);
}

// Walks one folder of a section's lists in the folder's order: each sub-folder that the keymap
// rules let in goes to `enter`, with whether it belongs to the keymap, and each plain file to
// `file`, so that every loader walks a tree the same way.
template <typename TEnter, typename TFile>
void WalkSectionFolder(const std::string& path, bool toKeymap, const std::string& keymap,
                       TEnter enter, TFile file) {
  for (const auto& entry : ListFolderNoCase(path)) {
    const std::string entryName = FromFsPath(entry.path().filename());
    if (entryName == "." || entryName == "..") {
      continue;
    }
    // With an error code is_directory does not throw; if the check fails it returns false and the
    // entry is handled as a plain file.
    std::error_code error;
    if (!entry.is_directory(error)) {
      file(entry, entryName);
      continue;
    }
    const TFolderRule rule = FolderRule(entryName, toKeymap, keymap);
    if (rule != TFolderRule::Skip) {
      // Once a walk is inside the keymap folder the flag stays true for everything below it.
      enter(entryName, rule == TFolderRule::EnterKeymap || toKeymap);
    }
  }
}

// --- Loaders -------------------------------------------------------------------------------

void LoadActionScripts(TSourceContext& context, const std::string& folder,
                       const std::string& base) {
  // Registers the definitions that TSectionSources looks up by name and by text, so it has to run
  // before the sections are loaded; otherwise their .def files find no definition and are passed
  // over. Each subfolder is entered here, without the keymap rule.
  if (!context.DeveloperMode) {
    return;
  }
  const std::string actions = JoinPath(context.Algorithms, "actions");
  // At the top `base` is empty and the walk starts in the actions folder. The recursive call
  // passes the current path as `base` and the subfolder's name as `folder`.
  const std::string path = JoinPath(base.empty() ? actions : base, folder);
  for (const auto& entry : ListFolderNoCase(path)) {
    const std::string entryName = FromFsPath(entry.path().filename());
    if (entryName == "." || entryName == "..") {
      continue;
    }
    std::error_code error;
    if (entry.is_directory(error)) {
      LoadActionScripts(context, entryName, path);
      continue;
    }
    if (LowerExtension(entry.path()) != ".qev") {
      continue;
    }
    const std::string name = LowerCaseAscii(Trim(BaseName(entry.path())));
    if (name.empty()) {
      continue;
    }
    // A bad file name is reported, but the script is left out only if the procedure name built
    // from it is no identifier either.
    const bool valid = IsValidScriptFileName(name);
    if (!valid) {
      InvalidName(context, name, InvalidScriptName);
    }
    // The part of the path below the actions folder; the extra 1 skips the separator.
    std::string relative = path.size() > actions.size() ? path.substr(actions.size() + 1) : "";
    const std::string procedure = ActionScriptProcedureName(relative, name);
    if (!CheckProcedure(context, procedure, name, !valid)) {
      continue;
    }
    const std::string text = FileText(FromFsPath(entry.path()));
    const std::string trimmed = Trim(text);
    TDirective directive;
    // An empty script still becomes a definition. Mode A keeps its procedure empty, where the
    // default mode could add lines that run the command.
    if (!trimmed.empty()) {
      directive = ReadDirective(text);
    } else {
      directive.Mode = TDirectiveMode::A;
    }
    context.Parts->AddInterface(ProcedureLines(procedure, directive), false);
    // The text is stored trimmed and lower-cased with its directive still in it, so a command
    // script matches this definition only if it carries the same directive.
    context.Definitions->Add(name, LowerCaseUtf8(trimmed), procedure);
  }
}

// Calls go into the parts in this order: the command bindings first, then the cycles, then the
// multipress lists. The action scripts must be loaded already, since LoadDefinitions looks their
// definitions up.
void TSectionSources::LoadAll(const std::string& definitionName, const std::string& folder) {
  LoadDefinitions(definitionName, folder);
  LoadCyclicSwitchings(folder);
  LoadMultipressing(folder);
  LoadKeychains(folder);
}

void TSectionSources::LoadDefinitions(const std::string& definitionName, const std::string& folder,
                                      const std::string& base, bool toKeymap) {
  if (!fContext.DeveloperMode) {
    return;
  }
  const bool top = base.empty();
  // Just the outermost call resets the keymap records; the recursive calls add to the same ones,
  // so an id taken in one subfolder is known in the next.
  if (top) {
    KeymapScripts.clear();
    fKeymapTaken.clear();
  }
  const std::string path = JoinPath(top ? JoinPath(fContext.Algorithms, "actions") : base, folder);
  // Each recursion level has its own handler. A failure in a subfolder is logged there and ends
  // that folder, and the parent goes on with its next entry.
  try {
    const auto entries = ListFolderNoCase(path);
    // The .def files are read in a pass of their own before any command script, so IsClaimed knows
    // their ids whatever the folder order is. They are read from the section's top folder and not
    // from subfolders.
    if (top) {
      const std::string e = SectionIdToName(fSectionId);
      for (const auto& entry : entries) {
        std::error_code error;
        if (entry.is_directory(error) || LowerExtension(entry.path()) != ".def") {
          continue;
        }
        // A .def file counts only when an action script with the same base name, compared without
        // case, has been registered.
        TDefCommand* definition =
            fContext.Definitions->Find(LowerCaseAscii(Trim(BaseName(entry.path()))));
        if (definition == nullptr) {
          continue;
        }
        const TStringList ids = ReadDefinitionIds(FileText(FromFsPath(entry.path())), fSection);
        if (ids.empty()) {
          continue;
        }
        // These ids come from the file itself, so `fold` is false and the list is not marked for
        // saving.
        definition->IDsForSection(fSectionId).AddIDs(ids, false);
        fContext.Parts->AddImplementation(AddCmdCall(e, ids, definition->ProcedureName), false);
      }
    }
    for (const auto& entry : entries) {
      const std::string entryName = FromFsPath(entry.path().filename());
      if (entryName == "." || entryName == "..") {
        continue;
      }
      std::error_code error;
      if (entry.is_directory(error)) {
        const TFolderRule rule = FolderRule(entryName, toKeymap, fContext.Keymap);
        if (rule != TFolderRule::Skip) {
          LoadDefinitions(definitionName, entryName, path,
                          rule == TFolderRule::EnterKeymap || toKeymap);
        }
        continue;
      }
      const std::string extension = LowerExtension(entry.path());
      if (extension == ".inc") {
        const std::string text = Trim(FileText(FromFsPath(entry.path())));
        if (!text.empty()) {
          fContext.Parts->AddInclude(text, toKeymap);
        }
      } else if (extension == ".lng") {
        fContext.Parts->LoadLanguageStrings(FromFsPath(entry.path()), toKeymap ? 1 : 0);
      } else if (extension == ".qev") {
        LoadCommandScript(definitionName, path, entryName, toKeymap);
      }
    }
  } catch (const std::exception& error) {
    writelog("loadAlgorithms\r" + std::string(error.what()));
  }
}

// Turns one .qev file into a procedure and the call that binds it. The file name carries the
// commands: a leading "@" declares a single new command, any other name is parsed as a command
// list. Text after "#" in the name is ignored, so "@foo # bar" declares "foo".
void TSectionSources::LoadCommandScript(const std::string& definitionName,
                                        const std::string& folderPath, const std::string& fileName,
                                        bool toKeymap) {
  const std::string filePath = JoinPath(folderPath, fileName);
  std::string s = Trim(BaseName(ToFsPath(fileName)));
  if (s.empty()) {
    return;
  }
  const bool newCommand = s[0] == '@';
  if (newCommand) {
    s.erase(0, 1);
  }
  s = CutComment(s);
  const bool valid = IsValidScriptFileName(s);
  if (!valid) {
    InvalidName(fContext, s, InvalidScriptName);
  }
  TStringList ids = newCommand ? TStringList{s} : ParseCommandList(s, fSection);
  // The list of a new command has one element even when the name is empty, so that case needs its
  // own test.
  if (ids.empty() || (newCommand && s.empty())) {
    return;
  }
  // Decides which ids this script may bind. An id claimed by a definition is dropped. Among keymap
  // scripts the first one to name an id keeps it and later ones lose it, while scripts of the main
  // module keep the id regardless.
  if (!newCommand) {
    TStringList kept;
    for (const std::string& id : ids) {
      if (fContext.Definitions->IsClaimed(fSectionId, id)) {
        continue;
      }
      // An entry's name ends at its first "=": a name holding one matches no entry.
      if (id.find('=') == std::string::npos && fKeymapTaken.count(LowerCaseAscii(id)) != 0) {
        if (!toKeymap) {
          kept.push_back(id);
        }
        continue;
      }
      if (toKeymap) {
        // Entries have the form id=path. The set holds the lower-cased part before the first "=",
        // so that lookups ignore case.
        KeymapScripts.push_back(id + "=" + filePath);
        fKeymapTaken.insert(LowerCaseAscii(std::string_view(id).substr(0, id.find('='))));
      }
      kept.push_back(id);
    }
    ids = std::move(kept);
    if (ids.empty()) {
      return;
    }
  }
  const std::string text = FileText(filePath);
  const std::string trimmed = Trim(text);
  // An empty script produces no procedure. In a keymap folder its ids were recorded above, so it
  // still keeps later keymap scripts from binding them.
  if (trimmed.empty()) {
    return;
  }
  // The keymap goes into the procedure name, so a script of the same name in the main module and
  // in a non-empty keymap gives two different procedures.
  const std::string keymap = toKeymap ? fContext.Keymap : std::string();
  const std::string procedure = CommandScriptProcedureName(keymap, s, definitionName);
  if (!CheckProcedure(fContext, procedure, s, !valid)) {
    return;
  }
  // A script whose text equals a definition's, ignoring case, is folded into it: its ids join the
  // definition's list for this section, and new ones mark the list for saving. From then on they
  // count as claimed, so a later script for the same id is dropped. The script's own procedure is
  // still generated below for this load.
  if (!newCommand && fContext.OptimizeDefinition) {
    if (TDefCommand* definition = fContext.Definitions->FindByText(trimmed)) {
      TDefIDs& defIds = definition->IDsForSection(fSectionId);
      defIds.AddFile(filePath);
      defIds.AddIDs(ids, true);
    }
  }
  const TDirective directive = ReadDirective(trimmed);
  fContext.Parts->AddInterface(ProcedureLines(procedure, directive, !newCommand), toKeymap);
  const std::string e = SectionIdToName(fSectionId);
  fContext.Parts->AddImplementation(
      newCommand ? NewCmdCall(e, ids, procedure) : AddCmdCall(e, ids, procedure), toKeymap);
}

void TSectionSources::LoadCyclicSwitchings(const std::string& folder, const std::string& base,
                                           bool toKeymap, const std::string& scriptFolder) {
  LoadLists(true, folder, base, toKeymap, scriptFolder);
}

void TSectionSources::LoadMultipressing(const std::string& folder, const std::string& base,
                                        bool toKeymap, const std::string& scriptFolder) {
  LoadLists(false, folder, base, toKeymap, scriptFolder);
}

// Shared by the cycle and multipress loaders, which differ only in the root folder and the call
// they generate.
void TSectionSources::LoadLists(bool cyclic, const std::string& folder, const std::string& base,
                                bool toKeymap, const std::string& scriptFolder) {
  if (!fContext.DeveloperMode) {
    return;
  }
  const std::string root =
      base.empty() ? (cyclic ? fContext.CyclicSwitchings : fContext.Multipressing) : base;
  // `folder` becomes the subfolder's name in a recursive call, so the section's own folder name
  // travels along separately. Lists in nested folders are thereby still added under the section
  // they belong to.
  const std::string scriptName = scriptFolder.empty() ? folder : scriptFolder;
  const std::string path = JoinPath(root, folder);
  const std::string e = SectionFolderToScriptName(scriptName);
  const auto enter = [&](const std::string& sub, bool subToKeymap) {
    LoadLists(cyclic, sub, path, subToKeymap, scriptName);
  };
  WalkSectionFolder(path, toKeymap, fContext.Keymap, enter, [&](const auto& entry, const auto&) {
    const std::string extension = LowerExtension(entry.path());
    if (extension == ".lng") {
      fContext.Parts->LoadLanguageStrings(FromFsPath(entry.path()), toKeymap ? 1 : 0);
      return;
    }
    if (extension != ".qev") {
      return;
    }
    const std::string name = CutComment(BaseName(entry.path()));
    // The name ends up inside a quoted string and not as an identifier, so an invalid one is
    // reported but the list is loaded all the same.
    if (!IsValidScriptFileName(name)) {
      InvalidName(fContext, name, InvalidScriptName);
    }
    const TStringList entries = ReadListEntries(FileText(FromFsPath(entry.path())));
    if (entries.empty()) {
      return;
    }
    const std::string q = UpperCaseAscii(name);
    fContext.Parts->AddImplementation(
        cyclic ? NewCycleCall(e, q, entries) : NewMultipressCall(e, q, entries), toKeymap);
  });
}

void TSectionSources::LoadKeychains(const std::string& folder, const std::string& base,
                                    bool toKeymap, const std::string& scriptFolder) {
  if (!fContext.DeveloperMode) {
    return;
  }
  const std::string scriptName = scriptFolder.empty() ? folder : scriptFolder;
  // Keychain files live in the same tree as the multipress lists. LoadLists passes over them
  // because of their extension, and this walk passes over the .qev files.
  const std::string path = JoinPath(base.empty() ? fContext.Multipressing : base, folder);
  const std::string e = SectionFolderToScriptName(scriptName);
  const auto enter = [&](const std::string& sub, bool subToKeymap) {
    LoadKeychains(sub, path, subToKeymap, scriptName);
  };
  WalkSectionFolder(
      path, toKeymap, fContext.Keymap, enter, [&](const auto& entry, const std::string& entryName) {
        const std::string extension = LowerExtension(entry.path());
        // A file called just ".keychains" has an empty extension, so it is recognized by its full
        // name; "x.keychains" is recognized by its extension.
        const bool keychains = extension.empty() ? LowerCaseAscii(entryName) == ".keychains"
                                                 : extension == ".keychains";
        if (!keychains) {
          return;
        }
        const std::string name = CutComment(BaseName(entry.path()));
        // The name is checked for the message alone and does not appear in the generated calls.
        if (!name.empty() && !IsValidScriptFileName(name)) {
          InvalidName(fContext, name, InvalidKeychainsName);
        }
        // Each line becomes one call among the Initialized lines, not the Implementation lines
        // that the other loaders fill. A long press uses its single key as the source, a chain
        // passes its whole key list.
        for (const TKeychainLine& line : ReadKeychainLines(FileText(FromFsPath(entry.path())))) {
          fContext.Parts->AddInitialized(line.LongPress
                                             ? NewLongpressCall(e, line.Keys.front(), line.Target)
                                             : NewKeychainCall(e, line.Target, line.Keys),
                                         toKeymap);
        }
      });
}

} // namespace qev::ext
