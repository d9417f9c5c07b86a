// What the game data tests share: the script classes a unit's data needs registered with the
// global script engine, and the message of the error an action raises.
#pragma once

#include "client/games/exData.custom.h"
#include "client/scripter/htscriptparse.h"
#include "client/services/config_manager.h"
#include "client/services/config_manager.script.h"

#include <exception>
#include <functional>
#include <string>
#include <typeinfo>

namespace qev::client::testing {

// Registers the settings and game data classes unless another test did, then the unit's own.
// Call it once per unit and process: a class registered twice loses its members' setters.
inline void RegisterWithGameData(void (*registerUnit)(THtScriptParser&)) {
  THtScriptParser& engine = GetScriptGlobal();
  if (HostClassOf(engine, typeid(TConfigManager)) == nullptr)
    RegisterConfigScriptClasses(engine);
  if (HostClassOf(engine, typeid(TCustomExData)) == nullptr)
    RegisterCustomExDataScript(engine);
  registerUnit(engine);
}

// The message of what the action raised; empty when it raised nothing.
inline std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

} // namespace qev::client::testing
