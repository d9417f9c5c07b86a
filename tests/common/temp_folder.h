// A fresh folder under the system's temporary folder for one test, removed afterwards, and a
// whole-file read for checking what the code under test wrote there.
#pragma once

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace qev::common::testing {

// This process's number, for a folder that a test names itself: another run of the same tests at
// the same time (CI beside a developer's run, a sanitizer build's beside the plain one's) uses
// folders of its own, and a folder that one run clears is never one the other is writing in.
inline std::string ProcessTag() {
#ifdef _WIN32
  return std::to_string(_getpid());
#else
  return std::to_string(::getpid());
#endif
}

// The file's bytes; empty when it is missing.
inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

class TTempFolder {
public:
  // Named after the prefix, the running test and a random number, so neither two tests nor two
  // runs of one test (parallel builds, a sanitizer run beside the plain one) share a folder.
  explicit TTempFolder(const std::string& prefix) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // A benchmark that borrows a test's fixture runs outside any test.
    const std::string name =
        info != nullptr ? std::string(info->test_suite_name()) + "_" + info->name() : "bench";
    fPath = std::filesystem::temp_directory_path() /
            (prefix + name + "_" + std::to_string(std::random_device{}()));
    std::filesystem::remove_all(fPath);
    std::filesystem::create_directories(fPath);
  }
  ~TTempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(fPath, ignored);
  }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  const std::filesystem::path& Path() const { return fPath; }

private:
  std::filesystem::path fPath;
};

} // namespace qev::common::testing
