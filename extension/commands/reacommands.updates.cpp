// What REAPER's UI thread does with the updater's news: a swapped-in algorithms pack and a
// downloaded application installer.
#include "extension/commands/reacommands.h"

#include "extension/commands/reacommands.reaper.h"
#include "extension/host/configuration.h"
#include "extension/host/funcs.desktop.h"
#include "extension/host/funcs.keymap.h"
#include "extension/host/funcs.log.h"
#include "extension/host/glob.h"
#include "extension/host/language.h"
#include "extension/host/speaker.h"
#include "platform/files.h"

namespace qev::ext {

namespace {

// The language text with its one "%s" replaced by the value.
std::string LangTextWith(std::string_view key, const std::string& value) {
  std::string text = lang ? lang->get(key, g_male) : std::string();
  if (const std::size_t at = text.find("%s"); at != std::string::npos) {
    text.replace(at, 2, value);
  }
  return text;
}

} // namespace

void TSectionCommon::AlgorithmsUpdated() {
  const char* resources = ReaperApi.GetResourcePath ? ReaperApi.GetResourcePath() : nullptr;
  // Without REAPER's folder the bindings would be written beside nothing (the root folder).
  if (resources == nullptr || *resources == '\0') {
    writelog("the keymap after the algorithms update: REAPER names no resource folder");
  } else if (const TKeymapOutcome merged =
                 LoadKeymapFiles(resources, TDirs.Configurations, GetKeymapPath(-1, false), true);
             !merged.Error.empty()) {
    writelog("the keymap after the algorithms update: " + merged.Error);
  }
  say::text(LangTextWith("_app_update_found_algorithms", UpdateVersion));
  ReloadAlgorithms();
}

void TSectionCommon::RunInstaller() {
  const std::string installer = UpdateFileName;
  if (installer.empty()) {
    return;
  }
  const std::string path = platform::JoinPath(TDirs.Temporaries, installer);
  const std::string title = lang ? lang->get("_app_title", g_male) : std::string();
  if (reaper_calls::ShowMessageBox(LangTextWith("_app_update_found_application", UpdateVersion),
                                   title, 4) == 6) {
    if (DesktopShell().StartProcess(path, {"/DIR=" + TDirs.ExePath, "/QEV"})) {
      ReaperApi.Main_OnCommand(40004, 0);
    } else {
      writelog("the installer " + path + " did not start");
    }
  }
  // Deleted at the next start, once nothing runs it any more.
  if (conf && conf->SectionExists("main")) {
    TConfigSection& main = conf->Sections("main");
    const std::string listed = ValueAsString(main.GetParams("delete_files"));
    main.SetParams("delete_files", listed.empty() ? path : listed + "|" + path);
    (void)conf->Save();
  }
}

} // namespace qev::ext
