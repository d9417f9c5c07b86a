// Makes every write of files fail at one step for the lifetime of an object, and lists what a
// folder holds, so a test can show that a failed save keeps the old file byte for byte and leaves
// no temporary file beside it.
#pragma once

#include "common/filebytes.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

namespace qev::common::testing {

class TScopedWriteFault {
public:
  explicit TScopedWriteFault(TWriteStep step) {
    FailingStep() = step;
    fPrevious = SetWriteFault(&Fail);
  }
  ~TScopedWriteFault() { SetWriteFault(fPrevious); }
  TScopedWriteFault(const TScopedWriteFault&) = delete;
  TScopedWriteFault& operator=(const TScopedWriteFault&) = delete;

  // How many writes the fault stopped.
  static int Failures() { return FailureCount().load(); }

private:
  static std::atomic<TWriteStep>& FailingStep() {
    static std::atomic<TWriteStep> step{TWriteStep::PartWritten};
    return step;
  }
  static std::atomic<int>& FailureCount() {
    static std::atomic<int> count{0};
    return count;
  }
  static bool Fail(const std::filesystem::path&, TWriteStep step) {
    if (step != FailingStep().load())
      return false;
    ++FailureCount();
    return true;
  }
  TWriteFault fPrevious = nullptr;
};

inline constexpr TWriteStep AllWriteSteps[] = {TWriteStep::PartWritten, TWriteStep::BeforeRename};

// The names in the folder, sorted.
inline std::vector<std::string> FolderNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

} // namespace qev::common::testing
