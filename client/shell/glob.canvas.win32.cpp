// The Windows build has no canvas yet (docs/windows.md): no web view loader, and the units that
// draw register nothing, so that scripts find their names missing rather than a library that
// cannot load.
#include "client/shell/glob.canvas.h"

namespace qev::client {

void StartClientWebView(platform::ui::UiRuntime&) {}

void StopClientWebView() {}

void RegisterDrawingUnit(std::string_view, THtScriptParser&, const TPanelMakers&) {}

} // namespace qev::client
