// The Windows build has no XML, HTML, JSON and HTTP libraries yet: scripts there see none of the
// document classes.
#include "client/scripter/htscriptparse.library.h"

namespace qev::client {

void RegisterDocumentClasses(THtScriptParser&) {}

} // namespace qev::client
