// The web view's runtime engine on Qt WebEngine, in builds that have it.
#pragma once

#include "platform/ui/webview.h"

#include <memory>

namespace qev::platform::ui::qt {

// Made on the GUI thread once the application object exists; its loader starts the engine.
std::unique_ptr<WebEngines> MakeQtWebEngines();

} // namespace qev::platform::ui::qt
