// The shared enumerations for scripts.
#include "client/cross_controls/CC.common.h"

#include "client/scripter/htscriptparse.registry.h"

namespace qev::client {

void RegisterCommonScript(THtScriptParser& engine) {
  RegisterEnum(engine, {u"siSingle", u"siMulti", u"siExtended"});
  RegisterEnum(engine, {u"taLeft", u"taCenter", u"taRight"});
}

} // namespace qev::client
