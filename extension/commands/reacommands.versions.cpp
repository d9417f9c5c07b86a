// The version texts of the algorithms and of the current keymap, which scripts read and the
// update check and the publishing send.
#include "extension/commands/reacommands.h"

#include "extension/host/configuration.h"
#include "extension/host/funcs.files.h"
#include "extension/host/funcs.h"
#include "extension/host/glob.h"
#include "extension/host/updater.h"
#include "platform/files.h"

namespace qev::ext {

namespace {

// The trimmed text of a version file of the algorithms folder, or nothing.
std::optional<std::string> VersionFile(const std::string& name) {
  const std::optional<std::string> text =
      ReadFileToString(platform::JoinPath(TDirs.Algorithms, name), 4096);
  return text ? std::optional<std::string>(Trim(*text)) : std::nullopt;
}

std::string MainText(std::string_view key) {
  return conf ? ValueAsString(conf->Sections("main").GetParams(key)) : std::string();
}

int MainInt(std::string_view key) {
  return conf ? ValueAsInt(conf->Sections("main").GetParams(key)) : 0;
}

} // namespace

// The compiled program's own constants are not readable from here; the version files the
// compile took them from are read instead.
std::string TSectionCommon::GetScriptVersion() {
  return VersionFile("version.qev").value_or("0.0.0.0");
}

std::string TSectionCommon::GetKeymapVersion() {
  const std::string keymap = IndexToNameKeymap(-1);
  if (keymap == "local") {
    return "local";
  }
  return keymap + "-" + VersionFile(keymap + ".version.qev").value_or("0.0.0.0");
}

TUpdateCheckValues CurrentUpdateCheckValues() {
  TUpdateCheckValues values;
  values.KeymapVersion = TSectionCommon::GetKeymapVersion();
  values.AlgVersion = TSectionCommon::GetScriptVersion();
  values.AlgMode = MainInt("check_updates_alg");
  values.LastAlgCheck = MainText("last_check_update_alg");
  values.AppMode = MainInt("check_updates_app");
  values.LastAppCheck = MainText("last_check_update_app");
  return values;
}

} // namespace qev::ext
