// The text form of the cursor contexts (the enumeration itself is part of REAPER's interface
// declarations): what scripts and stored settings see.
#pragma once

#include "extension/host/reapersdk.h"

#include <string>

namespace qev::ext {

inline constexpr int CursorContextCount = 22;

// The context's text; empty for a value outside the enumeration.
std::string CursorContextToString(TCursorContext cc);

} // namespace qev::ext
