// The algorithm sources: the loaders that walk the algorithms folder in developer mode and turn
// action scripts, definition files, command scripts, include and language texts, cyclic and
// multi-press lists and key-chain files into the script text of one build, and the definitions
// (shared action scripts and the commands that run them) of that build.
//
// The readers of single files are pure functions, so the tests and the fuzz targets reach them
// without a folder tree. Every text that ends up between double quotes in the generated program
// is escaped, and every generated routine name is checked, so no file name or list entry can
// break or extend the program it is put into.
#pragma once

#include "extension/host/funcs.h"
#include "extension/host/funcs.sections.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace qev::ext {

// The four parts of the main program and of the keymap module that the loaders append to.
class TAlgorithmParts {
public:
  virtual ~TAlgorithmParts() = default;
  void AddInterface(const TStringList& lines, bool toKeymap);
  void AddInitialized(std::string_view text, bool toKeymap);
  void AddImplementation(std::string_view text, bool toKeymap);
  void AddInclude(std::string_view text, bool toKeymap);
  // Merges a language file of the algorithms into a generated language file (kinds 0 to 3).
  virtual void LoadLanguageStrings(const std::string& file, int kind) = 0;

  struct TParts {
    TStringList Initialized, Interface, Implementation, Include;
    void Clear();
  };
  TParts Main, Keymap;
};

class TDefCommand;

// The commands of one section that run a definition.
class TDefIDs {
public:
  TDefIDs(TDefCommand& owner, std::int32_t sectionId, std::string algorithmsFolder);
  // Saves the definition file when folding changed the ids.
  ~TDefIDs();
  TDefIDs(const TDefIDs&) = delete;
  TDefIDs& operator=(const TDefIDs&) = delete;

  void AddIDs(const TStringList& ids, bool fold);
  void AddFile(const std::string& path) { MergedFiles.push_back(path); }
  void Save();

  TDefCommand& Owner;
  TStringList Ids;
  TStringList MergedFiles;
  bool Changed = false;
  std::int32_t SectionId = 0;

private:
  std::string fAlgorithms;
};

class TDefCommand {
public:
  std::string Name;
  std::string Text;
  std::string ProcedureName;
  std::vector<std::unique_ptr<TDefIDs>> SectionIds;
  TDefIDs& IDsForSection(std::int32_t sectionId);

private:
  friend class TDefCommands;
  std::string fAlgorithms;
};

// The definitions of one build, in the order the action scripts were met; names may repeat and
// are compared without regard to case.
class TDefCommands {
public:
  explicit TDefCommands(std::string algorithmsFolder) : fAlgorithms(std::move(algorithmsFolder)) {}
  TDefCommand& Add(std::string_view name, std::string_view text, std::string_view procedureName);
  bool Exists(std::string_view name) const { return Find(name) != nullptr; }
  TDefCommand* Find(std::string_view name) const;
  TDefCommand* FindByText(std::string_view text) const;
  bool IsClaimed(std::int32_t sectionId, std::string_view commandName) const;
  int Count() const { return static_cast<int>(fItems.size()); }

private:
  std::string fAlgorithms;
  std::vector<std::unique_ptr<TDefCommand>> fItems;
};

// --- The single-file readers and the generated forms ---------------------------------------

// The lines of a text as a string list sees them: CR LF, LF or CR end a line; a break at the end
// adds no empty line.
TStringList SplitTextLines(std::string_view text);
// The script language's text literal: between double quotes, a quote written twice, line breaks
// left out.
std::string ScriptQuoted(std::string_view text);
// Items each quoted, joined by commas without spaces.
std::string ScriptQuotedList(const TStringList& items);
// Whether a generated routine name is one the script language reads as a single name.
bool IsScriptIdentifier(std::string_view name);

enum class TDirectiveMode { Default, M, A };
struct TDirective {
  TDirectiveMode Mode = TDirectiveMode::Default;
  TStringList Body;
};
// Reads the "$x" directive of a script file's text and gives the body lines (the directive
// taken out).
TDirective ReadDirective(std::string_view text);
// The procedure form: the routine's first line, the lines the mode puts first (none when
// `addLines` is false), the body, and "}".
TStringList ProcedureLines(std::string_view procedureName, const TDirective& directive,
                           bool addLines = true);

