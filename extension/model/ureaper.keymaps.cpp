// Copying a keymap: the algorithm variants a keymap keeps in "."-named sub-folders of the
// algorithm categories, its module file and its key bindings.
#include "extension/model/ureaper.h"

#include "common/fspath.h"
#include "extension/host/configuration.h"
#include "extension/host/funcs.files.h"
#include "extension/host/glob.h"
#include "platform/files.h"

#include <filesystem>
#include <system_error>

namespace qev::ext {

namespace {

std::string Join(const std::string& folder, const std::string& name) {
  return folder + platform::PathDelim + name;
}

bool Exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(ToFsPath(path), error);
}

// Key bindings and compiled modules are small; a larger file is no keymap's.
constexpr std::size_t MaxCopiedFileBytes = std::size_t{256} << 20;

// Copies a file over the target, keeping its time stamps. The copy goes through a temporary file
// renamed into place, so one that fails part way leaves no half-written key bindings behind.
void CopyKeepingTime(const std::string& source, const std::string& target) {
  const std::optional<std::string> bytes = ReadFileToString(source, MaxCopiedFileBytes);
  if (!bytes || !WriteStringToFile(target, *bytes)) {
    return;
  }
  std::error_code error;
  std::filesystem::last_write_time(
      ToFsPath(target), std::filesystem::last_write_time(ToFsPath(source), error), error);
}

std::string WithoutLeadingBackslash(std::string name) {
  if (!name.empty() && name.front() == '\\') {
    name.erase(0, 1);
  }
  return name;
}

} // namespace

bool reaper::LoadKeymap(bool aResetSynchConf) {
  const std::string path =
      ModelServices.CurrentKeymapPath ? ModelServices.CurrentKeymapPath() : std::string();
  if (aResetSynchConf) {
    const std::string name = FromFsPath(ToFsPath(path).filename());
    const std::string record = Join(TDirs.Configurations, name + "-keymap.ini");
    if (Exists(record)) {
      FileDelete(record);
    }
  }
  const char* resources = ReaperApi.GetResourcePath ? ReaperApi.GetResourcePath() : nullptr;
  return ModelServices.LoadKeymapFiles &&
         ModelServices.LoadKeymapFiles(resources != nullptr ? resources : "", TDirs.Configurations,
                                       path);
}

void reaper::CopyKeymapFolders(const std::string& folder, const std::string& src,
                               const std::string& dst) {
  std::error_code error;
  for (const auto& entry : common::FolderEntries(ToFsPath(folder))) {
    if (!entry.is_directory(error) || entry.is_symlink(error)) {
      continue;
    }
    const std::string name = FromFsPath(entry.path().filename());
    if (name == "." + src) {
      const std::string target = Join(folder, "." + dst);
      DeleteFolder(target);
      ShellCopy(Join(folder, name), target);
    } else {
      CopyKeymapFolders(Join(folder, name), src, dst);
    }
  }
}

void reaper::copyKeymap(std::string src, std::string dst, bool kbIni, int acts, int mults,
                        int cycls, int mods) {
  src = WithoutLeadingBackslash(std::move(src));
  dst = WithoutLeadingBackslash(std::move(dst));
  // The target's variants and key bindings are deleted before the source's are copied, so a
  // keymap copied onto itself would lose them: what it would copy is already there.
  const bool ontoItself = src == dst;
  const struct {
    const char* Category;
    int Flag;
  } categories[] = {
      {"actions", acts}, {"multipressing", mults}, {"cyclicswitchings", cycls}, {"modules", mods}};
  for (const auto& c : categories) {
    const std::string folder = Join(TDirs.Algorithms, c.Category);
    const bool modules = std::string_view(c.Category) == "modules";
    if (ontoItself && c.Flag == 0) {
      continue;
    }
    if (c.Flag != 1) {
      DeleteSubfoldersNamed(folder, "." + dst);
      if (modules && Exists(Join(folder, dst + ".qev"))) {
        FileDelete(Join(folder, dst + ".qev"));
      }
    }
    if (c.Flag == 0) {
      CopyKeymapFolders(folder, src, dst);
      if (modules && Exists(Join(folder, src + ".qev"))) {
        CopyKeepingTime(Join(folder, src + ".qev"), Join(folder, dst + ".qev"));
      }
    }
  }
  // The next compile must not use modules compiled for the old variants.
  const std::string cache = Join(TDirs.Configurations, "cache.ini");
  if (Exists(cache)) {
    FileDelete(cache);
  }
  if (kbIni && !ontoItself) {
    const std::string keymaps = Join(TDirs.Base, "keymaps");
    const std::string target = Join(Join(keymaps, dst), "reaper-kb.ini");
    if (Exists(target)) {
      FileDelete(target);
    }
    const std::string source = Join(Join(keymaps, src), "reaper-kb.ini");
    if (Exists(source)) {
      ForceFolders(Join(keymaps, dst));
      CopyKeepingTime(source, target);
    }
  }
  // As the command system has always done: when developer mode is on, it is set on again and
  // marked as temporary.
  if (MainSetting("main", "developer_mode")) {
    conf->Sections("main").SetParams("developer_mode", true);
    if (ModelServices.EnableDeveloperMode) {
      ModelServices.EnableDeveloperMode();
    }
    if (conf->Sections("main").paramExists("developer_mode_temp")) {
      conf->Sections("main").SetParams("developer_mode_temp", true);
    }
    (void)conf->Save();
  }
}

} // namespace qev::ext
