// The compile of one set of algorithms, its unit handlers, its files and its language texts.
#include "extension/commands/reacommands.algorithms.h"

#include "common/zstream.h"
#include "extension/commands/reacommands.dialoghost.h"
#include "extension/commands/reacommands.documentation.h"
#include "extension/host/funcs.files.h"
#include "extension/host/funcs.log.h"
#include "extension/host/funcs.streams.h"
#include "platform/files.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace qev::ext {

using platform::FileExists;
using platform::FolderExists;
using platform::JoinPath;

namespace {

// Turns the algorithm sources into a packed program, loads it and runs it. Compile fills the
// templates from the collected parts and compares digests; it then builds a new program or only
// brings stale modules up to date, and loads the result from its file. Units are served through
// the engine's handlers: CompileModule while compiling, GetCompiledModule while loading.
// fReadAhead and fUnitChanged hold what one compile has already read and decided, and the digest
// cache carries over to the next. Execute needs a Compile that returned true.
constexpr std::string_view CacheSection = "modules_ccache";
// The digest of the main module's source: its text is compiled into the program itself.
constexpr std::string_view MainModuleKey = "modqev";

// Texts read from files are digested with their lines joined by CR LF.
std::string ReadSource(const std::string& path) {
  return implode("\r\n", SplitTextLines(ReadFileToString(path).value_or(std::string())));
}

std::string ParentFolder(const std::string& path) {
  return FromFsPath(ToFsPath(path).parent_path());
}

// "a\b" (the unit names' separator) as a path below `base`.
std::string BelowFolder(const std::string& base, std::string_view relative) {
  std::string path = base;
  for (const std::string& piece : Explode("\\", relative)) {
    path = JoinPath(path, piece);
  }
  return path;
}

// Replaces a file by another in one step where the system allows it, so the target is never
// missing; elsewhere the move deletes the target first.
bool ReplaceFile(const std::string& source, const std::string& target) {
  std::error_code error;
  std::filesystem::rename(ToFsPath(source), ToFsPath(target), error);
  return !error || ShellMove(source, target);
}

} // namespace

// --- The digest cache ----------------------------------------------------------------------

TModuleCache::TModuleCache(std::string file) : fFile(std::move(file)) {
  // Only lines under the section's heading count. The first equals sign splits key from value,
  // keys are kept in lower case, and a repeated key takes its last value. A missing file leaves
  // the cache empty, so no stored digest matches.
  bool inSection = false;
  for (const std::string& raw : SplitTextLines(ReadFileToString(fFile).value_or(""))) {
    const std::string line = Trim(raw);
    if (!line.empty() && line.front() == '[') {
      inSection = SameTextAscii(line, "[" + std::string(CacheSection) + "]");
      continue;
    }
    const size_t equals = line.find('=');
    if (inSection && equals != std::string::npos) {
      fValues[LowerCaseAscii(Trim(line.substr(0, equals)))] = Trim(line.substr(equals + 1));
    }
  }
}

std::string TModuleCache::Get(const std::string& key) const {
  const auto found = fValues.find(LowerCaseAscii(key));
  return found == fValues.end() ? std::string() : found->second;
}

bool TModuleCache::Save() const {
  std::string text = "[" + std::string(CacheSection) + "]\r\n";
  for (const auto& [key, value] : fValues) {
    text += key + "=" + value + "\r\n";
  }
  ForceFolders(ParentFolder(fFile));
  return static_cast<bool>(WriteStringToFile(fFile, text));
}

bool WriteCompressedFile(const std::string& file, std::string_view bytes) {
  // Packed straight from the bytes: a program's code is large, and each stream copy costs.
  const std::string packed = common::ZlibCompress(bytes, 9);
  // Even empty input packs to some bytes, so an empty result means failure; stopping here leaves
  // the target file untouched.
  if (packed.empty()) {
    writelog("cannot pack the data");
    return false;
  }
  ForceFolders(ParentFolder(file));
  return static_cast<bool>(WriteStringToFile(file, packed));
}

// --- Templates -----------------------------------------------------------------------------

