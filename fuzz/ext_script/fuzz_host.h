// A host for the fuzz targets: a few classes and globals in the shapes the bindings register, so
// that fuzzed programs reach member calls, indexed properties, events and constants.
#pragma once

#include "extension/script/engine.h"

#include <memory>
#include <string>

namespace qev::ext::script::fuzzing {

std::unique_ptr<Engine> MakeFuzzEngine();
// True when compiled code cannot loop: every jump goes forward and no script routine is called,
// so running it ends quickly.
bool RunsStraight(const std::string& code);

} // namespace qev::ext::script::fuzzing
