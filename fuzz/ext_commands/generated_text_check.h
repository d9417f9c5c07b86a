// What every generated line must keep, whatever the file held: one line, and every text inside
// its quotes (quotes doubled), so the call ends where the generator ended it.
#pragma once

#include <cstdlib>
#include <string>

namespace qev::ext::fuzzing {

inline void CheckGeneratedLine(const std::string& line) {
  if (line.find('\r') != std::string::npos || line.find('\n') != std::string::npos) {
    std::abort();
  }
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && (c == ';' || c == '{' || c == '}') && i + 1 != line.size()) {
      std::abort();
    }
  }
  if (quoted || line.back() != ';') {
    std::abort();
  }
}

} // namespace qev::ext::fuzzing