const std::string_view TAlgorithms::MainTemplate =
    "/* the algorithms' main program, generated: edit the algorithm files instead */\r"
    "#include \"$current_keymap_module$\",\"qev\"\r"
    "/* include */\r"
    "/* interface */\r"
    "void ___mainreaqevinitializedevent(reaper sender) {\r"
    "/* initialized */\r"
    "}\r"
    "{\r"
    "reaper.onInitialized=&___mainreaqevinitializedevent;\r"
    "/* implementation */\r"
    "___current_keymap_implementation();\r"
    "}";

// The keymap's implementation lines go into a routine and not into the module's body, so that
// MainTemplate can call them after its own implementation lines.
const std::string_view TAlgorithms::KeymapTemplate =
    "/* the current keymap's module, generated: edit the algorithm files instead */\r"
    "#include \"$current_keymap_submodule$\"\r"
    "/* include */\r"
    "/* interface */\r"
    "void ___currentkeymapinitializedevent(reaper sender) {\r"
    "/* initialized */\r"
    "}\r"
    "void ___current_keymap_implementation() {\r"
    "/* implementation */\r"
    "}\r"
    "{\r"
    "reaper.onInitialized=&___currentkeymapinitializedevent;\r"
    "}";

// Replaces the first occurrence of each marker by its trimmed lines; a list with no lines just
// removes the marker. The parts are emptied, so they must be collected again before the next fill.
std::string TAlgorithms::FillTemplate(std::string_view templ, TParts& parts) {
  std::string text(templ);
  const std::pair<std::string_view, const TStringList*> markers[] = {
      {"/* interface */", &parts.Interface},
      {"/* implementation */", &parts.Implementation},
      {"/* include */", &parts.Include},
      {"/* initialized */", &parts.Initialized},
  };
  for (const auto& [marker, lines] : markers) {
    const size_t at = FindTextAscii(text, marker);
    if (at != std::string::npos) {
      text.replace(at, marker.size(), Trim(implode("\r\n", *lines)));
    }
  }
  parts.Clear();
  return text;
}

std::string TAlgorithms::ModuleFileName(std::string_view name) {
  std::string text(name);
  std::replace(text.begin(), text.end(), '/', '\\');
  TStringList pieces = Explode("\\", text);
  if (pieces.size() > 1 && pieces.back() == "main") {
    pieces.pop_back();
  }
  if (pieces.size() > 1) {
    const std::string folder = pieces.front();
    return folder + "\\" + implode("_", TStringList(pieces.begin() + 1, pieces.end()));
  }
  return implode("_", pieces);
}

// --- The object ----------------------------------------------------------------------------

TAlgorithms::TAlgorithms(TAlgorithmsOptions options)
    : fOptions(std::move(options)), fScript(std::make_unique<script::Engine>()) {
  // The cache is made here only. Compile may turn DeveloperMode on later, but fCache then stays
  // null, the digest tests fail and the units are compiled again.
  if (fOptions.DeveloperMode) {
    fCache = std::make_unique<TModuleCache>(JoinPath(fOptions.Configurations, "cache.ini"));
  }
  fModulesFolder = JoinPath(fOptions.Algorithms, "modules");
  // A binding that fails (a nil, a freed object, a wrong argument) is reported and the script
  // goes on, as the algorithms' authors expect of every host call.
  fScript->OnHostError = [this](const std::string& where, const std::string& message) {
    ReportError(where, message);
  };
}

TAlgorithms::~TAlgorithms() {
  // Dialogs of this program hold its routines as handlers: they are cancelled while it is here.
  EngineFreed(*fScript);
  if (fScript->IsRunning()) {
    fScript->Terminate();
  }
}

std::string TAlgorithms::InstalledFile() const {
  return JoinPath(fOptions.Base, "qev.algorithms");
}
// A new program is written here first and takes InstalledFile's place only after it has loaded, so
// a build that does not load leaves the installed one alone.
std::string TAlgorithms::DevFile() const {
  return JoinPath(fOptions.Base, "qev.algorithms.dev");
}

void TAlgorithms::ReportError(std::string_view stage, std::string_view message) {
  const std::string report = Trim(std::string(stage) + "\r" + std::string(message));
  writelog(report);
  if (fOptions.Report) {
    fOptions.Report(report, fOptions.DeveloperMode);
  }
}

