// The global script functions registered once for the shell's test program, as the library
// registers them (the units they build on first), on a clock of the tests.
#pragma once

#include "client/cross_controls/funcs.system.h"
#include "client/scripter/htscriptparse.h"
#include "client/services/config_manager.script.h"
#include "client/shell/Interf.custom.globals.h"
#include "client/shell/Interf.custom.h"
#include "platform/clock.h"

namespace qev::client::testing {

inline platform::ManualClock& GlobalsTestClock() {
  static platform::ManualClock clock;
  return clock;
}

inline void RegisterScriptGlobalsOnce() {
  static const bool registered = [] {
    THtScriptGlobal& global = GetScriptGlobal();
    RegisterSystemRoutinesScript(global);
    RegisterConfigScriptClasses(global);
    RegisterCustomInterfScript(global);
    RegisterInterfaceGlobals(global, GlobalsTestClock());
    return true;
  }();
  (void)registered;
}

} // namespace qev::client::testing
