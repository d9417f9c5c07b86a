// The functions the extension publishes in REAPER's API registry for other extensions and
// scripts: speaking a text, stopping speech and muffling.
#pragma once

#include "extension/host/reaper_qev.h"

#include <vector>

namespace qev::ext {

// The four published functions, in the order they are registered, each with its direct form, its
// vararg form and its definition record.
std::vector<TApiFunction> PublishedApiFunctions();

} // namespace qev::ext