bool TAlgorithms::OpenAlgorithmSource(KbdSectionInfo* section, std::int32_t id) {
  TSourceLookup lookup;
  lookup.Algorithms = fOptions.Algorithms;
  lookup.Keymap = fOptions.Keymap;
  lookup.Definitions = Definitions;
  return ext::OpenAlgorithmSource(section, id, lookup);
}

// ok tells a failed read from a file whose code is empty, as both return an empty string. Code
// that unpacks past 256 MiB, ZlibDecompress's default limit, counts as failed.
std::string TAlgorithms::ReadCompressed(const std::string& file, bool& ok) const {
  ok = false;
  const std::optional<std::string> packed = ReadFileToString(file);
  if (!packed) {
    return {};
  }
  std::optional<std::string> code = common::ZlibDecompress(*packed);
  ok = code.has_value();
  return ok ? std::move(*code) : std::string();
}

// Hands over the text IncludesChanged left behind, which saves unpacking the file twice. It is
// moved out and its entry erased, so a second call for the same file reads the disk.
std::string TAlgorithms::ReadCompiled(const std::string& file, bool& ok) {
  const auto read = fReadAhead.find(file);
  if (read == fReadAhead.end()) {
    return ReadCompressed(file, ok);
  }
  ok = true;
  std::string code = std::move(read->second);
  fReadAhead.erase(read);
  return code;
}

// A file that is missing, does not unpack or has no readable unit list counts as changed, so doubt
// leads to a rebuild. The unpacked text is kept for the load that follows.
bool TAlgorithms::IncludesChanged(const std::string& file) {
  auto read = fReadAhead.find(file);
  if (read == fReadAhead.end()) {
    bool ok = false;
    std::string code = ReadCompressed(file, ok);
    if (!ok) {
      return true;
    }
    read = fReadAhead.emplace(file, std::move(code)).first;
  }
  std::vector<std::string> units;
  std::string error;
  if (!script::ReadModuleUnits(read->second, units, error)) {
    return true;
  }
  // Goes down through UnitChanged, which calls back here: if A includes B and B includes C, a C
  // whose digest differs makes B changed and so A, when asked before any of them is rebuilt.
  return std::any_of(units.begin(), units.end(),
                     [this](const std::string& unit) { return UnitChanged(unit); });
}

bool TAlgorithms::UnitChanged(const std::string& unit) {
  // The main module is digested with the program; the keymap's units check themselves.
  if (unit == "qev" || unit == "$current_keymap_module$" || unit == "$current_keymap_submodule$") {
    return false;
  }
  // Asked once a compile; a unit that includes itself reads as unchanged the second time.
  const auto [known, first] = fUnitChanged.try_emplace(unit, false);
  if (!first) {
    return known->second;
  }
  const std::string source = BelowFolder(fModulesFolder, unit + ".qev");
  if (!FileExists(source)) {
    // Nothing to compile it from: whatever file it has is what there is.
    return false;
  }
  const std::string file = BelowFolder(fOptions.Modules, ModuleFileName(unit) + ".mod");
  // The map's entries stay in place while the units this one includes are added.
  known->second = !FileExists(file) || !fCache ||
                  fCache->Get(unit) != MD5Hex(Trim(ReadSource(source))) || IncludesChanged(file);
  return known->second;
}

