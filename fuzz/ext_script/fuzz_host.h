// A host for the fuzz targets: a few classes and globals in the shapes the bindings register, so
// that fuzzed programs reach member calls, indexed properties, events and constants.
#pragma once

#include "extension/script/engine.h"

#include <memory>

namespace qev::ext::script::fuzzing {

std::unique_ptr<Engine> MakeFuzzEngine();

} // namespace qev::ext::script::fuzzing
