// The arguments a member handler of the services' script classes receives (the engine's own
// reading of argument slots).
#pragma once

#include "client/scripter/htscriptparse.args.h"