// Builds when fromSource is set, then loads; false means that no program was loaded. requested
// decides only what is tried after a failure.
bool TAlgorithms::Compile(bool requested, bool fromSource) {
  fOptions.DeveloperMode = fromSource;
  if (!fBindingsRegistered) {
    if (fOptions.Bindings) {
      fOptions.Bindings(*fScript);
    } else {
      // Frame.Sections is the owner's: the list of the set this program belongs to.
      RegisterFrameBindings(*fScript, Frame);
    }
  }
  fBindingsRegistered = true;
  bool result = false;
  bool fromInstalled = !fromSource;
  std::string pendingDigest, pendingModuleDigest;
  if (fromSource && FolderExists(fOptions.Algorithms)) {
    fScript->OnGetUnit = [this](script::Engine&, std::string& name, std::string& text) {
      CompileModule(name, text);
    };
    // The handlers take turns: units come as source while compiling and as compiled code while
    // loading, so one is cleared before the other serves.
    fScript->OnGetILUnit = nullptr;
    const std::optional<std::string> version =
        ReadFileToString(JoinPath(fOptions.Algorithms, "version.qev"));
    // Placed first so that the collected lines can use it. As part of the text it also enters the
    // digest, so a new version alone causes a rebuild.
    Main.Interface.insert(Main.Interface.begin(),
                          "#define script_version " +
                              ScriptQuoted(version ? Trim(*version) : "0.0.0.0"));
    const std::string lines = FillTemplate(MainTemplate, Main);
    (void)FileDelete(DevFile());
    const std::string digest = MD5Hex(Trim(lines));
    // Without a main module the digest is empty, which equals what Get returns for a key it does
    // not have.
    const std::string mainModule = JoinPath(fModulesFolder, "qev.qev");
    const std::string moduleDigest =
        FileExists(mainModule) ? MD5Hex(Trim(ReadSource(mainModule))) : std::string();
    // The program holds the main module's text and names the modules it includes: a change to
    // any of them builds it again, and that build brings each changed module up to date.
    const bool cacheValid = FileExists(InstalledFile()) && fCache && fCache->Get("qev") == digest &&
                            fCache->Get(std::string(MainModuleKey)) == moduleDigest &&
                            !IncludesChanged(InstalledFile());
    if (!cacheValid) {
      fReadAhead.erase(InstalledFile());
    }
    try {
      if (cacheValid) {
        // The installed program is the one this text gives: it is loaded where it lies, and only
        // the modules are brought up to date.
        fromInstalled = true;
        std::string unit = "@qev@", text;
        CompileModule(unit, text);
        unit = "$current_keymap_module$";
        text.clear();
        CompileModule(unit, text);
      } else {
        std::string code;
        if (!fScript->CompileProgram(lines, code)) {
          ReportError("parse", fScript->ErrorMessage());
        } else if (!WriteCompressedFile(DevFile(), code)) {
          ReportError("parse", "Cannot write " + DevFile());
        } else {
          // Held back until the file is in place. Stored now, the digests would match on the next
          // start although InstalledFile still held an older program, if this one failed to load.
          pendingDigest = digest;
          pendingModuleDigest = moduleDigest;
        }
      }
    } catch (const std::exception& error) {
      ReportError("parse", error.what());
    }
  }

  // After a parse error there is no dev file, as the old one was deleted before the compile, so
  // the load is skipped and result stays false.
  const std::string file = fromInstalled ? InstalledFile() : DevFile();
  if (FileExists(file)) {
    fScript->OnGetUnit = nullptr;
    fScript->OnGetILUnit = [this](script::Engine&, std::string& name, std::string& code) {
      GetCompiledModule(name, code);
    };
    try {
      bool unpacked = false;
      const std::string code = ReadCompiled(file, unpacked);
      if (!unpacked) {
        ReportError("compile", "Invalid file format");
      } else if (fScript->Load(code)) {
        result = true;
      } else {
        ReportError("compile", fScript->ErrorMessage());
      }
    } catch (const std::exception& error) {
      ReportError("parse", error.what());
    }
  }

  if (result && fromSource && !fromInstalled && FileExists(DevFile())) {
    if (ReplaceFile(DevFile(), InstalledFile())) {
      if (fCache && !pendingDigest.empty()) {
        fCache->Set("qev", pendingDigest);
        fCache->Set(std::string(MainModuleKey), pendingModuleDigest);
        fCacheChanged = true;
      }
    } else {
      // The program runs from memory; without its file in place the next start compiles again.
      ReportError("parse", "Cannot replace " + InstalledFile());
    }
  }
  (void)FileDelete(DevFile());
  fReadAhead.clear();
  fUnitChanged.clear();
  // Saved once for the whole compile: each digest was set only once its file was in place.
  if (fCacheChanged && fCache) {
    fCacheChanged = false;
    if (!fCache->Save()) {
      writelog("Cannot save the compiled-module cache");
    }
  }

  if (!result && !(fOptions.AlgorithmsReady && fOptions.AlgorithmsReady())) {
    if (requested && fromSource) {
      fScript->Clear();
      return Compile(true, false);
    }
    if (!requested && !fromSource) {
      fOptions.DeveloperMode = true;
      if (fOptions.RequestRecompile) {
        fOptions.RequestRecompile();
      }
    } else {
      fOptions.DeveloperMode = false;
      if (fOptions.StartUpdateCheck) {
        fOptions.StartUpdateCheck(fOptions.Keymap + "-0.0.0.0");
      }
    }
  }
  return result;
}

