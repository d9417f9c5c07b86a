// Compares what a test produced with a transcript kept beside the test's sources. The Linux and
// the Windows builds compare with the same file, so a difference between the two shows up as a
// failing line in one of them. QEV_REWRITE_GOLDEN=1 in the environment writes the file afresh
// (read the diff before committing it).
#pragma once

#include "tests/common/temp_folder.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace qev::common::testing {

// `path` is relative to the test's working folder, the folder of its sources.
inline void ExpectMatchesGoldenFile(const std::string& actual, const std::string& path) {
  const char* rewrite = std::getenv("QEV_REWRITE_GOLDEN");
  if (rewrite != nullptr && std::string(rewrite) == "1") {
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  const std::string expected = ReadWholeFile(path);
  ASSERT_FALSE(expected.empty()) << path << " is missing or empty";
  if (actual == expected) {
    return;
  }
  std::istringstream a(actual);
  std::istringstream e(expected);
  std::string lineA;
  std::string lineE;
  for (int line = 1;; ++line) {
    const bool moreA = static_cast<bool>(std::getline(a, lineA));
    const bool moreE = static_cast<bool>(std::getline(e, lineE));
    if (!moreA && !moreE) {
      break;
    }
    if (!moreA || !moreE || lineA != lineE) {
      ADD_FAILURE() << path << ", line " << line << ":\n  expected: "
                    << (moreE ? lineE : "(end of file)")
                    << "\n  actual:   " << (moreA ? lineA : "(end of output)");
      return;
    }
  }
  ADD_FAILURE() << path << " differs from the output in its line endings";
}

} // namespace qev::common::testing
