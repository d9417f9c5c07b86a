// The two enumerations the widgets share: how a list selects and how a label aligns its text.
// Scripts see every name as a global integer constant holding its ordinal.
#pragma once

#include <cstdint>

namespace qev::client {

class THtScriptParser;

enum TListItemSelectMode : int32_t { siSingle = 0, siMulti = 1, siExtended = 2 };
enum TTextAlign : int32_t { taLeft = 0, taCenter = 1, taRight = 2 };

// Registers both enumerations with the engine.
void RegisterCommonScript(THtScriptParser& engine);

} // namespace qev::client
