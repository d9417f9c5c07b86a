// Runs the qev-sim program and collects what it prints, for the tests that drive it whole.
#pragma once

#include "platform/process.h"

#include <chrono>
#include <sstream>
#include <string>

namespace qev::sim::testing {

struct TSimRun {
  int ExitCode = -1;
  std::string Output; // what it wrote to its output, then what it wrote to its error stream
};

// Runs `program` with `arguments` (words separated by blanks) and waits for it to end.
inline TSimRun RunSimProgram(const std::string& program, const std::string& arguments) {
  platform::ProcessCommand command{program, {}};
  std::istringstream words(arguments);
  for (std::string word; words >> word;)
    command.Arguments.push_back(word);
  const platform::ProcessResult result = platform::RunProcess(command, std::chrono::minutes(2));
  return {result.ExitCode.value_or(-1), result.Output + result.ErrorOutput};
}

} // namespace qev::sim::testing