// A cyclic-switching or multi-press list file: its entries, in file order.
TStringList ReadListEntries(std::string_view text);

// One line of a key-chain file: a long press (Keys holds the source) or a key chain.
struct TKeychainLine {
  bool LongPress = false;
  TStringList Keys;   // the chain's pieces, or the long press's source alone
  std::string Target; // the chain's target, trimmed; the long press's target as written
};
std::vector<TKeychainLine> ReadKeychainLines(std::string_view text);

// The generated forms (E the section expression).
std::string AddCmdCall(std::string_view e, const TStringList& ids, std::string_view procedure);
std::string NewCmdCall(std::string_view e, const TStringList& ids, std::string_view procedure);
std::string NewCycleCall(std::string_view e, std::string_view name, const TStringList& items);
std::string NewMultipressCall(std::string_view e, std::string_view name, const TStringList& items);
std::string NewLongpressCall(std::string_view e, std::string_view source, std::string_view target);
std::string NewKeychainCall(std::string_view e, std::string_view target, const TStringList& keys);

// Procedure names of action scripts (R the folder below the actions folder, "#def" giving "f")
// and of command scripts.
std::string ActionScriptProcedureName(std::string_view relativeFolder, std::string_view name);
std::string CommandScriptProcedureName(std::string_view keymap, std::string_view name,
                                       std::string_view definitionName);

// A definition file's text: the command names it lists.
TStringList ReadDefinitionIds(std::string_view text, const TSectionView* section);

// --- The loaders -------------------------------------------------------------------------------

// What the loaders of one build read besides the files.
struct TSourceContext {
  bool DeveloperMode = false;
  std::string Algorithms;       // TDirs.Algorithms
  std::string CyclicSwitchings; // TDirs.CyclicSwitchings
  std::string Multipressing;    // TDirs.Multipressing
  std::string Keymap;           // the current keymap's name
  bool OptimizeDefinition = false;
  TAlgorithmParts* Parts = nullptr;
  TDefCommands* Definitions = nullptr;
  // REAPER's message box (type 1); the compile thread hands it to the UI thread.
  std::function<void(const std::string& text, const std::string& title)> MessageBox;
};

inline constexpr std::string_view LoadAlgorithmsTitle = "Load algorithms";
inline constexpr std::string_view InvalidScriptName = ": Invalid name for file of the script!";
inline constexpr std::string_view InvalidKeychainsName =
    ": Invalid name for file of the keychains!";

// The shared action scripts of base\folder (empty base: Alg\actions) and below.
void LoadActionScripts(TSourceContext& context, const std::string& folder,
                       const std::string& base = {});

// The loaders of one section's trees.
class TSectionSources {
public:
  TSectionSources(TSourceContext& context, std::int32_t sectionId, const TSectionView* section)
      : fContext(context), fSectionId(sectionId), fSection(section) {}

  void LoadDefinitions(const std::string& definitionName, const std::string& folder,
                       const std::string& base = {}, bool toKeymap = false);
  void LoadCyclicSwitchings(const std::string& folder, const std::string& base = {},
                            bool toKeymap = false, const std::string& scriptFolder = {});
  void LoadMultipressing(const std::string& folder, const std::string& base = {},
                         bool toKeymap = false, const std::string& scriptFolder = {});
  void LoadKeychains(const std::string& folder, const std::string& base = {}, bool toKeymap = false,
                     const std::string& scriptFolder = {});
  // The four in the order every section builder calls them.
  void LoadAll(const std::string& definitionName, const std::string& folder);

  // Command name "=" path of the keymap scripts that took a command during this walk.
  TStringList KeymapScripts;

private:
  // The command names of KeymapScripts, lower-cased: each command script of the walk asks.
  std::unordered_set<std::string> fKeymapTaken;

  void LoadCommandScript(const std::string& definitionName, const std::string& folderPath,
                         const std::string& fileName, bool toKeymap);
  void LoadLists(bool cyclic, const std::string& folder, const std::string& base, bool toKeymap,
                 const std::string& scriptFolder);
  TSourceContext& fContext;
  std::int32_t fSectionId;
  const TSectionView* fSection;
};

} // namespace qev::ext
