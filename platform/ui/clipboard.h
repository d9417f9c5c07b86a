// The clipboard as the client's control layer names it: the platform's one clipboard.
#pragma once

#include "platform/clipboard.h"

namespace qev::platform::ui {

using platform::Clipboard;
using platform::DefaultClipboard;
using platform::InstallClipboard;
using platform::MemoryClipboard;
using platform::SystemClipboard;

} // namespace qev::platform::ui