bool TAlgorithms::Execute() {
  fScript->IncludeFolders().clear();
  return fScript->Run();
}

// Keeps one copy of each folder, the latest at the end, where CompileModule starts its search: [A,
// B] with A moved gives [B, A].
void TAlgorithms::MoveIncludeFolderLast(const std::string& folder) {
  auto& folders = fScript->IncludeFolders();
  folders.erase(std::remove(folders.begin(), folders.end(), folder), folders.end());
  folders.push_back(folder);
}

bool TAlgorithms::CompileUnitToFile(std::string_view source, const std::string& file,
                                    const std::string& cacheKey, const std::string& digest,
                                    std::string_view unitName) {
  std::string code;
  if (!fScript->CompileUnit(source, code, unitName)) {
    ReportError("compile", fScript->ErrorMessage());
    return false;
  }
  // A text read earlier to check the includes is now out of date; left in place, ReadCompiled
  // would hand it out and not the new file.
  fReadAhead.erase(file);
  if (!WriteCompressedFile(file, code)) {
    ReportError("compile", "Cannot write " + file);
    return false;
  }
  fUnitChanged[cacheKey] = false;
  if (fCache) {
    fCache->Set(cacheKey, digest);
    fCacheChanged = true;
  }
  return true;
}

std::string TAlgorithms::ModuleRelative(const std::string& path) const {
  std::error_code error;
  std::string relative =
      FromFsPath(std::filesystem::relative(ToFsPath(path), ToFsPath(fModulesFolder), error)
                     .generic_u8string());
  if (error || relative.empty() || relative.rfind("..", 0) == 0) {
    relative = FromFsPath(ToFsPath(path).filename());
  }
  std::replace(relative.begin(), relative.end(), '/', '\\');
  return relative;
}

