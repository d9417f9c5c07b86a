// The global functions that reach the interface whose script calls them: its language and its
// game data.
#include "client/shell/Interf.custom.globals.internal.h"

namespace qev::client::globals {

Variant CallerLanguage(THtScriptParser&) {
  return ObjectToVar(nullptr);
}

Variant AddExData(THtScriptParser& p, TSlot*, int, TGlobalsExDataKind) {
  p.RuntimeError(u"Game data needs an interface");
}

} // namespace qev::client::globals
