// A fresh folder under the system's temporary folder for one test, removed afterwards, with the
// extension's folders pointed into it.
#pragma once

#include "extension/host/funcs.files.h"
#include "extension/host/glob.h"
#include "tests/common/temp_folder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace qev::ext::testing {

class TTestFolder {
public:
  TTestFolder() {
    // gtest knows the current test only while one is running, so the object has to be created
    // inside a test or its fixture.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    fPath = std::filesystem::temp_directory_path() /
            (std::string("qev_host_") + info->test_suite_name() + "_" + info->name() + "_" +
             qev::common::testing::ProcessTag());
    // Clears what an interrupted run under the same name may have left behind.
    std::filesystem::remove_all(fPath);
    std::filesystem::create_directories(fPath);
    // The folders are global. Objects that overlap have to be destroyed in reverse order, or the
    // wrong folders are restored.
    fSavedDirs = TDirs;
    TDirs.Configurations = Path("configurations");
    TDirs.Languages = Path("languages");
    TDirs.Logs = Path("logs");
  }
  ~TTestFolder() {
    TDirs = fSavedDirs;
    std::error_code ignored;
    // The form with an error code does not throw for a file still in use, which in a destructor
    // would end the program.
    std::filesystem::remove_all(fPath, ignored);
  }
  TTestFolder(const TTestFolder&) = delete;
  TTestFolder& operator=(const TTestFolder&) = delete;

  std::string Path(const std::string& relative = {}) const {
    // Joining an empty name would add a trailing separator, so the folder itself is returned
    // without joining.
    return FromFsPath(relative.empty() ? fPath : fPath / ToFsPath(relative));
  }

  // Writes a file (creating its folders) below the test folder.
  void Write(const std::string& relative, const std::string& bytes) const {
    const auto path = fPath / ToFsPath(relative);
    std::filesystem::create_directories(path.parent_path());
    // Binary mode keeps line ends exactly as given. The stream closes at the end of the statement,
    // so the file can be read at once.
    std::ofstream(path, std::ios::binary) << bytes;
  }

  std::string Read(const std::string& relative) const {
    return ReadFileToString(Path(relative)).value_or("<missing>");
  }

private:
  std::filesystem::path fPath;
  TDirsRecord fSavedDirs;
};

} // namespace qev::ext::testing
