// Keymaps: the folders below Base\keymaps, the keymap settings in qev.ini, the current keymap's own
// settings (its config.ini, which scripts see as `keymap`) and the key sections registered with
// REAPER at load.
#pragma once

#include "extension/host/configuration.h"
#include "extension/host/funcs.h"
#include "extension/host/updater.h"

#include <memory>
#include <string>
#include <string_view>

namespace qev::ext {

// The current keymap's config.ini ("sections": the ids of key sections scripts made; "nosynch"),
// of the keymap that was current at load.
extern std::unique_ptr<TConfigManager> KeymapConfig;
// The keys of config.ini's section "sections" read at load, in file order.
extern std::unique_ptr<TStringList> KeySectionNames;

// A keymap name from a settings file: true unless it is empty, absolute, or leaves the keymaps
// folder through "..".
bool IsSafeKeymapName(std::string_view name);
// Base\keymaps\<name>, with the name's "\" as this platform's separator.
std::string KeymapFolderOf(std::string_view name);
// The folder handler of the dir_for_new_algorithms settings: trailing "/" then "\" removed, one
// "\" appended to a text that is not empty.
void NormalizeKeymapFolderSetting(TConfigParam& param, const TConfigValue& oldValue);

} // namespace qev::ext
