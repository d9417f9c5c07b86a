// One compiled set of algorithms: an engine with every host binding, the main program filled in
// from the loaders' parts, the modules it includes, and the files and digests that let a later
// start load the compiled program without reading a source.
//
// The installed program Base/qev.algorithms is never moved or deleted before a new program has
// loaded: a build compiles into Base/qev.algorithms.dev (written to a temporary file and renamed),
// loads that, and only then renames it onto the installed one. A digest is stored only once the
// file it describes is in place, so a failed write or load is compiled again next time.
#pragma once

#include "extension/commands/reacommands.bindings.h"
#include "extension/commands/reacommands.sections.h"
#include "extension/commands/reacommands.sources.h"
#include "extension/script/engine.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace qev::ext {

// The settings store "cache", section "modules_ccache": the digest of the text last compiled for
// each unit.
class TModuleCache {
public:
  explicit TModuleCache(std::string file);
  std::string Get(const std::string& key) const;
  void Set(const std::string& key, const std::string& digest) { fValues[key] = digest; }
  bool Save() const;

private:
  std::string fFile;
  std::map<std::string, std::string> fValues;
};

struct TAlgorithmsOptions {
  std::string Base;           // TDirs.Base
  std::string Algorithms;     // TDirs.Algorithms
  std::string Modules;        // TDirs.Modules (compiled modules)
  std::string Languages;      // TDirs.Languages
  std::string Configurations; // TDirs.Configurations (cache.ini)
  std::string Keymap = "advanced";
  std::string LanguageCode = "en";
  bool DeveloperMode = false;
  // Shows or speaks a compile error (already logged); the compile thread posts it to the UI
  // thread.
  std::function<void(const std::string& report, bool developerMode)> Report;
  // The host bindings, registered into the engine before anything compiles or loads; without
  // them the frame over `Frame.Sections`, the list of the set this program belongs to.
  std::function<void(script::Engine&)> Bindings;
  // Read by the fallback: whether a set is in force, and what it starts.
  std::function<bool()> AlgorithmsReady;
  std::function<void()> RequestRecompile;
  std::function<void(const std::string& keymapVersion)> StartUpdateCheck;
};

class TAlgorithms final : public TAlgorithmParts, public TCompiledAlgorithms {
public:
  explicit TAlgorithms(TAlgorithmsOptions options);
  ~TAlgorithms() override;
  TAlgorithms(const TAlgorithms&) = delete;
  TAlgorithms& operator=(const TAlgorithms&) = delete;

  // True when a compiled program is loaded and ready to run.
  bool Compile(bool requested, bool fromSource);
  // Clears the include folders and runs the loaded program.
  bool Execute();
  script::Engine& Script() { return *fScript; }
  bool DeveloperMode() const { return fOptions.DeveloperMode; }

  void ReportError(std::string_view stage, std::string_view message) override;
  bool OpenAlgorithmSource(KbdSectionInfo* section, std::int32_t id) override;
  void LoadLanguageStrings(const std::string& file, int kind) override;

  // The handlers of the engine's unit requests.
  void CompileModule(std::string& unitName, std::string& text);
  void GetCompiledModule(std::string& unitName, std::string& code);

  static std::string ModuleFileName(std::string_view name);
  // The templates filled with the parts; each marker replaces its first occurrence in the text
  // produced so far, matched without regard to case. The parts are cleared.
  static std::string FillTemplate(std::string_view templ, TParts& parts);
  static const std::string_view MainTemplate;
  static const std::string_view KeymapTemplate;

  // What the frame bindings reach when no other bindings are given.
  TFrameHost Frame;
  // The definitions of the same build, which the developer hook reads.
  const TDefCommands* Definitions = nullptr;

  std::string InstalledFile() const;
  std::string DevFile() const;

private:
  bool CompileUnitToFile(std::string_view source, const std::string& file,
                         const std::string& cacheKey, const std::string& digest,
                         std::string_view unitName);
  std::string ReadCompressed(const std::string& file, bool& ok) const;
  // A compiled file, taken from what the checks below already read when they did.
  std::string ReadCompiled(const std::string& file, bool& ok);
  // Whether a compiled file must be built again for what it includes: it does not read, or a
  // unit it names (a module, by its name below the modules folder) changed.
  bool IncludesChanged(const std::string& file);
  // Whether a module's source, or that of a module it includes, differs from what its compiled
  // file was made from. Units that are not modules of their own are left to their own checks.
  bool UnitChanged(const std::string& unit);
  std::string ModuleRelative(const std::string& path) const;
  void MoveIncludeFolderLast(const std::string& folder);

  TAlgorithmsOptions fOptions;
  std::unique_ptr<script::Engine> fScript;
  std::unique_ptr<TModuleCache> fCache;
  // Digests set during this compile and not yet saved.
  bool fCacheChanged = false;
  TStringList fLanguageTargets;
  std::string fModulesFolder;
  bool fSubmodule = false;
  bool fBindingsRegistered = false;
  // The checks' answers and the files they unpacked, kept for the rest of this compile.
  std::map<std::string, bool> fUnitChanged;
  std::map<std::string, std::string> fReadAhead;
};

// zlib-packs bytes into a file through a temporary file and a rename; false leaves the target as
// it was.
bool WriteCompressedFile(const std::string& file, std::string_view bytes);

} // namespace qev::ext