// Brings one unit's compiled file up to date and gives unitName back as the name the unit is
// stored under. text comes back empty for a unit with a file of its own; only qev, which is
// compiled into the program, can return its source. An ordinary name found nowhere leaves both
// strings as they came.
void TAlgorithms::CompileModule(std::string& unitName, std::string& text) {
  bool direct = false;
  // The marked spellings come from this class's own calls, not from the templates' include lines.
  // For qev they compile only to reach its includes; for the submodule they skip the up-to-date
  // test.
  if (unitName == "@qev@") {
    unitName = "qev";
    direct = true;
  } else if (unitName == "$$current_keymap_submodule$") {
    unitName = "$current_keymap_submodule$";
    direct = true;
  }
  const std::string& km = fOptions.Keymap;
  if (unitName == "$current_keymap_submodule$") {
    // Only what the submodule includes resolves below the keymap's module folder; the flag is
    // cleared when it is done, so the main program's own includes after it resolve as shared
    // modules.
    fSubmodule = true;
    struct TClear {
      bool& flag;
      ~TClear() { flag = false; }
    } clear{fSubmodule};
    text.clear();
    const std::string source = JoinPath(fModulesFolder, km + ".qev");
    if (!FileExists(source)) {
      return;
    }
    const std::string body = ReadSource(source);
    const std::string file = JoinPath(fOptions.Modules, km + ".mod");
    const std::string digest = MD5Hex(Trim(body));
    const bool upToDate = !direct && FileExists(file) && fCache &&
                          fCache->Get("modkeymap_" + km) == digest && !IncludesChanged(file);
    if (!upToDate) {
      MoveIncludeFolderLast(ParentFolder(source));
      CompileUnitToFile(body, file, "modkeymap_" + km, digest, unitName);
    }
    return;
  }
  if (unitName == "$current_keymap_module$") {
    fSubmodule = false;
    std::string define = "local";
    if (km != "local") {
      // For a keymap named demo with version 1.2 this gives demo-1.2; without the version file,
      // demo-0.0.0.0.
      const std::optional<std::string> version =
          ReadFileToString(JoinPath(fOptions.Algorithms, km + ".version.qev"));
      define = km + "-" + (version ? Trim(*version) : "0.0.0.0");
    }
    Keymap.Interface.insert(Keymap.Interface.begin(),
                            "#define keymap_version " + ScriptQuoted(define));
    const std::string filled = FillTemplate(KeymapTemplate, Keymap);
    text.clear();
    const std::string file = JoinPath(fOptions.Base, km + ".algorithms");
    const std::string digest = MD5Hex(filled);
    if (FileExists(file) && fCache && fCache->Get("keymap_" + km) == digest &&
        !IncludesChanged(file)) {
      // Compiling the module would bring in the submodule through the template's include line.
      // With the module up to date that does not happen, so it is asked for here.
      std::string submodule = "$$current_keymap_submodule$", ignored;
      CompileModule(submodule, ignored);
    } else {
      CompileUnitToFile(filled, file, "keymap_" + km, digest, unitName);
    }
    return;
  }

  std::string name = unitName;
  std::string subfolder;
  if (name != "qev") {
    std::replace(name.begin(), name.end(), '/', '\\');
    subfolder = fSubmodule ? "." + km + "\\" : "qev\\";
  }
  const std::string source = BelowFolder(fModulesFolder, subfolder + name + ".qev");
  if (FileExists(source)) {
    if (name != "qev") {
      const std::string lng =
          BelowFolder(fModulesFolder, subfolder + name + "." + fOptions.LanguageCode + ".lng");
      if (FileExists(lng)) {
        LoadLanguageStrings(lng, 3);
      }
    }
    const std::string body = ReadSource(source);
    if (name == "qev") {
      if (!direct) {
        text = body;
      } else {
        // The code is thrown away: the compile runs for the requests it makes, which update the
        // modules qev includes.
        std::string scratch;
        (void)fScript->CompileUnit(body, scratch, "qev");
      }
      return;
    }
    text.clear();
    const std::string key = subfolder + name;
    const std::string file = BelowFolder(fOptions.Modules, ModuleFileName(key) + ".mod");
    const std::string digest = MD5Hex(Trim(body));
    if (!(FileExists(file) && fCache && fCache->Get(key) == digest && !IncludesChanged(file))) {
      MoveIncludeFolderLast(ParentFolder(source));
      CompileUnitToFile(body, file, key, digest, key);
    }
    // GetCompiledModule derives the file from the unit name without adding a subfolder, so the
    // full key has to go back to the engine.
    unitName = key;
    return;
  }
  const auto& folders = fScript->IncludeFolders();
  // From the back, so the folder moved last wins when several hold a file of this name.
  for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
    const std::string found = BelowFolder(*folder, name + ".qev");
    if (!FileExists(found)) {
      continue;
    }
    const std::string folderPath = *folder;
    const std::string lng = BelowFolder(folderPath, name + "." + fOptions.LanguageCode + ".lng");
    if (FileExists(lng)) {
      LoadLanguageStrings(lng, 3);
    }
    const std::string body = ReadSource(found);
    // The unit's name is its path below the modules folder, wherever the algorithms lie.
    std::string relative = ModuleRelative(found);
    relative.resize(relative.size() - 4);
    unitName = relative;
    text.clear();
    const std::string file = BelowFolder(fOptions.Modules, ModuleFileName(relative) + ".mod");
    const std::string digest = MD5Hex(Trim(body));
    if (!(FileExists(file) && fCache && fCache->Get(relative) == digest &&
          !IncludesChanged(file))) {
      CompileUnitToFile(body, file, relative, digest, relative);
    }
    MoveIncludeFolderLast(ParentFolder(found));
    return;
  }
}

