// Keymaps: scanning Base\keymaps, the keymap settings of qev.ini, the current keymap's config.ini,
// the key sections it names (registered with REAPER at load) and publishing the developer's
// keymap with the algorithms.
#include "extension/commands/reacommands.keymaps.h"

#include "extension/commands/reacommands.h"
#include "extension/commands/reacommands.lang.h"
#include "extension/commands/reacommands.sections.h"
#include "extension/host/configuration.ini.h"
#include "extension/host/funcs.files.h"
#include "extension/host/funcs.keymap.h"
#include "extension/host/funcs.log.h"
#include "extension/host/funcs.timing.h"
#include "extension/host/funcs.zip.h"
#include "extension/host/glob.h"
#include "extension/host/language.h"
#include "extension/host/uploader.h"
#include "platform/files.h"

#include <algorithm>
#include <deque>

namespace qev::ext {

// Turns the folders that hold a reaper-kb.ini into the entries of the keymaps/current setting, and
// turns a chosen entry back into a name or a path. LoadKeymaps ties this together: it registers
// the settings first, then either reloads conf or, when given the plugin record, replaces
// KeymapConfig and KeySectionNames and registers the key sections. In that second case the
// keymap's name is read straight from qev.ini, while GetKeymapPath and IndexToNameKeymap go
// through the registered setting. CommandState.KeymapSettings only borrows the manager that
// KeymapConfig owns. PublishAlgorithms works on the current keymap's folder and then hands a pack
// to the uploader.
std::unique_ptr<TConfigManager> KeymapConfig;
std::unique_ptr<TStringList> KeySectionNames;

namespace {

constexpr const char* KeymapsSection = "keymaps";
constexpr const char* DefaultKeymap = "advanced";
// Keymaps nest in group folders a level or two deep; a deeper tree (or a loop of links) is no
// keymap tree.
constexpr int MaxScanDepth = 16;

// The REAPER key sections whose "nosynch" switches every keymap has, before its own sections.
constexpr const char* FixedNosynch[] = {"main", "main_rec"};
constexpr const char* TrailingNosynch[] = {"midieditor", "midieventlist", "midiinline",
                                           "mediaexplorer"};

std::string KeymapsRoot() {
  return platform::JoinPath(TDirs.Base, "keymaps");
}

// "\group\one" as this platform's relative path.
std::string NativeRelative(std::string_view relative) {
  std::string path(relative);
  std::replace(path.begin(), path.end(), '\\', platform::PathDelim);
  return path;
}

// The caption file's trimmed text (Base\keymaps\S.L.txt, then S.en.txt), or S.
std::string KeymapCaption(const std::string& s) {
  const std::string code = lang ? lang->ID : std::string("en");
  for (const std::string& language : {code, std::string("en")}) {
    const std::optional<std::string> text =
        ReadFileToString(platform::JoinPath(KeymapsRoot(), s + "." + language + ".txt"));
    if (text) {
      // A file that could be read ends the search even when its text is blank; the caption is then
      // empty.
      return Trim(*text);
    }
  }
  return s;
}

// The keymap's name prefixes both parameters, so each keymap has its own pair. For "group\one" the
// default folder is ".group\one\new\".
void RegisterKeymapSettings(const std::string& name) {
  TConfigSection& section = conf->Sections(KeymapsSection);
  TConfigParam& folder =
      section.RegisterParam(name + "#dir_for_new_algorithms", cpStr, "." + name + "\\new\\", true);
  folder.Gender = g_male;
  folder.OnChanged = &NormalizeKeymapFolderSetting;
  // The default 1 is an index into the texts added below, counted from zero, so it stands for
  // "full".
  TConfigParam& sync = section.RegisterParam(name + "#synchronization", cpEnum, 1, true);
  sync.addEnums({"off", "full", "partial"});
  sync.Gender = g_female;
  sync.OnChanged = [](TConfigParam&, const TConfigValue&) {};
}

// Goes depth first: subfolders are scanned before the folder itself is tested. If the folder turns
// out to be a keymap, what was collected below it is dropped from the result, though the settings
// of those inner keymaps have been registered by then.
std::vector<std::string> Scan(const std::string& relative, int depth) {
  std::vector<std::string> result;
  if (depth > MaxScanDepth) {
    return result;
  }
  const std::string folder = KeymapsRoot() + NativeRelative(relative);
  for (const std::filesystem::directory_entry& entry : ListFolderNoCase(folder)) {
    std::error_code error;
    const std::string name = FromFsPath(entry.path().filename());
    // The calls with an error code make an entry that cannot be examined count as no folder
    // instead of throwing. "local" is skipped at every level because LoadKeymaps adds its entry
    // itself.
    if (entry.is_symlink(error) || !entry.is_directory(error) || name == "." || name == ".." ||
        name == "local") {
      continue;
    }
    const std::vector<std::string> inner = Scan(relative + "\\" + name, depth + 1);
    result.insert(result.end(), inner.begin(), inner.end());
  }
  // The root has an empty relative path and is never a keymap itself. A path with "=" is refused
  // because entries are stored as caption=path and EntryValue cuts at the first "=".
  if (relative.empty() || relative.find('=') != std::string::npos ||
      !platform::FileExists(platform::JoinPath(folder, "reaper-kb.ini"))) {
    return result;
  }
  // For "\group\one" the caption files are looked up under "_group_one", while the settings use
  // the name "group\one".
  std::string s = relative;
  std::replace(s.begin(), s.end(), '\\', '_');
  s = Trim(s);
  const std::string name = relative.substr(1);
  RegisterKeymapSettings(name);
  // A keymap inside another keymap is not offered.
  return {KeymapCaption(s) + "=" + relative};
}

TConfigParam* CurrentParam() {
  if (!conf || !conf->SectionExists(KeymapsSection)) {
    return nullptr;
  }
  return conf->Sections(KeymapsSection).ParamByName("current");
}

// The value part of entry index of keymaps/current ("\name"), or nothing for -1 and indexes
// outside the entries.
std::optional<std::string> EntryValue(int index) {
  const TConfigParam* current = CurrentParam();
  if (current == nullptr) {
    return std::nullopt;
  }
  // -1 asks for the entry now selected. The setting itself may also hold -1, its default, which
  // the range check below turns into no value.
  if (index == -1) {
    index = ValueAsInt(current->Value());
  }
  if (index < 0 || static_cast<size_t>(index) >= current->Enums.size()) {
    return std::nullopt;
  }
  const std::string& entry = current->Enums[static_cast<size_t>(index)];
  // "Studio=\group\one" gives "\group\one"; an entry without "=" is its own value.
  const size_t equals = entry.find('=');
  return equals == std::string::npos ? entry : entry.substr(equals + 1);
}

// Needs a new KeymapConfig and a KeySectionNames that is already filled, since the sections named
// in config.ini get their switches here too.
void RegisterNosynch() {
  TConfigSection& section = KeymapConfig->Sections("nosynch");
  std::vector<std::string> names(std::begin(FixedNosynch), std::end(FixedNosynch));
  for (int n = 1; n <= 16; ++n) {
    names.push_back("main_alt_" + std::to_string(n));
  }
  names.insert(names.end(), std::begin(TrailingNosynch), std::end(TrailingNosynch));
  if (KeySectionNames) {
    names.insert(names.end(), KeySectionNames->begin(), KeySectionNames->end());
  }
  for (const std::string& name : names) {
    section.RegisterParam(name, cpBool, false, false);
  }
}

} // namespace

bool IsSafeKeymapName(std::string_view name) {
  // A colon is refused anywhere in the name, which also covers a drive prefix such as "C:" on
  // platforms where that is not an absolute path.
  if (name.empty() || name.front() == '\\' || name.front() == '/' ||
      name.find(':') != std::string_view::npos || ToFsPath(std::string(name)).is_absolute()) {
    return false;
  }
  // Both separators are made one first, so that ".." is found behind either. The test is on whole
  // parts: "a/../b" is refused although it would stay inside the folder, while "a..b" passes.
  std::string parts(name);
  std::replace(parts.begin(), parts.end(), '/', '\\');
  for (const std::string& part : Explode("\\", parts)) {
    if (part == "..") {
      return false;
    }
  }
  return true;
}

std::string KeymapFolderOf(std::string_view name) {
  // The name comes without a leading "\"; the one added here becomes the separator after the root.
  return KeymapsRoot() + NativeRelative("\\" + std::string(name));
}

void NormalizeKeymapFolderSetting(TConfigParam& param, const TConfigValue&) {
  std::string text = ValueAsString(param.Value());
  // Slashes go before backslashes, so "new\/" loses both and ends as "new\". A text of backslashes
  // alone becomes empty and gets none back.
  while (!text.empty() && text.back() == '/') {
    text.pop_back();
  }
  while (!text.empty() && text.back() == '\\') {
    text.pop_back();
  }
  if (!text.empty()) {
    text += '\\';
  }
  param.SetValue(text);
}

std::vector<std::string> TSectionCommon::ScanKeymaps(const std::string& relative) {
  return Scan(relative, 0);
}

// With neither reload nor rec, this only registers the parameters, rebuilds the entries and loads
// the keymap's own settings again.
void TSectionCommon::LoadKeymaps(bool reload, const TReaperPluginInfo* rec) {
  if (!conf) {
    return;
  }
  TConfigSection& section = conf->Sections(KeymapsSection);
  // The default -1 selects no entry, so the path and name lookups fall back to DefaultKeymap until
  // a value is set.
  TConfigParam& current = section.RegisterParam("current", cpEnum, -1, true);
  current.SaveValuePart = true;
  current.Gender = g_male;
  TConfigParam& reverse = section.RegisterParam("reverse_cyclicswitchings", cpEnum, 0, true);
  reverse.addEnums({"shift", "control", "alt", "none"});
  reverse.Gender = g_male;
  std::vector<std::string> entries = {LoadedLangText("_app_keymap_local") + "=\\local"};
  const std::vector<std::string> scanned = ScanKeymaps({});
  entries.insert(entries.end(), scanned.begin(), scanned.end());
  // Looked up again: the scan registered more parameters of the section.
  TConfigParam& currentAgain = *section.ParamByName("current");
  // The entries are rebuilt from the folders on each call, so those of an earlier call must go
  // first.
  currentAgain.Enums.clear();
  currentAgain.addEnums(entries);
  TConfigParam& local =
      section.RegisterParam("local#dir_for_new_algorithms", cpStr, ".local\\new\\", true);
  local.OnChanged = &NormalizeKeymapFolderSetting;
  if (reload) {
    (void)conf->Load();
  } else if (rec != nullptr) {
    const std::string folder = KeymapFolderOf(GetIniKeymapName());
    // The borrowed pointer is cleared before the next line destroys the manager it may still point
    // to.
    CommandState.KeymapSettings = nullptr;
    KeymapConfig = std::make_unique<TConfigManager>("config", folder);
    CommandState.KeymapSettings = KeymapConfig.get();
    // The new list must exist before RegisterAccelSections, which adds names only when there is
    // one, and RegisterNosynch must come after both because it reads them.
    KeySectionNames = std::make_unique<TStringList>();
    RegisterAccelSections(rec, platform::JoinPath(folder, "config.ini"));
    RegisterNosynch();
  }
  // Comes last, so that the nosynch parameters are registered before the values are loaded.
  ReloadKeymapSettings();
}

std::string TSectionCommon::GetKeymapPath(int index, bool withKbIni) {
  const std::optional<std::string> value = EntryValue(index);
  std::string folder =
      value ? KeymapsRoot() + NativeRelative(*value) : KeymapFolderOf(DefaultKeymap);
  if (withKbIni) {
    folder = platform::JoinPath(folder, "reaper-kb.ini");
  }
  return folder;
}

std::string TSectionCommon::IndexToNameKeymap(int index) {
  const std::optional<std::string> value = EntryValue(index);
  if (!value) {
    return DefaultKeymap;
  }
  // "\group\one" becomes "group\one", the form that KeymapFolderOf and the names of the settings
  // use.
  return !value->empty() && value->front() == '\\' ? value->substr(1) : *value;
}

std::string TSectionCommon::GetIniKeymapName() {
  const std::string path = platform::JoinPath(TDirs.Configurations, "qev.ini");
  if (!platform::FileExists(path)) {
    return DefaultKeymap;
  }
  const std::optional<std::string> text = ReadFileToString(path, TIniDocument::MaxFileSize);
  if (!text) {
    writelog(path + ": cannot be read for the current keymap");
    return DefaultKeymap;
  }
  TIniDocument document;
  if (const std::string refused = document.Parse(*text); !refused.empty()) {
    writelog(path + ": " + refused + "; it is not read for the current keymap");
    return DefaultKeymap;
  }
  std::string name = Trim(document.Read(KeymapsSection, "current").value_or(DefaultKeymap));
  // Only one leading "\" is removed; a name that still starts with a separator is refused by the
  // check below, as is an empty one.
  if (!name.empty() && name.front() == '\\') {
    name.erase(0, 1);
  }
  // The name becomes a folder: one that would lead out of the keymaps folder is refused.
  if (!IsSafeKeymapName(name)) {
    writelog("keymaps/current \"" + name + "\" names no keymap folder; \"advanced\" is used");
    return DefaultKeymap;
  }
  return name;
}

void TSectionCommon::ReloadKeymapSettings() {
  if (KeymapConfig) {
    (void)KeymapConfig->Load(false);
  }
}

void TSectionCommon::RegisterAccelSections(const TReaperPluginInfo* rec, const std::string& path) {
  if (rec == nullptr || !platform::FileExists(path)) {
    return;
  }
  try {
    const std::optional<std::string> text = ReadFileToString(path, TIniDocument::MaxFileSize);
    if (!text) {
      writelog(path + ": cannot be read; its key sections are not registered");
      return;
    }
    TIniDocument document;
    if (const std::string refused = document.Parse(*text); !refused.empty()) {
      writelog(path + ": " + refused + "; its key sections are not registered");
      return;
    }
    for (const std::string& key : document.KeyNames("sections")) {
      // This key is passed over completely: it gets no record here and no place in
      // KeySectionNames, hence no nosynch switch from there.
      if (SameTextAscii(key, "SectionVirtualDialogs")) {
        continue;
      }
      std::int32_t id = 0;
      // std::stol throws on text without a leading number and on a value out of its range. Such an
      // id becomes 0, like a missing one, and takes the next value of the counter: with the
      // counter at 5, "abc" gets 6.
      try {
        id = static_cast<std::int32_t>(
            std::stol(Trim(document.Read("sections", key).value_or("0"))));
      } catch (...) {
        id = 0;
      }
      if (KeySectionNames) {
        KeySectionNames->push_back(key);
      }
      if (id == 0) {
        id = ++CommandState.SectionIdCounter;
      }
      const std::string caption =
          SameTextAscii(key, "virtualdialogs") ? "_app_SectionVirtualDialogs" : "_app_" + key;
      // REAPER keeps the record and its name for the rest of the process: they are never freed.
      static auto* const kept = new std::deque<std::pair<TKbdSectionRecord, std::string>>();
      auto& [record, name] = kept->emplace_back();
      name = lang ? lang->getVariant(caption, 0, false) : std::string();
      record.uniqueID = id;
      // The pointer is taken only after the name has its final text. It stays valid as more
      // sections follow because adding at the end of a deque does not move the existing elements;
      // a vector would move the strings and could leave it dangling.
      record.name = name.c_str();
      if (rec->Register != nullptr) {
        rec->Register("accel_section", &record);
      }
    }
  } catch (const std::exception& error) {
    // Sections registered before the exception stay registered; only the rest of the file is lost.
    writelog(std::string("key sections of ") + path + ": " + error.what());
  }
}

void TSectionCommon::PublishAlgorithms() {
  // Cleared first, so that no later return leaves the request standing.
  PublishAfterCompile = false;
  const std::string folder = GetKeymapPath(-1, false);
  const std::string name = FromFsPath(ToFsPath(folder).filename());
  const TKeymapSync sync = ReadKeymapSync(name, TDirs.Configurations, folder, true);
  const char* resources = ReaperApi.GetResourcePath ? ReaperApi.GetResourcePath() : nullptr;
  // A failed sync skips the generation and is passed on as the outcome's error, so one log line
  // below serves both cases.
  const TKeymapOutcome generated =
      sync.Error.empty()
          ? GenerateReaperKbIni(resources != nullptr ? resources : "", TDirs.Configurations, folder,
                                sync.LocalKeys, ksPartial, false)
          : TKeymapOutcome{false, sync.Error};
  if (!generated.Error.empty()) {
    writelog("publishing the keymap " + name + ": " + generated.Error);
  }
  if (generated.Value) {
    const std::string made = platform::JoinPath(folder, "reaper-kb-new.ini");
    const std::optional<std::string> bytes = ReadFileToString(made);
    // The generated file is deleted only once its bytes are in reaper-kb.ini; if reading or
    // writing fails, it stays in the folder.
    if (bytes && WriteStringToFile(platform::JoinPath(folder, "reaper-kb.ini"), *bytes)) {
      FileDelete(made);
    }
    const std::string details = platform::JoinPath(TDirs.Configurations, name + "-keymap.ini");
    // Without a details file for this keymap, an existing sync.ini is left as it is.
    if (const std::optional<std::string> own = ReadFileToString(details)) {
      if (TFileStatus status = WriteStringToFile(platform::JoinPath(folder, "sync.ini"), *own);
          !status) {
        writelog(status.Error);
      }
    }
  }
  // Reached even when the generation failed: that error is only logged, and the pack is then made
  // with the keymap files as they stand.
  const std::string scriptVersion = GetScriptVersion();
  const std::string pack = PackAlgorithms(TDirs.Base, scriptVersion);
  if (pack.empty()) {
    Beep();
    return;
  }
  KeepWorker(TUploader::StartJoinable(pack, CurrentUpdateCheckValues(), CurrentUpdateContext()));
}

} // namespace qev::ext
