// The steps of the extension's start-up and shutdown, as the layers above the host provide them;
// the shared library's entry point runs them.
#pragma once

#include "extension/host/reaper_qev.h"

namespace qev::ext {

TEntryServices MakeExtensionServices();

} // namespace qev::ext