void TAlgorithms::GetCompiledModule(std::string& unitName, std::string& code) {
  code.clear();
  const std::string& km = fOptions.Keymap;
  bool ok = false;
  if (unitName == "$current_keymap_submodule$") {
    // A missing file reads as nothing: no look before the read, which a start makes for every
    // module.
    code = ReadCompiled(JoinPath(fOptions.Modules, km + ".mod"), ok);
    return;
  }
  if (unitName == "$current_keymap_module$") {
    code = ReadCompiled(JoinPath(fOptions.Base, km + ".algorithms"), ok);
    if (ok && !code.empty()) {
      return;
    }
    code.clear();
    // MainTemplate calls this routine, so without a keymap module an empty one is registered; the
    // constant takes the place of the define the module would have carried.
    fScript->Own().AddMethod("procedure ___current_keymap_implementation;", [](script::Call&) {});
    fScript->Own().AddConst("keymap_version", "string",
                            script::Value(km == "local" ? std::string("local") : km + "-0.0.0.0"));
    return;
  }
  code = ReadCompiled(BelowFolder(fOptions.Modules, ModuleFileName(unitName) + ".mod"), ok);
}

// Merges the key lines of one language file into a target below the languages folder. kind picks
// the target; CompileModule passes 3, which gives each module a folder with a file per language.
void TAlgorithms::LoadLanguageStrings(const std::string& file, int kind) {
  const std::string fileName = FromFsPath(ToFsPath(file).filename());
  std::string b =
      LowerCaseAscii(Trim(fileName.substr(0, fileName.size() >= 4 ? fileName.size() - 4 : 0)));
  std::string target;
  switch (kind) {
  case 1:
    target = JoinPath(JoinPath(fOptions.Languages, "." + fOptions.Keymap), b + ".lng");
    break;
  case 2:
    target = JoinPath(fOptions.Languages, "local." + b + ".lng");
    break;
  case 3: {
    std::string relative = ModuleRelative(file);
    relative.resize(relative.size() >= 7 ? relative.size() - 7 : 0);
    const size_t dot = b.rfind('.');
    b = dot == std::string::npos ? std::string() : b.substr(dot + 1);
    target = JoinPath(BelowFolder(fOptions.Languages, ModuleFileName(relative)), b + ".lng");
    break;
  }
  default:
    target = JoinPath(JoinPath(fOptions.Languages, "algorithms"), b + ".lng");
  }
  ForceFolders(ParentFolder(target));
  TStringList lines;
  const bool known =
      std::find(fLanguageTargets.begin(), fLanguageTargets.end(), b) != fLanguageTargets.end();
  if (known && FileExists(target)) {
    lines = SplitTextLines(ReadFileToString(target).value_or(""));
  }
  if (!known) {
    fLanguageTargets.push_back(b);
  }
  for (const std::string& raw : SplitTextLines(ReadFileToString(file).value_or(""))) {
    if (raw.find('=') == std::string::npos) {
      continue;
    }
    std::string line = Trim(raw);
    // A key may stand behind a comment sign and a hash: a commented #Title = Open is cut to #Title
    // = Open, then to Title = Open, and stored as _app_title=Open.
    if (const size_t at = line.find("//"); at != std::string::npos) {
      line = Trim(line.substr(at + 2));
    }
    if (const size_t at = line.find('#'); at != std::string::npos) {
      line = Trim(line.substr(at + 1));
    }
    const size_t equals = line.find('=');
    // Tested again, since the equals sign found at first may have stood in the part cut off.
    if (line.empty() || equals == std::string::npos) {
      continue;
    }
    const std::string key = "_app_" + LowerCaseAscii(Trim(line.substr(0, equals)));
    const std::string value = Trim(line.substr(equals + 1));
    // A key already among the lines, in any letter case, is overwritten in place, so the last
    // value read wins and the order stays.
    auto existing = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
      const size_t e = l.find('=');
      return e != std::string::npos && SameTextAscii(l.substr(0, e), key);
    });
    if (existing != lines.end()) {
      *existing = key + "=" + value;
    } else {
      lines.push_back(key + "=" + value);
    }
  }
  (void)WriteStringToFile(target, implode("\r\n", lines));
}

} // namespace qev::ext
