// The error that a script operation raises: a script's try/catch can handle it, and the engine
// turns one that nobody handles into its error message. Host call handlers may throw it too.
#pragma once

#include <stdexcept>
#include <string>

namespace qev::ext::script {

class ScriptError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

} // namespace qev::ext::script
