// The script binding of the settings classes.
#pragma once

#include "client/services/config_manager.h"
#include "client/services/scriptargs.h"

namespace qev::client {

class THtScriptParser;

// Registers TConfigParamType's constants and the classes TConfigParam, TConfigSection and
// TConfigManager with their member handlers, and gives users the same value views.
void RegisterConfigScriptClasses(THtScriptParser& engine);

// A script's change of one value: in a room store a synchronisation step of the room (nothing
// while a game has not started or the room refuses the step; a failed store is cancelled by the
// room and does not reach the script), elsewhere a plain compressValue.
void SynchronisedAssignment(TConfigParam& param, const Variant& value, bool flag);

// addglobalparam / addlocalparam of scripts: name, type [, default [, settings]]. The parameter
// counts as registered by a script (General false).
TConfigParam& RegisterParamFromScript(TConfigSection& section, bool local, TScriptArgs args);

} // namespace qev::client
